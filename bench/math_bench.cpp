// Hot math operations against glm on the same data, in one run. After the
// benchmarks the program prints the time ratio ours / glm per operation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "qvk/math/frustum.h"
#include "qvk/math/mat4.h"
#include "qvk/math/quat.h"

namespace {

// Data builds one set of random inputs and stores each value twice, once in the qvk type and once
// in glm's, so paired benchmarks work on equal numbers. One benchmark iteration runs an operation
// over all N entries; RatioReporter keeps the times while printing them, and main divides ours by
// glm's for each operation. N must stay a power of two, because (i + 1) & (N - 1) picks the
// neighbour and wraps at the end: 1023 gives 1024 & 1023 = 0.
constexpr int N = 1024;

struct Data {
    std::vector<qvk::mat4> m;
    std::vector<glm::mat4> gm;
    std::vector<qvk::vec4> v;
    std::vector<glm::vec4> gv;
    std::vector<qvk::quat> q;
    std::vector<glm::quat> gq;
    std::vector<float> t;
    std::vector<float> radius;
    qvk::Frustum frustum;
    glm::vec4 planes[6];

    Data() {
        // The fixed seed repeats the same inputs from run to run of one build.
        std::mt19937 gen(1);
        std::uniform_real_distribution<float> u(-1, 1);
        for (int i = 0; i < N; ++i) {
            // Adding 2 to z moves it from -1..1 to 1..3, so the vector can't have zero length and
            // normalize is defined.
            const glm::vec3 axis = glm::normalize(glm::vec3(u(gen), u(gen), u(gen)) + glm::vec3(0, 0, 2));
            glm::mat4 g = glm::translate(glm::mat4(1), glm::vec3(u(gen), u(gen), u(gen)) * 10.0f);
            g = glm::rotate(g, u(gen) * 3, axis);
            // The uniform scale lies between 0.5 and 2.5, never 0, so every matrix can be
            // inverted.
            g = glm::scale(g, glm::vec3(1.5f + u(gen)));
            gm.push_back(g);
            m.emplace_back(&g[0][0]);
            const glm::vec4 p(u(gen) * 20, u(gen) * 20, u(gen) * 20 - 20, 1);
            gv.push_back(p);
            v.emplace_back(p.x, p.y, p.z, p.w);
            const glm::quat r = glm::angleAxis(u(gen) * 3, axis);
            gq.push_back(r);
            // Components are copied by name, since glm's own quaternion constructor takes w first
            // by default.
            q.emplace_back(r.x, r.y, r.z, r.w);
            t.push_back(0.5f + 0.5f * u(gen));
            radius.push_back(2 + u(gen));
        }
        qvk::mat4 proj, view;
        proj.buildRHPerspectiveProjectionMatrix(60, 1.5f, 0.1f, 100, 1e-5f);
        frustum.update(proj, view);
        // The glm side gets its planes from our frustum, so both sphere tests check against the
        // same six.
        for (int i = 0; i < 6; ++i) {
            const qvk::vec4& p = frustum.get_plane(i);
            planes[i] = glm::vec4(p.x, p.y, p.z, p.w);
        }
    }
};

// Built on the first call. The benchmarks fetch the reference before their loop, which keeps the
// construction out of the timing.
const Data& data() {
    static const Data d;
    return d;
}

void BM_mat4_mul_ours(benchmark::State& st) {
    const Data& d = data();
    for (auto _ : st)
        for (int i = 0; i < N; ++i)
            benchmark::DoNotOptimize(d.m[i] * d.m[(i + 1) & (N - 1)]);
}
void BM_mat4_mul_glm(benchmark::State& st) {
    const Data& d = data();
    for (auto _ : st)
        for (int i = 0; i < N; ++i)
            benchmark::DoNotOptimize(d.gm[i] * d.gm[(i + 1) & (N - 1)]);
}

void BM_mat4_vec4_ours(benchmark::State& st) {
    const Data& d = data();
    for (auto _ : st)
        for (int i = 0; i < N; ++i)
            benchmark::DoNotOptimize(d.m[i] * d.v[i]);
}
void BM_mat4_vec4_glm(benchmark::State& st) {
    const Data& d = data();
    for (auto _ : st)
        for (int i = 0; i < N; ++i)
            benchmark::DoNotOptimize(d.gm[i] * d.gv[i]);
}

void BM_inverse_ours(benchmark::State& st) {
    const Data& d = data();
    for (auto _ : st)
        for (int i = 0; i < N; ++i) {
            // inverse() works in place and the shared data is const, so each matrix is copied
            // first; that copy is part of our measured time.
            qvk::mat4 m = d.m[i];
            m.inverse();
            benchmark::DoNotOptimize(m);
        }
}
void BM_inverse_glm(benchmark::State& st) {
    const Data& d = data();
    for (auto _ : st)
        for (int i = 0; i < N; ++i)
            benchmark::DoNotOptimize(glm::inverse(d.gm[i]));
}

void BM_slerp_ours(benchmark::State& st) {
    const Data& d = data();
    for (auto _ : st)
        for (int i = 0; i < N; ++i)
            benchmark::DoNotOptimize(qvk::quat::slerp(d.q[i], d.q[(i + 1) & (N - 1)], d.t[i]));
}
void BM_slerp_glm(benchmark::State& st) {
    const Data& d = data();
    for (auto _ : st)
        for (int i = 0; i < N; ++i)
            benchmark::DoNotOptimize(glm::slerp(d.gq[i], d.gq[(i + 1) & (N - 1)], d.t[i]));
}

void BM_frustum_sphere_ours(benchmark::State& st) {
    const Data& d = data();
    for (auto _ : st)
        for (int i = 0; i < N; ++i)
            benchmark::DoNotOptimize(d.frustum.check_sphere(d.v[i], d.radius[i], false));
}
// The same six-plane test written with glm vectors.
void BM_frustum_sphere_glm(benchmark::State& st) {
    const Data& d = data();
    for (auto _ : st)
        for (int i = 0; i < N; ++i) {
            const glm::vec3 c(d.gv[i]);
            bool inside = true;
            for (const glm::vec4& p : d.planes)
                if (glm::dot(glm::vec3(p), c) + p.w < -d.radius[i]) {
                    inside = false;
                    break;
                }
            benchmark::DoNotOptimize(inside);
        }
}

// The machine may be busy with other work: every benchmark repeats and the
// ratios use the fastest repetition, the one least disturbed.
double fastest(const std::vector<double>& v) {
    // Dereferencing min_element of an empty vector would be undefined, so that case gives 0.
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// The statistic's name "min" is the one ReportRuns looks for; change both together.
#define QVK_MATH_BENCH(fn)                                                                                   \
    BENCHMARK(fn)->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest)
QVK_MATH_BENCH(BM_mat4_mul_ours);
QVK_MATH_BENCH(BM_mat4_mul_glm);
QVK_MATH_BENCH(BM_mat4_vec4_ours);
QVK_MATH_BENCH(BM_mat4_vec4_glm);
QVK_MATH_BENCH(BM_inverse_ours);
QVK_MATH_BENCH(BM_inverse_glm);
QVK_MATH_BENCH(BM_slerp_ours);
QVK_MATH_BENCH(BM_slerp_glm);
QVK_MATH_BENCH(BM_frustum_sphere_ours);
QVK_MATH_BENCH(BM_frustum_sphere_glm);

// Console output as usual, plus the CPU time of each benchmark kept for the
// ratios: the fastest repetition, or the single run when repetitions are
// turned off from the command line.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // function_name leaves out suffixes such as the repetition count, so it equals the
            // plain name that main builds.
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")
                fastest_runs[name] = r.GetAdjustedCPUTime();
            else if (r.run_type == Run::RT_Iteration)
                singles[name] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Prefers the minimum over a single run; 0 means that the benchmark has no recorded time.
    double time_of(const std::string& name) const {
        const auto m = fastest_runs.find(name);
        if (m != fastest_runs.end()) return m->second;
        const auto s = singles.find(name);
        return s != singles.end() ? s->second : 0.0;
    }
    std::map<std::string, double> fastest_runs, singles;
};

} // namespace

int main(int argc, char** argv) {
    // Repetitions of ours and glm's are interleaved so that a busy machine
    // slows both alike; a flag given on the command line still wins.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Placed after the program name but before the user's flags: flags are read in order, so a
    // later one overrides it.
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    // Initialize removes the flags it knows and lowers count; whatever remains beyond the program
    // name is reported as unrecognised and ends the program with 1.
    argc = count;
    argv = args.data();
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio ours / glm (<= 1.0 means not slower):\n");
    for (const char* op : {"mat4_mul", "mat4_vec4", "inverse", "slerp", "frustum_sphere"}) {
        const std::string base = std::string("BM_") + op;
        const double ours = reporter.time_of(base + "_ours"), theirs = reporter.time_of(base + "_glm");
        // This check also keeps a missing glm time from becoming a division by zero.
        if (ours <= 0 || theirs <= 0) continue; // filtered out
        std::printf("  %-16s %.3f\n", op, ours / theirs);
    }
    benchmark::Shutdown();
    return 0;
}
