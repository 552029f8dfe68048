// Matrix to translation, Euler angles and scale and back, for
// M = T . Rz . Ry . Rx . S with the angles in degrees.
#include "qvk/support/imguizmo/imguizmo.h"
#include "qvk/support/imguizmo/imguizmo_math.h"

#include <cmath>

namespace ImGuizmo {

namespace {

using detail::all_finite;
using detail::column;
using detail::mat4;
using detail::vec3;

constexpr double PI = 3.14159265358979323846;
constexpr double DEG = 180.0 / PI;

const vec3 UNIT_AXES[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Euler angles (x, y, z) in degrees of R = Rz . Ry . Rx given by its columns.
void euler_zyx(const vec3 (&c)[3], float* out) {
    // R(row, col) is c[col][row]. R(2, 0) = -sin y; atan2 against cos y keeps
    // the pitch accurate near +-90 degrees, where asin loses digits.
    const double cos_y = std::sqrt(double(c[0].x) * c[0].x + double(c[0].y) * c[0].y);
    double x, y, z;
    if (cos_y > 1e-6) {
        x = std::atan2(c[1].z, c[2].z);
        y = std::atan2(-c[0].z, cos_y);
        z = std::atan2(c[0].y, c[0].x);
    } else {
        // Gimbal lock: x and z turn about the same axis; z takes none of it.
        x = std::atan2(-c[2].y, c[1].y);
        y = c[0].z < 0.0f ? PI / 2 : -PI / 2;
        z = 0.0;
    }
    out[0] = float(x * DEG), out[1] = float(y * DEG), out[2] = float(z * DEG);
}

} // namespace

void DecomposeMatrixToComponents(const float* matrix, float* translation, float* rotation, float* scale) {
    if (matrix == nullptr || !all_finite(matrix, 16)) return;
    const mat4 m(matrix);
    vec3 axes[3];
    float lengths[3];
    for (int i = 0; i < 3; ++i) {
        // In double: the squares of large finite elements overflow a float.
        const vec3 c = column(m, i);
        const double length = std::sqrt(double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z);
        lengths[i] = float(length);
        axes[i] =
            length > 0.0 ? vec3(float(c.x / length), float(c.y / length), float(c.z / length)) : UNIT_AXES[i];
    }
    // A mirror cannot be a rotation: it goes into the x scale, so that
    // recomposing gives the matrix back.
    if (axes[0].cross(axes[1]).dot(axes[2]) < 0.0f) {
        lengths[0] = -lengths[0];
        axes[0] = axes[0] * -1.0f;
    }
    if (translation != nullptr) translation[0] = m.m[12], translation[1] = m.m[13], translation[2] = m.m[14];
    if (scale != nullptr) scale[0] = lengths[0], scale[1] = lengths[1], scale[2] = lengths[2];
    if (rotation != nullptr) euler_zyx(axes, rotation);
}

void RecomposeMatrixFromComponents(const float* translation, const float* rotation, const float* scale,
                                   float* matrix) {
    if (translation == nullptr || rotation == nullptr || scale == nullptr || matrix == nullptr) return;
    if (!all_finite(translation, 3) || !all_finite(rotation, 3) || !all_finite(scale, 3)) return;
    const double ax = rotation[0] / DEG, ay = rotation[1] / DEG, az = rotation[2] / DEG;
    const double cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay);
    const double cz = std::cos(az), sz = std::sin(az);
    // Rz . Ry . Rx, row by row.
    const double r[3][3] = {
        {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
        {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
        {-sy, cy * sx, cy * cx},
    };
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row)
            matrix[c * 4 + row] = float(r[row][c] * scale[c]);
        matrix[c * 4 + 3] = 0.0f;
    }
    matrix[12] = translation[0], matrix[13] = translation[1], matrix[14] = translation[2], matrix[15] = 1.0f;
}

} // namespace ImGuizmo
