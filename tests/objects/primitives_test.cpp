// The procedural meshes: counts, the invariants every one of them keeps
// (indices, unit normals, counter-clockwise winding), closed surfaces and
// volumes, open areas, and the bad input they refuse.
#include "common/log_capture.h"
#include "objects/primitives_test_util.h"
#include "qvk/gpu/texture.h"
#include "qvk/objects/mesh_box.h"
#include "qvk/objects/mesh_cylinder.h"
#include "qvk/objects/mesh_disc.h"
#include "qvk/objects/mesh_gear.h"
#include "qvk/objects/mesh_ico_sphere.h"
#include "qvk/objects/mesh_par_shape.h"
#include "qvk/objects/mesh_plane.h"
#include "qvk/objects/mesh_platonic_solid.h"
#include "qvk/objects/mesh_pq_torus.h"
#include "qvk/objects/mesh_quad.h"
#include "qvk/objects/mesh_ribbon.h"
#include "qvk/objects/mesh_sphere.h"
#include "qvk/objects/mesh_terrain.h"
#include "qvk/objects/mesh_torus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>

using namespace qvk;
using qvk::test::Geometry;
using qvk::test::read_geometry;

namespace {

// Owns meshes that were built without a renderer. _cleanup has to run while the object still
// exists, so it comes before delete, and the null argument stands for the absent renderer.
struct MeshDeleter {
    void operator()(Mesh* m) const {
        m->_cleanup(nullptr);
        delete m;
    }
};
using MeshPtr = std::unique_ptr<Mesh, MeshDeleter>;

// Runs setup on the concrete T before the pointer is narrowed to Mesh, because the
// set_build_params overloads belong to the derived classes. Nothing is built here: the caller gets
// a configured mesh and must call build on it.
template <class T, class Setup> MeshPtr make(Setup&& setup) {
    auto* m = new T();
    setup(*m);
    return MeshPtr(m);
}
// Leaves the constructor's parameters untouched, so a case using this overload pins the defaults
// of T.
template <class T> MeshPtr make() {
    return MeshPtr(new T());
}

using qvk::test::build;

// Cross product of two edges, left unnormalised: it points to the side from which a, b, c run
// counter-clockwise, and its length is twice the triangle's area. For (0,0,0), (2,0,0), (0,3,0) it
// is (0,0,6), an area of 3. The indices must already be known to lie within g.positions.
vec3 tri_normal(const Geometry& g, const std::array<std::uint32_t, 3>& t) {
    const vec3 a = g.positions[t[0]], b = g.positions[t[1]], c = g.positions[t[2]];
    return (b - a).cross(c - a);
}

// Points are added in path order and all get the same colour. The default cross vector is +z,
// which suits paths drawn in the xy plane; a path with a segment along z should pass another one.
MeshPtr ribbon(std::initializer_list<vec4> points, vec4 cross = vec4(0, 0, 1, 0), float thickness = 2.0f) {
    auto* r = new MeshRibbon();
    for (const vec4& p : points)
        r->add_point(p, vec4(1, 0.5f, 0.25f, 1));
    r->set_cross_vector(cross);
    r->set_thickness(thickness);
    return MeshPtr(r);
}

// A square 8-bit height map whose texel (x, y) has the bytes fill(x, y).
[[maybe_unused]] std::unique_ptr<Texture>
height_map(std::uint64_t w, std::uint64_t h, PIXEL_FORMAT format,
           const std::function<std::array<unsigned char, 4>(std::uint64_t, std::uint64_t)>& fill) {
    // The function returns a value, so gtest's ASSERT macros cannot be used in it. A failed
    // creation is only recorded, and the p test in the loop below keeps a null pixmap from being
    // written.
    auto t = std::make_unique<Texture>();
    EXPECT_TRUE(t->create_2d(w, h, format, true));
    // Any format other than RGBA_U8 is laid out as three bytes per texel, so pass only formats of
    // those two sizes. fill is called once per byte, not once per texel, and must return the same
    // array each time for the same x and y.
    const std::uint64_t bpp = format == PIXEL_FORMAT_RGBA_U8 ? 4 : 3;
    unsigned char* p = t->get_pixmap_u8_ptr();
    for (std::uint64_t y = 0; p && y < h; ++y)
        for (std::uint64_t x = 0; x < w; ++x)
            for (std::uint64_t k = 0; k < bpp; ++k)
                p[(y * w + x) * bpp + k] = fill(x, y)[k];
    return t;
}

} // namespace

// --- counts -----------------------------------------------------------------------------------------

struct CountCase {
    const char* name;
    // Called inside the loop, so a mesh exists only while its own case runs.
    std::function<MeshPtr()> make;
    std::uint64_t vertices, faces;
    // Expected value of get_face_type, 16 or 32. Box and ico sphere change to 32 between 61440 and
    // 147456 vertices, whereas the PQ torus expects 32 even with 17 vertices, so the value does
    // not follow from the count alone.
    int width;
    // Where this is not zero it is four times the face count: the default plane has 32 faces and
    // 128 quad edges. Zero is expected from the shapes that record none.
    std::uint64_t quad_edges;
};

// Pins exact sizes, including those that come from out-of-range parameters, so a changed minimum
// or default shows up here as a wrong count.
TEST(Primitives, CountsFollowTheParametersAndTheirClamps) {
    // Box 0,-2,5 is clamped to 1,1,5: 2 * (1*1 + 1*5 + 1*5) = 22 quads, 44 triangles, three
    // vertices each, 132. Sphere 2x1 becomes a 3 by 2 grid: 4 * 3 = 12 vertices and 6 quads, 12
    // triangles. Disc 3 becomes 4 slices of 6 vertices and 2 faces. An ico sphere has 20 * 4^level
    // faces, so level 5 gives 20480 and 61440 vertices.
    const CountCase cases[] = {
        {"box default", [] { return make<MeshBox>(); }, 144, 48, 16, 0},
        {"box 0,-2,5",
         [] { return make<MeshBox>([](MeshBox& b) { b.set_build_params(1, 1, 1, 0, -2, 5); }); }, 132, 44, 16,
         0},
        {"box 64^3",
         [] { return make<MeshBox>([](MeshBox& b) { b.set_build_params(1, 1, 1, 64, 64, 64); }); }, 147456,
         49152, 32, 0},
        {"box8v", [] { return make<MeshBox8v>(); }, 8, 12, 16, 0},
        {"plane default", [] { return make<MeshPlane>(); }, 25, 32, 16, 128},
        {"plane 0x0", [] { return make<MeshPlane>([](MeshPlane& p) { p.set_build_params(1, 1, 0, 0); }); }, 4,
         2, 16, 8},
        {"quad", [] { return make<MeshQuad>(); }, 4, 2, 16, 8},
        {"quad hud", [] { return make<MeshQuadHud>(); }, 4, 2, 16, 0},
        {"triangle", [] { return make<MeshTriangle>(); }, 3, 1, 16, 0},
        {"cylinder default", [] { return make<MeshCylinder>(); }, 441, 800, 16, 3200},
        {"cylinder 1x1",
         [] { return make<MeshCylinder>([](MeshCylinder& c) { c.set_build_params(2, 1, 1, 1, 1); }); }, 16,
         18, 16, 72},
        {"disc 3 slices", [] { return make<MeshDisc>([](MeshDisc& d) { d.set_build_params(10, 5, 3); }); },
         24, 8, 16, 0},
        {"disc 7 slices", [] { return make<MeshDisc>([](MeshDisc& d) { d.set_build_params(10, 5, 7); }); },
         42, 14, 16, 0},
        {"ellipse default", [] { return make<MeshEllipse>(); }, 23, 30, 16, 0},
        {"ellipse rings 0",
         [] { return make<MeshEllipse>([](MeshEllipse& e) { e.set_build_params(4, 4, 10, 0, 360); }); }, 12,
         10, 16, 0},
        {"ellipse segments 2",
         [] { return make<MeshEllipse>([](MeshEllipse& e) { e.set_build_params(4, 4, 2, 2, 360); }); }, 9, 9,
         16, 0},
        {"sphere default", [] { return make<MeshSphere>(); }, 441, 800, 16, 3200},
        {"sphere 2x1", [] { return make<MeshSphere>([](MeshSphere& s) { s.set_build_params(1, 2, 1); }); },
         12, 12, 16, 48},
        {"torus default", [] { return make<MeshTorus>(); }, 441, 800, 16, 3200},
        {"torus 0 slices", [] { return make<MeshTorus>([](MeshTorus& t) { t.set_build_params(5, 2, 0); }); },
         16, 18, 16, 72},
        {"torus -5 slices",
         [] { return make<MeshTorus>([](MeshTorus& t) { t.set_build_params(5, 2, -5); }); }, 16, 18, 16, 72},
        {"gear default", [] { return make<MeshGear>(); }, 800, 440, 16, 0},
        {"ico default", [] { return make<MeshIcoSphere>(); }, 240, 80, 16, 0},
        {"ico level -1",
         [] { return make<MeshIcoSphere>([](MeshIcoSphere& s) { s.set_build_params(1, -1); }); }, 60, 20, 16,
         0},
        {"ico level 5",
         [] { return make<MeshIcoSphere>([](MeshIcoSphere& s) { s.set_build_params(1, 5); }); }, 61440, 20480,
         16, 0},
        {"ico level 6",
         [] { return make<MeshIcoSphere>([](MeshIcoSphere& s) { s.set_build_params(1, 6); }); }, 245760,
         81920, 32, 0},
        {"pq torus default", [] { return make<MeshPQTorus>(); }, 4370, 8254, 32, 0},
        {"pq torus 0x0",
         [] {
             // Zero in both leading parameters must still build a small mesh and not fail or come
             // out empty.
             return make<MeshPQTorus>(
                 [](MeshPQTorus& t) { t.set_build_params(0, 0, 1, 0.2f, 0, 0, 0, 1, 1, 2, 3); });
         },
         17, 28, 32, 0},
        {"platonic 7 -> 4",
         [] { return make<MeshPlatonicSolid>([](MeshPlatonicSolid& s) { s.set_build_params(7, 1); }); }, 4, 4,
         16, 0},
        {"platonic 6",
         [] { return make<MeshPlatonicSolid>([](MeshPlatonicSolid& s) { s.set_build_params(6, 1); }); }, 8,
         12, 16, 0},
        {"platonic 8",
         [] { return make<MeshPlatonicSolid>([](MeshPlatonicSolid& s) { s.set_build_params(8, 1); }); }, 6, 8,
         16, 0},
        {"platonic 12",
         [] { return make<MeshPlatonicSolid>([](MeshPlatonicSolid& s) { s.set_build_params(12, 1); }); }, 20,
         36, 16, 0},
        {"platonic 20",
         [] { return make<MeshPlatonicSolid>([](MeshPlatonicSolid& s) { s.set_build_params(20, 1); }); }, 12,
         20, 16, 0},
        {"ribbon 2 points",
         [] {
             // A single segment: two vertices per point and one quad, so 4 vertices and 2
             // triangles.
             return ribbon({vec4(0, 0, 0, 1), vec4(1, 0, 0, 1)});
         },
         4, 2, 16, 0},
        {"ribbon 5 points",
         [] {
             // Five points give 5 * 2 = 10 vertices, and the four segments between them 4 * 2 = 8
             // triangles.
             return ribbon(
                 {vec4(0, 0, 0, 1), vec4(1, 0, 0, 1), vec4(2, 1, 0, 1), vec4(2, 2, 0, 1), vec4(3, 2, 1, 1)});
         },
         10, 8, 16, 0},
        {"terrain 4",
         [] { return make<MeshTerrain>([](MeshTerrain& t) { t.set_build_params(nullptr, 4, 1, 5, 0); }); },
         25, 32, 16, 128},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        MeshPtr m = c.make();
        // A failed build ends the whole test, as the counts below would mean nothing; the
        // remaining cases then do not run. m still releases its mesh on that early return.
        ASSERT_TRUE(build(*m));
        MeshData* d = m->get_mesh_data();
        EXPECT_EQ(d->get_num_vertices(), c.vertices);
        EXPECT_EQ(d->get_num_faces(), c.faces);
        EXPECT_EQ(d->get_face_type(), c.width);
        EXPECT_EQ(d->get_num_quad_edges(), c.quad_edges);
    }
}

// Covers the shapes that are chosen by a name string, with their default parameters unless the
// case has a setup.
TEST(Primitives, ParShapeCountsFollowTheShapeName) {
    struct Case {
        const char* name;
        // Empty for cases that keep the defaults. Calling an empty std::function throws, hence the
        // test before the call.
        std::function<void(MeshParShape&)> setup;
        std::uint64_t vertices, faces;
        bool uvs;
    };
    // The flat solids do not share vertices: 36 faces give 108. The rock does: level 3 has 20 * 64
    // = 1280 faces on 642 vertices. The default sphere is a 4 by 4 grid of 25 vertices whose 32
    // triangles lose one per quad in both pole rows, 32 - 8 = 24; at 20 by 20 that is 800 - 40 =
    // 760.
    const Case cases[] = {
        {"dodecahedron", {}, 108, 36, false},
        {"icosahedron", {}, 60, 20, false},
        {"octohedron", {}, 24, 8, false},
        {"tetrahedron", {}, 12, 4, false},
        {"cube", {}, 36, 12, false},
        {"subdivided_sphere", [](MeshParShape& s) { s.set_build_params_subdivided_sphere(2); }, 960, 320,
         false},
        {"trefoil_knot", {}, 25, 32, true},
        {"klein_bottle", {}, 25, 32, true},
        {"sphere", {}, 25, 24, true},
        {"sphere", [](MeshParShape& s) { s.set_build_params_parametric_sphere(20, 20); }, 441, 760, true},
        {"rock", [](MeshParShape& s) { s.set_build_params_rock(1, 3); }, 642, 1280, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshParShape s;
        s.set_shape_type(c.name);
        if (c.setup) c.setup(s);
        ASSERT_TRUE(s.build());
        EXPECT_EQ(s.get_num_vertices(), c.vertices);
        EXPECT_EQ(s.get_num_faces(), c.faces);
        // White like every other primitive, and texture coordinates where the shape has them.
        EXPECT_EQ(s.get_vertex_color(0).x, 1.0f);
        // One non-zero coordinate is enough to count as having them, since (0, 0) is a legitimate
        // value at a corner. A shape without them must read zero at every vertex.
        bool any_uv = false;
        for (std::uint64_t i = 0; i < s.get_num_vertices(); ++i)
            any_uv |= s.get_vertex_uv(i, 0).x != 0.0f || s.get_vertex_uv(i, 0).y != 0.0f;
        EXPECT_EQ(any_uv, c.uvs);
    }
}

// --- invariants -------------------------------------------------------------------------------------

struct Shape {
    const char* name;
    std::function<MeshPtr()> make;
    // Closed shapes: Euler characteristic and volume (NaN: only positive); open shapes: area.
    bool closed;
    // Vertices - edges + faces after welding: 2 for a surface like a sphere, 0 for one with a
    // single hole like a torus. Open shapes carry 0 here, which is not read.
    int euler;
    double measure;
    // Relative to measure: 0.01 allows one percent. Flat-faced shapes can be tight because their
    // triangles reproduce the surface exactly, while round ones lose a little to the chords.
    double tolerance;
    // The L-system's smoothed normals turn away from a few folded triangles
    // where a connecting band twists at a sharp turn; its winding is not checked.
    bool check_winding = true;
};

// One table for both tests below. It holds factories and not meshes, so each test builds its own
// and cannot see what another did to it.
std::vector<Shape> all_shapes() {
    const double pi = 3.14159265358979;
    const double phi = (1 + std::sqrt(5.0)) / 2;
    // Marks a shape with no expected size. NaN compares unequal even to itself, so the tests must
    // look for it with std::isnan.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Returns a factory that runs after this function has returned, so faces and r are captured by
    // value; references would dangle. With r = 1 the cube has edge 2 and volume 8, and the
    // tetrahedron of r = 2 is a third of a cube of edge 4: 64 / 3, written 8 / 3 * 8.
    const auto solid = [](int faces, float r) {
        return [=] {
            return make<MeshPlatonicSolid>([=](MeshPlatonicSolid& s) { s.set_build_params(faces, r); });
        };
    };
    // Same by-value capture as solid. Only the name pointer is copied, not its characters, so pass
    // a string literal or something that lives as long.
    const auto par = [](const char* name, std::function<void(MeshParShape&)> setup = {}) {
        return [=] {
            return make<MeshParShape>([=](MeshParShape& s) {
                s.set_shape_type(name);
                if (setup) setup(s);
            });
        };
    };
    // Measures come from closed formulas. The torus built with 5 and 2 has tube radius 2 and
    // centre circle 5 - 2 = 3, so 2 pi^2 * 3 * 2^2. The disc is pi * (10^2 - 5^2) = 75 pi, the
    // quarter ellipse pi * 4 * 2 / 4 = 2 pi. The plane stays at 6 * 4 = 24 whatever its three
    // angles, and the terrain spans twice its 3, so 6 * 6 = 36.
    return {
        {"box", [] { return make<MeshBox>([](MeshBox& b) { b.set_build_params(2, 3, 4, 3, 2, 5); }); }, true,
         2, 24, 1e-5},
        {"box8v", [] { return make<MeshBox8v>([](MeshBox8v& b) { b.set_build_params(2, 3, 4); }); }, true, 2,
         24, 1e-5},
        {"sphere", [] { return make<MeshSphere>([](MeshSphere& s) { s.set_build_params(4, 64, 64); }); },
         true, 2, 4.0 / 3 * pi * 64, 0.01},
        {"ico sphere", [] { return make<MeshIcoSphere>([](MeshIcoSphere& s) { s.set_build_params(2, 3); }); },
         true, 2, 4.0 / 3 * pi * 8, 0.01},
        {"torus", [] { return make<MeshTorus>([](MeshTorus& t) { t.set_build_params(5, 2, 64); }); }, true, 0,
         2 * pi * pi * 3 * 4, 0.01},
        {"pq torus", [] { return make<MeshPQTorus>(); }, true, 0, nan, 0},
        {"pq torus no wave",
         [] {
             // Has no reference volume, so this variant is held to being closed, to Euler
             // characteristic 0 and to a positive volume.
             return make<MeshPQTorus>(
                 [](MeshPQTorus& t) { t.set_build_params(64, 12, 1.6f, 0.2f, 12, 6, 0, 4, 64, 2, 3); });
         },
         true, 0, nan, 0},
        {"tetrahedron r2", solid(4, 2), true, 2, 8.0 / 3 * 8, 1e-5},
        {"cube solid", solid(6, 1), true, 2, 8, 1e-5},
        {"octahedron", solid(8, 1), true, 2, 4.0 / 3, 1e-5},
        {"dodecahedron", solid(12, 1), true, 2, (15 + 7 * std::sqrt(5.0)) / 4 * std::pow(2 / phi, 3), 1e-4},
        {"icosahedron", solid(20, 1), true, 2, 5.0 / 12 * (3 + std::sqrt(5.0)) * 8, 1e-4},
        {"par dodecahedron", par("dodecahedron"), true, 2, nan, 0},
        {"par icosahedron", par("icosahedron"), true, 2, nan, 0},
        {"par octohedron", par("octohedron"), true, 2, nan, 0},
        {"par tetrahedron", par("tetrahedron"), true, 2, nan, 0},
        {"par cube", par("cube"), true, 2, 1, 1e-5},
        {"par subdivided sphere", par("subdivided_sphere"), true, 2, nan, 0},
        {"par rock", par("rock", [](MeshParShape& s) { s.set_build_params_rock(3, 3); }), true, 2, nan, 0},
        {"par sphere", par("sphere", [](MeshParShape& s) { s.set_build_params_parametric_sphere(24, 24); }),
         true, 2, nan, 0},
        {"par trefoil", par("trefoil_knot", [](MeshParShape& s) { s.set_build_params_trefoil_knot(24, 64); }),
         false, 0, nan, 0},
        {"par lsystem", par("lsystem", [](MeshParShape& s) { s.set_build_params_lsystem(5, 8, nullptr); }),
         false, 0, nan, 0, false},
        {"gear", [] { return make<MeshGear>(); }, false, 0, nan, 0},
        {"plane",
         [] { return make<MeshPlane>([](MeshPlane& p) { p.set_build_params_v2(6, 4, 3, 5, 30, 45, 60); }); },
         false, 0, 24, 1e-4},
        {"quad", [] { return make<MeshQuad>([](MeshQuad& q) { q.set_build_params(3, 5); }); }, false, 0, 15,
         1e-6},
        {"quad hud", [] { return make<MeshQuadHud>(); }, false, 0, 1, 1e-6},
        {"triangle default", [] { return make<MeshTriangle>(); }, false, 0, 2, 1e-6},
        {"triangle ccw",
         [] {
             return make<MeshTriangle>([](MeshTriangle& t) {
                 // Counter-clockwise seen from +z, with area 2 * 3 / 2 = 3.
                 t.set_build_params(vec4(0, 0, 0, 1), vec4(2, 0, 0, 1), vec4(0, 3, 0, 1));
             });
         },
         false, 0, 3, 1e-6},
        {"cylinder x",
         [] { return make<MeshCylinder>([](MeshCylinder& c) { c.set_build_params(0, 2, 5, 4, 96); }); },
         false, 0, 2 * pi * 2 * 5, 0.01},
        {"cylinder y",
         [] { return make<MeshCylinder>([](MeshCylinder& c) { c.set_build_params(1, 2, 5, 4, 96); }); },
         false, 0, 2 * pi * 2 * 5, 0.01},
        {"cylinder z",
         [] { return make<MeshCylinder>([](MeshCylinder& c) { c.set_build_params(2, 2, 5, 4, 96); }); },
         false, 0, 2 * pi * 2 * 5, 0.01},
        {"disc", [] { return make<MeshDisc>([](MeshDisc& d) { d.set_build_params(10, 5, 96); }); }, false, 0,
         pi * 75, 0.01},
        {"ellipse",
         [] { return make<MeshEllipse>([](MeshEllipse& e) { e.set_build_params(4, 2, 96, 3, 360); }); },
         false, 0, pi * 8, 0.01},
        {"ellipse quarter",
         [] { return make<MeshEllipse>([](MeshEllipse& e) { e.set_build_params(4, 2, 96, 3, 90); }); }, false,
         0, pi * 2, 0.01},
        {"ribbon",
         [] {
             // Two right-angle turns in the xy plane, which exercise the joins between segments;
             // the winding check is what would notice a join that folds over.
             return ribbon({vec4(0, 0, 0, 1), vec4(4, 0, 0, 1), vec4(4, 4, 0, 1), vec4(8, 4, 0, 1)});
         },
         false, 0, nan, 0},
        {"ribbon 3d",
         [] {
             // All three coordinates change along this path. The cross vector is +y, and no
             // segment runs parallel to it.
             return ribbon({vec4(0, 0, 0, 1), vec4(1, 1, 1, 1), vec4(2, 0, 3, 1), vec4(3, 3, 3, 1)},
                           vec4(0, 1, 0, 0));
         },
         false, 0, nan, 0},
        {"terrain flat",
         [] { return make<MeshTerrain>([](MeshTerrain& t) { t.set_build_params(nullptr, 8, 1, 3, 0); }); },
         false, 0, 36, 1e-5},
    };
}

// Reads each built mesh back into plain arrays and checks it triangle by triangle, then compares
// the bounding volume and, for open shapes, the area.
TEST(Primitives, EveryPrimitiveHasValidIndicesUnitNormalsAndCounterClockwiseTriangles) {
    for (const Shape& s : all_shapes()) {
        SCOPED_TRACE(s.name);
        MeshPtr m = s.make();
        ASSERT_TRUE(build(*m));
        const Geometry g = read_geometry(*m);
        // Without this an empty mesh would pass, because the loop below would have nothing to
        // reject.
        ASSERT_FALSE(g.triangles.empty());
        // Failures are counted and reported once per shape, so a broken mesh does not print
        // thousands of lines.
        int bad_normals = 0, bad_windings = 0, bad_indices = 0;
        for (const auto& t : g.triangles) {
            // Has to come before tri_normal and the normal lookup, which index the arrays
            // unchecked. The triangle is skipped after being counted.
            if (t[0] >= g.positions.size() || t[1] >= g.positions.size() || t[2] >= g.positions.size()) {
                ++bad_indices;
                continue;
            }
            const vec3 n = tri_normal(g, t);
            // Twice the area, so the 1e-6 limit below leaves out triangles smaller than 5e-7
            // square units.
            const float area2 = n.length();
            // Goes by corner, so a vertex shared by six triangles can be counted six times, and a
            // vertex no triangle uses is not looked at. A triangle wound the wrong way has n
            // reversed, which makes the dot product with its vertex normals negative.
            for (std::uint32_t v : t) {
                if (std::fabs(g.normals[v].length() - 1.0f) > 1e-3f) ++bad_normals;
                // Degenerate triangles (pole rows, a gear's first front triangle) face nowhere.
                if (s.check_winding && area2 > 1e-6f && n.dot(g.normals[v]) <= 0.0f) ++bad_windings;
            }
        }
        EXPECT_EQ(bad_indices, 0);
        EXPECT_EQ(bad_normals, 0);
        EXPECT_EQ(bad_windings, 0);
        // The build's bounding volume is the one the generic mesh computes.
        const vec4 lo = m->get_bounding_box_min(), hi = m->get_bounding_box_max();
        // The build's values are copied out first, because the call below computes them anew on
        // the same mesh.
        const float radius = m->get_bounding_sphere_radius();
        // The qualified name bypasses virtual dispatch: the base class version runs even if the
        // shape overrides it.
        ASSERT_TRUE(m->Mesh::_bounding_volume_compute());
        // The box corners must match exactly, as both ways pick them from the same vertices; the
        // radius may differ by gtest's few units in the last place.
        EXPECT_EQ(m->get_bounding_box_min(), lo);
        EXPECT_EQ(m->get_bounding_box_max(), hi);
        EXPECT_FLOAT_EQ(m->get_bounding_sphere_radius(), radius);
        // Closed shapes are left out here because their measure is a volume, which the watertight
        // test compares.
        if (!std::isnan(s.measure) && !s.closed) {
            double area = 0;
            for (const auto& t : g.triangles)
                area += 0.5 * tri_normal(g, t).length();
            EXPECT_NEAR(area, s.measure, s.measure * s.tolerance);
        }
    }
}

// Merges vertices within eps of each other (seam copies come from sin and
// cos of 2 pi and are not bit-equal), drops the triangles that collapse.
struct Welded {
    std::size_t vertices = 0;
    // Indices refer to the merged numbering, not to Geometry::positions.
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

// Each position is compared with those already kept and joins the first match, otherwise it is
// kept itself. The vertices are sorted into slabs along x so that only nearby ones are compared.
// Triangle indices must be in range, as remap is read unchecked.
Welded weld(const Geometry& g, float eps) {
    Welded w;
    std::vector<std::uint32_t> remap(g.positions.size());
    std::vector<vec3> kept;
    // A multimap, since many kept vertices can share a slab: only x goes into the key, whatever y
    // and z are.
    std::multimap<long long, std::uint32_t> grid;
    // Slabs are 4 * eps wide. With eps = 1e-4, x = 0.001 gives floor(2.5) = 2. floor matters for
    // negative x: -0.0001 gives -0.25 and slab -1, where a plain cast would round to 0 and make
    // that slab double width.
    const auto key = [&](const vec3& p) { return static_cast<long long>(std::floor(p.x / (eps * 4))); };
    for (std::uint32_t i = 0; i < g.positions.size(); ++i) {
        const vec3 p = g.positions[i];
        std::uint32_t found = UINT32_MAX;
        // Two points within eps can lie either side of a slab border: 0.00039 is in slab 0 and
        // 0.00041 in slab 1. As a slab is wider than eps, one neighbour on each side is enough.
        for (long long k = key(p) - 1; k <= key(p) + 1 && found == UINT32_MAX; ++k) {
            auto [lo, hi] = grid.equal_range(k);
            for (auto it = lo; it != hi; ++it)
                if (kept[it->second].is_equal(p, eps)) {
                    found = it->second;
                    // Leaves only the inner loop; the test on found in the outer condition ends
                    // the search.
                    break;
                }
        }
        if (found == UINT32_MAX) {
            // The index is taken before push_back, while the size is still the position the new
            // vertex will get.
            found = static_cast<std::uint32_t>(kept.size());
            kept.push_back(p);
            grid.emplace(key(p), found);
        }
        remap[i] = found;
    }
    w.vertices = kept.size();
    for (const auto& t : g.triangles) {
        const std::array<std::uint32_t, 3> r = {remap[t[0]], remap[t[1]], remap[t[2]]};
        // Pole triangles and other slivers have two corners in one merged vertex. Kept, they would
        // add edges from a vertex to itself and upset the edge pairing and the Euler count.
        if (r[0] == r[1] || r[1] == r[2] || r[0] == r[2]) continue;
        w.triangles.push_back(r);
    }
    return w;
}

// On a closed, consistently wound surface each edge is walked once in each direction by its two
// triangles. The test counts directed edges on the welded mesh, since seams and split corners
// would otherwise look like open borders.
TEST(Primitives, ClosedShapesAreWatertightWithTheirEulerCharacteristicAndVolume) {
    for (const Shape& s : all_shapes()) {
        if (!s.closed) continue;
        SCOPED_TRACE(s.name);
        MeshPtr m = s.make();
        ASSERT_TRUE(build(*m));
        const Geometry g = read_geometry(*m);
        const Welded w = weld(g, 1e-4f);
        // Maps (from, to) to the number of triangles that walk the edge that way.
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
        for (const auto& t : w.triangles)
            for (int k = 0; k < 3; ++k)
                ++directed[{t[k], t[(k + 1) % 3]}];
        int unpaired = 0, repeated = 0;
        std::size_t undirected = 0;
        for (const auto& [e, n] : directed) {
            // More than one triangle walks this edge in the same direction: a neighbour is wound
            // the other way, or more than two faces meet there.
            if (n != 1) ++repeated;
            auto back = directed.find({e.second, e.first});
            // No triangle, or more than one, walks the edge back: a hole, or a fault in the
            // winding beside it.
            if (back == directed.end() || back->second != 1) ++unpaired;
            // Counts an edge from its ascending direction only, so the total is right only if both
            // directions are present, which the unpaired check establishes.
            if (e.first < e.second) ++undirected;
        }
        EXPECT_EQ(unpaired, 0);
        EXPECT_EQ(repeated, 0);
        // A welded cube gives 8 - 18 + 12 = 2. The casts to signed are needed because the partial
        // result can be negative, here -10.
        EXPECT_EQ(static_cast<long long>(w.vertices) - static_cast<long long>(undirected) +
                      static_cast<long long>(w.triangles.size()),
                  s.euler);
        // Sums the signed volumes of the tetrahedra spanned by the origin and each triangle.
        // Outward counter-clockwise faces make the total positive, and for a closed surface it
        // does not depend on where the origin lies.
        double volume = 0;
        // Uses the unwelded triangles, so the positions are the mesh's own and not shifted by
        // merging; the slivers weld drops add next to nothing.
        for (const auto& t : g.triangles) {
            const vec3 a = g.positions[t[0]], b = g.positions[t[1]], c = g.positions[t[2]];
            volume += a.dot(b.cross(c)) / 6.0;
        }
        // Catches a shape turned inside out as a whole. Reversing all its triangles keeps the
        // edges paired and the Euler number unchanged, but makes the volume negative.
        EXPECT_GT(volume, 0.0);
        if (!std::isnan(s.measure)) {
            EXPECT_NEAR(volume, s.measure, s.measure * s.tolerance);
        }
    }
}
