// MeshDisc and MeshEllipse.
#include "qvk/objects/mesh_disc.h"

#include "qvk/objects/mesh_generator_private.h"

#include <algorithm>
#include <cmath>

namespace qvk {

namespace {

// Builds two flat round meshes: a ring of slices that share no vertices, and an ellipse or sector
// spread out from a centre vertex. The setters store parameters and raise the build flag; geometry
// appears only when build() runs the shared steps of generator::build, which clear the flag, call
// the private generator and then take the bounding volume. Each generator checks its sizes, clamps
// its counts, allocates the store and fills it through a VertexWriter and then a FaceWriter.
const vec3 kUp(0.0f, 1.0f, 0.0f);

// Angle 0 lies on +x and a quarter turn on +z; unequal radii stretch the circle into an ellipse.
vec3 on_circle(float radians, float rx, float rz) {
    return vec3(std::cos(radians) * rx, 0.0f, std::sin(radians) * rz);
}

} // namespace

MeshDisc::MeshDisc() {
    set_type(NODE_TYPE_MESH_DISC);
    update_build_state(true);
}

MeshDisc::MeshDisc(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_DISC);
    update_build_state(true);
}

bool MeshDisc::set_build_params(float r, float w, int k) {
    radius = r, ring_width = w, slices = k;
    update_build_state(true);
    return true;
}

bool MeshDisc::build(Node*) {
    return generator::build(*this, "MeshDisc", [this] { return _build_disc(radius, ring_width, slices); });
}

bool MeshDisc::_build_disc(float r, float w, int k_slices) {
    if (!generator::finite_sizes(*this, "MeshDisc", {r, w})) return false;
    // Fewer than 4 slices, negative counts included, become 4. Every slice has 6 vertices and 2
    // triangles of its own, so the default 20 slices take 120 vertices and 40 triangles.
    const std::uint64_t k = generator::count(std::max(k_slices, 4));
    if (!generator::allocate(*this, generator::mul(k, 6), generator::mul(k, 2))) return false;
    MeshData& d = *get_mesh_data();
    const float inner = r - w;
    {
        generator::VertexWriter out(d);
        // Each slice's angles come from its number, so the last one ends at 360 exactly.
        for (std::uint64_t s = 0; s < k; ++s) {
            const float a0 = static_cast<float>(s) * 360.0f / static_cast<float>(k) * generator::kDegToRad;
            // The same expression as a0 of the next slice, so neighbouring slices meet without a
            // gap although they share no vertices.
            const float a1 =
                static_cast<float>(s + 1) * 360.0f / static_cast<float>(k) * generator::kDegToRad;
            const vec3 corners[6] = {on_circle(a0, inner, inner), on_circle(a0, r, r),
                                     on_circle(a1, inner, inner), on_circle(a0, r, r),
                                     on_circle(a1, r, r),         on_circle(a1, inner, inner)};
            // u runs from 0 to 1 across the slice's angle, v from 1 at the inner edge to 0 at the
            // outer one.
            static const vec4 kUv[6] = {{0, 1, 1, 1}, {0, 0, 1, 1}, {1, 1, 1, 1},
                                        {0, 0, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}};
            for (std::uint64_t v = 0; v < 6; ++v)
                out.set(6 * s + v, corners[v], kUp, kUv[v], generator::kWhite);
        }
    }
    generator::FaceWriter faces(d);
    // Swapping the last two corners turns the winding towards +y, to agree with kUp: slice 0 gives
    // (0, 2, 1) and (3, 5, 4).
    for (std::uint64_t f = 0; f < 2 * k; ++f)
        faces.set(f, static_cast<std::uint32_t>(3 * f), static_cast<std::uint32_t>(3 * f + 2),
                  static_cast<std::uint32_t>(3 * f + 1));
    return true;
}

// --- MeshEllipse ------------------------------------------------------------------------------------

MeshEllipse::MeshEllipse() {
    set_type(NODE_TYPE_MESH_ELLIPSE);
    update_build_state(true);
}

MeshEllipse::MeshEllipse(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_ELLIPSE);
    update_build_state(true);
}

bool MeshEllipse::set_build_params(float rx, float rz, int s, int q, float a) {
    radius_x = rx, radius_z = rz, segments = s, rings = q, sweep = a;
    update_build_state(true);
    return true;
}

bool MeshEllipse::build(Node*) {
    return generator::build(*this, "MeshEllipse",
                            [this] { return _build_ellipse(radius_x, radius_z, segments, rings, sweep); });
}

bool MeshEllipse::_build_ellipse(float rx, float rz, int s_segments, int q_rings, float a) {
    if (!generator::finite_sizes(*this, "MeshEllipse", {rx, rz, a})) return false;
    // At least 3 segments and 1 ring, which also keeps 2 * q - 1 below from wrapping round.
    const std::uint64_t s = generator::count(std::max(s_segments, 3)),
                        q = generator::count(std::max(q_rings, 1));
    // One centre plus s + 1 spokes of q vertices. The extra spoke closes a full sweep with
    // vertices of its own: 10 segments and 2 rings give 23 vertices and 30 triangles.
    const std::uint64_t vertices = generator::add(generator::mul(q, s + 1), 1);
    if (!generator::allocate(*this, vertices, generator::mul(s, 2 * q - 1))) return false;
    MeshData& d = *get_mesh_data();
    {
        generator::VertexWriter out(d);
        out.set(0, vec3(0.0f, 0.0f, 0.0f), kUp, vec4(0.5f, 0.5f, 1.0f, 1.0f), generator::kWhite);
        for (std::uint64_t i = 0; i <= s; ++i) {
            const float t = static_cast<float>(i) * a / static_cast<float>(s) * generator::kDegToRad;
            const vec4 uv(std::cos(t) + 0.5f, std::sin(t) + 0.5f, 1.0f, 1.0f);
            for (std::uint64_t ring = 1; ring <= q; ++ring) {
                const float f = static_cast<float>(ring) / static_cast<float>(q);
                // Spoke by spoke, from the inside out: ring r of spoke i is vertex i * q + r, so
                // with q = 2 spoke 2 holds vertices 5 and 6. The face loop relies on this order.
                out.set(1 + i * q + ring - 1, on_circle(t, f * rx, f * rz), kUp, uv, generator::kWhite);
            }
        }
    }
    generator::FaceWriter faces(d);
    std::uint64_t f = 0;
    for (std::uint64_t i = 0; i < s; ++i) {
        // The innermost piece of a segment is a single triangle at the centre; segment 0 with q =
        // 2 gives (0, 3, 1).
        faces.set(f++, 0, static_cast<std::uint32_t>(1 + (i + 1) * q), static_cast<std::uint32_t>(1 + i * q));
        for (std::uint64_t ring = 1; ring < q; ++ring) {
            // c and n are the same ring on this spoke and the next, and c + 1 and n + 1 lie one
            // ring further out. For i = 0, ring = 1 and q = 2 the quad splits into (1, 3, 4) and
            // (1, 4, 2).
            const auto c = static_cast<std::uint32_t>(i * q + ring),
                       n = static_cast<std::uint32_t>((i + 1) * q + ring);
            faces.set(f++, c, n, n + 1);
            faces.set(f++, c, n + 1, c + 1);
        }
    }
    return true;
}

bool MeshDisc::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

bool MeshEllipse::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

} // namespace qvk
