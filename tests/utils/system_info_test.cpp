/*
 * Compares what the system queries of qvk::utils report with what Linux itself says through uname,
 * getconf, lscpu, /proc and /sys. The helpers run and read_line fetch the reference values, and
 * first_adapter_address works out the expected network address independently. Several tests rely
 * on a fresh process: the platform name must be empty before init, and the core counts must be 0.
 * The processor load functions keep state between calls, so they are used in the order init,
 * update, read, cleanup.
 */
#include "qvk/utils/system_info.h"

#include "qvk/core/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Returns the command's whole standard output with its final newline, or an empty string if the
// pipe can't be opened. The unique_ptr calls pclose on return, which also waits for the command to
// end.
std::string run(const char* command) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command, "r"), pclose);
    if (!pipe) return output;
    std::array<char, 4096> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe.get()) != nullptr)
        output += chunk.data();
    return output;
}

// A file that is missing or can't be read gives an empty string, which first_adapter_address
// relies on to skip entries.
std::string read_line(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// --- platform and OS

TEST(SystemInfoUtils, PlatformNameIsEmptyUntilInitThenLinux) {
    // Every test runs in a process of its own, so nothing has filled the record yet.
    EXPECT_STREQ(qvk::utils::get_platform_name(), "");
    EXPECT_TRUE(qvk::utils::init_platform_information());
    EXPECT_STREQ(qvk::utils::get_platform_name(), "Linux");
    // A repeated init must succeed as well.
    EXPECT_TRUE(qvk::utils::init_platform_information());
}

TEST(SystemInfoUtils, OsGettersFillTheRecordTheKernelReads) {
    // No init first: each OS getter runs the detection itself.
    const std::string name = qvk::utils::get_os_name();
    EXPECT_FALSE(name.empty());
    // The kernel object must show the same values as the free functions, although only the getter
    // above has been called so far.
    qvk::Kernel& kernel = qvk::Kernel::get();
    EXPECT_EQ(name, kernel.get_os_name());
    EXPECT_EQ(qvk::utils::get_os_version_major(), kernel.get_os_version_major());
    EXPECT_EQ(qvk::utils::get_os_version_minor(), kernel.get_os_version_minor());
    EXPECT_EQ(qvk::utils::get_os_version_build(), kernel.get_os_version_build());
    EXPECT_EQ(std::string(qvk::utils::get_linux_sysname()), "Linux");
    // The last character is cut because uname ends its output with a newline.
    EXPECT_EQ(std::string(qvk::utils::get_linux_machine()),
              run("uname -m").substr(0, run("uname -m").size() - 1));
    EXPECT_EQ(std::string(qvk::utils::get_linux_release()),
              run("uname -r").substr(0, run("uname -r").size() - 1));
    EXPECT_STREQ(qvk::utils::get_os_codename(), "");
    EXPECT_STREQ(qvk::utils::get_osx_codename(), "");
    EXPECT_STREQ(qvk::utils::get_osx_kern_osrelease(), "");
}

TEST(SystemInfoUtils, PlatformTypeIdAndBitness) {
    EXPECT_EQ(QVK_PLATFORM_TYPE_WINDOWS, 1);
    EXPECT_EQ(qvk::utils::get_platform_type(), QVK_PLATFORM_TYPE_LINUX);
    EXPECT_EQ(qvk::utils::get_platform_type(), 2);
    EXPECT_EQ(qvk::utils::get_platform_id(), 2);
    EXPECT_EQ(qvk::utils::get_platform_bitness(), 64);
}

// --- processor

TEST(SystemInfoUtils, CpuNameIsTheModelNameOfCpuinfoCutAt127) {
    const std::string listing =
        run("grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//;s/ *$//'");
    ASSERT_FALSE(listing.empty());
    // The listing ends in a newline, hence size() - 1. A name of 40 characters gives a listing of
    // 41 bytes and is expected whole, while a longer one stops at 127.
    const std::string expected = listing.substr(0, std::min<std::size_t>(listing.size() - 1, 127));
    // The 'x' filling makes a stray write visible. With a 40-character name the terminator lands
    // at index 40 and index 41 must still be 'x'; at the limit of 127 the index checked is 128,
    // well inside the buffer.
    std::vector<char> out(200, 'x');
    ASSERT_TRUE(qvk::utils::get_cpu_name(out.data()));
    EXPECT_STREQ(out.data(), expected.c_str());
    EXPECT_EQ(out[expected.size() + 1], 'x'); // nothing written past the terminator
    EXPECT_FALSE(qvk::utils::get_cpu_name(nullptr));
}

TEST(SystemInfoUtils, CoreCountsFollowInitAndCleanup) {
    EXPECT_EQ(qvk::utils::win32_cpu_usage_get_core_count(), 0u);
    EXPECT_EQ(qvk::utils::win32_cpu_usage_get_physical_core_count(), 0u);
    // A usage of -1 means that there is no such core, which before init holds even for core 0.
    EXPECT_EQ(qvk::utils::win32_cpu_usage_get_core_usage(0), -1.0f);
    qvk::utils::win32_cpu_usage_update(); // before init: nothing

    ASSERT_TRUE(qvk::utils::win32_cpu_usage_init());
    const std::uint64_t cores = qvk::utils::win32_cpu_usage_get_core_count();
    EXPECT_EQ(cores, std::stoull(run("getconf _NPROCESSORS_ONLN")));
    // Hardware threads of one core share the same CORE,SOCKET pair, so sort -u leaves one line per
    // physical core: two lines "0,0" count as 1.
    EXPECT_EQ(qvk::utils::win32_cpu_usage_get_physical_core_count(),
              std::stoull(run("lscpu -p=CORE,SOCKET | grep -v '^#' | sort -u | wc -l")));
    // Init only takes the starting point, so existing cores read 0 until the first update. Valid
    // indices end at cores - 1, and asking for cores itself gives -1.
    for (std::uint64_t i = 0; i < cores; ++i)
        EXPECT_EQ(qvk::utils::win32_cpu_usage_get_core_usage(i), 0.0f);
    EXPECT_EQ(qvk::utils::win32_cpu_usage_get_core_usage(cores), -1.0f);

    qvk::utils::win32_cpu_usage_cleanup();
    EXPECT_EQ(qvk::utils::win32_cpu_usage_get_core_count(), 0u);
    EXPECT_EQ(qvk::utils::win32_cpu_usage_get_core_usage(0), -1.0f);
}

TEST(SystemInfoUtils, BusyCoresShowLoadBetweenUpdates) {
    ASSERT_TRUE(qvk::utils::win32_cpu_usage_init());
    const std::uint64_t cores = qvk::utils::win32_cpu_usage_get_core_count();
    // Every core busy for a while: whichever cores the threads land on, the
    // highest figure must be well above idle.
    std::atomic<bool> stop{false};
    std::vector<std::thread> burners;
    for (std::uint64_t i = 0; i < cores; ++i)
        burners.emplace_back([&stop] {
            // volatile keeps the compiler from dropping the counting, so the thread really uses
            // its core.
            volatile std::uint64_t spin = 0;
            // Relaxed order is enough, as the flag guards no other data.
            while (!stop.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Taken while the threads still spin, so the interval since init is busy up to its end.
    // Stopping them first would let idle time lower the figures.
    qvk::utils::win32_cpu_usage_update();
    stop = true;
    for (std::thread& t : burners)
        t.join();
    // Only the highest figure is held against 50, because the scheduler need not spread the
    // threads evenly. The range 0 to 100 is checked for each core.
    float highest = 0.0f;
    for (std::uint64_t i = 0; i < cores; ++i) {
        const float load = qvk::utils::win32_cpu_usage_get_core_usage(i);
        EXPECT_GE(load, 0.0f);
        EXPECT_LE(load, 100.0f);
        highest = std::max(highest, load);
    }
    EXPECT_GT(highest, 50.0f);
    // An update right away sees (almost) no tick: figures stay in range.
    qvk::utils::win32_cpu_usage_update();
    for (std::uint64_t i = 0; i < cores; ++i)
        EXPECT_LE(qvk::utils::win32_cpu_usage_get_core_usage(i), 100.0f);
    qvk::utils::win32_cpu_usage_cleanup();
}

// --- network

// The first adapter by index that is no loopback and has a non-zero six-byte address.
std::string first_adapter_address() {
    struct Adapter {
        int index;
        std::string address;
    };
    std::vector<Adapter> adapters;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
        // The file holds text such as 0x1003, and strtol with base 16 accepts the 0x prefix.
        const long flags = std::strtol(read_line(entry.path() / "flags").c_str(), nullptr, 16);
        const std::string address = read_line(entry.path() / "address");
        // Six bytes in hex with five colons make 17 characters, so shorter and longer hardware
        // addresses drop out. An entry without an address file drops out too, before std::stoi
        // could throw on an empty index.
        if ((flags & 0x8) != 0 || address.size() != 17 || address == "00:00:00:00:00:00") continue;
        adapters.push_back({std::stoi(read_line(entry.path() / "ifindex")), address});
    }
    if (adapters.empty()) return {};
    // Directory iteration has no fixed order. Sorting by number puts index 2 before index 10,
    // which sorting the text would not.
    std::sort(adapters.begin(), adapters.end(),
              [](const Adapter& a, const Adapter& b) { return a.index < b.index; });
    std::string upper = adapters.front().address;
    // The address text is expected in upper case. Taking unsigned char keeps negative values away
    // from std::toupper.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return upper;
}

TEST(SystemInfoUtils, MacAddressIsTheFirstRealAdapterOfSysClassNet) {
    const std::string expected = first_adapter_address();
    char out[32];
    std::memset(out, 'x', sizeof out);
    // get_mac_address appends to the text already in the buffer, so even an empty start needs its
    // terminator.
    out[0] = '\0';
    ASSERT_EQ(qvk::utils::get_mac_address(out, sizeof out), !expected.empty());
    if (expected.empty()) return;
    EXPECT_EQ(std::string(out), expected);
    // The address takes indices 0 to 16 and the terminator 17, so 18 is the first byte that must
    // be untouched.
    EXPECT_EQ(out[18], 'x');
}

TEST(SystemInfoUtils, MacAddressAppendsWithinTheCapacityOrLeavesTheTextAlone) {
    const std::string expected = first_adapter_address();
    if (expected.empty()) GTEST_SKIP() << "this machine has no network adapter with an address";
    EXPECT_FALSE(qvk::utils::get_mac_address(nullptr, 64));

    char out[40];
    std::memset(out, 'x', sizeof out);
    std::strcpy(out, "mac=");
    // Each row: the capacity given and the text expected after the call.
    const struct {
        std::size_t capacity;
        bool result;
        std::string text;
    } steps[] = {
        {0, false, "mac="},
        {4, false, "mac="},                      // no terminator within the capacity
        {4 + 17, false, "mac="},                 // the address fits, its terminator does not
        {4 + 18, true, "mac=" + expected},       // exactly room for one
        {4 + 17 + 17, false, "mac=" + expected}, // a second address would lose its terminator
    };
    // The rows share one buffer and depend on their order. "mac=" and an address take 21
    // characters, so capacity 21 fails and 22 succeeds. The last row then starts from 21
    // characters and would need 39, one more than the 38 it gets.
    for (const auto& step : steps) {
        EXPECT_EQ(qvk::utils::get_mac_address(out, step.capacity), step.result) << step.capacity;
        EXPECT_EQ(std::string(out), step.text) << step.capacity;
    }
    EXPECT_EQ(out[4 + 18], 'x'); // nothing written past the terminator

    // Room for exactly two addresses and one terminator, 35 bytes, so the second call must fill
    // the buffer to its last byte.
    char twice[2 * 17 + 1];
    twice[0] = '\0';
    ASSERT_TRUE(qvk::utils::get_mac_address(twice, sizeof twice));
    ASSERT_TRUE(qvk::utils::get_mac_address(twice, sizeof twice)); // a second address behind the first
    EXPECT_EQ(std::string(twice), expected + expected);
}

// --- screen

TEST(SystemInfoUtils, DesktopResolutionIsFalseWithoutDisplay) {
    unsetenv("DISPLAY");
    // -5 is no possible size, so finding it afterwards shows that a failed call leaves both
    // outputs alone.
    int width = -5, height = -5;
    EXPECT_FALSE(qvk::utils::get_desktop_resolution(&width, &height));
    EXPECT_EQ(width, -5);
    EXPECT_EQ(height, -5);
    EXPECT_FALSE(qvk::utils::get_desktop_resolution(nullptr, &height));
}

} // namespace
