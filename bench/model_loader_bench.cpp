// The built-in model loaders' whole loads (file to a Model with its meshes
// and materials) on files made at start: a grid OBJ with texture coordinates
// and normals, and the binary STL, GLB and 3DS files assimp's exporter makes
// of it (the 3DS one of a smaller grid: a 3DS mesh holds 65535 vertices at
// most). Each load is set against assimp's importer on the same file, and the
// OBJ loads against tinyobj::LoadObj alone; each load is also set against
// the file reader it stands on, run alone (what the load adds is building
// the model's meshes and materials). The ratios are printed at the end as
// "name = value (target <= T)".
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "model_reader_benchmarks.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <tiny_obj_loader.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qvk/assets/obj_reader.h"
#include "qvk/assets/obj_reader_tinyobj.h"
#include "qvk/assets/reader_3ds.h"
#include "qvk/assets/stl_reader.h"
#include "qvk/loaders/loader3d_ccgltf.h"
#include "qvk/loaders/loader3d_lib3ds.h"
#include "qvk/loaders/loader3d_obj.h"
#include "qvk/loaders/loader3d_obj_v2.h"
#include "qvk/loaders/loader3d_stl.h"
#include "qvk/scene/model.h"
#include "qvk/support/gltf/gltf.h"

using namespace qvk;
namespace fs = std::filesystem;

namespace {

constexpr int kGrid = 501;      // 500 x 500 x 2 = 500 000 triangles
constexpr int kSmallGrid = 101; // 20 000 triangles, 10 201 vertices

fs::path dir() {
    static const fs::path d = [] {
        fs::path p = fs::temp_directory_path() / ("qvk_model_loader_bench_" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return d;
}

void make_obj(const fs::path& file, int grid) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    for (int y = 0; y < grid; ++y)
        for (int x = 0; x < grid; ++x) {
            const float h = 0.1f * std::sin(x * 0.05f) * std::cos(y * 0.05f);
            std::fprintf(f, "v %.6f %.6f %.6f\nvt %.6f %.6f\nvn 0 1 0\n", x * 0.01f, h, y * 0.01f,
                         x / float(grid - 1), y / float(grid - 1));
        }
    for (int y = 0; y + 1 < grid; ++y)
        for (int x = 0; x + 1 < grid; ++x) {
            const int a = y * grid + x + 1, b = a + 1, c = a + grid, d = c + 1;
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b,
                         d, d, d, a, a, a, d, d, d, c, c, c);
        }
    std::fclose(f);
}

bool export_as(const fs::path& obj, const char* format, const fs::path& out) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(obj.string(), aiProcess_Triangulate);
    Assimp::Exporter exporter;
    return scene && exporter.Export(scene, format, out.string()) == AI_SUCCESS;
}

bool make_files() {
    make_obj(dir() / "grid.obj", kGrid);
    make_obj(dir() / "small.obj", kSmallGrid);
    return export_as(dir() / "grid.obj", "stlb", dir() / "grid.stl") &&
           export_as(dir() / "grid.obj", "glb2", dir() / "grid.glb") &&
           export_as(dir() / "small.obj", "3ds", dir() / "small.3ds");
}

template <class Loader> void BM_Load(benchmark::State& state, const char* file, const char* options) {
    Loader loader;
    loader.set_model_dir((dir().string() + "/").c_str());
    for (auto _ : state) {
        Model* model = new Model();
        const bool loaded = loader.load_from_file_v2(model, file, options);
        state.PauseTiming();
        if (!loaded) state.SkipWithError("the loader failed");
        model->release(nullptr);
        state.ResumeTiming();
    }
}

void BM_TinyObjAlone(benchmark::State& state) {
    bench::read_tinyobj_alone(state, dir(), "grid.obj");
}

void BM_Assimp(benchmark::State& state, const char* file) {
    const std::string path = (dir() / file).string();
    for (auto _ : state) {
        Assimp::Importer importer;
        benchmark::DoNotOptimize(importer.ReadFile(path, aiProcess_Triangulate));
    }
}

// --- the readers alone, as the loaders call them -------------------------------------

void BM_ObjV1Reader(benchmark::State& state) {
    bench::read_obj_v1(state, dir(), "grid.obj");
}

void BM_ObjV2Reader(benchmark::State& state) {
    bench::read_obj_v2(state, dir(), "grid.obj");
}

void BM_StlReader(benchmark::State& state) {
    bench::read_stl(state, dir() / "grid.stl");
}

void BM_GlbReader(benchmark::State& state) {
    bench::read_gltf(state, dir() / "grid.glb", gltf::FileType::glb);
}

void BM_3dsReader(benchmark::State& state) {
    const std::string path = (dir() / "small.3ds").string();
    for (auto _ : state) {
        Data3ds data;
        if (!read_3ds_file(path.c_str(), READ_3DS_MATERIALS | READ_3DS_MESHES, &data))
            state.SkipWithError("3DS read failed");
        benchmark::DoNotOptimize(&data);
    }
}

} // namespace

int main(int argc, char** argv) {
    qvk::bench::keep_freed_memory_in_heap();
    if (!make_files()) {
        std::fprintf(stderr, "model_loader_bench: assimp could not write the test files\n");
        return 1;
    }
    auto reg = [](const char* name, auto&& fn, auto... args) {
        benchmark::RegisterBenchmark(name, fn, args...)->Unit(benchmark::kMillisecond)->Iterations(1);
    };
    reg("obj/v1", BM_Load<Loader3D_OBJ>, "grid.obj", nullptr);
    reg("obj/v1 reader", BM_ObjV1Reader);
    reg("obj/v2", BM_Load<Loader3D_OBJ_V2>, "grid.obj", nullptr);
    reg("obj/v2 reader", BM_ObjV2Reader);
    reg("obj/tinyobj", BM_TinyObjAlone);
    reg("obj/assimp", BM_Assimp, "grid.obj");
    reg("stl/loader", BM_Load<Loader3D_STL>, "grid.stl", nullptr);
    reg("stl/reader", BM_StlReader);
    reg("stl/assimp", BM_Assimp, "grid.stl");
    reg("glb/loader", BM_Load<Loader3D_CCGLTF>, "grid.glb", "cgltf_file_type_glb");
    reg("glb/reader", BM_GlbReader);
    reg("glb/assimp", BM_Assimp, "grid.glb");
    reg("3ds/loader", BM_Load<Loader3D_Lib3ds>, "small.3ds", nullptr);
    reg("3ds/reader", BM_3dsReader);
    reg("3ds/assimp", BM_Assimp, "small.3ds");

    // Each repetition is one load: a median of three moved by a fifth from
    // run to run on a shared machine, one of eleven by about half that.
    const auto times = qvk::bench::run_interleaved(argc, argv, 11);

    const qvk::bench::Ratio ratios[] = {
        {"obj v1 load / tinyobj::LoadObj", "obj/v1", "obj/tinyobj", 0.5},
        {"obj v2 load / tinyobj::LoadObj", "obj/v2", "obj/tinyobj", 1.05},
        {"obj v1 load / assimp", "obj/v1", "obj/assimp", 0.33},
        // ObjLoaderV2 stands on tinyobjloader, which alone takes about 0.8 of assimp's time.
        {"obj v2 load / assimp", "obj/v2", "obj/assimp", qvk::bench::kNoTarget},
        {"stl load / assimp", "stl/loader", "stl/assimp", 0.4},
        {"glb load / assimp", "glb/loader", "glb/assimp", 0.4},
        {"3ds load / assimp", "3ds/loader", "3ds/assimp", 0.4},
        {"obj v1 kernel load / reader alone", "obj/v1", "obj/v1 reader", 1.3},
        {"obj v2 kernel load / reader alone", "obj/v2", "obj/v2 reader", 1.3},
        {"stl kernel load / reader alone", "stl/loader", "stl/reader", 1.3},
        {"glb kernel load / reader alone", "glb/loader", "glb/reader", 1.3},
        {"3ds kernel load / reader alone", "3ds/loader", "3ds/reader", 1.3},
    };
    qvk::bench::print_ratios(times, ratios, "/iterations:1");
    std::error_code ec;
    fs::remove_all(dir(), ec);
    benchmark::Shutdown();
    return 0;
}
