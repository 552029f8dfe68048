// MeshPQTorus.
#include "qvk/objects/mesh_pq_torus.h"

#include "qvk/objects/mesh_generator_private.h"

#include <algorithm>
#include <cmath>

namespace qvk {

// Sweeps rings of vertices along a closed knot curve and joins them into one indexed triangle
// strip. Setting parameters only stores them and raises the build flag; the work happens in
// _build_pqtorus, which _build passes to the shared generator code. It checks the numbers,
// allocates, writes the indices and then the vertices. Both passes rest on one layout: column k of
// ring i is vertex i * (m + 1) + k, and the last ring and column repeat the first with other
// texture coordinates.
MeshPQTorus::MeshPQTorus() : knot_scale(1.5f + 0.5f * std::sin(0.2f)) {
    set_type(NODE_TYPE_MESH_PQ_TORUS);
    update_build_state(true);
}

MeshPQTorus::MeshPQTorus(VERTEX_FORMAT format) : Mesh(format), knot_scale(1.5f + 0.5f * std::sin(0.2f)) {
    set_type(NODE_TYPE_MESH_PQ_TORUS);
    update_build_state(true);
}

// Values are stored as given and limited only at build: a segment count of 1 still reads back as 1
// but builds 3.
bool MeshPQTorus::set_build_params(int n, int m, float scale, float radius, float frequency, float phase,
                                   float amplitude, float around, float along, float q_, float p_) {
    knot_segments = n, tube_segments = m, knot_scale = scale, tube_radius = radius;
    wave_frequency = frequency, wave_phase = phase, wave_amplitude = amplitude;
    repeat_around = around, repeat_along = along, q = q_, p = p_;
    update_build_state(true);
    return true;
}

bool MeshPQTorus::_build() {
    return generator::build(*this, "MeshPQTorus", [this] { return _build_pqtorus(); });
}

bool MeshPQTorus::_build_pqtorus() {
    if (!generator::finite_sizes(*this, "MeshPQTorus",
                                 {knot_scale, tube_radius, wave_frequency, wave_phase, wave_amplitude,
                                  repeat_around, repeat_along, q, p}))
        return false;
    // Fewer than three segments either way leave no tube (0 divides by zero).
    const std::uint64_t n = generator::count(std::max(knot_segments, 3));
    const std::uint64_t m = generator::count(std::max(tube_segments, 3));
    const std::uint64_t row = m + 1;
    // The defaults n = 256 and m = 16 give 257 * 17 + 1 = 4370 vertices.
    const std::uint64_t vertices = generator::add(generator::mul(n + 1, row), 1);
    // Each band of the strip is joined to the next by two repeated indices:
    // the triangles across a join are then empty instead of crossing ring 0.
    const std::uint64_t indices = generator::add(generator::mul(2 * m, n + 1), 2 * (m - 1));
    if (!generator::allocate_strip(*this, vertices, indices)) return false;
    MeshData& d = *get_mesh_data();
    {
        generator::FaceWriter strip(d);
        std::uint64_t k = 0;
        for (std::uint64_t i = 0; i < m; ++i) {
            if (i > 0) {
                // Repeats the last index of the band before and the first of this one. With n = m
                // = 3, band 0 ends 13, 12, the join adds 12, 2 and band 1 starts 2, 1. Two extra
                // indices keep the count even, so the winding does not flip.
                strip.index(k, static_cast<std::uint32_t>(n * row + i - 1));
                strip.index(k + 1, static_cast<std::uint32_t>(i + 1));
                k += 2;
            }
            for (std::uint64_t j = 0; j <= n; ++j, k += 2) {
                strip.index(k, static_cast<std::uint32_t>(j * row + i + 1));
                strip.index(k + 1, static_cast<std::uint32_t>(j * row + i));
            }
        }
    }
    const auto knot = [&](float t) {
        // The distance from the y axis swings between 0.5 and 1.5 times knot_scale. Whole q and p
        // bring the curve back to its start at t = 2 pi, which the copied last ring relies on.
        const float r = (std::sin(p * t) + 2.0f) * 0.5f * knot_scale;
        return vec3(r * std::cos(q * t), r * std::cos(p * t), r * std::sin(q * t));
    };
    generator::VertexWriter out(d);
    const float fn = static_cast<float>(n), fm = static_cast<float>(m);
    for (std::uint64_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) * 2.0f * generator::kPi / fn;
        const float t1 = static_cast<float>(i + 1) * 2.0f * generator::kPi / fn;
        const vec3 k0 = knot(t), k1 = knot(t1);
        // b and dd are both perpendicular to the chord from k0 to k1, so the ring stands across
        // the knot.
        vec3 b = (k1 - k0).cross(k1 + k0);
        b.normalize();
        vec3 dd = b.cross(k1 - k0);
        dd.normalize();
        const float w = static_cast<float>(i) * wave_frequency * 2.0f * generator::kPi / fn + wave_phase;
        // The two half axes wave a quarter turn apart, so the section is generally an ellipse: by
        // default w = 0 gives rb = 0.3 and rd = 0.2.
        const float rb = (1.0f + wave_amplitude * std::cos(w)) * tube_radius;
        const float rd = (1.0f + wave_amplitude * std::sin(w)) * tube_radius;
        for (std::uint64_t k = 0; k < m; ++k) {
            const float a = static_cast<float>(k) * 2.0f * generator::kPi / fm;
            const vec3 pos = k0 + b * (rb * std::cos(a)) + dd * (rd * std::sin(a));
            vec3 nn = pos - k0;
            nn.normalize();
            out.set(i * row + k, pos, nn,
                    vec4(static_cast<float>(k) / fm * repeat_around,
                         static_cast<float>(i) / fn * repeat_along, 1.0f, 1.0f),
                    generator::kWhite);
        }
        // Column m lies on column 0 but ends the texture at repeat_around. Sharing column 0
        // instead would run the last band's u from 3.75 back to 0 with the defaults.
        vec4 seam = out.get_uv(i * row);
        seam.x = repeat_around;
        out.set(i * row + m, out.get_position(i * row), out.get_normal(i * row), seam, generator::kWhite);
    }
    // Ring n closes the tube by copying ring 0, so it must come after the loop that writes ring 0.
    for (std::uint64_t k = 0; k < m; ++k) {
        vec4 uv = out.get_uv(k);
        uv.y = repeat_along;
        out.set(n * row + k, out.get_position(k), out.get_normal(k), uv, generator::kWhite);
    }
    out.set(n * row + m, out.get_position(0), out.get_normal(0),
            vec4(repeat_around, repeat_along, 0.0f, 1.0f), generator::kWhite);
    // The last vertex is never drawn; it gets vertex 0's attributes rather than none.
    out.set(vertices - 1, out.get_position(0), out.get_normal(0), out.get_uv(0), generator::kWhite);
    return true;
}

bool MeshPQTorus::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

} // namespace qvk
