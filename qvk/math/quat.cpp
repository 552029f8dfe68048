#include "qvk/math/quat.h"

#include <cmath>
#include <limits>

namespace qvk {
namespace {

bool finite3(float x, float y, float z) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// A unit axis perpendicular to v (v must not be zero).
vec4 perpendicular_axis(const vec4& v) {
    vec4 axis = v.cross(vec4(1.0f, 0.0f, 0.0f, 0.0f));
    if (axis.magnitude_squared() < 1e-6f * v.magnitude_squared())
        axis = v.cross(vec4(0.0f, 1.0f, 0.0f, 0.0f));
    axis.normalize();
    axis.w = 0.0f;
    return axis;
}

} // namespace

void quat::from_axis_angle(float deg, float ax, float ay, float az, bool) {
    const float len = std::sqrt(ax * ax + ay * ay + az * az);
    // Normalising the axis is what makes the angle the requested one.
    if (!(len > 0.0f) || !finite3(ax, ay, az) || !std::isfinite(deg) || !std::isfinite(len)) {
        identity();
        return;
    }
    const float h = deg * 0.5f * DEG_TO_RAD;
    const float s = std::sin(h) / len;
    set(ax * s, ay * s, az * s, std::cos(h));
    normalize();
}

void quat::from_axis_angle(float deg, const vec4& axis, bool flag) {
    from_axis_angle(deg, axis.x, axis.y, axis.z, flag);
}

void quat::from_euler(float x_deg, float y_deg, float z_deg) {
    quat qx, qy, qz;
    qx.from_axis_angle(x_deg, vec4::UNIT_X_AXIS);
    qy.from_axis_angle(y_deg, vec4::UNIT_Y_AXIS);
    qz.from_axis_angle(z_deg, vec4::UNIT_Z_AXIS);
    *this = qy * qx * qz;
    normalize();
}

void quat::from_vector_rotation_v2(const vec4& from, const vec4& to, bool normalise) {
    vec4 f = from, t = to;
    if (normalise) f.normalize(), t.normalize();
    const float d = f.dot(t);
    if (d == 1.0f) {
        identity();
        return;
    }
    // Opposite directions have no unique shortest rotation and the general
    // formula divides by zero: any half turn about a perpendicular axis works.
    if (1.0f + d < 1e-6f * std::sqrt(f.magnitude_squared() * t.magnitude_squared())) {
        const vec4 axis = perpendicular_axis(f);
        set(axis.x, axis.y, axis.z, 0.0f);
        return;
    }
    const float s = std::sqrt(2.0f * (1.0f + d));
    const vec4 c = f.cross(t);
    set(c.x / s, c.y / s, c.z / s, s * 0.5f);
    normalize();
}

void quat::lookat_v1(const vec4& from, const vec4& to, const vec4& up) {
    vec4 f = from, t = to;
    f.normalize(), t.normalize();
    quat q1;
    q1.from_vector_rotation_v2(f, t, false);
    vec4 right = t.cross(up);
    right.normalize();
    vec4 new_up = right.cross(t);
    new_up.normalize();
    const vec4 rotated_up = q1 * vec4(0.0f, 1.0f, 0.0f, 0.0f);
    quat q2;
    q2.from_vector_rotation_v2(rotated_up, new_up, false);
    *this = q2 * q1;
}

void quat::to_axis_angle(float* angle, vec4* axis) const {
    float a[3];
    to_axis_angle(angle, a);
    if (axis) axis->x = a[0], axis->y = a[1], axis->z = a[2];
}

void quat::to_axis_angle(float* angle, float* axis3) const {
    const float sq = x * x + y * y + z * z;
    float out_angle = 0.0f, ax = 1.0f, ay = 0.0f, az = 0.0f;
    if (sq > 0.0f) {
        // A w rounded just past 1 must not turn the angle into NaN.
        const float cw = w > 1.0f ? 1.0f : (w < -1.0f ? -1.0f : w);
        out_angle = 2.0f * std::acos(cw);
        const float len = std::sqrt(sq);
        ax = x / len, ay = y / len, az = z / len;
    }
    if (angle) *angle = out_angle;
    if (axis3) axis3[0] = ax, axis3[1] = ay, axis3[2] = az;
}

void quat::to_euler(float* x_rad, float* y_rad, float* z_rad) const {
    // Rounding pushes the sine past +-1 near +-90 degrees of pitch.
    float s = -2.0f * (x * z - w * y);
    s = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
    float ex, ez;
    if (std::fabs(s) > 0.999999f) {
        // Gimbal lock: both atan2 arguments below are rounding noise there, so
        // the whole turn goes into x and z is 0.
        ex = std::atan2(2.0f * (w * x - y * z), 1.0f - 2.0f * (x * x + z * z));
        ez = 0.0f;
    } else {
        ex = std::atan2(2.0f * (y * z + w * x), w * w - x * x - y * y + z * z);
        ez = std::atan2(2.0f * (x * y + w * z), w * w + x * x - y * y - z * z);
    }
    if (x_rad) *x_rad = ex;
    if (y_rad) *y_rad = std::asin(s);
    if (z_rad) *z_rad = ez;
}

quat quat::slerp(const quat& a, const quat& b, float t) {
    quat c = b;
    float cos_theta = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation: take the shorter way round.
    if (cos_theta < 0.0f) c.negate(), cos_theta = -cos_theta;
    float ka, kc;
    if (cos_theta > 1.0f - std::numeric_limits<float>::epsilon()) {
        ka = 1.0f - t, kc = t;
    } else {
        // sin((1 - t) theta) = sin theta cos(t theta) - cos theta sin(t theta)
        // turns three sines into one sine-cosine pair; theta is at most 90
        // degrees here, so sin theta = sqrt(1 - cos^2 theta).
        const float theta = std::acos(cos_theta);
        const float sin_theta = float(std::sqrt(1.0 - double(cos_theta) * double(cos_theta)));
        const float st = std::sin(t * theta), ct = std::cos(t * theta);
        kc = st / sin_theta;
        ka = ct - cos_theta * kc;
    }
    return {ka * a.x + kc * c.x, ka * a.y + kc * c.y, ka * a.z + kc * c.z, ka * a.w + kc * c.w};
}

} // namespace qvk
