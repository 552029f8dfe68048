// Costs of the services every other part of the library calls all the time:
// an id, a created singleton, a timer reading and a log line.
#include "qvk/core/id_generator.h"
#include "qvk/core/log_mgr.h"
#include "qvk/core/timer.h"
#include "qvk/platform/process_paths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

static void BM_GenId(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(qvk::GenId());
}
BENCHMARK(BM_GenId)->Threads(1)->Threads(4);

static void BM_LogMgrGet(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(qvk::LogMgr::getptr());
}
BENCHMARK(BM_LogMgrGet)->Threads(1)->Threads(4);

static void BM_TimerMicroseconds(benchmark::State& state) {
    qvk::Timer timer;
    for (auto _ : state)
        benchmark::DoNotOptimize(timer.getMicroseconds());
}
BENCHMARK(BM_TimerMicroseconds);

// Through the manager a debug line below the default threshold still pays
// for its formatting; a log's own tracef tests the level first.
static void BM_LogDroppedDebugLine(benchmark::State& state) {
    qvk::LogMgr& mgr = qvk::LogMgr::get();
    mgr.start(nullptr, true);
    for (auto _ : state)
        mgr.tracef_debug("value %d", 42);
    mgr.stop();
}
BENCHMARK(BM_LogDroppedDebugLine);

// Each line is flushed to the file at once.
static void BM_LogLineToFile(benchmark::State& state) {
    const std::string path = qvk::platform::temp_dir() + "qvk_bench_log.txt";
    {
        qvk::Log log;
        log.enable();
        log.set_filename(path.c_str());
        for (auto _ : state)
            log.tracef(qvk::LOG_LEVEL_INFO, "frame %d took %.3f ms", 7, 16.667);
        log.close();
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_LogLineToFile);

BENCHMARK_MAIN();
