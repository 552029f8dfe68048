#pragma once
// What several benchmark programs share: a reporter that keeps each
// benchmark's time for the ratios printed after the table, the flags that
// interleave repetitions, and the allocator setting that keeps large blocks
// in the heap.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace qvk::bench {

// Keeps the median real time of each benchmark (the time of its run when it
// ran once), by its run name or, with by_function, by its function name alone
// (the run name adds the fixed settings).
class MedianTimes : public benchmark::ConsoleReporter {
public:
    explicit MedianTimes(bool by_function = false) : by_function_(by_function) {}

    std::map<std::string, double> times;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = by_function_ ? run.run_name.function_name : run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && !times.count(name))
                times[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    bool by_function_;
};

// glibc gives large freed blocks back to the system and faults fresh pages in
// at the next allocation, on one side of a comparison more often than the
// other; keeping them in the heap makes both sides pay the same.
inline void keep_freed_memory_in_heap() {
    mallopt(M_TRIM_THRESHOLD, 2000000000);
    mallopt(M_MMAP_THRESHOLD, 2000000000);
}

// argv with interleaved repetitions put first, so a busy machine does not
// favour one side; flags given on the command line come later and win. The
// returned pointers live as long as `storage`.
inline std::vector<char*> with_interleaved_repetitions(int argc, char** argv, int repetitions,
                                                       std::vector<std::string>& storage) {
    storage = {"--benchmark_repetitions=" + std::to_string(repetitions),
               "--benchmark_enable_random_interleaving=true"};
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, {storage[0].data(), storage[1].data()});
    return args;
}

// Runs the registered benchmarks with interleaved repetitions and answers
// each one's median time by its run name.
inline std::map<std::string, double> run_interleaved(int argc, char** argv, int repetitions) {
    std::vector<std::string> flags;
    std::vector<char*> args = with_interleaved_repetitions(argc, argv, repetitions, flags);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MedianTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter.times;
}

// The target of a figure printed for information only.
inline constexpr double kNoTarget = 0.0;

// One printed figure: the time of `top` over the time of `bottom`, each found
// as its name followed by `suffix`.
struct Ratio {
    const char* name;
    const char* top;
    const char* bottom;
    double target;
};

// Prints "name = value (target <= T)" for each ratio ("name = value" for
// kNoTarget), "n/a" where a side did not run.
inline void print_ratios(const std::map<std::string, double>& times, std::span<const Ratio> ratios,
                         const std::string& suffix = "") {
    for (const Ratio& r : ratios) {
        const auto top = times.find(r.top + suffix);
        const auto bottom = times.find(r.bottom + suffix);
        const bool missing = top == times.end() || bottom == times.end() || bottom->second <= 0;
        if (missing)
            std::printf("%s = n/a", r.name);
        else
            std::printf("%s = %.3f", r.name, top->second / bottom->second);
        if (r.target > kNoTarget) std::printf(" (target <= %.2f)", r.target);
        std::printf("\n");
    }
}

} // namespace qvk::bench
