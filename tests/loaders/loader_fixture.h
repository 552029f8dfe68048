#pragma once
// What the loader tests share: files written from bytes, a model to load
// into, and the triangles of a loaded model as an order-free set (with the
// loader's axis turn undone) for comparison with assimp's importer.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "assets/triangle_sets.h"
#include "common/log_capture.h"
#include "common/temp_dir.h"
#include "qvk/scene/material.h"
#include "qvk/scene/mesh.h"
#include "qvk/scene/model.h"

namespace qvk::test {

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<Mesh*> meshes_of(Model& model) {
    std::vector<Mesh*> out;
    for (std::uint64_t i = 0; i < model.get_num_children(); ++i)
        if (auto* mesh = dynamic_cast<Mesh*>(model.get_child(i))) out.push_back(mesh);
    return out;
}

// Undoes the loader's axis turn: maps a loaded vector back to file axes.
using AxisUndo = std::function<std::array<float, 3>(const vec4&)>;
inline std::array<float, 3> same_axes(const vec4& v) {
    return {v.x, v.y, v.z};
}

// Every mesh's triangles: indexed when it has faces, else a plain list
// (unless `plain_lists` is false).
inline TriangleSet model_triangles(Model& model, AxisUndo undo = same_axes, bool uv = true,
                                   bool normals = true, bool plain_lists = true) {
    TriangleSet set;
    set.uv = uv;
    set.normals = normals;
    for (Mesh* mesh : meshes_of(model)) {
        MeshData* data = mesh->get_data();
        const std::uint64_t faces = data->get_num_faces();
        if (!faces && !plain_lists) continue;
        const std::uint64_t n = faces ? faces : data->get_num_vertices() / 3;
        for (std::uint64_t f = 0; f < n; ++f) {
            std::uint32_t idx[3] = {std::uint32_t(3 * f), std::uint32_t(3 * f + 1), std::uint32_t(3 * f + 2)};
            if (faces) mesh->get_face_indexes(f, &idx[0], &idx[1], &idx[2]);
            Triangle t;
            for (int k = 0; k < 3; ++k) {
                t[k].p = undo(data->get_position_4f(idx[k]));
                const vec4 uv0 = data->get_uv0(idx[k]);
                t[k].uv = {uv0.x, uv0.y};
                t[k].n = undo(data->get_normal(idx[k]));
            }
            set.triangles.push_back(t);
        }
    }
    return set;
}

inline std::vector<std::string> queued_textures(const Material* material) {
    std::vector<std::string> names;
    for (std::uint64_t i = 0; i < material->async_loading_get_num_texture_filenames(); ++i)
        names.emplace_back(material->async_loading_get_texture_filename(i));
    return names;
}

// A model released at the end of the test, with its meshes.
struct ModelHolder {
    Model* model = new Model();
    ~ModelHolder() { model->release(nullptr); }
    Model& operator*() { return *model; }
    Model* operator->() { return model; }
    Model* get() { return model; }
};

} // namespace qvk::test
