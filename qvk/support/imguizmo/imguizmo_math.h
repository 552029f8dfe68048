#pragma once
// Small matrix helpers of the transform gizmo on qvk's column-major mat4.
#include "qvk/math/mat4.h"
#include "qvk/math/vec.h"

namespace ImGuizmo::detail {

using qvk::mat4;
using qvk::vec3;

// Every one of the `count` floats is finite.
bool all_finite(const float* values, int count);
// m (p, w): the x, y, z and w of the product.
void transform(const mat4& m, const vec3& p, float w, float out[4]);
inline vec3 column(const mat4& m, int c) {
    return {m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]};
}
inline void column_set(mat4& m, int c, const vec3& v) {
    m.m[c * 4] = v.x, m.m[c * 4 + 1] = v.y, m.m[c * 4 + 2] = v.z;
}
// A unit vector along v, or the zero vector.
inline vec3 unit(vec3 v) {
    v.normalize();
    return v;
}

} // namespace ImGuizmo::detail
