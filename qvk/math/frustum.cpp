/*
 * Extracts clip planes from projection * view and tests world-space bounds against them. The
 * planes are held twice: the box test reads planes_, while the point and sphere tests read soa_,
 * so a change to planes_ must be followed by refresh_columns. Until the first update all planes
 * are zero and finite volumes pass.
 */
#include "qvk/math/frustum.h"

#include <cmath>

namespace qvk {

Frustum::Frustum() : clip_(0.0f) {
    for (vec4& p : planes_)
        p = vec4(0.0f, 0.0f, 0.0f, 0.0f);
    refresh_columns();
}

void Frustum::refresh_columns() {
    for (int i = 0; i < 8; ++i) {
        // The padding planes (0, 0, 0, 1) are inside everywhere.
        const vec4 p = i < PLANE_COUNT ? planes_[i] : vec4(0.0f, 0.0f, 0.0f, 1.0f);
        float* c = soa_[i / 4];
        // Plane 5, for example, goes to soa_[1] at indices 1, 5, 9 and 13.
        c[i % 4] = p.x, c[4 + i % 4] = p.y, c[8 + i % 4] = p.z, c[12 + i % 4] = p.w;
    }
}

void Frustum::update(const mat4& projection, const mat4& view) {
    clip_ = projection * view;
    const float* k = clip_.m;
    const auto row = [k](int i) { return vec4(k[i], k[4 + i], k[8 + i], k[12 + i]); };
    // Plane sums take all four components, w included.
    vec4 r3 = row(3);
    planes_[PLANE_RIGHT] = r3 - row(0);
    planes_[PLANE_LEFT] = r3.operator+(row(0));
    planes_[PLANE_BOTTOM] = r3.operator+(row(1));
    planes_[PLANE_TOP] = r3 - row(1);
    planes_[PLANE_NEAR] = r3.operator+(row(2));
    planes_[PLANE_FAR] = r3 - row(2);
    for (vec4& p : planes_) {
        const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // The negated comparison also catches a NaN length.
        if (!(len > 0.0f) || !std::isfinite(len) || !std::isfinite(p.w)) {
            p = vec4(0.0f, 0.0f, 0.0f, 1.0f);
            continue;
        }
        p *= 1.0f / len;
    }
    refresh_columns();
}

bool Frustum::check_sphere(const BoundingVolume& bv, bool skip_far) const {
    return check_sphere(bv.get_absolute_center(), bv.get_absolute_sphere_radius(), skip_far);
}

// Rejects only when all eight corners lie outside one same plane. The volume's update must have
// run, as its absolute box is used.
bool Frustum::check_axis_aligned_box(const BoundingVolume& bv, bool skip_far) const {
    const vec4& c = bv.get_absolute_center();
    const vec4& s = bv.get_absolute_aabb_size();
    const float hx = s.x * 0.5f, hy = s.y * 0.5f, hz = s.z * 0.5f;
    for (int i = 0; i < plane_count(skip_far); ++i) {
        bool any_inside = false;
        for (int k = 0; k < 8 && !any_inside; ++k)
            any_inside = signed_distance(planes_[i], c.x + (k & 1 ? hx : -hx), c.y + (k & 2 ? hy : -hy),
                                         c.z + (k & 4 ? hz : -hz)) >= 0.0f;
        if (!any_inside) return false;
    }
    return true;
}

} // namespace qvk
