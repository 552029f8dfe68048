#pragma once
// The little vector and matrix arithmetic the generators share, in doubles so
// that welding and normals do not depend on float rounding.
#include <cmath>
#include <cstddef>

#include "qvk/support/shapes/shapes.h"

namespace qvk::shapes {

struct V3 {
    double x, y, z;
};

inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalized(V3 a) {
    const double l = length(a);
    return l > 0 ? a * (1 / l) : V3{0, 0, 0};
}

inline V3 point(const Mesh& m, std::size_t i) { return {m.points[i * 3], m.points[i * 3 + 1], m.points[i * 3 + 2]}; }
inline void add_point(Mesh& m, V3 p) { m.points.insert(m.points.end(), {float(p.x), float(p.y), float(p.z)}); }
inline void add_normal(Mesh& m, V3 n) { m.normals.insert(m.normals.end(), {float(n.x), float(n.y), float(n.z)}); }

// A 4x4 affine transform, rows of (x, y, z, translation).
struct Affine {
    double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    V3 apply(V3 p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
    }
    // this x other: other acts first, in this frame.
    Affine then(const Affine& o) const {
        Affine r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) {
                double s = j == 3 ? m[i][3] : 0;
                for (int k = 0; k < 3; ++k) s += m[i][k] * o.m[k][j];
                r.m[i][j] = s;
            }
        return r;
    }
};

} // namespace qvk::shapes
