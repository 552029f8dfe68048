// MeshCylinder.
#include "qvk/objects/mesh_cylinder.h"

#include "qvk/objects/mesh_generator_private.h"

#include <algorithm>
#include <cmath>

namespace qvk {

MeshCylinder::MeshCylinder() {
    set_type(NODE_TYPE_MESH_CYLINDER);
    update_build_state(true);
}

MeshCylinder::MeshCylinder(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_CYLINDER);
    update_build_state(true);
}

bool MeshCylinder::set_build_params(int axis, float r, float l, int along, int around) {
    radius = r, length = l, length_segments = along, around_segments = around, axis_type = axis;
    update_build_state(true);
    return true;
}

bool MeshCylinder::build(Node*) {
    return generator::build(*this, "MeshCylinder", [this] {
        // Passed by value, so the corrections made during the build leave the public fields as the
        // caller set them.
        return _build_cylinder(axis_type, radius, length, length_segments, around_segments);
    });
}

bool MeshCylinder::_build_cylinder(int axis, float r, float l, int along, int around) {
    if (!generator::finite_sizes(*this, "MeshCylinder", {r, l})) return false;
    const std::uint64_t n = generator::count(std::max(along, 3)), m = generator::count(std::max(around, 3));
    // Negative sizes are replaced, while zero passes: radius 0 shrinks the tube to a line.
    if (r < 0.0f) r = 1.0f;
    if (l < 0.0f) l = 0.0f;
    const std::uint64_t cells = generator::mul(n, m);
    // Each ring has one vertex more than segments: the last repeats the first one's place, so that
    // u can reach 1 at the seam. With 20 by 20 segments that is 441 vertices and 800 triangles.
    if (!generator::allocate(*this, generator::mul(n + 1, m + 1), generator::mul(cells, 2))) return false;
    if (!generator::allocate_quad_edges(*this, cells)) return false;
    MeshData& d = *get_mesh_data();
    {
        generator::VertexWriter out(d);
        for (std::uint64_t j = 0; j <= n; ++j) {
            // Runs from -l / 2 to l / 2; length 10 in 20 steps gives -5, -4.5 and so on up to 5.
            const float s = static_cast<float>(j) * l / static_cast<float>(n) - l / 2;
            for (std::uint64_t k = 0; k <= m; ++k) {
                const float t = static_cast<float>(k) * generator::kTwoPi / static_cast<float>(m);
                const float st = std::sin(t), ct = std::cos(t);
                vec3 p, nn;
                // The normal is the sine and cosine without the radius, so it has unit length
                // without normalizing, even for radius 0.
                if (axis == 0)
                    p = vec3(s, r * st, r * ct), nn = vec3(0.0f, st, ct);
                else if (axis == 1)
                    p = vec3(r * st, s, r * ct), nn = vec3(st, 0.0f, ct);
                else
                    p = vec3(r * st, r * ct, s), nn = vec3(st, ct, 0.0f);
                const vec4 uv(static_cast<float>(k) / static_cast<float>(m),
                              static_cast<float>(j) / static_cast<float>(n), 1.0f, 1.0f);
                out.set(j * (m + 1) + k, p, nn, uv, generator::kWhite);
            }
        }
    }
    // Around the y axis the angle runs the other way round the tube, so the
    // same index pattern would face inwards.
    const bool reverse = axis == 1;
    generator::FaceWriter faces(d);
    generator::QuadEdgeWriter edges(d);
    const auto row = static_cast<std::uint32_t>(m + 1);
    // Offsets from a cell's first vertex: 1 is the next one round the ring and row the same angle
    // on the next ring. Both patterns cut the cell along the diagonal from 1 to row, with opposite
    // winding.
    const std::uint32_t reversed_faces[6] = {0, 1, row, row, 1, row + 1};
    const std::uint32_t cell_faces[6] = {row, 1, 0, row + 1, 1, row};
    // The corners in order round the cell, so that neighbours are joined by real sides and not by
    // the diagonal.
    const std::uint32_t cell_corners[4] = {0, row, row + 1, 1};
    for (std::uint64_t j = 0; j < n; ++j) {
        // Vertices advance by m + 1 per ring but cells by m. With m = 20, ring 1 starts at vertex
        // 21, triangle 40 and quad 20.
        const auto a = static_cast<std::uint32_t>(j * (m + 1));
        faces.set_row(2 * j * m, a, m, reverse ? reversed_faces : cell_faces);
        edges.row(j * m, a, m, cell_corners);
    }
    return true;
}

bool MeshCylinder::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

} // namespace qvk
