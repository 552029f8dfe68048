// MeshPlane.
#include "qvk/objects/mesh_plane.h"

#include "qvk/math/quat.h"
#include "qvk/objects/mesh_generator_private.h"

#include <algorithm>

namespace qvk {

// Builds a rectangular grid centred on the origin, with texture coordinates, triangles and quad
// edges, and can resize it without a rebuild. The setters store the parameters and raise the build
// flag; build then passes them to _build_plane. That method allocates the mesh, writes the texture
// coordinates, leaves positions and normals to _update_vertices_position, and finishes with
// colours, edges and faces. update_size reuses the same position step on an existing mesh, so both
// must number the vertices alike, row by row.
MeshPlane::MeshPlane() {
    set_type(NODE_TYPE_MESH_PLANE);
    update_build_state(true);
}

MeshPlane::MeshPlane(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_PLANE);
    update_build_state(true);
}

// Leaves orientation_ alone, so angles given earlier through set_build_params_v2 still apply.
bool MeshPlane::set_build_params(float width, float height, int width_segments, int height_segments) {
    width_ = width, height_ = height, wsegs_ = width_segments, hsegs_ = height_segments;
    update_build_state(true);
    return true;
}

bool MeshPlane::set_build_params_v2(float width, float height, int width_segments, int height_segments,
                                    float angle_x, float angle_y, float angle_z) {
    orientation_ = vec4(angle_x, angle_y, angle_z, 1.0f);
    return set_build_params(width, height, width_segments, height_segments);
}

bool MeshPlane::build(Node*) {
    return generator::build(*this, "MeshPlane",
                            [this] { return _build_plane(width_, height_, wsegs_, hsegs_); });
}

bool MeshPlane::_build_plane(float width, float height, int width_segments, int height_segments) {
    if (!generator::finite_sizes(*this, "MeshPlane",
                                 {width, height, orientation_.x, orientation_.y, orientation_.z}))
        return false;
    // Zero or negative segments count as one. The default 4 by 4 grid has 25 vertices, 16 cells
    // and 32 triangles.
    const std::uint64_t sw = generator::count(std::max(width_segments, 1));
    const std::uint64_t sh = generator::count(std::max(height_segments, 1));
    const std::uint64_t cells = generator::mul(sw, sh);
    if (!generator::allocate(*this, generator::mul(sw + 1, sh + 1), generator::mul(cells, 2))) return false;
    MeshData& d = *get_mesh_data();
    {
        generator::VertexWriter out(d);
        // u grows with the column and v falls with the row: row 0, at the lowest z before turning,
        // has v = 1.
        for (std::uint64_t r = 0; r <= sh; ++r)
            for (std::uint64_t c = 0; c <= sw; ++c)
                out.uv(r * (sw + 1) + c,
                       vec4(static_cast<float>(c) / static_cast<float>(sw),
                            static_cast<float>(sh - r) / static_cast<float>(sh), 1.0f, 1.0f));
    }
    _update_vertices_position();
    set_vertices_color(generator::kWhite);
    if (!generator::allocate_quad_edges(*this, cells)) return false;
    generator::FaceWriter faces(d);
    generator::QuadEdgeWriter edges(d);
    const auto row = static_cast<std::uint32_t>(sw + 1);
    // Offsets from a cell's first vertex. With 4 segments row is 5, so cell 0 becomes triangles 0,
    // 5, 1 and 1, 5, 6, both facing +y before turning.
    const std::uint32_t cell_faces[6] = {0, row, 1, 1, row, row + 1};
    // Walks around the cell, 0, 1, 6, 5 in that example, so the wireframe omits the diagonal.
    const std::uint32_t cell_corners[4] = {0, 1, row + 1, row};
    for (std::uint64_t r = 0; r < sh; ++r) {
        const auto a = static_cast<std::uint32_t>(r * (sw + 1));
        faces.set_row(2 * r * sw, a, sw, cell_faces);
        edges.row(r * sw, a, sw, cell_corners);
    }
    return true;
}

void MeshPlane::_update_vertices_position() {
    MeshData* d = get_mesh_data();
    if (!d) return;
    const std::uint64_t sw = generator::count(std::max(wsegs_, 1));
    const std::uint64_t sh = generator::count(std::max(hsegs_, 1));
    quat q;
    q.from_euler(orientation_.x, orientation_.y, orientation_.z);
    const vec3 normal = q * vec3(0.0f, 1.0f, 0.0f);
    generator::VertexWriter out(*d);
    for (std::uint64_t r = 0; r <= sh; ++r) {
        for (std::uint64_t c = 0; c <= sw; ++c) {
            // Subtracting half the size centres the grid: width 10 with 4 segments gives x = -5,
            // -2.5, 0, 2.5, 5.
            const vec3 p(static_cast<float>(c) * width_ / static_cast<float>(sw) - width_ * 0.5f, 0.0f,
                         static_cast<float>(r) * height_ / static_cast<float>(sh) - height_ * 0.5f);
            out.position(r * (sw + 1) + c, q * p);
            out.normal(r * (sw + 1) + c, normal);
        }
    }
}

// The store is checked before the sizes change, so a refused call keeps the old ones. Texture
// coordinates and indexes do not depend on size and stay as they are.
bool MeshPlane::update_size(float width, float height) {
    if (!generator::store(*this, "MeshPlane")) return false;
    width_ = width, height_ = height;
    _update_vertices_position();
    return true;
}

bool MeshPlane::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

} // namespace qvk
