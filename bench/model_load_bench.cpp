// The model readers on files made at start: a 1M-triangle OBJ with texture
// coordinates and normals, a GLB and a .gltf with an external .bin (1M
// vertices, 1M triangles), and a 1M-triangle binary STL. Each reader is set
// against the floor of its format (tinyobjloader alone for OBJ; reading the
// file and copying its vertex bytes once for the binary formats) and against
// assimp's importer on the same file. The ratios are printed at the end as
// "name = value (target <= T)".
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "model_reader_benchmarks.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <tiny_obj_loader.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "qvk/assets/obj_reader.h"
#include "qvk/assets/obj_reader_tinyobj.h"
#include "qvk/assets/stl_reader.h"
#include "qvk/support/gltf/gltf.h"

using namespace qvk;
namespace fs = std::filesystem;

namespace {

// Grid points along one side of the OBJ mesh, which gives 708 x 708 = 501 264 vertices.
constexpr int kGrid = 708; // 707 x 707 x 2 = 999 698 triangles
// Serves as the vertex count of the glTF mesh as well as the triangle count of the glTF and STL
// meshes. The generators lay items out in rows of 1000, so one million fills 1000 rows and i /
// 1000 stays within 0 to 999, the range that gltf_json declares for the positions.
constexpr std::uint32_t kTriangles = 1000000;

// The folder is made on the first call and the same path is returned from then on. The process id
// in its name keeps two runs at the same time from writing over each other's files. main removes
// it at the end.
fs::path dir() {
    static const fs::path d = [] {
        fs::path p = fs::temp_directory_path() / ("qvk_model_bench_" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return d;
}

// Writes one v, vt and vn per grid point, row by row, so that a single number serves as all three
// indices of a face corner.
void make_obj(const fs::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            const float h = 0.1f * std::sin(x * 0.05f) * std::cos(y * 0.05f);
            std::fprintf(f, "v %.6f %.6f %.6f\nvt %.6f %.6f\nvn %.6f %.6f %.6f\n", x * 0.01f, h, y * 0.01f,
                         x / float(kGrid - 1), y / float(kGrid - 1), 0.0f, 1.0f, 0.0f);
        }
    for (int y = 0; y + 1 < kGrid; ++y)
        for (int x = 0; x + 1 < kGrid; ++x) {
            // OBJ indices count from 1, hence the + 1. In the first cell a = 1, b = 2, c = 709 and
            // d = 710, and the two triangles 1-2-710 and 1-710-709 share the diagonal from a to d.
            const int a = y * kGrid + x + 1, b = a + 1, c = a + kGrid, d = c + 1;
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b,
                         d, d, d, a, a, a, d, d, d, c, c, c);
        }
    std::fclose(f);
}

// 1M vertices (position, normal, texture coordinate) and 1M triangles of
// 32-bit indices into them.
std::string gltf_blob() {
    // Per item there are 12 bytes of position, 12 of normal, 8 of texture coordinate and 12 for
    // three indices: 44 000 000 bytes in all. The arrays lie one after another, not interleaved,
    // and gltf_json writes the same offsets by hand, so the two must change together.
    std::string blob(std::size_t(kTriangles) * (12 + 12 + 8 + 12), '\0');
    float* p = reinterpret_cast<float*>(blob.data());
    for (std::uint32_t i = 0; i < kTriangles; ++i) {
        // Position, normal and texture coordinate in a row. Vertex 1234 gets position (234, 1, 0),
        // normal (0, 0, 1) and texture coordinate (0.234, 0.001).
        const float v[8] = {float(i % 1000),      float(i / 1000),     0, 0, 0, 1,
                            (i % 1000) / 1000.0f, (i / 1000) / 1000.0f};
        std::memcpy(p + i * 3, v, 12);
        // The offsets here count floats, not bytes: the normals start at float 3 000 000, which is
        // byte 12 000 000.
        std::memcpy(p + kTriangles * 3 + i * 3, v + 3, 12);
        std::memcpy(p + kTriangles * 6 + i * 2, v + 6, 8);
    }
    // The indices follow the 32 bytes that each vertex takes up across the three arrays before
    // them.
    std::uint32_t* idx = reinterpret_cast<std::uint32_t*>(blob.data() + std::size_t(kTriangles) * 32);
    // Triangle t uses vertices t, t + 1 and t + 2. The remainder keeps the last ones in range:
    // triangle 999 999 uses 999 999, 0 and 1.
    for (std::uint32_t t = 0; t < kTriangles; ++t)
        for (std::uint32_t k = 0; k < 3; ++k)
            idx[t * 3 + k] = (t + k) % kTriangles;
    return blob;
}

// Describes the blob as four buffer views with one accessor each: positions at byte 0, normals at
// n * 12, texture coordinates at n * 24 and indices at n * 32.
std::string gltf_json(std::size_t blob_size, const char* uri) {
    const std::uint64_t n = kTriangles;
    // A null uri leaves the key out. In a GLB, a first buffer without a uri means the binary chunk
    // of the same file.
    std::string buffer = "{\"byteLength\":" + std::to_string(blob_size) +
                         (uri ? std::string(",\"uri\":\"") + uri + "\"" : "") + "}";
    return "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[" + buffer +
           "],\"bufferViews\":[{\"buffer\":0,\"byteLength\":" + std::to_string(n * 12) +
           "},{\"buffer\":0,\"byteOffset\":" + std::to_string(n * 12) +
           ",\"byteLength\":" + std::to_string(n * 12) +
           "},{\"buffer\":0,\"byteOffset\":" + std::to_string(n * 24) +
           ",\"byteLength\":" + std::to_string(n * 8) +
           "},{\"buffer\":0,\"byteOffset\":" + std::to_string(n * 32) +
           ",\"byteLength\":" + std::to_string(n * 12) +
           "}],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" + std::to_string(n) +
           ",\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[999,999,0]},{\"bufferView\":1,\"componentType\":5126,"
           "\"count\":" +
           std::to_string(n) +
           ",\"type\":\"VEC3\"},{\"bufferView\":2,\"componentType\":5126,\"count\":" + std::to_string(n) +
           ",\"type\":\"VEC2\"},{\"bufferView\":3,\"componentType\":5125,\"count\":" + std::to_string(n * 3) +
           ",\"type\":\"SCALAR\"}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,"
           "\"TEXCOORD_0\":2},\"indices\":3}]}],\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],"
           "\"scene\":0}";
}

// Appends the four bytes in the order of the host. GLB and binary STL are little-endian, so the
// generated files depend on a little-endian machine.
void put_u32(std::string* s, std::uint32_t v) {
    s->append(reinterpret_cast<const char*>(&v), 4);
}

void make_gltf_files() {
    const std::string blob = gltf_blob();
    std::ofstream(dir() / "mesh.bin", std::ios::binary) << blob;
    std::ofstream(dir() / "mesh.gltf", std::ios::binary) << gltf_json(blob.size(), "mesh.bin");
    std::string json = gltf_json(blob.size(), nullptr);
    // GLB chunks must end on a four-byte boundary, and the JSON chunk is padded with spaces, which
    // a JSON parser ignores. The blob needs no padding, as its 44 000 000 bytes already divide by
    // four.
    while (json.size() % 4)
        json += ' ';
    std::string glb = "glTF";
    put_u32(&glb, 2);
    // The length of the whole file: the 12-byte header, then two chunks, each with 8 bytes of
    // length and type before its data.
    put_u32(&glb, std::uint32_t(12 + 8 + json.size() + 8 + blob.size()));
    // A chunk's length comes before its type tag and counts the padding but not those 8 bytes.
    put_u32(&glb, std::uint32_t(json.size()));
    glb += "JSON" + json;
    put_u32(&glb, std::uint32_t(blob.size()));
    // The explicit length keeps the zero byte that ends the tag; building the string from the
    // literal alone would stop before it.
    glb += std::string("BIN\0", 4) + blob;
    std::ofstream(dir() / "mesh.glb", std::ios::binary) << glb;
}

// Binary STL is an 80-byte header, a triangle count and then 50 bytes per triangle, so the file is
// 50 000 084 bytes long.
void make_stl(const fs::path& file) {
    std::string s(80, '\0');
    put_u32(&s, kTriangles);
    s.reserve(84 + std::size_t(kTriangles) * 50);
    for (std::uint32_t i = 0; i < kTriangles; ++i) {
        // The normal and three corners of a small right triangle. Triangle 1234 has its corners at
        // (234, 1, 0), (235, 1, 0) and (234, 2, 0).
        const float r[12] = {0,
                             0,
                             1,
                             float(i % 1000),
                             float(i / 1000),
                             0,
                             float(i % 1000) + 1,
                             float(i / 1000),
                             0,
                             float(i % 1000),
                             float(i / 1000) + 1,
                             0};
        s.append(reinterpret_cast<const char*>(r), 48);
        // The attribute field that closes each record and brings its 48 bytes of floats to 50.
        s.append(2, '\0');
    }
    std::ofstream(file, std::ios::binary) << s;
}

void make_files() {
    make_obj(dir() / "grid.obj");
    make_gltf_files();
    make_stl(dir() / "grid.stl");
}

// --- the readers -----------------------------------------------------------------------------

void BM_ObjV1(benchmark::State& state) {
    bench::read_obj_v1(state, dir(), "grid.obj");
}

void BM_ObjV2(benchmark::State& state) {
    bench::read_obj_v2(state, dir(), "grid.obj");
}

void BM_TinyObjAlone(benchmark::State& state) {
    bench::read_tinyobj_alone(state, dir(), "grid.obj");
}

void BM_Gltf(benchmark::State& state, const char* name, gltf::FileType type) {
    bench::read_gltf(state, dir() / name, type);
}

void BM_Stl(benchmark::State& state) {
    bench::read_stl(state, dir() / "grid.stl");
}

// The floor of a binary format: the file read whole, its vertex bytes copied once.
void BM_ReadAndCopy(benchmark::State& state, std::vector<const char*> names, std::size_t vertex_bytes) {
    for (auto _ : state) {
        // Allocated inside the loop, so the floor pays for fresh memory on each pass.
        std::vector<char> copy(vertex_bytes);
        std::size_t at = 0;
        for (const char* name : names) {
            // Opened at the end so that tellg gives the file size; seekg then goes back to the
            // start for the read.
            std::ifstream in(dir() / name, std::ios::binary | std::ios::ate);
            std::vector<char> bytes(static_cast<std::size_t>(in.tellg()));
            in.seekg(0);
            in.read(bytes.data(), std::streamsize(bytes.size()));
            // Takes the tail of each file, where the mesh data lies, and never more than the room
            // left in the copy. For the .gltf pair the small JSON goes in whole and the .bin fills
            // the rest, so the total is still 44 000 000 bytes.
            const std::size_t n = std::min(bytes.size(), vertex_bytes - at);
            std::memcpy(copy.data() + at, bytes.data() + bytes.size() - n, n);
            at += n;
        }
        benchmark::DoNotOptimize(copy.data());
    }
}

void BM_Assimp(benchmark::State& state, const char* name) {
    const std::string path = (dir() / name).string();
    for (auto _ : state) {
        // The importer owns the scene it returns, so a new one per pass makes each load start
        // afresh and puts freeing the scene inside the timed part.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
        if (!scene) state.SkipWithError("assimp failed");
        benchmark::DoNotOptimize(scene);
    }
}

} // namespace

int main(int argc, char** argv) {
    qvk::bench::keep_freed_memory_in_heap();
    make_files();
    // The 44 bytes include the 12 of indices, and the 50 are a whole STL record with its normal
    // and attribute field.
    const std::size_t glb_vertex_bytes = std::size_t(kTriangles) * 44,
                      stl_vertex_bytes = std::size_t(kTriangles) * 50;
    // One iteration per repetition makes each timing a single load. It also adds "/iterations:1"
    // to the reported names, which is why print_ratios is given that suffix below.
    auto reg = [](const char* name, auto&& fn, auto... args) {
        benchmark::RegisterBenchmark(name, fn, args...)->Unit(benchmark::kMillisecond)->Iterations(1);
    };
    reg("obj/v1", BM_ObjV1);
    reg("obj/v2", BM_ObjV2);
    reg("obj/tinyobj", BM_TinyObjAlone);
    reg("obj/assimp", BM_Assimp, "grid.obj");
    reg("glb/reader", BM_Gltf, "mesh.glb", gltf::FileType::glb);
    reg("glb/floor", BM_ReadAndCopy, std::vector<const char*>{"mesh.glb"}, glb_vertex_bytes);
    reg("glb/assimp", BM_Assimp, "mesh.glb");
    reg("gltf/reader", BM_Gltf, "mesh.gltf", gltf::FileType::gltf);
    reg("gltf/floor", BM_ReadAndCopy, std::vector<const char*>{"mesh.gltf", "mesh.bin"}, glb_vertex_bytes);
    reg("gltf/assimp", BM_Assimp, "mesh.gltf");
    reg("stl/reader", BM_Stl);
    reg("stl/floor", BM_ReadAndCopy, std::vector<const char*>{"grid.stl"}, stl_vertex_bytes);
    reg("stl/assimp", BM_Assimp, "grid.stl");

    // Each repetition is one load: a median of three moved by a fifth from
    // run to run on a shared machine, one of eleven by about half that.
    const auto times = qvk::bench::run_interleaved(argc, argv, 11);

    // Each row holds a label, the name of the measured run, the name of the run it is divided by,
    // and the target. The names must match the registered ones, without the suffix.
    const qvk::bench::Ratio ratios[] = {
        {"obj v1 read / tinyobj::LoadObj", "obj/v1", "obj/tinyobj", 0.5},
        {"obj v2 read / tinyobj::LoadObj", "obj/v2", "obj/tinyobj", 1.05},
        {"obj v1 read / assimp", "obj/v1", "obj/assimp", 0.33},
        // ObjLoaderV2 stands on tinyobjloader, which alone takes about 0.8 of assimp's time.
        {"obj v2 read / assimp", "obj/v2", "obj/assimp", qvk::bench::kNoTarget},
        {"glb read / file read and vertex copy", "glb/reader", "glb/floor", 2.0},
        {"gltf + bin read / file read and vertex copy", "gltf/reader", "gltf/floor", 2.0},
        {"stl read / file read and vertex copy", "stl/reader", "stl/floor", 2.0},
        {"glb read / assimp", "glb/reader", "glb/assimp", 0.33},
        {"gltf + bin read / assimp", "gltf/reader", "gltf/assimp", 0.33},
        {"stl read / assimp", "stl/reader", "stl/assimp", 0.33},
    };
    qvk::bench::print_ratios(times, ratios, "/iterations:1");
    // With an error code, a failed removal of the folder does not throw and end the program early.
    std::error_code ec;
    fs::remove_all(dir(), ec);
    benchmark::Shutdown();
    return 0;
}
