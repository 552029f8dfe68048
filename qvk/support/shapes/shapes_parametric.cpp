// Parametric surfaces over a grid of (slices + 1) x (stacks + 1) points.
#include <cmath>
#include <cstdint>

#include "qvk/support/shapes/shapes.h"
#include "qvk/support/shapes/shapes_vec.h"

namespace qvk::shapes {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Surface {
    V3 position;
    V3 normal; // zero: computed from the triangles
};

// Points run along the slices (u) inside each stack (v). Each grid cell
// gives two triangles wound so that d/dv x d/du points out of the surface.
template <class F>
bool make_grid(int slices, int stacks, Mesh& out, F&& surface) {
    out = Mesh{};
    if (slices < 3 || stacks < 3) return false;
    const std::uint64_t points = std::uint64_t(slices + 1) * std::uint64_t(stacks + 1);
    if (points > kMaxPoints) return false;
    bool computed_normals = false;
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j) {
            const double u = double(j) / slices, v = double(i) / stacks;
            const Surface s = surface(u, v);
            add_point(out, s.position);
            add_normal(out, s.normal);
            computed_normals |= s.normal.x == 0 && s.normal.y == 0 && s.normal.z == 0;
            out.tcoords.insert(out.tcoords.end(), {float(u), float(v)});
        }
    const auto row = std::uint32_t(slices + 1);
    out.triangles.reserve(std::size_t(slices) * stacks * 6);
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const std::uint32_t a = std::uint32_t(i) * row + std::uint32_t(j), b = a + 1, c = a + row, d = c + 1;
            out.triangles.insert(out.triangles.end(), {a, c, b, b, c, d});
        }
    if (computed_normals) compute_normals(out);
    return true;
}

} // namespace

bool create_parametric_sphere(int slices, int stacks, Mesh& out) {
    const bool made = make_grid(slices, stacks, out, [](double u, double v) {
        const double theta = 2 * kPi * u, phi = kPi * v;
        const V3 p = {std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)};
        return Surface{p, p};
    });
    // The first and last stacks meet in one point: half their triangles have no area.
    if (made) remove_degenerate(out, 1e-10f);
    return made;
}

// The bottle as a surface of revolution of a figure along u in [0, pi],
// v in [0, 2 pi] around it; it passes through itself, as a Klein bottle in
// three dimensions must.
bool create_klein_bottle(int slices, int stacks, Mesh& out) {
    return make_grid(slices, stacks, out, [](double s, double t) {
        const double u = kPi * s, v = 2 * kPi * t;
        const double cu = std::cos(u), su = std::sin(u), cv = std::cos(v), sv = std::sin(v);
        const double c2 = cu * cu, c3 = c2 * cu, c4 = c2 * c2, c5 = c4 * cu, c6 = c4 * c2, c7 = c6 * cu;
        const V3 p = {-2.0 / 15 * cu * (3 * cv - 30 * su + 90 * c4 * su - 60 * c6 * su + 5 * cu * cv * su),
                      -1.0 / 15 * su *
                          (3 * cv - 3 * c2 * cv - 48 * c4 * cv + 48 * c6 * cv - 60 * su + 5 * cu * cv * su -
                           5 * c3 * cv * su - 80 * c5 * cv * su + 80 * c7 * cv * su),
                      2.0 / 15 * (3 + 5 * cu * su) * sv};
        return Surface{p, V3{0, 0, 0}};
    });
}

// A tube of a quarter of the knot's reach around the curve
// (sin t + 2 sin 2t, cos t - 2 cos 2t, -sin 3t), scaled to the radius.
bool create_trefoil_knot(int slices, int stacks, float radius, Mesh& out) {
    const double tube = 0.75, scale = radius / (3 + tube);
    return make_grid(slices, stacks, out, [=](double u, double v) {
        const double t = 2 * kPi * u, phi = 2 * kPi * v;
        const V3 c = {std::sin(t) + 2 * std::sin(2 * t), std::cos(t) - 2 * std::cos(2 * t), -std::sin(3 * t)};
        const V3 d1 = {std::cos(t) + 4 * std::cos(2 * t), -std::sin(t) + 4 * std::sin(2 * t), -3 * std::cos(3 * t)};
        const V3 d2 = {-std::sin(t) - 8 * std::sin(2 * t), -std::cos(t) + 8 * std::cos(2 * t), 9 * std::sin(3 * t)};
        const V3 T = normalized(d1);
        const V3 N = normalized(d2 - T * dot(d2, T));
        const V3 B = cross(T, N);
        const V3 n = N * std::cos(phi) + B * std::sin(phi);
        return Surface{(c + n * tube) * scale, n};
    });
}

} // namespace qvk::shapes
