/*
 * Turns the kernel's text files into processor figures. The tick counters are parsed into one
 * record per core; a caller keeps two samples and passes the records of the same core to the load
 * formula, since counters running from boot say nothing about current load on their own. Physical
 * cores are counted separately, from the topology files. No state is held between calls.
 */
#include "qvk/platform/cpu_load.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace qvk::platform {

namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "cpu12 ..." gives 12; the sum line "cpu " and anything else give -1.
int cpu_number(const std::string& label) {
    if (label.size() <= 3 || label.compare(0, 3, "cpu") != 0) return -1;
    int number = 0;
    for (std::size_t i = 3; i < label.size(); ++i) {
        const char c = label[i];
        // The bound is tested before the multiply, so number never exceeds 10000009 and cannot
        // overflow an int.
        if (c < '0' || c > '9' || number > 1000000) return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

// A missing file leaves *value as it was, because extraction never starts on a stream that failed
// to open; the "online" default of 1 relies on this.
bool read_int(const std::filesystem::path& path, long* value) {
    std::ifstream in(path);
    return static_cast<bool>(in >> *value);
}

} // namespace

std::vector<CpuTimes> cpu_times_parse(const std::string& proc_stat_text) {
    std::vector<CpuTimes> cores;
    std::istringstream lines(proc_stat_text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string label;
        fields >> label;
        CpuTimes times;
        times.cpu = cpu_number(label);
        if (times.cpu < 0) continue;
        // guest and guest_nice are already counted in user and nice, so only
        // the first eight columns make up the total.
        std::uint64_t column[8] = {};
        int read = 0;
        while (read < 8 && fields >> column[read])
            ++read;
        if (read < 4) continue; // idle is the fourth column; older kernels stop early
        // Columns that were not read are 0 and add nothing: "cpu0 10 0 20 70" gives total 100 and
        // idle 70.
        for (std::uint64_t value : column)
            times.total += value;
        times.idle = column[3] + column[4];
        cores.push_back(times);
    }
    return cores;
}

std::vector<CpuTimes> cpu_times_read() {
    return cpu_times_parse(read_text("/proc/stat"));
}

float cpu_load_between(const CpuTimes& before, const CpuTimes& after, float previous_load) {
    if (after.total <= before.total || after.idle < before.idle) return previous_load;
    const double total = static_cast<double>(after.total - before.total);
    const double idle = static_cast<double>(after.idle - before.idle);
    // 200 ticks passed with 50 of them idle gives 100 * (1 - 0.25) = 75. The clamps cover an idle
    // share above 1, possible when another column shrank.
    double load = 100.0 * (1.0 - idle / total);
    if (load < 0.0) load = 0.0;
    if (load > 100.0) load = 100.0;
    return static_cast<float>(load);
}

std::uint64_t cpu_physical_core_count() {
    namespace fs = std::filesystem;
    std::set<std::pair<long, long>> cores;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/sys/devices/system/cpu", error)) {
        const std::string name = entry.path().filename().string();
        if (cpu_number(name) < 0) continue;
        long online = 1; // cpu0 often has no "online" file: it cannot go offline
        read_int(entry.path() / "online", &online);
        long package = 0, core = 0;
        if (online == 0 || !read_int(entry.path() / "topology/physical_package_id", &package) ||
            !read_int(entry.path() / "topology/core_id", &core))
            continue;
        // Core ids may repeat across packages, hence the pair; hardware threads of one core share
        // it and count once.
        cores.emplace(package, core);
    }
    return cores.size();
}

} // namespace qvk::platform
