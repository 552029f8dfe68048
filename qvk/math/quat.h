#pragma once
// Rotation quaternion: vector part in x, y, z, scalar in w, identity (0, 0, 0, 1).
// Products are Hamilton products; a unit quaternion q rotates v as q v q*.
// Builders take degrees; to_euler and to_axis_angle answer in radians.
#include <cmath>

#include "qvk/api.h"
#include "qvk/math/vec.h"

namespace qvk {

struct QVK_API quat {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    constexpr quat() = default;
    constexpr quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    explicit constexpr quat(const vec4& v) : x(v.x), y(v.y), z(v.z), w(v.w) {}

    void identity() { *this = quat(); }
    void set(float x_, float y_, float z_, float w_) { x = x_, y = y_, z = z_, w = w_; }
    void set(const quat& q) { *this = q; }
    void set(const float* p) { x = p[0], y = p[1], z = p[2], w = p[3]; }

    quat operator*(const quat& q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
                w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    // this = this x q.
    quat& operator*=(const quat& q) { return *this = *this * q; }
    // The x, y, z of q (v, 0) q*.
    vec3 operator*(const vec3& v) const {
        const vec4 r = *this * vec4(v.x, v.y, v.z, 0.0f);
        return {r.x, r.y, r.z};
    }
    // v + 2w (u x v) + 2 u x (u x v): the rotated vector for a unit quaternion.
    // The result keeps v's w, so a point stays a point and a direction a direction.
    vec4 operator*(const vec4& v) const {
        const float tx = 2.0f * (y * v.z - z * v.y);
        const float ty = 2.0f * (z * v.x - x * v.z);
        const float tz = 2.0f * (x * v.y - y * v.x);
        return {v.x + w * tx + (y * tz - z * ty), v.y + w * ty + (z * tx - x * tz),
                v.z + w * tz + (x * ty - y * tx), v.w};
    }

    void conjugate() { x = -x, y = -y, z = -z; }
    void negate() { x = -x, y = -y, z = -z, w = -w; }
    float magnitude_squared() const { return x * x + y * y + z * z + w * w; }
    float magnitude() const { return std::sqrt(magnitude_squared()); }
    // Unchanged when the magnitude is exactly 1 or below 1e-7 (so zero stays zero).
    void normalize() {
        const float m = magnitude();
        if (m == 1.0f || m < 1e-7f) return;
        x /= m, y /= m, z /= m, w /= m;
    }

    // Columns of the rotation matrix of a unit quaternion, as directions (w = 0).
    vec4 x_axis() const { return {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0.0f}; }
    vec4 y_axis() const { return {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0.0f}; }
    vec4 z_axis() const { return {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0.0f}; }

    // --- builders (degrees) ------------------------------------------------------

    // Rotation of deg about the axis, which is normalised first; a zero or
    // non-finite axis, or a non-finite angle, gives the identity. The flag is
    // accepted and has no effect.
    void from_axis_angle(float deg, float ax, float ay, float az, bool flag = true);
    void from_axis_angle(float deg, const vec4& axis, bool flag = true);
    // Ry . Rx . Rz: z applied first, then x, then y.
    void from_euler(float x_deg, float y_deg, float z_deg);
    // The shortest rotation carrying direction `from` onto `to` (x, y, z used).
    // Opposite directions give a half turn about an axis perpendicular to
    // `from`; a zero vector gives the identity.
    void from_vector_rotation_v2(const vec4& from, const vec4& to, bool normalise);
    void from_vector_rotation(const vec4& from, const vec4& to) { from_vector_rotation_v2(from, to, true); }
    void lookat_v1(const vec4& from, const vec4& to, const vec4& up);
    void lookat_v2(const vec4& direction, const vec4& up) {
        lookat_v1(vec4(0.0f, 0.0f, 1.0f, 0.0f), direction, up);
    }

    // Radians. A quaternion without a vector part gives angle 0 and axis
    // (1, 0, 0); the float form writes three floats. Null outputs are skipped.
    void to_axis_angle(float* angle, vec4* axis) const;
    void to_axis_angle(float* angle, float* axis3) const;
    // Radians (x, y, z of Rz . Ry . Rx); each output may be null. At and near
    // +-90 degrees of pitch (y) the sine is clamped to -1 .. 1 and, where x and
    // z can no longer be told apart, z is 0 and x holds the remaining turn.
    void to_euler(float* x_rad, float* y_rad, float* z_rad) const;

    // Spherical interpolation along the shorter arc from a (t = 0) to b (t = 1);
    // nearly equal rotations are interpolated linearly to stay finite.
    static quat slerp(const quat& a, const quat& b, float t);
};

static_assert(sizeof(quat) == 16, "quat must stay packed");

} // namespace qvk
