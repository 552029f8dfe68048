#include "qvk/math/vec.h"

#include <cmath>

namespace qvk {
namespace {

// Rotates the pair (a, b) counter-clockwise by deg in its plane.
void rotate_pair(float& a, float& b, float deg) {
    const float r = deg * DEG_TO_RAD;
    const float c = std::cos(r), s = std::sin(r);
    const float na = a * c - b * s;
    const float nb = a * s + b * c;
    a = na, b = nb;
}

} // namespace

void vec3::rotate_x(float deg) {
    rotate_pair(y, z, deg);
}

void vec4::rotate_x(float deg) {
    rotate_pair(y, z, deg);
}
void vec4::rotate_y(float deg) {
    rotate_pair(z, x, deg);
}
void vec4::rotate_z(float deg) {
    rotate_pair(x, y, deg);
}

float vec4::angle_to(const vec4& v) const {
    const float lengths = magnitude_squared() * v.magnitude_squared();
    // Below float epsilon one of the vectors has no usable direction.
    if (lengths <= 1.1920929e-7f) return 0.0f;
    const float c = dot(v) / std::sqrt(lengths);
    if (c >= 1.0f) return 0.0f;
    if (c <= -1.0f) return 180.0f;
    return std::acos(c) * RAD_TO_DEG;
}

} // namespace qvk
