#pragma once
// OBJ files read through tinyobjloader (faces triangulated, MTL libraries
// from the model directory), converted into plain shapes: three corners of
// their own per triangle, every index checked against its list.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qvk/api.h"

namespace qvk {

struct TinyObjCorner {
    std::array<float, 3> position{};
    std::array<float, 2> uv{};
    std::array<float, 3> normal{};
    // Where the face gave no index, or one outside its list, the value is absent.
    bool has_position = false;
    bool has_uv = false;
    bool has_normal = false;
};

struct TinyObjShape {
    std::string name;
    std::vector<TinyObjCorner> corners; // 3 per face
    std::vector<int> face_materials;    // per face; -1 for none
};

struct TinyObjMaterial {
    std::string name;
    std::array<float, 3> ambient{}, diffuse{}, specular{};
    float shininess = 0.0f;
    float dissolve = 1.0f;
    std::string ambient_texture, diffuse_texture, specular_texture;
};

struct TinyObjData {
    bool has_positions = false;
    std::vector<TinyObjShape> shapes;
    std::vector<TinyObjMaterial> materials;
    // The texts the loader logs, in order: "error: %s" when tinyobjloader
    // said anything, "failed to load / parse %s" on failure, then the counts
    // and the material listing on success.
    std::vector<std::string> log_lines;
};

// Reads `model_dir` + `file_name`. MTL libraries whose names are absolute or
// hold ".." are not opened.
QVK_API bool tinyobj_read_file(const char* model_dir, const char* file_name, TinyObjData* out);
// The same over text in memory; MTL libraries are not read.
QVK_API bool tinyobj_read_memory(const char* text, std::size_t size, TinyObjData* out);

} // namespace qvk
