// Building a MeshSphere of 1000 x 1000 and a MeshTerrain of resolution 1024
// over a 1024 x 1024 RGB height map, each against allocating and writing
// once the bytes its store then holds (vertices, particles, indices, face
// normals and material ids, quad edges). After the runs the ratio of each
// warm build to its bare write is printed (median of interleaved runs), with
// the first build of a fresh object (cold, no target) beside it.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/texture.h"
#include "qvk/objects/mesh_sphere.h"
#include "qvk/objects/mesh_terrain.h"

using namespace qvk;

namespace {

constexpr int kSphereSide = 1000;
constexpr int kTerrainSide = 1024;

// The arrays a built store holds, in bytes.
std::vector<std::uint64_t> store_arrays(Mesh& mesh) {
    // Call this only after a build, since the counts are read from the finished store. They are
    // widened to 64 bits before the sizes are multiplied out.
    MeshData* d = mesh.get_mesh_data();
    const std::uint64_t v = d->get_num_vertices(), f = d->get_num_faces();
    // Three indices per face take 6 bytes at 16 bits each and 12 bytes otherwise. The last two
    // entries are the face normals at 16 bytes and the material ids at 4.
    std::vector<std::uint64_t> sizes = {v * sizeof(Vertex), f * (d->get_face_type() == 16 ? 6u : 12u), f * 16,
                                        f * 4};
    // Particles and quad edges are counted only if the mesh has them, so the bare write does no
    // more work than the build's own arrays call for.
    if (d->get_vertex_particles()) sizes.push_back(v * 16);
    if (d->get_num_quad_edges()) sizes.push_back(d->get_num_quad_edges() * 4);
    return sizes;
}

// Each array gets its own allocation and is freed before the next. The two benchmark calls make
// the pointer and the written bytes count as used; otherwise the compiler could remove the memset
// ahead of the delete.
void write_once(const std::vector<std::uint64_t>& sizes) {
    for (std::uint64_t bytes : sizes) {
        auto* p = new unsigned char[bytes];
        std::memset(p, 1, bytes);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
        delete[] p;
    }
}

// The parameters are set once in the constructor, and run can then be called repeatedly on the
// same object.
struct Sphere : MeshSphere {
    Sphere() { set_build_params(1.0f, kSphereSide, kSphereSide); }
    ~Sphere() override { Mesh::_cleanup(nullptr); }
    bool run() {
        update_build_state(true);
        return _build();
    }
};

// Holds one reference to the texture, taken in the constructor and given back in the destructor.
struct HeightMap {
    Texture* texture = new Texture();
    HeightMap() {
        texture->add_ref();
        texture->create_2d(kTerrainSide, kTerrainSide, PIXEL_FORMAT_RGB_U8, true);
        unsigned char* p = texture->get_pixmap_u8_ptr();
        // Fills 1024 x 1024 x 3 = 3 145 728 bytes with a fixed scattered pattern, the same on each
        // run. The cast keeps bits 24 to 31 of the product, so the first bytes are 0, 158, 60 and
        // 218.
        for (std::uint64_t i = 0; i < std::uint64_t(kTerrainSide) * kTerrainSide * 3; ++i)
            p[i] = static_cast<unsigned char>((i * 2654435761u) >> 24);
    }
    ~HeightMap() { texture->release(nullptr); }
};

// The terrain is handed the texture without taking over the HeightMap, which main deletes only
// after the last terrain is gone.
struct Terrain : MeshTerrain {
    explicit Terrain(Texture* map) { set_build_params(map, kTerrainSide, 10.0f, 100.0f, 0.0f); }
    ~Terrain() override { Mesh::_cleanup(nullptr); }
    bool run() {
        update_build_state(true);
        return build();
    }
};

HeightMap* g_map = nullptr;

// One object lives through the whole loop, so from the second pass on run rebuilds a mesh that was
// built before. Construction and destruction fall outside the timed loop.
template <class Shape, class... Args> void BM_Build(benchmark::State& state, Args... args) {
    Shape shape(args...);
    for (auto _ : state)
        if (!shape.run()) state.SkipWithError("build failed");
}

// Builds once, untimed, to learn the real array sizes, so the write always matches what this shape
// stores.
template <class Shape, class... Args> void BM_Write(benchmark::State& state, Args... args) {
    Shape shape(args...);
    shape.run();
    const std::vector<std::uint64_t> sizes = store_arrays(shape);
    for (auto _ : state)
        write_once(sizes);
}

// The inner block ends before the clock is read again, so the time covers constructing, building
// and destroying the object.
template <class Shape, class... Args> double cold_build_ms(Args... args) {
    const auto start = std::chrono::steady_clock::now();
    {
        Shape shape(args...);
        shape.run();
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    qvk::bench::keep_freed_memory_in_heap();
    LogMgr::get().start(nullptr, false);
    g_map = new HeightMap();
    // The cold builds come before the benchmarks, whose repeated builds would otherwise have used
    // the heap and caches first.
    const double sphere_cold = cold_build_ms<Sphere>();
    const double terrain_cold = cold_build_ms<Terrain>(g_map->texture);

    benchmark::RegisterBenchmark("SphereBuild", BM_Build<Sphere>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SphereWrite", BM_Write<Sphere>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TerrainBuild", BM_Build<Terrain, Texture*>, g_map->texture)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TerrainWrite", BM_Write<Terrain, Texture*>, g_map->texture)
        ->Unit(benchmark::kMillisecond);
    std::vector<std::string> flags;
    std::vector<char*> args = qvk::bench::with_interleaved_repetitions(argc, argv, 5, flags);
    // Initialize takes the count by pointer and lowers it as it removes the flags it knows, so it
    // needs a variable of its own.
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    qvk::bench::MedianTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints nothing if either run is absent, as when a filter leaves it out, or if the write time
    // is not positive and cannot be divided by. A build of 3 ms against a write of 2 ms prints
    // 1.500.
    const auto ratio = [&](const char* name, const char* build, const char* write, double cold) {
        const auto b = reporter.times.find(build), w = reporter.times.find(write);
        if (b == reporter.times.end() || w == reporter.times.end() || w->second <= 0) return;
        std::printf("%s warm build / write = %.3f (target <= 1.5)\n", name, b->second / w->second);
        std::printf("%s cold build = %.1f ms, warm build = %.1f ms, write = %.1f ms\n", name, cold, b->second,
                    w->second);
    };
    ratio("MeshSphere 1000x1000", "SphereBuild", "SphereWrite", sphere_cold);
    ratio("MeshTerrain 1024 (RGB map)", "TerrainBuild", "TerrainWrite", terrain_cold);
    delete g_map;
    benchmark::Shutdown();
    return 0;
}
