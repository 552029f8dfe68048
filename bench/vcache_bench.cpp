// The vertex-cache face optimiser against meshoptimizer's in one run: time
// on a 1M-triangle grid (shuffled and in order) and a 1M-triangle soup, the
// soup's growth from 100k to 1M, and the cache misses of both results by
// meshoptimizer's own measure. Figures are printed as "name = value
// (target <= T)" after the Google Benchmark table.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include "bench_support.h"

#include "qvk/geometry/vertex_cache_optimizer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

namespace {

// The cache size ours is run with in the table and for the cache misses: the
// one at which its results come closest to meshoptimizer's. The time ratios
// are printed for 16 (meshoptimizer's own model) as well.
constexpr std::uint32_t kCache = 32;
std::uint32_t g_cache = kCache;

struct Input {
    std::vector<std::uint32_t> indices;
    std::uint32_t vertices;
};

Input grid(std::uint32_t n, bool shuffled) {
    Input in;
    in.vertices = (n + 1) * (n + 1);
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            const std::uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            in.indices.insert(in.indices.end(), {a, b, c, b, d, c});
        }
    if (shuffled) {
        std::vector<std::array<std::uint32_t, 3>> tris(in.indices.size() / 3);
        for (std::size_t t = 0; t < tris.size(); ++t)
            tris[t] = {in.indices[3 * t], in.indices[3 * t + 1], in.indices[3 * t + 2]};
        std::mt19937 rng(5);
        std::shuffle(tris.begin(), tris.end(), rng);
        for (std::size_t t = 0; t < tris.size(); ++t)
            std::copy(tris[t].begin(), tris[t].end(),
                      in.indices.begin() + static_cast<std::ptrdiff_t>(3 * t));
    }
    return in;
}

Input soup(std::uint32_t triangles) {
    Input in;
    in.vertices = 3 * triangles;
    in.indices.resize(in.vertices);
    for (std::uint32_t i = 0; i < in.vertices; ++i)
        in.indices[i] = i;
    return in;
}

const Input& input(int which) {
    static const Input inputs[] = {grid(708, true), grid(708, false), soup(1000000), soup(100000)};
    return inputs[which];
}

void run_ours(const Input& in, std::vector<std::uint32_t>& out) {
    qvk::optimize_faces_u32(in.indices.data(), in.indices.size(), in.vertices, 0, out.data(), g_cache);
}

void run_reference(const Input& in, std::vector<std::uint32_t>& out) {
    meshopt_optimizeVertexCache(out.data(), in.indices.data(), in.indices.size(), in.vertices);
}

template <void (*Run)(const Input&, std::vector<std::uint32_t>&)> void BM_Optimize(benchmark::State& state) {
    const Input& in = input(static_cast<int>(state.range(0)));
    std::vector<std::uint32_t> out(in.indices.size());
    for (auto _ : state) {
        Run(in, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.indices.size() / 3));
}

BENCHMARK(BM_Optimize<run_ours>)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Optimize<run_reference>)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

double seconds(void (*run)(const Input&, std::vector<std::uint32_t>&), const Input& in,
               std::vector<std::uint32_t>& out) {
    const auto start = std::chrono::steady_clock::now();
    run(in, out);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of a few rounds, ours and meshoptimizer's taking turns: the
// machine is shared, and interleaving lets both sides meet the same load.
std::pair<double, double> median_seconds(const Input& in) {
    std::vector<std::uint32_t> out(in.indices.size());
    std::vector<double> ours, ref;
    for (int i = 0; i < 7; ++i) {
        ours.push_back(seconds(run_ours, in, out));
        ref.push_back(seconds(run_reference, in, out));
    }
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return {median(ours), median(ref)};
}

float acmr(const std::vector<std::uint32_t>& idx, std::uint32_t vertices, unsigned cache) {
    return meshopt_analyzeVertexCache(idx.data(), idx.size(), vertices, cache, 0, 0).acmr;
}

} // namespace

int main(int argc, char** argv) {
    // The 1M runs' working arrays are above what glibc keeps in the heap
    // between calls, the 100k runs' below: without this the growth figure
    // would count fresh pages at every 1M call and none at 100k.
    qvk::bench::keep_freed_memory_in_heap();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const char* names[] = {"shuffled grid 1M", "in-order grid 1M", "soup 1M"};
    const double targets[] = {0.9, 1.0, 1.1};
    for (std::uint32_t cache : {16u, 32u}) {
        g_cache = cache;
        double ours_soup_1m = 0;
        for (int i = 0; i < 3; ++i) {
            const auto [ours, ref] = median_seconds(input(i));
            if (i == 2) ours_soup_1m = ours;
            std::printf("time ours (cache %u) / meshoptimizer, %s = %.3f (target <= %.2f)\n", cache, names[i],
                        ours / ref, targets[i]);
        }
        std::printf("time ours (cache %u) soup 1M / soup 100k = %.2f (target <= 12)\n", cache,
                    ours_soup_1m / median_seconds(input(3)).first);
    }
    g_cache = kCache;

    const Input& shuffled = input(0);
    std::vector<std::uint32_t> ours(shuffled.indices.size()), ref(shuffled.indices.size()),
        ours16(ref.size());
    run_ours(shuffled, ours);
    run_reference(shuffled, ref);
    qvk::optimize_faces_u32(shuffled.indices.data(), shuffled.indices.size(), shuffled.vertices, 0,
                            ours16.data(), 16);
    const double acmr_targets[] = {1.11, 1.06};
    int k = 0;
    for (unsigned cache : {16u, 32u}) {
        const float a = acmr(ours, shuffled.vertices, cache), b = acmr(ref, shuffled.vertices, cache);
        std::printf(
            "acmr ours (cache %u) / meshoptimizer at cache %u = %.3f (%.3f / %.3f) (target <= %.2f)\n",
            kCache, cache, a / b, a, b, acmr_targets[k++]);
    }
    const float a16 = acmr(ours16, shuffled.vertices, 16), b16 = acmr(ref, shuffled.vertices, 16);
    std::printf("acmr ours (cache 16) / meshoptimizer at cache 16 = %.3f (%.3f / %.3f) (for information)\n",
                a16 / b16, a16, b16);
    return 0;
}
