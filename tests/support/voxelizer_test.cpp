// The voxeliser against an independent occupancy count: each triangle is
// clipped against every cell box of its range (a polygon clip, not separating
// axes), and a cell counts when anything of a triangle is left. Cubes are
// checked for their own geometry: 24 vertices, unit axis normals that agree
// with each triangle's winding, bounds that hold the source.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include "qvk/support/voxelizer/voxelizer.h"

namespace {

using qvk::voxelizer::Mesh;
using qvk::voxelizer::Result;
using qvk::voxelizer::voxelize;

struct P {
    double x, y, z;
};
using CellKey = std::tuple<long long, long long, long long>;

struct Soup {
    std::vector<float> vertices; // x, y, z, u, v
    std::vector<std::uint32_t> indices;
    void add_vertex(double x, double y, double z, double u = 0, double v = 0) {
        vertices.insert(vertices.end(), {float(x), float(y), float(z), float(u), float(v)});
    }
    std::size_t vertex_count() const { return vertices.size() / 5; }
    P at(std::uint32_t i) const { return {vertices[i * 5], vertices[i * 5 + 1], vertices[i * 5 + 2]}; }
};

Soup box(P lo, P hi) {
    Soup s;
    for (int n = 0; n < 8; ++n)
        s.add_vertex(n & 1 ? hi.x : lo.x, n & 2 ? hi.y : lo.y, n & 4 ? hi.z : lo.z);
    const std::uint32_t quads[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                       {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& q : quads) s.indices.insert(s.indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    return s;
}

Soup sphere(P centre, double radius, int rings, int segments) {
    Soup s;
    const double pi = 3.14159265358979323846;
    for (int r = 0; r <= rings; ++r)
        for (int g = 0; g <= segments; ++g) {
            const double th = pi * r / rings, ph = 2 * pi * g / segments;
            s.add_vertex(centre.x + radius * std::sin(th) * std::cos(ph), centre.y + radius * std::cos(th),
                         centre.z + radius * std::sin(th) * std::sin(ph), double(g) / segments, double(r) / rings);
        }
    for (int r = 0; r < rings; ++r)
        for (int g = 0; g < segments; ++g) {
            const std::uint32_t a = r * (segments + 1) + g, b = a + segments + 1;
            s.indices.insert(s.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    return s;
}

// Clips a polygon by the half-space axis <= limit (or >= when !below); points
// on the plane stay, so a triangle touching a box counts as overlapping it.
std::vector<P> clip(const std::vector<P>& poly, int axis, double limit, bool below) {
    auto coord = [axis](const P& p) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); };
    auto inside = [&](const P& p) { return below ? coord(p) <= limit : coord(p) >= limit; };
    std::vector<P> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const P& a = poly[i];
        const P& b = poly[(i + 1) % poly.size()];
        if (inside(a)) out.push_back(a);
        if (inside(a) != inside(b)) {
            const double t = (limit - coord(a)) / (coord(b) - coord(a));
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
        }
    }
    return out;
}

std::set<CellKey> reference_cells(const Soup& s, const double size[3]) {
    std::set<CellKey> cells;
    for (std::size_t t = 0; t < s.indices.size(); t += 3) {
        const P tri[3] = {s.at(s.indices[t]), s.at(s.indices[t + 1]), s.at(s.indices[t + 2])};
        long long lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            auto c = [a](const P& p) { return a == 0 ? p.x : (a == 1 ? p.y : p.z); };
            lo[a] = (long long)std::floor(std::min({c(tri[0]), c(tri[1]), c(tri[2])}) / size[a]) - 1;
            hi[a] = (long long)std::floor(std::max({c(tri[0]), c(tri[1]), c(tri[2])}) / size[a]) + 1;
        }
        for (long long i = lo[0]; i <= hi[0]; ++i)
            for (long long j = lo[1]; j <= hi[1]; ++j)
                for (long long k = lo[2]; k <= hi[2]; ++k) {
                    const long long cell[3] = {i, j, k};
                    std::vector<P> poly(tri, tri + 3);
                    for (int a = 0; a < 3 && !poly.empty(); ++a) {
                        poly = clip(poly, a, double(cell[a]) * size[a], false);
                        if (!poly.empty()) poly = clip(poly, a, double(cell[a] + 1) * size[a], true);
                    }
                    if (!poly.empty()) cells.insert({i, j, k});
                }
    }
    return cells;
}

// The cell of each cube, from its first vertex (every cube starts with its
// +x face, whose first corner is (hi.x, lo.y, lo.z)).
std::set<CellKey> voxel_cells(const Mesh& m, const double size[3]) {
    std::set<CellKey> cells;
    for (std::size_t c = 0; c < m.vertex_count() / 24; ++c) {
        const float* v = &m.vertices[c * 24 * 5];
        cells.insert({std::llround(v[0] / size[0]) - 1, std::llround(v[1] / size[1]), std::llround(v[2] / size[2])});
    }
    return cells;
}

Mesh run(const Soup& s, double sx, double sy, double sz, float precision = 0) {
    Mesh m;
    EXPECT_EQ(voxelize(s.vertices.data(), s.vertex_count(), s.indices.data(), s.indices.size(), float(sx),
                       float(sy), float(sz), precision, m),
              Result::ok);
    return m;
}

// Shapes whose extremes fall on grid planes only where the values are exact
// in binary (0, 0.5, 1): a surface that just grazes a cell in decimal
// coordinates is a rounding decision, on which two methods may differ.
TEST(Voxelizer, OccupiedCellsMatchAClippingReferenceForBoxesAndSpheres) {
    struct Case {
        const char* name;
        Soup soup;
        double size[3];
    };
    const Case cases[] = {
        {"offset unit box", box({0.3, 0.3, 0.3}, {1.3, 1.3, 1.3}), {0.5, 0.5, 0.5}},
        {"box on grid planes", box({0, 0, 0}, {1, 1, 1}), {0.5, 0.5, 0.5}},
        {"box, unequal sizes", box({-0.7, 0.15, 0.4}, {0.6, 0.9, 2.2}), {0.25, 0.4, 0.3}},
        {"sphere, coarse", sphere({0.1, 0.2, 0.3}, 1.0, 12, 16), {0.5, 0.5, 0.5}},
        {"sphere, fine", sphere({0.1, 0.2, 0.3}, 1.0, 24, 32), {0.13, 0.13, 0.13}},
        {"sphere, flat cells", sphere({-2.03, 1.011, 0.517}, 0.79, 16, 24), {0.2, 0.05, 0.3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The voxeliser takes float sizes: the reference uses the same values.
        const double size[3] = {float(c.size[0]), float(c.size[1]), float(c.size[2])};
        const Mesh m = run(c.soup, size[0], size[1], size[2]);
        const auto expected = reference_cells(c.soup, size);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(m.vertex_count(), expected.size() * 24);
        EXPECT_EQ(voxel_cells(m, size), expected);
    }
}

TEST(Voxelizer, EveryCubeFaceHasItsOwnUnitAxisNormalAgreeingWithItsWinding) {
    const Mesh m = run(sphere({0, 0, 0}, 1.0, 10, 12), 0.4, 0.4, 0.4);
    ASSERT_GT(m.vertex_count(), 0u);
    ASSERT_EQ(m.normals.size(), 18u);
    ASSERT_EQ(m.normal_indices.size(), m.indices.size());
    ASSERT_EQ(m.indices.size(), m.vertex_count() / 24 * 36);
    for (std::size_t n = 0; n < m.normals.size(); n += 3)
        EXPECT_FLOAT_EQ(std::fabs(m.normals[n]) + std::fabs(m.normals[n + 1]) + std::fabs(m.normals[n + 2]), 1.0f);
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const float* a = &m.vertices[m.indices[t] * 5];
        const float* b = &m.vertices[m.indices[t + 1] * 5];
        const float* c = &m.vertices[m.indices[t + 2] * 5];
        const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double g[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        for (int corner = 0; corner < 3; ++corner) {
            const float* n = &m.normals[m.normal_indices[t + corner] * 3];
            EXPECT_GT(g[0] * n[0] + g[1] * n[1] + g[2] * n[2], 0) << "triangle " << t / 3;
        }
    }
    // No two faces share a vertex: each cube owns 24.
    std::set<std::uint32_t> used(m.indices.begin(), m.indices.end());
    EXPECT_EQ(used.size(), m.vertex_count());
}

TEST(Voxelizer, CubesHoldTheSourceBoundsAndTakeTheSurfaceUvNearestTheirCentre) {
    Soup tri;
    tri.add_vertex(0.05, 0.05, 0.25, 0.05, 0.05);
    tri.add_vertex(1.95, 0.05, 0.25, 1.95, 0.05);
    tri.add_vertex(0.05, 1.95, 0.25, 0.05, 1.95);
    tri.indices = {0, 1, 2};
    const Mesh m = run(tri, 0.5, 0.5, 0.5);
    ASSERT_GT(m.vertex_count(), 0u);
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (std::size_t v = 0; v < m.vertex_count(); ++v)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], m.vertices[v * 5 + a]);
            hi[a] = std::max(hi[a], m.vertices[v * 5 + a]);
        }
    EXPECT_LE(lo[0], 0.05f);
    EXPECT_LE(lo[1], 0.05f);
    EXPECT_GE(hi[0], 1.95f);
    EXPECT_GE(hi[1], 1.95f);
    EXPECT_LE(lo[2], 0.25f);
    EXPECT_GE(hi[2], 0.25f);
    // The surface maps (x, y) to (u, v); the cell with centre (0.25, 0.25,
    // 0.25) lies over the triangle, so its uv is its centre's x, y.
    for (std::size_t c = 0; c < m.vertex_count() / 24; ++c) {
        const float* v = &m.vertices[c * 24 * 5];
        if (std::fabs(v[0] - 0.5f) < 1e-6f && std::fabs(v[1]) < 1e-6f && std::fabs(v[2]) < 1e-6f) {
            EXPECT_NEAR(v[3], 0.25f, 1e-5f);
            EXPECT_NEAR(v[4], 0.25f, 1e-5f);
            return;
        }
    }
    ADD_FAILURE() << "no cube at cell (0, 0, 0)";
}

TEST(Voxelizer, PrecisionWidensTheCellsATriangleTouches) {
    // A triangle lying 0.01 below the plane z = 0.5 fills one layer exactly,
    // and reaches the layer above once the boxes are widened past the gap.
    Soup tri;
    tri.add_vertex(0.1, 0.1, 0.49);
    tri.add_vertex(0.9, 0.1, 0.49);
    tri.add_vertex(0.1, 0.9, 0.49);
    tri.indices = {0, 1, 2};
    const double size[3] = {0.5, 0.5, 0.5};
    const auto exact = voxel_cells(run(tri, 0.5, 0.5, 0.5, 0.0f), size);
    const auto widened = voxel_cells(run(tri, 0.5, 0.5, 0.5, 0.02f), size);
    EXPECT_EQ(exact, reference_cells(tri, size));
    for (const auto& c : exact) EXPECT_EQ(std::get<2>(c), 0);
    EXPECT_GT(widened.size(), exact.size());
    for (const auto& c : widened) EXPECT_LE(std::get<2>(c), 1);
}

TEST(Voxelizer, RefusesBadInputWithoutLoopingOrAllocatingPastTheBound) {
    const Soup b = box({0, 0, 0}, {1, 1, 1});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float sx, sy, sz, precision;
        Result expected;
    };
    const Case cases[] = {
        {"zero size", 0, 1, 1, 0, Result::bad_size},
        {"negative size", 1, -0.5f, 1, 0, Result::bad_size},
        {"NaN size", 1, 1, nan, 0, Result::bad_size},
        {"infinite size", inf, 1, 1, 0, Result::bad_size},
        {"negative precision", 1, 1, 1, -0.1f, Result::bad_size},
        {"NaN precision", 1, 1, 1, nan, Result::bad_size},
        {"cells beyond the bound", 1e-5f, 1e-5f, 1e-5f, 0, Result::too_many_cells},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m;
        m.vertices = {1, 2, 3};
        EXPECT_EQ(voxelize(b.vertices.data(), b.vertex_count(), b.indices.data(), b.indices.size(), c.sx, c.sy,
                           c.sz, c.precision, m),
                  c.expected);
        EXPECT_EQ(m.vertex_count(), 0u);
        EXPECT_TRUE(m.indices.empty());
    }
    Mesh m;
    const std::uint32_t out_of_range[3] = {0, 1, 8};
    EXPECT_EQ(voxelize(b.vertices.data(), 8, out_of_range, 3, 1, 1, 1, 0, m), Result::bad_index);
    EXPECT_EQ(voxelize(b.vertices.data(), 8, b.indices.data(), 4, 1, 1, 1, 0, m), Result::bad_index);
    Soup bad = b;
    bad.vertices[5] = nan;
    EXPECT_EQ(voxelize(bad.vertices.data(), 8, bad.indices.data(), bad.indices.size(), 1, 1, 1, 0, m),
              Result::bad_vertex);
    EXPECT_EQ(voxelize(nullptr, 0, nullptr, 0, 1, 1, 1, 0, m), Result::ok);
    EXPECT_EQ(m.vertex_count(), 0u);
}

} // namespace
