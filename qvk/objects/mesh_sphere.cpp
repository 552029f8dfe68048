// MeshSphere.
#include "qvk/objects/mesh_sphere.h"

#include "qvk/objects/mesh_generator_private.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qvk {

// Builds a sphere as a grid of stacks and slices, with a normal and texture coordinates at each
// vertex. Parameters are stored first and used when _build runs _build_sphere through the shared
// generator code. That allocates everything, fills the vertices row by row from pole to pole, then
// writes faces and quad edges using the same row length of m + 1.
MeshSphere::MeshSphere() {
    set_type(NODE_TYPE_MESH_SPHERE);
    update_build_state(true);
}

MeshSphere::MeshSphere(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_SPHERE);
    update_build_state(true);
}

bool MeshSphere::set_build_params(float radius, int slices, int stacks) {
    radius_ = radius, slices_ = slices, stacks_ = stacks;
    update_build_state(true);
    return true;
}

bool MeshSphere::_build() {
    return generator::build(*this, "MeshSphere", [this] { return _build_sphere(radius_, slices_, stacks_); });
}

bool MeshSphere::_build_sphere(float r, int slices, int stacks) {
    if (!generator::finite_sizes(*this, "MeshSphere", {r})) return false;
    // Fewer than 2 stacks or 3 slices enclose no volume, so smaller counts are raised here while
    // the getters still answer the stored ones.
    const std::uint64_t n = generator::count(std::max(stacks, 2)), m = generator::count(std::max(slices, 3));
    const std::uint64_t cells = generator::mul(n, m);
    if (!generator::allocate(*this, generator::mul(n + 1, m + 1), generator::mul(cells, 2),
                             generator::FILL_WRITTEN_WHOLE))
        return false;
    if (!generator::allocate_quad_edges(*this, cells, generator::FILL_WRITTEN_WHOLE)) return false;
    MeshData& d = *get_mesh_data();
    {
        // One row of azimuth sines and cosines serves every stack.
        std::vector<float> st(m + 1), ct(m + 1), u(m + 1);
        // Column m comes back to the angle of column 0 but has u = 1, so the texture does not run
        // backwards across the seam.
        for (std::uint64_t k = 0; k <= m; ++k) {
            const float t = static_cast<float>(k) * generator::kTwoPi / static_cast<float>(m);
            st[k] = std::sin(t), ct[k] = std::cos(t), u[k] = static_cast<float>(k) / static_cast<float>(m);
        }
        generator::VertexWriter out(d);
        for (std::uint64_t i = 0; i <= n; ++i) {
            const float p = static_cast<float>(i) * generator::kPi / static_cast<float>(n);
            const float sp = std::sin(p), cp = std::cos(p);
            const float v = static_cast<float>(i) / static_cast<float>(n);
            out.set_run(i * (m + 1), m + 1, [&](std::uint64_t k) {
                // Already unit length, so it serves as the normal and, times r, as the position.
                // With the defaults, i = 10 and k = 5 give normal (1, 0, 0) and position (4, 0,
                // 0), up to rounding.
                const vec3 nn(sp * st[k], sp * ct[k], cp);
                return generator::VertexWriter::Record{nn * r, nn, vec4(u[k], v, 1.0f, 1.0f),
                                                       generator::kWhite};
            });
        }
    }
    generator::FaceWriter faces(d);
    generator::QuadEdgeWriter edges(d);
    const auto row = static_cast<std::uint32_t>(m + 1);
    // Offsets from a cell's first vertex, wound counter-clockwise seen from outside. With 20
    // slices, the first cell of row 1 has a = 21 and gets 21, 22, 42 and 42, 22, 43.
    const std::uint32_t cell_faces[6] = {0, 1, row, row, 1, row + 1};
    const std::uint32_t cell_corners[4] = {0, row, row + 1, 1};
    for (std::uint64_t i = 0; i < n; ++i) {
        const auto a = static_cast<std::uint32_t>(i * (m + 1));
        faces.set_row(2 * i * m, a, m, cell_faces);
        edges.row(i * m, a, m, cell_corners);
    }
    return true;
}

bool MeshSphere::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

} // namespace qvk
