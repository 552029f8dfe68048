/*
 * Checks the reading of per-core tick counters, the load worked out from two samples, and the core
 * counts. Parsing and load run on fixed inputs with known results. The live checks compare the
 * library with what getconf and lscpu say about the same machine, so both tools must be installed.
 */
#include "qvk/platform/cpu_load.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

using qvk::platform::CpuTimes;

// Returns what the command writes to standard output, or an empty string when the pipe cannot be
// opened. Lines longer than the chunk arrive in pieces and are joined again.
std::string run(const char* command) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command, "r"), pclose);
    if (!pipe) return output;
    std::array<char, 4096> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe.get()) != nullptr)
        output += chunk.data();
    return output;
}

TEST(CpuTimes, ParsesPerCoreLinesOfCapturedStatTexts) {
    // Captured from a 5.x kernel (guest columns present, already part of
    // user and nice), with the sum line and other counters around it.
    const std::string text = "cpu  1000 20 300 4000 50 6 7 8 90 10\n"
                             "cpu0 100 2 30 400 5 1 1 1 9 1\n"
                             "cpu3 200 0 60 800 10 0 0 0 0 0\n"
                             "intr 12345 0 0\n"
                             "ctxt 999\n"
                             "cpu12 1 2 3 4\n"  // a kernel that knows no iowait column yet
                             "cpu5 1 2\n"       // cut short: dropped
                             "cpux 1 2 3 4 5\n" // not a core
                             "cpu7 nonsense\n";
    const auto cores = qvk::platform::cpu_times_parse(text);
    ASSERT_EQ(cores.size(), 3u);
    EXPECT_EQ(cores[0].cpu, 0);
    // The total is the sum of the first eight columns, 540 here. The guest columns 9 and 1 are
    // left out, as adding them would count those ticks twice.
    EXPECT_EQ(cores[0].total, 100u + 2 + 30 + 400 + 5 + 1 + 1 + 1);
    // Idle includes iowait: 400 + 5.
    EXPECT_EQ(cores[0].idle, 405u);
    EXPECT_EQ(cores[1].cpu, 3);
    EXPECT_EQ(cores[1].total, 1070u);
    EXPECT_EQ(cores[1].idle, 810u);
    EXPECT_EQ(cores[2].cpu, 12);
    EXPECT_EQ(cores[2].total, 10u);
    EXPECT_EQ(cores[2].idle, 4u);
    EXPECT_TRUE(qvk::platform::cpu_times_parse("").empty());
}

TEST(CpuTimes, LoadIsBusyShareOfTicksAndKeepsPreviousWithoutTicks) {
    struct Case {
        CpuTimes before, after;
        float previous, load;
    };
    // Samples are core, total, idle. In the first row the total grows by 100 and idle by 50, so
    // (100 - 50) / 100 gives 50 percent.
    const Case cases[] = {
        {{0, 1000, 800}, {0, 1100, 850}, 7.0f, 50.0f},  // half the ticks idle
        {{0, 1000, 800}, {0, 1100, 900}, 7.0f, 0.0f},   // all idle
        {{0, 1000, 800}, {0, 1100, 800}, 7.0f, 100.0f}, // all busy
        {{0, 1000, 800}, {0, 1000, 800}, 7.0f, 7.0f},   // no tick: previous figure
        {{0, 1000, 800}, {0, 900, 700}, 7.0f, 7.0f},    // counters went back
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(qvk::platform::cpu_load_between(c.before, c.after, c.previous), c.load);
}

TEST(CpuTimes, LiveSampleHasOneLinePerOnlineCore) {
    const auto cores = qvk::platform::cpu_times_read();
    EXPECT_EQ(cores.size(), std::stoul(run("getconf _NPROCESSORS_ONLN")));
}

// Lscpu prints a pair for each logical CPU, and hardware threads of one core repeat it. The set
// folds them: 0,0 1,0 0,0 1,0 counts as 2 cores.
TEST(CpuTopology, PhysicalCoresMatchDistinctCoreSocketPairsOfLscpu) {
    std::set<std::string> pairs;
    const std::string listing = run("lscpu -p=CORE,SOCKET");
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        // A last line without a newline runs to the end of the text.
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(start, end - start);
        if (!line.empty() && line[0] != '#') pairs.insert(line);
        start = end + 1;
    }
    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ(qvk::platform::cpu_physical_core_count(), pairs.size());
}

} // namespace
