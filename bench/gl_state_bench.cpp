// 100,000 state changes (blending, depth test, depth function, culling)
// through the OpenGL renderer's interface against the same GL calls made raw
// on the same headless context, once with every change redundant and once with
// every change real. The renderer sends every call to GL, so the interface
// call and its bookkeeping are all it may add. The median ratios (renderer /
// raw) of interleaved repetitions are printed at the end: the mixed sequences
// against their target; a single state changed alone prints without one, as
// a redundant change costs the driver about as little as the interface's
// virtual call.
//
// Culling goes through the renderer's rasterizer state (record, then apply);
// its raw counterpart is the six calls that an apply sends.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "headless_gl.h"
#include "qvk/gpu/renderer.h"

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace qvk;

namespace {

constexpr int kChanges = 100000;

// One headless compatibility context and a started renderer on it.
struct Scene : bench::HeadlessGl {
    Scene() : HeadlessGl("gl_state_bench") {}
    bool ok() const { return renderer != nullptr && renderer->is_started(); }
};

Scene& scene() {
    static Scene instance;
    return instance;
}

// The states changed: one kind alone, or all four in turn.
constexpr const char* kKinds[] = {"blend", "depth test", "depth func", "cull", "mixed"};
constexpr int kMixed = 4;

inline int kind_of(int kind, int i) {
    return kind == kMixed ? (i & 3) : kind;
}

// One change of that kind: for real changes, to `value`.
inline void renderer_change(Renderer* r, int kind, bool value) {
    switch (kind) {
    case 0:
        r->set_blending_state(value);
        break;
    case 1:
        r->set_depth_test_state(value);
        break;
    case 2:
        r->set_depth_func(value ? 2 : 1);
        break;
    default:
        r->rasterizer_state_set_cull_face_state(value);
        r->rasterizer_state_apply();
        break;
    }
}

inline void raw_switch(GLenum state, bool value) {
    if (value)
        glEnable(state);
    else
        glDisable(state);
}

inline void raw_change(int kind, bool value) {
    switch (kind) {
    case 0:
        raw_switch(GL_BLEND, value);
        break;
    case 1:
        raw_switch(GL_DEPTH_TEST, value);
        break;
    case 2:
        glDepthFunc(value ? GL_LEQUAL : GL_LESS);
        break;
    default:
        raw_switch(GL_CULL_FACE, value);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0.0f, 0.0f);
        break;
    }
}

// Redundant: every change asks for what GL already holds. Real: each state
// flips every time it is touched.
inline bool value_of(int kind, int i, bool real) {
    return real ? (((kind == kMixed ? i >> 2 : i) & 1) != 0) : true;
}

// Renderer and raw GL are timed in turn inside each iteration, so that both
// see the same machine: on a shared machine the load moves from second to
// second, and two separate benchmarks would compare different moments.
void BM_StateChanges(benchmark::State& state) {
    if (!scene().ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    using Clock = std::chrono::steady_clock;
    const int kind = static_cast<int>(state.range(0));
    const bool real = state.range(1) != 0;
    Renderer* r = scene().renderer.get();
    double renderer_seconds = 0;
    double raw_seconds = 0;
    for (auto _ : state) {
        // Redundant runs start from GL holding every value asked for.
        for (int i = 0; i < 4; ++i)
            renderer_change(r, i, true);
        const auto start = Clock::now();
        for (int i = 0; i < kChanges; ++i)
            renderer_change(r, kind_of(kind, i), value_of(kind, i, real));
        const auto middle = Clock::now();
        for (int i = 0; i < kChanges; ++i)
            raw_change(kind_of(kind, i), value_of(kind, i, real));
        const auto end = Clock::now();
        renderer_seconds += std::chrono::duration<double>(middle - start).count();
        raw_seconds += std::chrono::duration<double>(end - middle).count();
    }
    const double changes = static_cast<double>(state.iterations()) * kChanges;
    state.counters["renderer_ns"] = renderer_seconds * 1e9 / changes;
    state.counters["raw_gl_ns"] = raw_seconds * 1e9 / changes;
    state.counters["ratio"] = raw_seconds > 0 ? renderer_seconds / raw_seconds : 0;
}

BENCHMARK(BM_StateChanges)
    ->ArgsProduct({{kMixed, 0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"kind", "real"})
    ->Unit(benchmark::kMicrosecond);

// Keeps the console output and remembers the median ratio of each case.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            const auto ratio = run.counters.find("ratio");
            if (ratio == run.counters.end()) continue;
            std::string name = run.run_name.str();
            ratios[name.substr(0, name.find("/repeats:"))] = ratio->second.value;
        }
    }
    std::map<std::string, double> ratios;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> flags;
    std::vector<char*> args = qvk::bench::with_interleaved_repetitions(argc, argv, 5, flags);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* changes[] = {"redundant", "real"};
    for (int kind : {kMixed, 0, 1, 2, 3}) {
        for (int real = 0; real < 2; ++real) {
            const std::string name =
                "BM_StateChanges/kind:" + std::to_string(kind) + "/real:" + std::to_string(real);
            const auto ratio = reporter.ratios.find(name);
            if (ratio == reporter.ratios.end()) continue;
            if (kind == kMixed)
                std::printf("%d %s %s changes: renderer / raw GL = %.3f (target <= 1.1)\n", kChanges,
                            changes[real], kKinds[kind], ratio->second);
            else
                std::printf("%d %s %s changes: renderer / raw GL = %.3f\n", kChanges, changes[real],
                            kKinds[kind], ratio->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
