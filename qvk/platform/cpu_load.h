#pragma once
// Per-core processor time from /proc/stat and the core topology from /sys,
// the raw material of the per-core load figures.
#include "qvk/api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvk::platform {

// One "cpuN" line of /proc/stat, in clock ticks since boot.
struct CpuTimes {
    int cpu = -1;            // N of "cpuN"
    std::uint64_t total = 0; // user + nice + system + idle + iowait + irq + softirq + steal
    std::uint64_t idle = 0;  // idle + iowait
};

// The per-core lines of a /proc/stat text, in file order; the "cpu" sum line
// and malformed lines are left out.
QVK_API std::vector<CpuTimes> cpu_times_parse(const std::string& proc_stat_text);
// The current per-core lines; empty when /proc/stat cannot be read.
QVK_API std::vector<CpuTimes> cpu_times_read();

// Percent busy between two samples of one core; `previous_load` when no tick
// passed (or the counters went backwards, as after a core came back online).
QVK_API float cpu_load_between(const CpuTimes& before, const CpuTimes& after, float previous_load);

// Distinct (package, core) pairs over the online cores; 0 when /sys has no
// topology.
QVK_API std::uint64_t cpu_physical_core_count();

} // namespace qvk::platform
