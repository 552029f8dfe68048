/*
 * Each function prepares its path strings once, then reads the same file on each pass of the
 * benchmark loop into a result declared inside that loop. A pass therefore starts from an empty
 * result and its time includes allocating and freeing it. A failed read is reported through
 * SkipWithError, and a value from the result goes to DoNotOptimize so that the compiler cannot
 * drop the work. The functions share no state, and being inline they can be included by several
 * programs.
 */
#pragma once
// The model file readers timed alone, as the loaders call them: the bodies
// both model benchmarks run against their own files in `folder`.
#include <benchmark/benchmark.h>

#include <tiny_obj_loader.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qvk/assets/obj_reader.h"
#include "qvk/assets/obj_reader_tinyobj.h"
#include "qvk/assets/stl_reader.h"
#include "qvk/support/gltf/gltf.h"

namespace qvk::bench {

inline void read_obj_v1(benchmark::State& state, const std::filesystem::path& folder, const char* name) {
    // The folder and the file name are passed to the reader apart, the folder with its closing
    // slash.
    const std::string d = folder.string() + "/";
    for (auto _ : state) {
        qvk::ObjData obj;
        if (!qvk::obj_read_file(d.c_str(), name, &obj)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(obj.triangle_count);
    }
}

inline void read_obj_v2(benchmark::State& state, const std::filesystem::path& folder, const char* name) {
    const std::string d = folder.string() + "/";
    for (auto _ : state) {
        qvk::TinyObjData obj;
        if (!qvk::tinyobj_read_file(d.c_str(), name, &obj)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(obj.shapes.data());
    }
}

// tinyobjloader's own LoadObj, which the second OBJ reader stands on.
inline void read_tinyobj_alone(benchmark::State& state, const std::filesystem::path& folder, const char* name) {
    const std::string path = (folder / name).string(), base = folder.string() + "/";
    for (auto _ : state) {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        // The base folder is where tinyobjloader looks for material libraries, and the final true
        // asks it to split polygons into triangles.
        if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), base.c_str(), true))
            state.SkipWithError("tinyobjloader failed");
        benchmark::DoNotOptimize(attrib.vertices.data());
    }
}

inline void read_stl(benchmark::State& state, const std::filesystem::path& file) {
    const std::string path = file.string();
    for (auto _ : state) {
        qvk::StlData stl;
        if (qvk::stl_read_file(path.c_str(), &stl) != qvk::StlResult::ok) state.SkipWithError("STL read failed");
        benchmark::DoNotOptimize(stl.triangles.data());
    }
}

// Parse, buffer load and validation: what the glTF loader asks of the reader.
inline void read_gltf(benchmark::State& state, const std::filesystem::path& file, qvk::gltf::FileType type) {
    const std::string path = file.string();
    qvk::gltf::Options options;
    options.type = type;
    for (auto _ : state) {
        qvk::gltf::Data data;
        // The order matters: buffers can be loaded only once the JSON is parsed, and validation
        // looks at the result of both. The first failure skips the remaining steps. The path is
        // passed again to load_buffers because an external .bin is named relative to the .gltf
        // file.
        if (qvk::gltf::parse_file(options, path.c_str(), &data) != qvk::gltf::Result::success ||
            qvk::gltf::load_buffers(options, &data, path.c_str()) != qvk::gltf::Result::success ||
            qvk::gltf::validate(data) != qvk::gltf::Result::success)
            state.SkipWithError("glTF read failed");
        benchmark::DoNotOptimize(data.buffers.data());
    }
}

} // namespace qvk::bench
