/*
 * Derives world-space bounds from local ones. The box setters and merge change only the local box
 * and raise dirty_; sizes, centres and world values stay as they were until update is called with
 * the object's matrix, so they are current only after that call.
 */
#include "qvk/math/bounding_volume.h"

#include <cmath>

namespace qvk {
namespace {

constexpr float BIG = 1e30f;

bool is_empty(const vec4& lo, const vec4& hi) {
    // Written as a negated test so that a NaN bound also counts as empty. A flat box, with equal
    // bounds on an axis, does not.
    return !(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z);
}

// The largest factor by which m stretches a length: the longest of the
// first three columns (exact for rotations and axis scales).
float max_axis_scale(const mat4& m) {
    float best = 0.0f;
    for (int c = 0; c < 3; ++c) {
        const float* col = m.m + c * 4;
        best = std::fmax(best, std::sqrt(col[0] * col[0] + col[1] * col[1] + col[2] * col[2]));
    }
    return best;
}

} // namespace

void BoundingVolume::reset() {
    // With these sentinels the first merge simply takes over the other box, since fmin(1e30, x) is
    // x for ordinary coordinates.
    aabb_min_ = abs_aabb_min_ = vec4(BIG, BIG, BIG, 1.0f);
    aabb_max_ = abs_aabb_max_ = vec4(-BIG, -BIG, -BIG, 1.0f);
    sphere_radius_ = abs_sphere_radius_ = 0.0f;
    aabb_size_ = abs_aabb_size_ = center_ = abs_center_ = vec4();
    dirty_ = false;
}

void BoundingVolume::merge(const BoundingVolume& o) {
    aabb_min_.x = std::fmin(aabb_min_.x, o.aabb_min_.x);
    aabb_min_.y = std::fmin(aabb_min_.y, o.aabb_min_.y);
    aabb_min_.z = std::fmin(aabb_min_.z, o.aabb_min_.z);
    aabb_max_.x = std::fmax(aabb_max_.x, o.aabb_max_.x);
    aabb_max_.y = std::fmax(aabb_max_.y, o.aabb_max_.y);
    aabb_max_.z = std::fmax(aabb_max_.z, o.aabb_max_.z);
    dirty_ = true;
}

void BoundingVolume::update(const mat4& m) {
    dirty_ = false;
    abs_sphere_radius_ = sphere_radius_ * max_axis_scale(m);
    if (is_empty(aabb_min_, aabb_max_)) {
        // Transforming the 1e30 sentinels would invent a huge world box.
        abs_aabb_min_ = vec4(BIG, BIG, BIG, abs_aabb_min_.w);
        abs_aabb_max_ = vec4(-BIG, -BIG, -BIG, abs_aabb_max_.w);
        aabb_size_.set(0.0f, 0.0f, 0.0f, aabb_size_.w);
        center_.set(0.0f, 0.0f, 0.0f, center_.w);
        abs_aabb_size_.set(0.0f, 0.0f, 0.0f, abs_aabb_size_.w);
        abs_center_.set(0.0f, 0.0f, 0.0f, abs_center_.w);
        return;
    }
    aabb_size_.set(aabb_max_.x - aabb_min_.x, aabb_max_.y - aabb_min_.y, aabb_max_.z - aabb_min_.z,
                   aabb_size_.w);
    // For x from -1 to 3 the size is 4, half is 2 and the centre 1, which puts the corners back at
    // -1 and 3.
    const vec4 half(aabb_size_.x * 0.5f, aabb_size_.y * 0.5f, aabb_size_.z * 0.5f, 0.0f);
    center_.set(aabb_min_.x + half.x, aabb_min_.y + half.y, aabb_min_.z + half.z, center_.w);

    vec4 lo(BIG, BIG, BIG, abs_aabb_min_.w), hi(-BIG, -BIG, -BIG, abs_aabb_max_.w);
    // Bits 0, 1 and 2 of i choose the sign on x, y and z, so i = 5 is (+x, -y, +z). All eight
    // corners are needed because a rotation can make any of them the extreme one.
    for (int i = 0; i < 8; ++i) {
        const vec4 corner(center_.x + (i & 1 ? half.x : -half.x), center_.y + (i & 2 ? half.y : -half.y),
                          center_.z + (i & 4 ? half.z : -half.z), 1.0f);
        const vec4 p = m * corner;
        lo.x = std::fmin(lo.x, p.x), lo.y = std::fmin(lo.y, p.y), lo.z = std::fmin(lo.z, p.z);
        hi.x = std::fmax(hi.x, p.x), hi.y = std::fmax(hi.y, p.y), hi.z = std::fmax(hi.z, p.z);
    }
    abs_aabb_min_ = lo;
    abs_aabb_max_ = hi;
    abs_aabb_size_.set(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, abs_aabb_size_.w);
    abs_center_.set(lo.x + abs_aabb_size_.x * 0.5f, lo.y + abs_aabb_size_.y * 0.5f,
                    lo.z + abs_aabb_size_.z * 0.5f, abs_center_.w);
}

} // namespace qvk
