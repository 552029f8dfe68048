#pragma once
// 3DS files read through lib3ds after our chunk check passed them, into
// plain records: materials, meshes with their instance transforms applied to
// a copy of the vertices, per-vertex normals, and cameras.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qvk/api.h"

namespace qvk {

enum READ_3DS_PARTS : unsigned {
    READ_3DS_MATERIALS = 1,
    READ_3DS_MESHES = 2,
    READ_3DS_CAMERAS = 4,
    READ_3DS_ALL = 7,
};

struct Material3ds {
    std::string name; // "QVK_mat_%d" for all when the file names two alike
    std::array<float, 3> ambient{}, diffuse{}, specular{};
    float shininess = 0.0f; // 2^(10 s + 1) of the file's 0..1 value
    float opacity = 1.0f;
    std::string texture; // the first texture map's file name
};

struct Mesh3ds {
    std::string name; // the instance name, else the node's
    // In the file's axes (z up); node x -pivot x inverse(mesh matrix) applied.
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 2>> texcoords; // per vertex, when the mesh has them
    // Per vertex: the normalised sum of the corner normals that use it
    // (smoothing groups honoured); zero for a vertex no face uses.
    std::vector<std::array<float, 3>> normals;
    std::vector<std::array<float, 3>> face_normals;
    std::vector<std::array<std::uint16_t, 3>> faces;
    std::vector<int> face_materials; // index into the materials; -1: none or unknown
};

struct Camera3ds {
    std::string name;
    std::array<float, 4> position{}, target{}; // turned to y up: (x, z, -y, 1)
    float fov = 0.0f;                          // degrees
    float near_range = 0.0f, far_range = 0.0f;
};

struct Data3ds {
    std::vector<Material3ds> materials;
    std::vector<Mesh3ds> meshes;
    std::vector<Camera3ds> cameras;
};

// False for bytes the chunk check refuses or lib3ds cannot read; `why` then
// says what was wrong, when given.
QVK_API bool read_3ds_memory(const void* bytes, std::size_t size, unsigned parts, Data3ds* out,
                             std::string* why = nullptr);
QVK_API bool read_3ds_file(const char* path, unsigned parts, Data3ds* out, std::string* why = nullptr);

} // namespace qvk
