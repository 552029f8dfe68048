// Per-vertex lighting of an object's vertices on the CPU: one light with a
// linear fall-off to its radius and a diffuse facing term, plus the ambient.
#include "qvk/core/kernel.h"

#include "qvk/core/vertex.h"
#include "qvk/scene/light.h"
#include "qvk/scene/material.h"
#include "qvk/scene/object.h"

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
    float dx = p.x - light_position.x, dy = p.y - light_position.y, dz = p.z - light_position.z;
    const float distance = length3(dx, dy, dz);
    const float radius = light.get_radius();
    // A radius of 0 or less lights nothing (and must not divide by zero).
    t.k = radius > 0.0f ? std::clamp(1.0f - distance / radius, 0.0f, 1.0f) : 0.0f;
    vec4 n = m * v.normal;
    const float n_length = length3(n.x, n.y, n.z);
    if (n_length > 0.0f) n.x /= n_length, n.y /= n_length, n.z /= n_length;
    if (distance > 0.0f) dx /= distance, dy /= distance, dz /= distance;
    // A face turned away gets no diffuse light, not a negative amount.
    t.f = std::max(0.0f, -(dx * n.x + dy * n.y + dz * n.z));
    return t;
}

bool shade(Object* object, const mat4* transform, std::uint64_t index, vec4* out, Material* material,
           Light* light, const vec4* light_position, bool clamp) {
    if (object == nullptr || out == nullptr) return false;
    const Vertex* v = object->get_vertex(index);
    if (v == nullptr) return false;
    LightTerms t;
    if (light) {
        const mat4 m = transform ? *transform : object->get_absolute_transform();
        const vec4 l = light_position ? *light_position : light->get_absolute_position();
        t = light_terms(*light, m, *v, l);
    }
    const vec4 ma = material ? material->get_ambient() : vec4(1.0f, 1.0f, 1.0f, 1.0f);
    const vec4 md = material ? material->get_diffuse() : vec4(1.0f, 1.0f, 1.0f, 1.0f);
    const vec4& c = v->color;
    vec4 r((md.x * t.diffuse.x * t.f + c.x * ma.x * t.ambient.x) * t.k,
           (md.y * t.diffuse.y * t.f + c.y * ma.y * t.ambient.y) * t.k,
           (md.z * t.diffuse.z * t.f + c.z * ma.z * t.ambient.z) * t.k,
           (md.w * t.diffuse.w * t.f + c.w * ma.w * t.ambient.w) * t.k);
    if (clamp) r.clamp(0.0f, 1.0f);
    *out = r;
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
