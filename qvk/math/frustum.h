#pragma once
// The six clipping planes of a camera, taken from projection x view, with
// conservative point, sphere and box tests: a volume that straddles a plane,
// or lies outside only near an edge or corner, counts as inside.
#include <cstdint>
#include <immintrin.h>

#include "qvk/api.h"
#include "qvk/math/bounding_volume.h"
#include "qvk/math/mat4.h"
#include "qvk/math/vec.h"

namespace qvk {

class QVK_API Frustum {
public:
    enum PLANE : std::int32_t {
        PLANE_RIGHT,
        PLANE_LEFT,
        PLANE_BOTTOM,
        PLANE_TOP,
        PLANE_NEAR,
        PLANE_FAR,
        PLANE_COUNT
    };

    // Every plane and the clip matrix start at zero.
    Frustum();

    // Planes (a, b, c, d) normalised so that (a, b, c) has unit length; a
    // point is inside a plane when a x + b y + c z + d is positive. A plane
    // whose (a, b, c) is zero or not finite (a degenerate matrix) becomes
    // (0, 0, 0, 1), which rejects nothing.
    void update(const mat4& projection, const mat4& view);

    // skip_far leaves out the far plane.
    bool check_point(float x, float y, float z, bool skip_far) const {
        return outside_mask(x, y, z, 0.0f, skip_far) == 0;
    }
    bool check_point(const vec3& p, bool skip_far) const { return check_point(p.x, p.y, p.z, skip_far); }
    bool check_point(const vec4& p, bool skip_far) const { return check_point(p.x, p.y, p.z, skip_far); }
    // A negative or NaN radius is taken as 0.
    bool check_sphere(const vec4& center, float radius, bool skip_far) const {
        return outside_mask(center.x, center.y, center.z, radius > 0.0f ? radius : 0.0f, skip_far) == 0;
    }
    bool check_sphere(const BoundingVolume& bv, bool skip_far) const;
    bool check_axis_aligned_box(const BoundingVolume& bv, bool skip_far) const;

    const vec4& get_plane(int i) const { return planes_[i < 0 || i >= PLANE_COUNT ? 0 : i]; }
    const mat4& get_clip_matrix() const { return clip_; }

private:
    static int plane_count(bool skip_far) { return skip_far ? PLANE_FAR : PLANE_COUNT; }
    static float signed_distance(const vec4& plane, float x, float y, float z) {
        return plane.x * x + plane.y * y + plane.z * z + plane.w;
    }
    void refresh_columns();
    // One bit per tested plane that has the point farther than r outside it.
    // The planes are kept a second time as columns (x, y, z, d of planes 0-3
    // and of 4-7, planes 6 and 7 rejecting nothing) so four are tested at once.
    int outside_mask(float x, float y, float z, float r, bool skip_far) const {
        const __m128 px = _mm_set1_ps(x), py = _mm_set1_ps(y), pz = _mm_set1_ps(z), limit = _mm_set1_ps(-r);
        int mask = 0;
        for (int half = 0; half < 2; ++half) {
            const float* c = soa_[half];
            const __m128 d =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(c), px), _mm_mul_ps(_mm_loadu_ps(c + 4), py)),
                           _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(c + 8), pz), _mm_loadu_ps(c + 12)));
            mask |= _mm_movemask_ps(_mm_cmplt_ps(d, limit)) << (4 * half);
        }
        return mask & (skip_far ? 0x1f : 0x3f);
    }

    vec4 planes_[PLANE_COUNT];
    mat4 clip_;
    float soa_[2][16];
};

} // namespace qvk
