// MeshTorus.
#include "qvk/objects/mesh_torus.h"

#include "qvk/objects/mesh_generator_private.h"

#include <algorithm>
#include <cmath>

namespace qvk {

MeshTorus::MeshTorus() {
    set_type(NODE_TYPE_MESH_TORUS);
    update_build_state(true);
}

MeshTorus::MeshTorus(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_TORUS);
    update_build_state(true);
}

bool MeshTorus::set_build_params(float outer_radius, float tube_radius, int slices) {
    // The sizes are stored unchecked and this returns true; _build_torus tests them, so a bad size
    // shows up as a failed build.
    radius_ = outer_radius, tube_radius_ = tube_radius, slices_ = slices;
    update_build_state(true);
    return true;
}

bool MeshTorus::_build() {
    return generator::build(*this, "MeshTorus",
                            [this] { return _build_torus(radius_, tube_radius_, slices_); });
}

bool MeshTorus::_build_torus(float outer, float tube, int slices) {
    if (!generator::finite_sizes(*this, "MeshTorus", {outer, tube})) return false;
    // Fewer than three slices leave no tube (and 0 divides by zero in the angles).
    const std::uint64_t t = generator::count(std::max(slices, 3));
    // A grid of t by t cells needs t + 1 vertices each way, because the seam vertices are doubled
    // to carry texture coordinate 1 as well as 0. With 20 slices that makes 441 vertices, 400
    // cells and 800 triangles.
    const std::uint64_t cells = generator::mul(t, t);
    if (!generator::allocate(*this, generator::mul(t + 1, t + 1), generator::mul(cells, 2))) return false;
    if (!generator::allocate_quad_edges(*this, cells)) return false;
    MeshData& d = *get_mesh_data();
    const float centre = outer - tube;
    const float steps = static_cast<float>(t);
    {
        generator::VertexWriter out(d);
        // Row 0, the tube's circle in the x-y plane, must be written first: the later rows read
        // its positions and v coordinates back and turn them around y. With radii 5 and 2 it spans
        // x from 1 to 5.
        for (std::uint64_t k = 0; k <= t; ++k) {
            const float b = static_cast<float>(k) / steps * 360.0f * generator::kDegToRad;
            out.set(k, vec3(centre + tube * std::cos(b), tube * std::sin(b), 0.0f),
                    vec3(std::cos(b), std::sin(b), 0.0f),
                    vec4(0.0f, static_cast<float>(k) / steps, 1.0f, 1.0f), generator::kWhite);
        }
        for (std::uint64_t j = 1; j <= t; ++j) {
            const float g = static_cast<float>(j) / steps * 360.0f * generator::kDegToRad;
            const float cg = std::cos(g), sg = std::sin(g);
            for (std::uint64_t k = 0; k <= t; ++k) {
                const vec3 p = out.get_position(k);
                vec3 n(p.x - centre, p.y, p.z);
                // The offset from the tube's centre turns by the same angle as the position. A
                // quarter turn takes (5, 0, 0) to (0, 0, -5).
                n = vec3(n.x * cg + n.z * sg, n.y, n.z * cg - n.x * sg);
                n.normalize();
                out.set(j * (t + 1) + k, vec3(p.x * cg + p.z * sg, p.y, p.z * cg - p.x * sg), n,
                        vec4(static_cast<float>(j) / steps, out.get_uv(k).y, 1.0f, 1.0f), generator::kWhite);
            }
        }
    }
    generator::FaceWriter faces(d);
    generator::QuadEdgeWriter edges(d);
    const auto row = static_cast<std::uint32_t>(t + 1);
    const std::uint32_t cell_faces[6] = {0, row, 1, 1, row, row + 1};
    const std::uint32_t cell_corners[4] = {0, row, row + 1, 1};
    for (std::uint64_t j = 0; j < t; ++j) {
        // Row j starts at vertex j * (t + 1) but at triangle 2 * j * t, since the extra seam
        // vertex starts no cell. With t = 20, row 1 starts at vertex 21 and triangle 40, and its
        // first cell gives 21, 42, 22 and 22, 42, 43.
        const auto a = static_cast<std::uint32_t>(j * (t + 1));
        faces.set_row(2 * j * t, a, t, cell_faces);
        edges.row(j * t, a, t, cell_corners);
    }
    return true;
}

bool MeshTorus::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

} // namespace qvk
