/*
 * Checks float arrays for NaN and infinity, and multiplies a column-major matrix by a point with
 * explicit w, leaving the perspective divide undone.
 */
#include "qvk/support/imguizmo/imguizmo_math.h"

#include <cmath>

namespace ImGuizmo::detail {

bool all_finite(const float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

void transform(const mat4& m, const vec3& p, float w, float out[4]) {
    for (int r = 0; r < 4; ++r)
        out[r] = m.m[r] * p.x + m.m[4 + r] * p.y + m.m[8 + r] * p.z + m.m[12 + r] * w;
}

} // namespace ImGuizmo::detail
