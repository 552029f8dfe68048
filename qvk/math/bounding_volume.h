#pragma once
// An axis-aligned box and a sphere radius in an object's local space, with
// their world-space ("absolute") counterparts recomputed from a transform.
#include "qvk/api.h"
#include "qvk/math/mat4.h"
#include "qvk/math/vec.h"

namespace qvk {

class QVK_API BoundingVolume {
public:
    // Starts in the reset (empty) state, not dirty.
    BoundingVolume() { reset(); }

    // Empty box: minimum (1e30, ...) above maximum (-1e30, ...), radii 0,
    // sizes and centres (0, 0, 0, 1), not dirty.
    void reset();
    void set_aabb_min(const vec4& v) { aabb_min_ = v, dirty_ = true; }
    void set_aabb_max(const vec4& v) { aabb_max_ = v, dirty_ = true; }
    void set_sphere_radius(float r) { sphere_radius_ = r; }
    // Grows the local box over the other's local box; radii unchanged.
    void merge(const BoundingVolume& other);
    // Recomputes sizes, centres and the world-space box from m. The world
    // radius is the local one times the largest axis scale of m. An empty
    // local box (minimum above maximum on some axis) keeps an empty world box
    // with zero size at the origin.
    void update(const mat4& m);
    bool is_dirty() const { return dirty_; }

    const vec4& get_aabb_min() const { return aabb_min_; }
    const vec4& get_aabb_max() const { return aabb_max_; }
    const vec4& get_aabb_size() const { return aabb_size_; }
    const vec4& get_center() const { return center_; }
    float get_sphere_radius() const { return sphere_radius_; }
    const vec4& get_absolute_aabb_min() const { return abs_aabb_min_; }
    const vec4& get_absolute_aabb_max() const { return abs_aabb_max_; }
    const vec4& get_absolute_aabb_size() const { return abs_aabb_size_; }
    const vec4& get_absolute_center() const { return abs_center_; }
    float get_absolute_sphere_radius() const { return abs_sphere_radius_; }

private:
    vec4 aabb_min_, aabb_max_;
    vec4 abs_aabb_min_, abs_aabb_max_;
    bool dirty_ = false;
    float sphere_radius_ = 0.0f;
    float abs_sphere_radius_ = 0.0f;
    vec4 aabb_size_, abs_aabb_size_;
    vec4 center_, abs_center_;
};

} // namespace qvk
