#include "qvk/support/imguizmo/imguizmo_math.h"

#include <cmath>

namespace ImGuizmo::detail {

bool all_finite(const float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

bool inverse_checked(const mat4& m, mat4& out) {
    if (!all_finite(m.m, 16)) return false;
    mat4 adj = m;
    adj.adjoint();
    // (A adj A) at row 0, column 0: row 0 of A against column 0 of the adjugate.
    double det = 0.0;
    for (int k = 0; k < 4; ++k)
        det += double(m.m[k * 4]) * double(adj.m[k]);
    if (det == 0.0 || !std::isfinite(det)) return false;
    mat4 inv;
    for (int i = 0; i < 16; ++i)
        inv.m[i] = float(double(adj.m[i]) / det);
    if (!all_finite(inv.m, 16)) return false;
    out = inv;
    return true;
}

void transform(const mat4& m, const vec3& p, float w, float out[4]) {
    for (int r = 0; r < 4; ++r)
        out[r] = m.m[r] * p.x + m.m[4 + r] * p.y + m.m[8 + r] * p.z + m.m[12 + r] * w;
}

} // namespace ImGuizmo::detail
