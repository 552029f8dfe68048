#pragma once
// Our fast Wavefront OBJ reader and its MTL material libraries, into plain
// lists: positions, texture coordinates, normals, groups of triangles (faces
// of more than three vertices as fans), material records.
//
// Numbers are read the way C's %f and %d read them (a leading '+',
// exponents). Texts that run to the line's end stop before a '\r', so files
// written with CR LF line ends give the same names. Indices are resolved while
// reading: 1-based, negative ones counted back from the end of the list as it
// stands at that face, anything else out of range taking the first element;
// faces are dropped when the file has no positions at all.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qvk/api.h"

namespace qvk {

inline constexpr const char* OBJ_DEFAULT_MATERIAL = "QVK_obj_default_material";
inline constexpr const char* OBJ_DEFAULT_GROUP = "obj_default_group";

struct ObjMaterialRecord {
    std::string name;
    int index = 0;
    std::array<float, 4> ambient{0.6f, 0.6f, 0.6f, 1.0f};
    std::array<float, 4> diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    std::array<float, 4> specular{0.6f, 0.6f, 0.6f, 1.0f};
    float ns = 24.0f;
    float opacity = 1.0f;
    int illum = 1;
    int texture_count = 0;
    std::array<std::string, 4> textures; // map_Kd names, options left out
    std::uint64_t face_lines = 0;
};

// 0-based indices into the data's lists; -1 where the face form gives none.
struct ObjTriangle {
    std::array<std::int32_t, 3> position{-1, -1, -1};
    std::array<std::int32_t, 3> texcoord{-1, -1, -1};
    std::array<std::int32_t, 3> normal{-1, -1, -1};
};

struct ObjGroup {
    std::string name;
    int index = 0;
    std::vector<ObjTriangle> triangles;
    std::vector<int> materials; // indices of the records "usemtl" named for it
};

struct ObjData {
    std::vector<float> positions; // x, y, z
    std::vector<float> texcoords; // u, v
    std::vector<float> normals;   // x, y, z
    std::vector<ObjGroup> groups;
    std::vector<ObjMaterialRecord> materials; // [0] is the default record
    std::uint64_t triangle_count = 0;
    std::vector<std::string> refused_libraries; // mtllib names leaving the model directory

    std::uint64_t position_count() const { return positions.size() / 3; }
    std::uint64_t texcoord_count() const { return texcoords.size() / 2; }
    std::uint64_t normal_count() const { return normals.size() / 3; }
};

// One corner of a triangle as a mesh takes it.
struct ObjCorner {
    std::array<float, 3> position{};
    std::array<float, 2> uv{};
    std::array<float, 3> normal{};
};

// Reads `model_dir` + `file_name`; MTL libraries are read from `model_dir` +
// their name. False when the file cannot be opened.
QVK_API bool obj_read_file(const char* model_dir, const char* file_name, ObjData* out);
// The same over text in memory; `model_dir` is where its libraries are read
// from (null: libraries are not read).
QVK_API void obj_read_memory(const char* text, std::size_t size, const char* model_dir, ObjData* out);
// Applies an MTL library held in memory to `data`'s records.
QVK_API void mtl_read_memory(const char* text, std::size_t size, ObjData* data);

// The record a group's mesh takes: the first "usemtl" of the group; for a
// group without one, the second record of the file when there are two, else
// the default record.
QVK_API int obj_group_material(const ObjData& data, const ObjGroup& group);
// The three corners of a triangle and its face normal. Texture coordinates
// come when the file has them and the face names them; normals likewise,
// the face normal then being their average. A face without normal indices
// takes its own flat normal (zero for a degenerate triangle) on every corner.
QVK_API void obj_triangle_corners(const ObjData& data, const ObjTriangle& triangle, ObjCorner corners[3],
                                  std::array<float, 3>* face_normal);
// The six count lines the loader writes after reading ("# of positions: %ld", ...).
QVK_API std::vector<std::string> obj_count_lines(const ObjData& data);

} // namespace qvk
