#pragma once
// Voxelising a triangle mesh: every cell of a regular grid that a triangle
// touches becomes one cube. The grid is anchored at the origin (cell (i, j, k)
// spans [i, i + 1) x size_x and so on), so meshes voxelised with the same
// sizes line up.
//
// A cell is occupied when a triangle overlaps its box, tested exactly by
// separating axes (the box's three axes, the triangle's normal and the nine
// edge cross products). Boxes are closed: a triangle lying on a cell face
// marks the cells on both sides. `precision` widens every box by that many mesh units
// on each side before the test, so triangles lying on a cell face or just
// short of it still mark the cell; 0 is the exact test.
//
// Each occupied cell gives 24 vertices (four for each face, so every face
// carries its own normal), 12 counter-clockwise triangles seen from outside,
// and a normal index per corner into the six axis normals. A cube's u, v are
// those of the input surface at the point of the first overlapping triangle
// that lies nearest to the cell's centre, the same on all 24 vertices, so a
// texture painted on the input colours its voxels.
//
// Only what the engine calls is offered, so the module can be exchanged for
// another voxeliser without touching the callers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qvk/api.h"

namespace qvk::voxelizer {

// Five floats a vertex: x, y, z, u, v; three indices a triangle.
struct Mesh {
    std::vector<float> vertices;
    std::vector<float> normals;                // three floats a normal
    std::vector<std::uint32_t> indices;        // three a triangle
    std::vector<std::uint32_t> normal_indices; // one per index, into normals

    std::size_t vertex_count() const { return vertices.size() / 5; }
    std::size_t index_count() const { return indices.size(); }
};

enum class Result : std::uint32_t {
    ok = 0,
    bad_size,      // a voxel size <= 0 or not finite, or a precision < 0 or not finite
    bad_index,     // an index at or above the vertex count, or a count not a multiple of 3
    bad_vertex,    // a position that is not finite
    too_many_cells // the grid the triangles span, or the cubes made, exceed kMaxCells
};

// Bounds the work and the result: no more cell tests than this over all
// triangles, and no more occupied cells (24 vertices each fit 32-bit indices).
inline constexpr std::uint64_t kMaxCellTests = std::uint64_t(1) << 28;
inline constexpr std::uint64_t kMaxCells = (std::uint64_t(1) << 32) / 24 - 1;

// vertices: vertex_count x 5 floats; indices: index_count, a multiple of 3.
// On success out holds the cubes (nothing for a mesh that touches no cell);
// on failure out is empty.
QVK_API Result voxelize(const float* vertices, std::size_t vertex_count, const std::uint32_t* indices,
                        std::size_t index_count, float size_x, float size_y, float size_z, float precision,
                        Mesh& out);

QVK_API const char* result_text(Result result);

} // namespace qvk::voxelizer
