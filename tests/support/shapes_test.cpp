// The shape generators: the counts callers rely on, closed surfaces that are
// really closed (every edge in two triangles, opposite ways, positive volume),
// normals that agree with the winding, builds that repeat, and L-system
// programs that are refused with a reason instead of running away.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "qvk/support/shapes/shapes.h"

namespace {

namespace sh = qvk::shapes;

// Mesh data is float; the checks compute in double so their own rounding stays far below the
// tolerances.
struct D3 {
    double x, y, z;
};
// Takes a point index, not an offset into the array: point 2 is read from elements 6, 7 and 8.
D3 at(const sh::Mesh& m, std::uint32_t i) { return {m.points[i * 3], m.points[i * 3 + 1], m.points[i * 3 + 2]}; }
D3 sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Sums the signed volumes of the tetrahedra between the origin and each triangle. For a closed
// mesh the result does not depend on where the origin lies, and it is positive when the triangles
// wind counter-clockwise seen from outside.
double volume(const sh::Mesh& m) {
    double v = 0;
    for (std::size_t t = 0; t < m.triangles.size(); t += 3)
        v += dot(at(m, m.triangles[t]), cross(at(m, m.triangles[t + 1]), at(m, m.triangles[t + 2]))) / 6;
    return v;
}

// Every directed edge appears once and its reverse once: the surface is
// closed and consistently wound.
void expect_closed(const sh::Mesh& m) {
    // Keys are point indices, so corners have to be shared between triangles. An unwelded mesh
    // would have nothing but open edges here.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (std::size_t t = 0; t < m.triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k) ++edges[{m.triangles[t + k], m.triangles[t + (k + 1) % 3]}];
    for (const auto& [edge, count] : edges) {
        ASSERT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second << " repeats";
        ASSERT_TRUE(edges.count({edge.second, edge.first})) << "edge " << edge.first << "-" << edge.second << " is open";
    }
    // Each undirected edge was counted in both directions, hence the half. Euler's formula gives 2
    // only for a surface shaped like a sphere: a cube has 8 points, 18 edges and 12 triangles, 8 -
    // 18 + 12 = 2. A ring shape gives 0, so the knot cannot use this helper.
    const long long v = (long long)m.npoints(), f = (long long)m.ntriangles(), e = (long long)edges.size() / 2;
    EXPECT_EQ(v - e + f, 2);
    EXPECT_GT(volume(m), 0);
}

// Requires a unit normal for each point and then checks that, at each corner, the normal lies
// within 90 degrees of the triangle's face direction.
void expect_normals_follow_winding(const sh::Mesh& m) {
    ASSERT_EQ(m.normals.size(), m.points.size());
    for (std::size_t i = 0; i < m.normals.size(); i += 3)
        ASSERT_NEAR(std::sqrt(dot({m.normals[i], m.normals[i + 1], m.normals[i + 2]},
                                  {m.normals[i], m.normals[i + 1], m.normals[i + 2]})),
                    1.0, 1e-5);
    for (std::size_t t = 0; t < m.triangles.size(); t += 3) {
        const std::uint32_t* c = &m.triangles[t];
        const D3 g = cross(sub(at(m, c[1]), at(m, c[0])), sub(at(m, c[2]), at(m, c[0])));
        // The length of g is twice the triangle's area. Slivers below about 5e-8 are skipped,
        // because rounding decides which way they face.
        if (dot(g, g) < 1e-14) continue;
        for (int k = 0; k < 3; ++k) {
            const float* n = &m.normals[c[k] * 3];
            ASSERT_GT(dot(g, {n[0], n[1], n[2]}), 0) << "triangle " << t / 3 << " corner " << k;
        }
    }
}

TEST(Shapes, CountsOfEveryGenerator) {
    struct Case {
        const char* name;
        std::function<bool(sh::Mesh&)> make;
        std::size_t points, triangles;
        bool tcoords;
    };
    // Turns a generator that returns a mesh into one that fills it, then gives each triangle its
    // own corners: 36 triangles become 108 points. The inner lambda copies the function pointer
    // because the parameter is gone once the outer one returns.
    auto unwelded = [](sh::Mesh (*make)()) {
        return [make](sh::Mesh& m) {
            m = make();
            sh::unweld(m);
            return true;
        };
    };
    // Grids have one more point than cells each way, so 4x4 gives 25 points and 32 triangles. The
    // sphere has 24, which fits one triangle instead of two in the 8 cells at the poles.
    // Subdivision level 3 gives 20 * 64 = 1280 triangles on 642 shared points.
    const Case cases[] = {
        {"dodecahedron", unwelded(sh::create_dodecahedron), 108, 36, false},
        {"icosahedron", unwelded(sh::create_icosahedron), 60, 20, false},
        {"octahedron", unwelded(sh::create_octahedron), 24, 8, false},
        {"tetrahedron", unwelded(sh::create_tetrahedron), 12, 4, false},
        {"cube", unwelded(sh::create_cube), 36, 12, false},
        {"subdivided sphere 0", [](sh::Mesh& m) { return sh::create_subdivided_sphere(0, m); }, 12, 20, false},
        {"subdivided sphere 3", [](sh::Mesh& m) { return sh::create_subdivided_sphere(3, m); }, 642, 1280, false},
        {"trefoil 4x4", [](sh::Mesh& m) { return sh::create_trefoil_knot(4, 4, 1, m); }, 25, 32, true},
        {"klein 4x4", [](sh::Mesh& m) { return sh::create_klein_bottle(4, 4, m); }, 25, 32, true},
        {"sphere 4x4", [](sh::Mesh& m) { return sh::create_parametric_sphere(4, 4, m); }, 25, 24, true},
        {"sphere 20x20", [](sh::Mesh& m) { return sh::create_parametric_sphere(20, 20, m); }, 441, 760, true},
        {"rock 1, 3", [](sh::Mesh& m) { return sh::create_rock(1, 3, m); }, 642, 1280, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sh::Mesh m;
        ASSERT_TRUE(c.make(m));
        EXPECT_EQ(m.npoints(), c.points);
        EXPECT_EQ(m.ntriangles(), c.triangles);
        // Two texture coordinates per point, or none at all for shapes without them.
        EXPECT_EQ(m.tcoords.size(), c.tcoords ? c.points * 2 : 0u);
        for (std::uint32_t i : m.triangles) ASSERT_LT(i, m.npoints());
    }
    for (int n = 0; n <= 4; ++n) {
        sh::Mesh m;
        ASSERT_TRUE(sh::create_subdivided_sphere(n, m));
        sh::unweld(m);
        // Each level splits a triangle into four, and unwelding gives three points per triangle:
        // level 2 has 20 * 16 = 320 triangles and 960 points.
        EXPECT_EQ(m.npoints(), 60u << (2 * n));
        EXPECT_EQ(m.ntriangles(), 20u << (2 * n));
    }
}

TEST(Shapes, ClosedShapesAreClosedOutwardWoundAndOfTheirVolume) {
    for (int faces : {4, 6, 8, 12, 20}) {
        SCOPED_TRACE(faces);
        const sh::SolidTable t = sh::solid_table(faces);
        sh::Mesh m;
        // Copies the table's raw arrays into a mesh so the common checks can run on the data as
        // stored. The points are shared, as expect_closed needs.
        m.points.assign(t.points, t.points + t.npoints * 3);
        m.triangles.assign(t.triangles, t.triangles + t.ntriangles * 3);
        expect_closed(m);
    }
    // Table volumes, corners as written: the cube of side 2 is 8, the
    // tetrahedron inside it a third of that.
    auto table_volume = [](int faces) {
        const sh::SolidTable t = sh::solid_table(faces);
        sh::Mesh m;
        m.points.assign(t.points, t.points + t.npoints * 3);
        m.triangles.assign(t.triangles, t.triangles + t.ntriangles * 3);
        return volume(m);
    };
    EXPECT_NEAR(table_volume(6), 8.0, 1e-5);
    EXPECT_NEAR(table_volume(4), 8.0 / 3, 1e-5);
    // An octahedron with corners at distance 1 from the centre has volume 4/3.
    EXPECT_NEAR(table_volume(8), 4.0 / 3, 1e-5);
    // A face count without a solid of its own yields the tetrahedron's 4 points rather than an
    // empty table.
    EXPECT_EQ(sh::solid_table(7).npoints, 4);

    sh::Mesh cube = sh::create_cube();
    expect_closed(cube);
    // The generated cube has side 1, unlike the table's cube of side 2 and volume 8.
    EXPECT_NEAR(volume(cube), 1.0, 1e-6);

    for (int n : {0, 2, 4}) {
        sh::Mesh s;
        ASSERT_TRUE(sh::create_subdivided_sphere(n, s));
        expect_closed(s);
        // Only the finest level comes near the volume of the unit sphere, about 4.19. Level 0 is
        // an icosahedron, which encloses only about 2.54.
        if (n == 4) {
            EXPECT_NEAR(volume(s), 4.0 / 3 * 3.14159265, 0.03);
        }
    }
    sh::Mesh rock;
    ASSERT_TRUE(sh::create_rock(7, 3, rock));
    expect_closed(rock);
    expect_normals_follow_winding(rock);

    // The parametric sphere closes once its seam and poles are welded.
    sh::Mesh sphere;
    ASSERT_TRUE(sh::create_parametric_sphere(32, 24, sphere));
    // Checked before welding, on the normals as the generator wrote them.
    expect_normals_follow_winding(sphere);
    sh::weld(sphere, 1e-4f);
    expect_closed(sphere);
    // Flat triangles cut inside the round surface, and this grid is coarser than the level 4
    // sphere, so the tolerance is wider.
    EXPECT_NEAR(volume(sphere), 4.0 / 3 * 3.14159265, 0.1);
}

TEST(Shapes, TubesWindOutwardAndFitTheirRadius) {
    sh::Mesh knot;
    ASSERT_TRUE(sh::create_trefoil_knot(64, 12, 2.0f, knot));
    expect_normals_follow_winding(knot);
    // The requested radius bounds the whole knot including the thickness of its tube, not just its
    // centre line.
    for (std::size_t i = 0; i < knot.npoints(); ++i) ASSERT_LE(std::sqrt(dot(at(knot, i), at(knot, i))), 2.0 + 1e-5);
    sh::weld(knot, 1e-5f);
    // Looks for the reverse of each edge directly instead of calling expect_closed, whose Euler
    // check would reject a tube that closes into a ring.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (std::size_t t = 0; t < knot.triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k) ++edges[{knot.triangles[t + k], knot.triangles[t + (k + 1) % 3]}];
    for (const auto& [edge, count] : edges) ASSERT_TRUE(edges.count({edge.second, edge.first}));
    EXPECT_GT(volume(knot), 0);

    sh::Mesh bottle;
    // A Klein bottle has no inside, so volume and outward winding mean nothing here. What can be
    // checked is that each normal agrees with the triangles around it.
    ASSERT_TRUE(sh::create_klein_bottle(24, 24, bottle));
    expect_normals_follow_winding(bottle);
}

TEST(Shapes, ParametricGridsRefuseFewerThanThreeSlicesOrStacks) {
    // One mesh goes through all the refused calls, so the final count shows that none of them left
    // points behind.
    sh::Mesh m;
    EXPECT_FALSE(sh::create_klein_bottle(2, 10, m));
    EXPECT_FALSE(sh::create_parametric_sphere(10, 2, m));
    EXPECT_FALSE(sh::create_trefoil_knot(-1, 5, 1, m));
    EXPECT_FALSE(sh::create_subdivided_sphere(-1, m));
    // Level 11 would need 10 * 4^11 + 2 = 41943042 points, while level 10 with 10485762 still fits
    // under 16777216.
    EXPECT_FALSE(sh::create_subdivided_sphere(11, m)); // past 2^24 points
    EXPECT_EQ(m.npoints(), 0u);
}

TEST(Shapes, RocksRepeatForASeedAndDifferAcrossSeeds) {
    sh::Mesh a, b, c;
    ASSERT_TRUE(sh::create_rock(1, 3, a));
    ASSERT_TRUE(sh::create_rock(1, 3, b));
    ASSERT_TRUE(sh::create_rock(2, 3, c));
    // Exact comparison is intended: the same seed has to give the same floats, not merely close
    // ones.
    EXPECT_EQ(a.points, b.points);
    EXPECT_NE(a.points, c.points);
}

TEST(Shapes, WeldUndoesUnweld) {
    sh::Mesh m = sh::create_dodecahedron();
    // Splits the 20 shared points into 108, three per triangle. Welding has to find the 20 again
    // without losing any of the 36 triangles.
    sh::unweld(m);
    sh::weld(m, 0.001f);
    EXPECT_EQ(m.npoints(), 20u);
    EXPECT_EQ(m.ntriangles(), 36u);
    expect_closed(m);
}

// A branching program of the kind hosts write, with a lone sign in "rx - 15".
const char* const kTree =
    "  sx 2 sy 2 \n"
    "  ry 90 rx 90 \n"
    "  shape tube rx 15  call rlimb rx - 15 \n"
    "  shape tube rx - 15 call llimb rx 15 \n"
    "  rule rlimb \n"
    "   sx 0.925 sy 0.925 tz 1 rx 1.2 \n"
    "   call rlimb2 \n"
    "  rule rlimb2.1 \n"
    "   shape connect \n"
    "   call rlimb \n"
    "  rule rlimb2.1 \n"
    "   rx 15  shape tube call rlimb rx - 15 \n"
    "   rx - 15 shape tube call llimb rx 15 \n"
    "  rule rlimb.1 \n"
    "   call llimb \n"
    "  rule llimb.1 \n"
    "   call rlimb \n"
    "  rule llimb.10 \n"
    "   sx 0.925 sy 0.925 \n"
    "   tz 1 \n"
    "   rx - 1.2 \n"
    "   shape connect \n"
    "   call llimb ";

TEST(Shapes, LSystemGrowsTubesThatRepeatBuildToBuild) {
    sh::Mesh a, b;
    std::string error;
    ASSERT_TRUE(sh::create_lsystem(kTree, 6, 30, a, &error)) << error;
    ASSERT_TRUE(sh::create_lsystem(kTree, 6, 30, b, &error)) << error;
    // A band between two rings has two triangles per slice, so 24 is two bands of 6 slices. The
    // tree must grow past that.
    EXPECT_GT(a.ntriangles(), 4u * 6u);
    // The program defines several rules under the same name, some with different weights, so equal
    // meshes mean the choice among them repeats from build to build.
    EXPECT_EQ(a.points, b.points);
    EXPECT_EQ(a.triangles, b.triangles);
    EXPECT_EQ(a.normals.size(), a.points.size());

    // A bending limb: every band's normals stay on the side its triangles face.
    // (The tree above folds some bands flat, where "shape connect" follows a
    // tube at its own height; a folded band has no single outside.)
    sh::Mesh limb;
    ASSERT_TRUE(sh::create_lsystem("shape tube tz 1 rx 10 shape connect tz 1 ry 10 sx 0.8 shape connect", 12, 1,
                                   limb, &error))
        << error;
    // One tube and two connects make three bands, each with 12 * 2 = 24 triangles.
    EXPECT_EQ(limb.ntriangles(), 3u * 24u);
    expect_normals_follow_winding(limb);

    // One tube: two rings of slices points, two triangles per slice, its
    // ring of radius 2 from "sx 2 sy 2".
    sh::Mesh tube;
    ASSERT_TRUE(sh::create_lsystem("sx 2 sy 2 shape tube", 8, 1, tube, &error)) << error;
    EXPECT_EQ(tube.npoints(), 16u);
    EXPECT_EQ(tube.ntriangles(), 16u);
    for (std::size_t i = 0; i < tube.npoints(); ++i)
        EXPECT_NEAR(std::hypot(tube.points[i * 3], tube.points[i * 3 + 1]), 2.0, 1e-5);

    // "- 15" is -15: turning by +15 then "- 15" comes back to where it started.
    sh::Mesh turned, straight;
    ASSERT_TRUE(sh::create_lsystem("rx 15 rx - 15 shape tube", 4, 1, turned, &error)) << error;
    ASSERT_TRUE(sh::create_lsystem("shape tube", 4, 1, straight, &error)) << error;
    ASSERT_EQ(turned.points.size(), straight.points.size());
    // Compared with a tolerance because the two rotations cancel only up to float rounding.
    for (std::size_t i = 0; i < turned.points.size(); ++i) EXPECT_NEAR(turned.points[i], straight.points[i], 1e-6);

    // A call past the maximum depth does nothing.
    sh::Mesh shallow;
    // The rule calls itself without end, so the depth of 3 is what stops it: three tubes of 4 * 2
    // = 8 triangles each.
    ASSERT_TRUE(sh::create_lsystem("call grow rule grow shape tube tz 1 call grow", 4, 3, shallow, &error));
    EXPECT_EQ(shallow.ntriangles(), 3u * 8u);
}

TEST(Shapes, LSystemRefusesBadProgramsWithAReason) {
    struct Case {
        const char* program;
        int slices, depth;
        const char* reason;
    };
    // Each reason is a fragment the error text must contain. "sx nan" is listed because common
    // number parsers accept nan. The last two programs double their calls at each level: the first
    // draws nothing and must hit the step limit, while the second adds 128 points per tube and
    // passes 2^24 after 131072 tubes.
    const Case cases[] = {
        {"shape tube", 2, 5, "slices"},
        {"shape tube", 4, 0, "depth"},
        {"sx 2 sy", 4, 5, "odd"},
        {"shape tube rule", 4, 5, "odd"},
        {"shape tube rule empty", 4, 5, "no commands"},
        {"call nowhere", 4, 5, "nowhere"},
        {"shape connect", 4, 5, "connect"},
        {"sx two", 4, 5, "not a number"},
        {"sx nan", 4, 5, "not a number"},
        {"jump 3", 4, 5, "unknown command"},
        {"shape cone", 4, 5, "unknown shape"},
        {"rule a.0 shape tube", 4, 5, "weight"},
        {"call a rule a call a call a", 4, 60, "step limit"},
        {"call a rule a shape tube call a call a", 64, 40, "2^24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        sh::Mesh m;
        std::string error;
        EXPECT_FALSE(sh::create_lsystem(c.program, c.slices, c.depth, m, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A refused program leaves the mesh empty, even when tubes had been drawn before the error
        // was reached.
        EXPECT_EQ(m.npoints(), 0u);
    }
    sh::Mesh m;
    // The error pointer is optional, so a refusal must also work with nowhere to write the reason.
    EXPECT_FALSE(sh::create_lsystem(nullptr, 4, 4, m, nullptr));
}

} // namespace
