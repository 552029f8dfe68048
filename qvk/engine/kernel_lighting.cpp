// Per-vertex lighting of an object's vertices on the CPU: one light with a
// linear fall-off to its radius and a diffuse facing term, plus the ambient.
#include "qvk/core/kernel.h"

#include "qvk/core/vertex.h"
#include "qvk/scene/light.h"
#include "qvk/scene/material.h"
#include "qvk/scene/object.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace qvk {

namespace {

struct LightTerms {
    vec4 ambient{1.0f, 1.0f, 1.0f, 1.0f};
    vec4 diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    float k = 1.0f; // fall-off
    float f = 1.0f; // facing
};

float length3(float x, float y, float z) {
    return std::sqrt(x * x + y * y + z * z);
}

// The light at `light_position` seen from the vertex, in the space `m` takes
// the vertex to.
LightTerms light_terms(const Light& light, const mat4& m, const Vertex& v, const vec4& light_position) {
    LightTerms t;
    t.ambient = light.get_ambient();
    t.diffuse = light.get_diffuse();
    const vec4 p = m * v.position;
    const float dx = p.x - light_position.x, dy = p.y - light_position.y, dz = p.z - light_position.z;
    const float distance = length3(dx, dy, dz);
    const float radius = light.get_radius();
    // A radius of 0 or less lights nothing (and must not divide by zero).
    t.k = radius > 0.0f ? std::clamp(1.0f - distance / radius, 0.0f, 1.0f) : 0.0f;
    const vec4 n = m * v.normal;
    const float n_length = length3(n.x, n.y, n.z);
    // Both lengths divide the one dot product; a zero length leaves the
    // vector zero, as normalising it would.
    const float scale = n_length > 0.0f && distance > 0.0f ? 1.0f / (n_length * distance) : 0.0f;
    // A face turned away gets no diffuse light, not a negative amount.
    t.f = std::max(0.0f, -(dx * n.x + dy * n.y + dz * n.z) * scale);
    return t;
}

bool shade(Object* object, const mat4* transform, std::uint64_t index, vec4* out, Material* material,
           Light* light, const vec4* light_position, bool clamp) {
    if (object == nullptr || out == nullptr) return false;
    const Vertex* v = object->get_vertex(index);
    if (v == nullptr) return false;
    LightTerms t;
    if (light) {
        if (transform && light_position) {
            t = light_terms(*light, *transform, *v, *light_position);
        } else {
            const mat4 m = object->get_absolute_transform();
            t = light_terms(*light, m, *v, light->get_absolute_position());
        }
    }
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 ma = material ? _mm_loadu_ps(&material->get_ambient().x) : one;
    const __m128 md = material ? _mm_loadu_ps(&material->get_diffuse().x) : one;
    // The four components at once: (md ld f + c ma la) k.
    const __m128 diffuse = _mm_mul_ps(_mm_mul_ps(md, _mm_loadu_ps(&t.diffuse.x)), _mm_set1_ps(t.f));
    const __m128 ambient = _mm_mul_ps(_mm_loadu_ps(&v->color.x), _mm_mul_ps(ma, _mm_loadu_ps(&t.ambient.x)));
    __m128 r = _mm_mul_ps(_mm_add_ps(diffuse, ambient), _mm_set1_ps(t.k));
    // max takes its second operand for a NaN, so NaN clamps to 0.
    if (clamp) r = _mm_min_ps(_mm_max_ps(r, _mm_setzero_ps()), one);
    _mm_storeu_ps(&out->x, r);
    return true;
}

} // namespace

bool Kernel::compute_object_vertex_color(Object* object, std::uint64_t vertex_index, vec4* out,
                                         Material* material, Light* light, bool clamp) {
    return shade(object, nullptr, vertex_index, out, material, light, nullptr, clamp);
}

bool Kernel::compute_object_vertex_color_v2(Object* object, const mat4& transform, std::uint64_t vertex_index,
                                            vec4* out, Material* material, Light* light,
                                            const vec4& light_position, bool clamp) {
    return shade(object, &transform, vertex_index, out, material, light, &light_position, clamp);
}

} // namespace qvk
