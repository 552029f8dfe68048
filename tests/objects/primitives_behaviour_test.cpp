// The procedural meshes' parameters, in-place updates, build flag and the
// bad input they refuse, class by class.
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

#include <glm/glm.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

using namespace qvk;
using qvk::test::LogCapture;

namespace {

// Meshes let go of their store in _cleanup, not in the destructor.
template <class T> struct Built : T {
    using T::T;
    Built() = default;
    // The qualified name turns virtual dispatch off, so Mesh's own _cleanup runs here even where T
    // overrides it. A test that needs the override's work has to call _cleanup itself, as the
    // terrain test does for its map.
    ~Built() override { this->Mesh::_cleanup(nullptr); }
};

// Compares x, y and z and ignores w, so a check on w has to be made separately.
float distance(const vec4& a, const vec3& b) {
    return (vec3(a.x, a.y, a.z) - b).length();
}

// The host's own reference, as the texture manager holds one.
struct TextureRelease {
    // Releasing instead of deleting lets a terrain that still holds the texture keep it.
    void operator()(Texture* t) const { t->release(nullptr); }
};
using TexturePtr = std::unique_ptr<Texture, TextureRelease>;

// Makes a w by h texture with its pixels in host memory and calls fill once for each pixel, with a
// pointer to its first byte and its column and row. The returned pointer owns one reference, so a
// fresh map has a count of 1.
TexturePtr map_of(std::uint64_t w, std::uint64_t h, PIXEL_FORMAT format,
                  const std::function<void(unsigned char*, std::uint64_t, std::uint64_t)>& fill) {
    TexturePtr t(new Texture());
    t->add_ref();
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and can't be
    // used in a function that returns one.
    EXPECT_TRUE(t->create_2d(w, h, format, true));
    // Rows lie one after the other without padding: in a map 64 wide with 3 bytes a pixel, pixel
    // (2, 1) starts at byte (64 + 2) * 3 = 198.
    const std::uint64_t bpp = format == PIXEL_FORMAT_RGBA_U8 ? 4 : 3;
    for (std::uint64_t y = 0; y < h; ++y)
        for (std::uint64_t x = 0; x < w; ++x)
            fill(t->get_pixmap_u8_ptr() + (y * w + x) * bpp, x, y);
    return t;
}

void white(unsigned char* p, std::uint64_t, std::uint64_t) {
    // Three bytes, for the formats without alpha. The RGBA case brings its own four-byte fill.
    std::memset(p, 255, 3);
}

} // namespace

// --- the shared scheme ------------------------------------------------------------------------------

TEST(PrimitiveScheme, NodeTypesFollowMesh) {
    // Written as plain numbers, so that a change to the enumeration's values fails here.
    EXPECT_EQ(Built<MeshPlane>().get_type(), 7);
    EXPECT_EQ(Built<MeshQuadHud>().get_type(), 9);
    EXPECT_EQ(Built<MeshPQTorus>().get_type(), 13);
    EXPECT_EQ(Built<MeshPlatonicSolid>().get_type(), 24);
    EXPECT_TRUE(Built<MeshGear>().is_type_of(NODE_TYPE_MESH));
}

TEST(PrimitiveScheme, TwoBuildsGenerateOnceAndNewParametersRebuild) {
    Built<MeshBox> box;
    ASSERT_TRUE(box.build());
    // A mark that the generator would overwrite: finding it after the second build shows that the
    // build did not generate again.
    box.set_vertex_position(0, vec4(9, 9, 9, 1));
    ASSERT_TRUE(box.build());
    EXPECT_EQ(box.get_vertex_position(0).x, 9.0f);
    box.set_build_params(2, 2, 2, 1, 1, 1);
    ASSERT_TRUE(box.build());
    // One segment along each axis gives six sides of two triangles.
    EXPECT_EQ(box.get_num_faces(), 12u);
    EXPECT_NE(box.get_vertex_position(0).x, 9.0f);
    // A successful build lowers the flag, which is what turns the next build into a no-op.
    EXPECT_FALSE(box.get_build_state());
}

TEST(PrimitiveScheme, SphereBuildsInTheTraversalBeforeItsChildren) {
    auto* sphere = new Built<MeshSphere>();
    auto* child = new Built<MeshTorus>();
    sphere->add_child(child);
    // build on the root is enough for both meshes: the child is never built by hand, yet has its
    // vertices afterwards.
    sphere->build();
    // 441 is 21 * 21: a grid of 20 by 20 cells repeats the vertices of its seam.
    EXPECT_EQ(sphere->get_num_vertices(), 441u);
    EXPECT_EQ(child->get_num_vertices(), 441u);
    EXPECT_GT(sphere->get_bounding_sphere_radius(), 3.9f);
    sphere->release(nullptr);
}

TEST(PrimitiveScheme, WithoutMeshDataBuildAndUpdatesAnswerFalseWithALine) {
    LogCapture log;
    // Only format 0 comes with a store.
    Built<MeshBox> none(static_cast<VERTEX_FORMAT>(1));
    ASSERT_EQ(none.get_mesh_data(), nullptr);
    EXPECT_FALSE(none.build());
    EXPECT_FALSE(none.update_size(1, 1, 1));
    EXPECT_TRUE(log.contains_prefix("MeshBox"));
    Built<MeshSphere> sphere;
    // Takes the store away from a mesh that had one, the second way to arrive at a build without
    // data.
    sphere.cleanup_mesh_data(nullptr);
    EXPECT_FALSE(sphere._build());
}

// A failed generator must not leave vertices without faces behind.
TEST(PrimitiveScheme, FailedBuildsLeaveAnEmptyStoreAndALine) {
    struct Case {
        const char* name;
        std::function<bool(Mesh&)> fail; // changes the parameters, then builds
        Mesh* mesh;
        const char* line;
    };
    // The meshes live outside the table because the lambdas and the mesh pointers refer to them.
    // Box, sphere, gear and ico-sphere serve two cases each, so the loop below has to restore good
    // parameters before every case.
    Built<MeshBox> box;
    Built<MeshSphere> sphere;
    Built<MeshGear> gear;
    Built<MeshIcoSphere> ico;
    Built<MeshTorus> torus;
    Built<MeshTerrain> terrain;
    const Case cases[] = {
        {"nan box",
         [&](Mesh&) {
             // A NaN compares false with everything, so a test such as width <= 0 would let it
             // through.
             box.set_build_params(NAN, 1, 1, 1, 1, 1);
             return box.build();
         },
         &box, "MeshBox"},
        {"infinite sphere",
         [&](Mesh&) {
             sphere.set_build_params(INFINITY, 8, 8);
             return sphere._build();
         },
         &sphere, "MeshSphere"},
        // (2^31)^2 vertices: refused from the 64-bit count, nothing allocated.
        {"huge sphere",
         [&](Mesh&) {
             sphere.set_build_params(1, INT_MAX, INT_MAX);
             return sphere._build();
         },
         &sphere, "Mesh"},
        {"huge torus",
         [&](Mesh&) {
             // The slice count is used in both directions, so this asks for about (2^31)^2
             // vertices, like the sphere above.
             torus.set_build_params(5, 2, INT_MAX);
             return torus._build();
         },
         &torus, "Mesh"},
        {"huge box",
         [&](Mesh&) {
             box.set_build_params(1, 1, 1, INT_MAX, INT_MAX, INT_MAX);
             return box.build();
         },
         &box, "Mesh"},
        {"no teeth",
         [&](Mesh&) {
             gear.set_build_params(1, 4, 0.7f, 0, 1);
             return gear.build();
         },
         &gear, "Mesh"},
        {"too many teeth",
         [&](Mesh&) {
             // The gear test below finds 800 vertices for 20 teeth, 40 a tooth. INT_MAX teeth
             // would need about 86 thousand million, past what a 32-bit index can reach.
             gear.set_build_params(1, 4, 0.7f, INT_MAX, 1);
             return gear.build();
         },
         &gear, "Mesh"},
        // Level 11 needs a 16 GiB vertex buffer; level 1000 would never end a count loop.
        {"ico level 11",
         [&](Mesh&) {
             ico.set_build_params(1, 11);
             return ico._build();
         },
         &ico, "Mesh"},
        {"ico level 1000",
         [&](Mesh&) {
             ico.set_build_params(1, 1000);
             return ico._build();
         },
         &ico, "Mesh"},
        {"terrain resolution 0",
         [&](Mesh&) {
             terrain.set_build_params(nullptr, 0, 1, 1, 0);
             return terrain.build();
         },
         &terrain, "MeshTerrain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a line logged by an earlier failure can't satisfy the
        // check at the end.
        LogCapture log;
        // The case before has lowered the flag. Raising it makes sure that the good build really
        // generates.
        c.mesh->update_build_state(true);
        // A good build first, so that the failure has something to leave behind.
        if (c.mesh == &terrain) terrain.set_build_params(nullptr, 2, 1, 1, 0);
        if (c.mesh == &gear) gear.set_build_params(1, 4, 0.7f, 20, 1);
        if (c.mesh == &ico) ico.set_build_params(1, 1);
        if (c.mesh == &sphere) sphere.set_build_params(1, 8, 8);
        if (c.mesh == &torus) torus.set_build_params(5, 2, 8);
        if (c.mesh == &box) box.set_build_params(1, 1, 1, 1, 1, 1);
        ASSERT_TRUE(qvk::test::build(*c.mesh));
        // Without this check the zero counts below would also hold for a mesh that had never been
        // filled.
        ASSERT_GT(c.mesh->get_num_vertices(), 0u);
        EXPECT_FALSE(c.fail(*c.mesh));
        EXPECT_EQ(c.mesh->get_num_vertices(), 0u);
        EXPECT_EQ(c.mesh->get_num_faces(), 0u);
        // A failure lowers the flag too, so the next build does not try the same parameters again;
        // new parameters or update_build_state(true) are needed first.
        EXPECT_FALSE(c.mesh->get_build_state());
        EXPECT_TRUE(log.contains_prefix(c.line));
    }
}

// --- flat primitives --------------------------------------------------------------------------------

TEST(MeshBox, SegmentCountsBelowOneAreStoredBackAsOne) {
    Built<MeshBox> box;
    // 0 and -2 become 1 while 5 stays, and the members themselves change. MeshPlane differs: it
    // also builds one cell for a count of 0 but keeps the 0 it was given.
    box.set_build_params(1, 1, 1, 0, -2, 5);
    ASSERT_TRUE(box.build());
    EXPECT_EQ(box.segments_x, 1);
    EXPECT_EQ(box.segments_y, 1);
    EXPECT_EQ(box.segments_z, 5);
}

TEST(MeshBox, UpdateSizeMovesVerticesInPlaceAndTilingCompounds) {
    Built<MeshBox> box;
    ASSERT_TRUE(box.build());
    const vec4 uv_before = box.get_vertex_uv(0, 0);
    // Vertex 143 is the last of the default box and lies on the -Z side, the last of the six
    // flags.
    const vec4 last_uv = box.get_vertex_uv(143, 0);
    ASSERT_TRUE(box.update_size(4, 6, 8));
    // Half of each size: 4 gives 2 on x, and 8 gives the largest z of 4. The texture coordinates
    // must not move with the positions.
    EXPECT_FLOAT_EQ(box.get_vertex_position(0).x, 2.0f); // the +X face comes first
    EXPECT_EQ(box.get_vertex_uv(0, 0).x, uv_before.x);
    float max_z = 0;
    for (std::uint64_t i = 0; i < box.get_num_vertices(); ++i)
        max_z = std::max(max_z, box.get_vertex_position(i).z);
    EXPECT_FLOAT_EQ(max_z, 4.0f);

    const int flags[6] = {1, 0, 0, 0, 0, 0};
    const vec2 factors[6] = {{2, 3}, {2, 3}, {2, 3}, {2, 3}, {2, 3}, {2, 3}};
    // Either pointer being null refuses the call before any coordinate is touched, which the
    // comparison after both calls confirms.
    EXPECT_FALSE(box.update_vertices_uv_tiling(nullptr, factors));
    EXPECT_FALSE(box.update_vertices_uv_tiling(flags, nullptr));
    EXPECT_EQ(box.get_vertex_uv(0, 0).x, uv_before.x);
    ASSERT_TRUE(box.update_vertices_uv_tiling(flags, factors));
    // The second call multiplies what the first one stored, not the original coordinates: 2 * 2 =
    // 4 in u and 3 * 3 = 9 in v.
    ASSERT_TRUE(box.update_vertices_uv_tiling(flags, factors));
    EXPECT_FLOAT_EQ(box.get_vertex_uv(0, 0).x, uv_before.x * 4);
    EXPECT_FLOAT_EQ(box.get_vertex_uv(0, 0).y, uv_before.y * 9);
    // Tiling scales u and v; the fourth component stays 1.
    EXPECT_EQ(box.get_vertex_uv(0, 0).w, 1.0f);
    EXPECT_EQ(box.get_vertex_uv(143, 0).x, last_uv.x); // -Z is not flagged
}

TEST(MeshBox8v, UpdateParamsRewritesCornersAndNormals) {
    Built<MeshBox8v> box;
    ASSERT_TRUE(box.build());
    ASSERT_TRUE(box.update_params(2, 4, 6));
    // Half of 2, 4 and 6 with the signs of corner 0.
    EXPECT_LT(distance(box.get_vertex_position(0), vec3(-1, -2, 3)), 1e-6f);
    // Three sides share the corner, so its normal points along the corner itself. It changes with
    // the proportions of the box, which is why update_params has to rewrite normals as well as
    // positions.
    vec3 n(-1, -2, 3);
    n.normalize();
    EXPECT_LT(distance(box.get_vertex_normal(0), n), 1e-6f);
    std::uint32_t a = 0, b = 0, c = 0;
    box.get_face_indexes(0, &a, &b, &c);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(c, 0u);
}

TEST(MeshPlane, AnglesTurnTheGridAndNormalsAsGlmDoes) {
    // Turns about a single axis check the signs; the mixed rows also check the order in which the
    // three turns are combined.
    const float angles[][3] = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {10, 20, 30}, {-90, 135, 60}};
    for (const auto& a : angles) {
        SCOPED_TRACE(::testing::Message() << a[0] << " " << a[1] << " " << a[2]);
        Built<MeshPlane> plane;
        plane.set_build_params_v2(6, 4, 3, 2, a[0], a[1], a[2]);
        ASSERT_TRUE(plane.build());
        // The glm function takes its angles in the order y, x, z, while the plane takes x, y, z,
        // hence a[1] before a[0].
        const glm::mat4 r = glm::eulerAngleYXZ(glm::radians(a[1]), glm::radians(a[0]), glm::radians(a[2]));
        for (std::uint64_t i = 0; i < plane.get_num_vertices(); ++i) {
            // Three cells a row make 4 vertices a row, 12 in all. Cells are 2 by 2, so before the
            // turn the columns run from -3 to 3 and the rows from -2 to 2.
            const std::uint64_t row = i / 4, col = i % 4;
            const glm::vec4 p = r * glm::vec4(col * 2.0f - 3.0f, 0, row * 2.0f - 2.0f, 1);
            const glm::vec4 n = r * glm::vec4(0, 1, 0, 0);
            EXPECT_LT(distance(plane.get_vertex_position(i), vec3(p.x, p.y, p.z)), 1e-5f);
            EXPECT_LT(distance(plane.get_vertex_normal(i), vec3(n.x, n.y, n.z)), 1e-5f);
        }
    }
}

TEST(MeshPlane, ZeroSegmentsBuildOneCellAndKeepTheStoredCounts) {
    Built<MeshPlane> plane;
    plane.set_build_params(10, 10, 0, 0);
    ASSERT_TRUE(plane.build());
    // The count is raised to one for the build alone: the getter still answers 0, although the 4
    // vertices are those of one cell.
    EXPECT_EQ(plane.get_wsegs(), 0);
    EXPECT_EQ(plane.get_num_vertices(), 4u);
    Built<MeshPlane> def;
    ASSERT_TRUE(def.build());
    // v falls from 1 at the first vertex to 0 at vertex 24, the opposite corner of the default
    // grid.
    EXPECT_EQ(def.get_vertex_uv(0, 0).y, 1.0f);
    EXPECT_EQ(def.get_vertex_uv(24, 0).y, 0.0f);
    ASSERT_TRUE(def.update_size(20, 4));
    // That corner sits at half of each new size, 20 / 2 and 4 / 2, without another build.
    EXPECT_FLOAT_EQ(def.get_vertex_position(24).x, 10.0f);
    EXPECT_FLOAT_EQ(def.get_vertex_position(24).z, 2.0f);
}

TEST(MeshQuad, UpdateParamsMovesOnlyTheCorners) {
    Built<MeshQuad> quad;
    ASSERT_TRUE(quad.build());
    ASSERT_TRUE(quad.update_params(4, 2));
    // Corners 0 and 2 are diagonal opposites at half the size, and the texture coordinates stay as
    // they were.
    EXPECT_LT(distance(quad.get_vertex_position(2), vec3(2, 1, 0)), 1e-6f);
    EXPECT_LT(distance(quad.get_vertex_position(0), vec3(-2, -1, 0)), 1e-6f);
    EXPECT_EQ(quad.get_vertex_uv(2, 0).x, 1.0f);
    const std::uint32_t* edges = quad.get_mesh_data()->get_quad_edges();
    // Four edges as pairs of corner indexes, closing from 3 back to 0. The diagonal shared by the
    // two triangles is not among them.
    const std::uint32_t outline[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    EXPECT_EQ(std::memcmp(edges, outline, sizeof(outline)), 0);
}

// --- round primitives -------------------------------------------------------------------------------

TEST(MeshDisc, SevenSlicesEndExactlyAtThreeSixty) {
    Built<MeshDisc> disc;
    // 360 / 7 has no exact binary value, so adding up the step could end short of or past the full
    // circle. 42 vertices are 6 for each of the 7 slices, which makes 6 * 6 the start of the last
    // slice.
    disc.set_build_params(10, 5, 7);
    ASSERT_TRUE(disc.build());
    ASSERT_EQ(disc.get_num_vertices(), 42u);
    // The last slice's outer corner at a1.
    EXPECT_LT(distance(disc.get_vertex_position(6 * 6 + 4), vec3(10, 0, 0)), 1e-5f);
    // Measured in the x-z plane: the vertices must reach from the inner radius 5 to the outer
    // radius 10 and lie nowhere outside that band.
    float lo = 1e9f, hi = 0;
    for (std::uint64_t i = 0; i < disc.get_num_vertices(); ++i) {
        const vec4 p = disc.get_vertex_position(i);
        lo = std::min(lo, std::hypot(p.x, p.z)), hi = std::max(hi, std::hypot(p.x, p.z));
    }
    EXPECT_NEAR(lo, 5.0f, 1e-5f);
    EXPECT_NEAR(hi, 10.0f, 1e-5f);
}

TEST(MeshEllipse, AQuarterSweepRunsFromPlusXToPlusZ) {
    Built<MeshEllipse> e;
    // Radii 4 and 2, six steps of three rings over 90 degrees. Vertex 0 stands apart and step s
    // starts at 1 + 3 * s, so the outer ring of the last step is 1 + 18 + 2 = 21.
    e.set_build_params(4, 2, 6, 3, 90);
    ASSERT_TRUE(e.build());
    EXPECT_LT(distance(e.get_vertex_position(3), vec3(4, 0, 0)), 1e-5f);             // step 0, outer ring
    EXPECT_LT(distance(e.get_vertex_position(1 + 6 * 3 + 2), vec3(0, 0, 2)), 1e-5f); // last step, outer ring
    // The innermost of three rings lies at a third of the radius, 4 / 3.
    EXPECT_LT(distance(e.get_vertex_position(1), vec3(4.0f / 3, 0, 0)), 1e-5f);
}

TEST(MeshTorus, ReachesItsOuterRadius) {
    Built<MeshTorus> t;
    ASSERT_TRUE(t._build());
    float far = 0, near = 1e9f;
    for (std::uint64_t i = 0; i < t.get_num_vertices(); ++i) {
        const vec4 p = t.get_vertex_position(i);
        far = std::max(far, std::hypot(p.x, p.z)), near = std::min(near, std::hypot(p.x, p.z));
    }
    // 5 and 1 from the axis mean a tube of radius 2 round a circle of radius 3: the larger radius
    // is measured to the outside of the torus, not to the middle of its tube.
    EXPECT_NEAR(far, 5.0f, 1e-4f);
    EXPECT_NEAR(near, 1.0f, 1e-4f);
}

// --- gear and ico-sphere ----------------------------------------------------------------------------

TEST(MeshGear, ShapeNormalsAndRebuild) {
    Built<MeshGear> gear;
    ASSERT_TRUE(gear.build());
    float rmax = 0, rmin = 1e9f, zmax = -1e9f, zmin = 1e9f;
    for (std::uint64_t i = 0; i < gear.get_num_vertices(); ++i) {
        const vec4 p = gear.get_vertex_position(i);
        const vec4 n = gear.get_vertex_normal(i);
        rmax = std::max(rmax, std::hypot(p.x, p.y)), rmin = std::min(rmin, std::hypot(p.x, p.y));
        zmax = std::max(zmax, p.z), zmin = std::min(zmin, p.z);
        EXPECT_EQ(n.w, 0.0f);
        EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-5f) << i;
    }
    // The same as 4 + 0.7 / 2 from the parameters passed below: the teeth reach half their depth
    // beyond the outer radius. The depth along z is half of the width 1 on either side.
    EXPECT_NEAR(rmax, 4.35f, 1e-4f);
    EXPECT_NEAR(rmin, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(zmax, 0.5f);
    EXPECT_FLOAT_EQ(zmin, -0.5f);
    gear.set_build_params(1, 4, 0.7f, 20, 1);
    ASSERT_TRUE(gear.build());
    // The rebuild replaces the old vertices. Appended to them, the count would be higher than 20
    // teeth of 40.
    EXPECT_EQ(gear.get_num_vertices(), 800u);
}

TEST(MeshIcoSphere, CornersOnTheSphereWhiteAndPolesTakeTheirTrianglesMeanU) {
    Built<MeshIcoSphere> ico;
    ico.set_build_params(3, 2);
    ASSERT_TRUE(ico._build());
    int poles = 0;
    for (std::uint64_t i = 0; i < ico.get_num_vertices(); ++i) {
        const vec4 p = ico.get_vertex_position(i);
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 3.0f, 1e-5f);
        EXPECT_EQ(ico.get_vertex_color(i).x, 1.0f);
        EXPECT_EQ(ico.get_vertex_uv(i, 0).w, 1.0f);
        // Longitude has no meaning at a pole, so such a corner can't get its u from its own
        // position and takes the mean of the other two in its triangle.
        if (std::fabs(ico.get_vertex_normal(i).y) == 1.0f) {
            ++poles;
            // Triangles share no vertices here: vertex i is corner i % 3 of face i / 3, so each
            // face can give the same pole a different u.
            const std::uint64_t f = i / 3, k = i % 3;
            const float u1 = ico.get_vertex_uv(3 * f + (k + 1) % 3, 0).x,
                        u2 = ico.get_vertex_uv(3 * f + (k + 2) % 3, 0).x;
            EXPECT_FLOAT_EQ(ico.get_vertex_uv(i, 0).x, (u1 + u2) / 2);
        }
    }
    // Guards the check in the loop, which would pass unnoticed if no vertex lay on a pole.
    EXPECT_GT(poles, 0);
    // No triangle's texture coordinates span the whole texture across the seam.
    for (std::uint64_t f = 0; f < ico.get_num_faces(); ++f) {
        float lo = 9, hi = -9;
        for (std::uint64_t k = 0; k < 3; ++k)
            lo = std::min(lo, ico.get_vertex_uv(3 * f + k, 0).x),
            hi = std::max(hi, ico.get_vertex_uv(3 * f + k, 0).x);
        // A triangle across the seam could have corners at u = 0.95 and 0.05, a spread of 0.9 that
        // squeezes the whole texture into it. Its corners must be moved to the same side of the
        // seam.
        EXPECT_LT(hi - lo, 0.5f) << f;
    }
}

// --- parametric and platonic shapes -----------------------------------------------------------------

TEST(MeshParShape, NamesAndSettersFollowTheirRules) {
    LogCapture log;
    Built<MeshParShape> s;
    EXPECT_STREQ(s.get_shape_type(), "trefoil_knot");
    // An empty or null name leaves the current shape in place, as the unchanged name below shows.
    s.set_shape_type("");
    s.set_shape_type(nullptr);
    EXPECT_STREQ(s.get_shape_type(), "trefoil_knot");
    const std::string long_name(100, 'k');
    s.set_shape_type(long_name.c_str());
    // A name of 100 characters is cut to 63. The setter accepts it, and the error appears when
    // build finds no such shape.
    EXPECT_EQ(std::string(s.get_shape_type()), long_name.substr(0, 63));
    EXPECT_FALSE(s.build());
    EXPECT_TRUE(log.contains_prefix("MeshParShape"));

    // Only the misspelt name selects the octahedron.
    Built<MeshParShape> octa;
    octa.set_shape_type("octahedron");
    EXPECT_FALSE(octa.build());
    octa.set_shape_type("octohedron");
    // The failed build above has lowered the flag and setting a name does not raise it, so without
    // this line the new name would not be tried.
    octa.update_build_state(true);
    EXPECT_TRUE(octa.build());

    // The setters leave the build flag alone.
    Built<MeshParShape> k;
    k.set_shape_type("klein_bottle");
    ASSERT_TRUE(k.build());
    k.set_build_params_klein_bottle(8, 8);
    ASSERT_TRUE(k.build());
    // The count still belongs to the first build: the new 8 by 8 parameters are stored, but build
    // answers true without generating.
    EXPECT_EQ(k.get_num_vertices(), 25u);
    // Drops the line left by the unknown name, so that the check below can pass only on a new one.
    log.clear();
    k.set_build_params_klein_bottle(2, 10);
    k.update_build_state(true);
    EXPECT_FALSE(k.build());
    EXPECT_TRUE(log.contains_prefix("MeshParShape"));
}

TEST(MeshParShape, LSystemCopiesItsProgramAndReportsErrors) {
    // Pins the length of the built-in program, so that an accidental edit of its text is noticed.
    EXPECT_EQ(std::strlen(MeshParShape::builtin_lsystem_program()), 554u);
    Built<MeshParShape> builtin;
    builtin.set_shape_type("lsystem");
    builtin.set_build_params_lsystem(4, 10, "");
    EXPECT_EQ(builtin.get_lsystem_program(), MeshParShape::builtin_lsystem_program());
    ASSERT_TRUE(builtin.build());
    EXPECT_GT(builtin.get_num_vertices(), 0u);

    Built<MeshParShape> s;
    s.set_shape_type("lsystem");
    {
        // The host's text is gone by the time of the build.
        std::string text = "sx 2 sy 2 shape tube tz 1 shape connect";
        s.set_build_params_lsystem(6, 4, text.c_str());
        // Overwrites the caller's characters. If the mesh had kept the pointer instead of a copy,
        // the build would now parse a row of x.
        text.assign(text.size(), 'x');
    }
    ASSERT_TRUE(s.build());
    EXPECT_GT(s.get_num_vertices(), 0u);

    struct Bad {
        const char* program;
        int slices, depth;
    };
    // Each row breaks one rule: a connect with nothing before it, a missing argument, an unknown
    // rule, a word where a number belongs, a rule without a name, too few slices, and a depth of
    // 0.
    const Bad bad[] = {
        {"shape connect", 6, 4},   {"tx", 6, 4},         {"call nowhere", 6, 4}, {"tx one", 6, 4},
        {"shape tube rule", 6, 4}, {"shape tube", 2, 4}, {"shape tube", 6, 0}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.program);
        LogCapture log;
        s.set_build_params_lsystem(b.slices, b.depth, b.program);
        // The failure of the row before has lowered the flag; without raising it this row's
        // program would not be parsed.
        s.update_build_state(true);
        EXPECT_FALSE(s.build());
        EXPECT_TRUE(log.contains_prefix("MeshParShape"));
    }
}

TEST(MeshPlatonicSolid, SharedCornersAverageTheirFacesAndKeepTheTableRadius) {
    Built<MeshPlatonicSolid> cube;
    cube.set_build_params(6, 2);
    ASSERT_TRUE(cube.build());
    // Three sides at right angles meet at each corner. The mean of their normals points along the
    // corner's own direction, so the normalised position is the expected normal.
    for (std::uint64_t i = 0; i < 8; ++i) {
        const vec4 p = cube.get_vertex_position(i);
        vec3 corner(p.x, p.y, p.z);
        corner.normalize();
        EXPECT_LT(distance(cube.get_vertex_normal(i), corner), 1e-5f) << i;
    }
    Built<MeshPlatonicSolid> tetra;
    tetra.set_build_params(4, 2);
    ASSERT_TRUE(tetra.build());
    const vec4 p = tetra.get_vertex_position(0);
    // The tetrahedron's corners have length sqrt(3) before scaling, and the radius multiplies them
    // as they are: 2 gives about 3.46, not 2.
    EXPECT_FLOAT_EQ(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 2.0f * std::sqrt(3.0f));
    Built<MeshPlatonicSolid> odd;
    odd.set_build_params(7, 1);
    // 7 is not the face count of any platonic solid. The setter itself falls back to 4, before any
    // build.
    EXPECT_EQ(odd.faces, 4);
}

// --- PQ torus, ribbon, terrain ------------------------------------------------------------------------

TEST(MeshPQTorus, TheWaveSwingsTheTubeRadius) {
    const float amplitudes[] = {0.0f, 0.5f};
    for (float amp : amplitudes) {
        Built<MeshPQTorus> t;
        t.set_build_params(128, 8, 1.6f, 0.2f, 12, 6, amp, 4, 64, 2, 5);
        ASSERT_TRUE(t._build());
        MeshData* d = t.get_mesh_data();
        EXPECT_EQ(d->get_primitive_type(), PRIMITIVE_TYPE_TRIANGLE_STRIP);
        float lo = 1e9f, hi = 0;
        for (std::uint64_t i = 0; i < 128; ++i) {
            const float ti = static_cast<float>(i) * 2 * 3.1415927f / 128;
            // Recomputes the middle line of the knot for p = 2 and q = 5, so that the distance
            // from it to a vertex is the radius of the tube at that step.
            const float m = (std::sin(5 * ti) + 2) * 0.5f * 1.6f;
            const vec3 k(m * std::cos(2 * ti), m * std::cos(5 * ti), m * std::sin(2 * ti));
            for (std::uint64_t j = 0; j < 8; ++j) {
                // Each ring stores 9 vertices for its 8 sides, the last closing the ring, so ring
                // i starts at i * 9 and j stops before the repeat.
                const float r = distance(t.get_vertex_position(i * 9 + j), k);
                lo = std::min(lo, r), hi = std::max(hi, r);
            }
        }
        // The wave scales the tube radius 0.2 by 1 - amp to 1 + amp: 0.1 to 0.3 for 0.5, and a
        // constant 0.2 without a wave. The tolerance leaves room for steps that miss the exact
        // crest.
        EXPECT_NEAR(lo, 0.2f * (1 - amp), 0.01f);
        EXPECT_NEAR(hi, 0.2f * (1 + amp), 0.01f);
    }
}

TEST(MeshRibbon, RightAngleMitreAndSharpTurnsStayBounded) {
    Built<MeshRibbon> r;
    const vec4 c(1, 0, 0, 1);
    r.add_point(vec4(0, 0, 0, 1), c);
    r.add_point(vec4(4, 0, 0, 1), c);
    r.add_point(vec4(4, 4, 0, 1), c);
    // The path turns by 90 degrees in the x-y plane, so a cross vector along z spreads the ribbon
    // within that plane.
    r.set_cross_vector(vec4(0, 0, 1, 0));
    ASSERT_TRUE(r.build());
    const float h2 = 1.0f; // thickness 2
    // Vertices 2 and 3 are the pair at the middle point. To keep the full width through the bend
    // they stand 1 / cos(45 degrees) = 1.414 away instead of 1.
    EXPECT_NEAR(distance(r.get_vertex_position(2), vec3(4, 0, 0)), h2 / std::cos(3.1415927f / 4), 1e-5f);
    EXPECT_NEAR(distance(r.get_vertex_position(3), vec3(4, 0, 0)), h2 / std::cos(3.1415927f / 4), 1e-5f);
    std::uint32_t a = 0, b = 0, cc = 0;
    r.get_face_indexes(1, &a, &b, &cc);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(cc, 3u);
    EXPECT_EQ(r.get_mesh_data()->get_primitive_type(), PRIMITIVE_TYPE_TRIANGLES);

    // A turn of almost 180 degrees, out of the x-y plane.
    Built<MeshRibbon> sharp;
    // The path comes back almost on itself. A full mitre here would reach about 1 / 0.0125 = 80
    // units from the point, so the length has to be capped; the check allows at most 4 times the
    // half thickness.
    sharp.add_point(vec4(0, 0, 0, 1), c);
    sharp.add_point(vec4(0, 0, 4, 1), c);
    sharp.add_point(vec4(0.1f, 0, 0, 1), c);
    sharp.set_cross_vector(vec4(0, 1, 0, 0));
    ASSERT_TRUE(sharp.build());
    for (std::uint64_t i = 2; i < 4; ++i) {
        EXPECT_LE(distance(sharp.get_vertex_position(i), vec3(0, 0, 4)), 4 * h2 + 1e-5f);
        EXPECT_NEAR(sharp.get_vertex_position(i).y, 0.0f, 1e-5f); // stays across the cross vector
    }
}

TEST(MeshRibbon, FewerThanTwoPointsKeepTheGeometryAndClearAllEmpties) {
    Built<MeshRibbon> r;
    r.add_point(vec4(0, 0, 0, 1), vec4());
    r.add_point(vec4(1, 0, 0, 1), vec4());
    ASSERT_TRUE(r.build());
    // Clears the points and leaves the mesh alone. With a single new point build fails, and the
    // old 4 vertices remain, unlike the failed builds of other classes, which empty their store.
    r.clear_points_list();
    r.add_point(vec4(0, 0, 0, 1), vec4());
    EXPECT_FALSE(r.build());
    EXPECT_EQ(r.get_num_vertices(), 4u);
    // This one empties both the points and the geometry, and the next add_point raises the build
    // flag again.
    ASSERT_TRUE(r.clear_all());
    EXPECT_EQ(r.get_num_vertices(), 0u);
    EXPECT_EQ(r.get_num_points(), 0u);
    r.add_point(vec4(0, 0, 0, 1), vec4());
    EXPECT_TRUE(r.get_build_state());
}

// Grids large enough that their records, faces and edges go to the store
// around the caches, and small ones written in place: every vertex, face and
// edge and the box are the same in both.
TEST(MeshGrids, EveryRecordFaceAndEdgeIsWrittenAtEverySize) {
    struct Case {
        const char* name;
        bool terrain;
        int a, b; // sphere: slices, stacks; terrain: resolution
    };
    const Case cases[] = {{"small sphere", false, 12, 8},
                          {"large sphere", false, 256, 200},
                          {"small terrain", true, 6, 0},
                          {"large terrain", true, 256, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built<MeshSphere> sphere;
        Built<MeshTerrain> terrain;
        Mesh* mesh = c.terrain ? static_cast<Mesh*>(&terrain) : &sphere;
        if (c.terrain)
            terrain.set_build_params(nullptr, c.a, 1.0f, 3.0f, 0.5f);
        else
            sphere.set_build_params(2.0f, c.a, c.b);
        ASSERT_TRUE(c.terrain ? terrain.build() : sphere.build());
        // m counts the cells along a line and n the lines. A sphere has slices by stacks; a
        // terrain is square, so its b of 0 is not used.
        const std::uint64_t m = static_cast<std::uint64_t>(c.a), n = c.terrain ? m : c.b;
        const std::uint64_t row = m + 1;
        MeshData* d = mesh->get_mesh_data();
        // The small sphere has 9 * 13 = 117 vertices, 192 faces and 8 * 96 = 768 edge indexes,
        // four pairs for each cell.
        ASSERT_EQ(d->get_num_vertices(), (n + 1) * row);
        ASSERT_EQ(d->get_num_faces(), 2 * n * m);
        ASSERT_EQ(d->get_num_quad_edges(), 8 * n * m);
        const auto* v = static_cast<const Vertex*>(d->get_vertex_ptr());
        ASSERT_NE(v, nullptr);
        // Collected from the stored positions, not the expected ones, so that the box can be
        // compared without a tolerance at the end.
        vec3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
        for (std::uint64_t i = 0; i <= n; ++i)
            for (std::uint64_t k = 0; k <= m; ++k) {
                const Vertex& r = v[i * row + k];
                const float fk = static_cast<float>(k) / static_cast<float>(m);
                const float fi = static_cast<float>(i) / static_cast<float>(n);
                glm::vec3 pos, nrm;
                if (c.terrain) {
                    // Without a map the terrain is flat at its last parameter, 0.5, and runs from
                    // -3 to 3 both ways, twice the size parameter.
                    pos = glm::vec3(6.0f * fk - 3.0f, 0.5f, 6.0f * fi - 3.0f), nrm = glm::vec3(0, 1, 0);
                } else {
                    // Lines run from the +z pole at angle 0 to the -z pole at pi, and the cells of
                    // a line go once round the axis, so k = 0 and k = m are the same place with
                    // different texture coordinates.
                    const float p = fi * 3.14159265f, t = fk * 6.28318531f;
                    nrm = glm::vec3(std::sin(p) * std::sin(t), std::sin(p) * std::cos(t), std::cos(p));
                    pos = 2.0f * nrm;
                }
                ASSERT_NEAR(r.position.x, pos.x, 1e-4f) << i << " " << k;
                ASSERT_NEAR(r.position.y, pos.y, 1e-4f) << i << " " << k;
                ASSERT_NEAR(r.position.z, pos.z, 1e-4f) << i << " " << k;
                ASSERT_NEAR(r.normal.x, nrm.x, 1e-4f) << i << " " << k;
                ASSERT_NEAR(r.normal.y, nrm.y, 1e-4f) << i << " " << k;
                ASSERT_NEAR(r.normal.z, nrm.z, 1e-4f) << i << " " << k;
                ASSERT_EQ(r.position.w, 1.0f);
                ASSERT_EQ(r.normal.w, 0.0f);
                ASSERT_NEAR(r.uv0.x, fk, 1e-6f);
                ASSERT_NEAR(r.uv0.y, fi, 1e-6f);
                ASSERT_EQ(r.uv0.z, 1.0f);
                ASSERT_EQ(r.uv0.w, 1.0f);
                ASSERT_TRUE(r.color.x == 1.0f && r.color.y == 1.0f && r.color.z == 1.0f && r.color.w == 1.0f);
                lo = vec3(std::min(lo.x, r.position.x), std::min(lo.y, r.position.y),
                          std::min(lo.z, r.position.z));
                hi = vec3(std::max(hi.x, r.position.x), std::max(hi.y, r.position.y),
                          std::max(hi.z, r.position.z));
            }
        const std::uint32_t* e = d->get_quad_edges();
        const FaceU32* f32 = d->get_faces_u32();
        const FaceU16* f16 = d->get_faces_u16();
        ASSERT_TRUE(e && (f32 || f16));
        // Reads whichever index width the store chose. The large terrain has 257 * 257 = 66049
        // vertices, too many for 16-bit indexes.
        const auto face = [&](std::uint64_t j) {
            return f32 ? std::array<std::uint32_t, 3>{f32[j].a, f32[j].b, f32[j].c}
                       : std::array<std::uint32_t, 3>{f16[j].a, f16[j].b, f16[j].c};
        };
        for (std::uint64_t i = 0, cell = 0; i < n; ++i)
            for (std::uint64_t k = 0; k < m; ++k, ++cell) {
                const auto a = static_cast<std::uint32_t>(i * row + k), r = static_cast<std::uint32_t>(row);
                // Sphere cells run (a, a + row, a + row + 1, a + 1), terrain cells the other way round.
                using Tri = std::array<std::uint32_t, 3>;
                // The triangle's vertex order is compared too, not just its set of corners, so a
                // turned face fails. The two shapes also split their cells along different
                // diagonals.
                const Tri t0 = c.terrain ? Tri{a, a + r + 1, a + 1} : Tri{a, a + 1, a + r};
                const Tri t1 = c.terrain ? Tri{a, a + r, a + r + 1} : Tri{a + r, a + 1, a + r + 1};
                ASSERT_EQ(face(2 * cell), t0) << cell;
                ASSERT_EQ(face(2 * cell + 1), t1) << cell;
                // Both shapes list the outline in the same direction, even though their faces
                // differ.
                const std::uint32_t q[4] = {a, a + r, a + r + 1, a + 1};
                for (int s = 0; s < 4; ++s) {
                    ASSERT_EQ(e[8 * cell + 2 * s], q[s]) << cell;
                    ASSERT_EQ(e[8 * cell + 2 * s + 1], q[(s + 1) % 4]) << cell;
                }
            }
        const BoundingVolume* bv = mesh->bounding_volume_get_ptr();
        EXPECT_EQ(bv->get_aabb_min().x, lo.x);
        EXPECT_EQ(bv->get_aabb_min().y, lo.y);
        EXPECT_EQ(bv->get_aabb_min().z, lo.z);
        EXPECT_EQ(bv->get_aabb_max().x, hi.x);
        EXPECT_EQ(bv->get_aabb_max().y, hi.y);
        EXPECT_EQ(bv->get_aabb_max().z, hi.z);
    }
}

// Every grid generator writes its cells from one pattern: cell k of line i
// starts at vertex a = i * row + k. Lines of odd and even cell counts, small
// grids written in place and large ones streamed past the caches: each
// cell's two faces and outline are the pattern's, and the bounding sphere
// reaches the farthest vertex from the box's centre.
TEST(MeshGrids, EveryCellsFacesAndOutlineFollowItsGeneratorsPattern) {
    using Tri = std::array<std::uint32_t, 3>;
    using Cell = std::array<Tri, 2>;
    using Corners = std::array<std::uint32_t, 4>;
    // make returns a mesh with its parameters set but not yet built. faces and corners take the
    // cell's first vertex a and the row length r, and give the indexes expected for that cell.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Mesh>()> make;
        std::uint64_t cells_a_line, lines;
        std::function<Cell(std::uint32_t a, std::uint32_t r)> faces;
        std::function<Corners(std::uint32_t a, std::uint32_t r)> corners;
    };
    const auto sphere = [](int slices, int stacks) {
        // The inner lambda copies the sizes: it runs later, in the loop over the cases, when the
        // outer call's parameters no longer exist.
        return [=] {
            auto m = std::make_unique<Built<MeshSphere>>();
            m->set_build_params(2.0f, slices, stacks);
            // Gives ownership to a pointer to the base. Built's destructor overrides a virtual
            // one, so destroying the Mesh pointer still runs its _cleanup.
            return std::unique_ptr<Mesh>(std::move(m));
        };
    };
    const auto terrain = [](int resolution) {
        return [=] {
            auto m = std::make_unique<Built<MeshTerrain>>();
            m->set_build_params(nullptr, resolution, 1.0f, 3.0f, 0.5f);
            return std::unique_ptr<Mesh>(std::move(m));
        };
    };
    const auto plane = [](int w, int h) {
        return [=] {
            auto m = std::make_unique<Built<MeshPlane>>();
            m->set_build_params(4.0f, 3.0f, w, h);
            return std::unique_ptr<Mesh>(std::move(m));
        };
    };
    const auto cylinder = [](int axis, int along, int around) {
        return [=] {
            auto m = std::make_unique<Built<MeshCylinder>>();
            // The generator takes the segments along the axis first, but a line of cells runs
            // round it. cylinder(0, 3, 5) therefore appears in the table with 5 cells a line and 3
            // lines.
            m->set_build_params(axis, 1.0f, 2.0f, along, around);
            return std::unique_ptr<Mesh>(std::move(m));
        };
    };
    const auto torus = [](int slices) {
        return [=] {
            auto m = std::make_unique<Built<MeshTorus>>();
            m->set_build_params(5.0f, 2.0f, slices);
            return std::unique_ptr<Mesh>(std::move(m));
        };
    };
    // With a = 0 and r = 8 the faces are (0, 1, 8) and (8, 1, 9).
    const auto sphere_cell = [](std::uint32_t a, std::uint32_t r) {
        return Cell{Tri{a, a + 1, a + r}, Tri{a + r, a + 1, a + r + 1}};
    };
    // Cut along the other diagonal, from a to a + r + 1, which both faces share.
    const auto terrain_cell = [](std::uint32_t a, std::uint32_t r) {
        return Cell{Tri{a, a + r + 1, a + 1}, Tri{a, a + r, a + r + 1}};
    };
    // The sphere's diagonal with the winding reversed: (0, 8, 1) and (1, 8, 9) for a = 0 and r =
    // 8.
    const auto torus_cell = [](std::uint32_t a, std::uint32_t r) {
        return Cell{Tri{a, a + r, a + 1}, Tri{a + 1, a + r, a + r + 1}};
    };
    // The same two triangles as the torus cell, wound the same way but starting from another
    // corner. It needs its own pattern because the comparison is element by element.
    const auto tube_cell = [](std::uint32_t a, std::uint32_t r) {
        return Cell{Tri{a + r, a + 1, a}, Tri{a + r + 1, a + 1, a + r}};
    };
    const auto round = [](std::uint32_t a, std::uint32_t r) { return Corners{a, a + r, a + r + 1, a + 1}; };
    // The plane walks its outline the opposite way round from the other generators.
    const auto plane_round = [](std::uint32_t a, std::uint32_t r) { return Corners{a, a + 1, a + r + 1, a + r}; };
    // The cylinder round y takes the sphere's cell, whose winding is the reverse of the tube cell
    // used for axes 0 and 2. Odd widths leave an unpaired cell at the end of a line, which a
    // writer that handles several cells at once could miss.
    const Case cases[] = {
        {"small sphere, odd slices", sphere(7, 5), 7, 5, sphere_cell, round},
        {"large sphere, odd slices", sphere(255, 201), 255, 201, sphere_cell, round},
        {"large terrain, odd resolution", terrain(255), 255, 255, terrain_cell, round},
        {"small plane", plane(3, 2), 3, 2, torus_cell, plane_round},
        {"large plane, odd width", plane(301, 200), 301, 200, torus_cell, plane_round},
        {"large plane, even width", plane(300, 200), 300, 200, torus_cell, plane_round},
        {"small cylinder", cylinder(0, 3, 5), 5, 3, tube_cell, round},
        {"large cylinder", cylinder(2, 200, 251), 251, 200, tube_cell, round},
        {"large cylinder round y", cylinder(1, 200, 251), 251, 200, sphere_cell, round},
        {"small torus", torus(5), 5, 5, torus_cell, round},
        {"large torus", torus(257), 257, 257, torus_cell, round},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Mesh> mesh = c.make();
        ASSERT_TRUE(mesh->build());
        MeshData* d = mesh->get_mesh_data();
        const std::uint64_t m = c.cells_a_line, n = c.lines, row = m + 1;
        ASSERT_EQ(d->get_num_faces(), 2 * n * m);
        ASSERT_EQ(d->get_num_quad_edges(), 8 * n * m);
        const std::uint32_t* e = d->get_quad_edges();
        const FaceU32* f32 = d->get_faces_u32();
        const FaceU16* f16 = d->get_faces_u16();
        ASSERT_TRUE(e && (f32 || f16));
        const auto face = [&](std::uint64_t j) {
            // The terrain of 255 has 256 * 256 vertices, so its highest index is 65535, the last
            // that 16 bits can hold. Either width is accepted here.
            return f32 ? Tri{f32[j].a, f32[j].b, f32[j].c} : Tri{f16[j].a, f16[j].b, f16[j].c};
        };
        for (std::uint64_t i = 0, cell = 0; i < n; ++i)
            for (std::uint64_t k = 0; k < m; ++k, ++cell) {
                const auto a = static_cast<std::uint32_t>(i * row + k), r = static_cast<std::uint32_t>(row);
                const Cell expected = c.faces(a, r);
                ASSERT_EQ(face(2 * cell), expected[0]) << cell;
                ASSERT_EQ(face(2 * cell + 1), expected[1]) << cell;
                const Corners q = c.corners(a, r);
                for (int s = 0; s < 4; ++s) {
                    ASSERT_EQ(e[8 * cell + 2 * s], q[s]) << cell;
                    ASSERT_EQ(e[8 * cell + 2 * s + 1], q[(s + 1) % 4]) << cell;
                }
            }
        const BoundingVolume* bv = mesh->bounding_volume_get_ptr();
        const vec4 lo = bv->get_aabb_min(), hi = bv->get_aabb_max();
        // Written as lo plus half the extent and not as (lo + hi) / 2, because the two can round
        // differently and the radius below is compared exactly.
        const vec3 centre(lo.x + (hi.x - lo.x) * 0.5f, lo.y + (hi.y - lo.y) * 0.5f, lo.z + (hi.z - lo.z) * 0.5f);
        const auto* v = static_cast<const Vertex*>(d->get_vertex_ptr());
        float farthest = 0.0f;
        for (std::uint64_t i = 0; i < d->get_num_vertices(); ++i) {
            const float dx = v[i].position.x - centre.x, dy = v[i].position.y - centre.y,
                        dz = v[i].position.z - centre.z;
            // Keeps the largest squared distance and takes a single root at the end, which also
            // belongs to the arithmetic that the exact comparison relies on.
            farthest = std::max(farthest, dx * dx + dy * dy + dz * dz);
        }
        EXPECT_EQ(bv->get_sphere_radius(), std::sqrt(farthest));
    }
}

TEST(MeshTerrain, HeightsFollowTheMapAndRefusedMapsAreFlatWithALine) {
    struct Case {
        const char* name;
        std::uint64_t w, h;
        PIXEL_FORMAT format;
        std::function<void(unsigned char*, std::uint64_t, std::uint64_t)> fill;
        float expected; // height everywhere, NaN: see below
        bool line;
    };
    // With a scale of 2, white gives 2.0 and not 2.5: the base height 0.5 applies only when the
    // map is refused. Pure red gives 2 * 0.3 = 0.6, and the BGR row must give the same from its
    // third byte.
    const Case cases[] = {
        {"white", 256, 256, PIXEL_FORMAT_RGB_U8, white, 2.0f, false},
        {"not square", 256, 128, PIXEL_FORMAT_RGB_U8, white, 0.5f, true},
        {"rgba", 64, 64, PIXEL_FORMAT_RGBA_U8, [](unsigned char* p, auto, auto) { std::memset(p, 255, 4); },
         0.5f, true},
        {"red rgb", 64, 64, PIXEL_FORMAT_RGB_U8,
         [](unsigned char* p, auto, auto) { p[0] = 255, p[1] = p[2] = 0; }, 0.6f, false},
        {"red bgr", 64, 64, PIXEL_FORMAT_BGR_U8,
         [](unsigned char* p, auto, auto) { p[2] = 255, p[0] = p[1] = 0; }, 0.6f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        auto map = map_of(c.w, c.h, c.format, c.fill);
        Built<MeshTerrain> t;
        t.set_build_params(map.get(), 8, 2.0f, 5.0f, 0.5f);
        // A refused map is no build error: the terrain comes out flat at the base height, and a
        // logged line is the only sign of it.
        ASSERT_TRUE(t.build());
        for (std::uint64_t i = 0; i < t.get_num_vertices(); ++i)
            ASSERT_NEAR(t.get_vertex_position(i).y, c.expected, 1e-4f) << i;
        EXPECT_EQ(log.contains_prefix("MeshTerrain"), c.line);
    }
}

TEST(MeshTerrain, ARampTiltsTheNormalsAndANewMapRebuilds) {
    // Brightness rising along x: height = 4 * column / 255.
    auto ramp = map_of(256, 256, PIXEL_FORMAT_RGB_U8, [](unsigned char* p, std::uint64_t x, std::uint64_t) {
        std::memset(p, static_cast<int>(x), 3);
    });
    Built<MeshTerrain> t;
    // Resolution 15 puts 16 vertices on a row, so 255 / 15 = 17 map columns lie between
    // neighbours.
    t.set_build_params(ramp.get(), 15, 4.0f, 8.0f, 0.0f);
    EXPECT_EQ(ramp->get_ref(), 2); // the host's and the terrain's
    ASSERT_TRUE(t.build());
    // Slope: 4 units of height over the 16 of the grid; the inner normals lean against it.
    vec3 expect(-0.25f, 1.0f, 0.0f);
    expect.normalize();
    // Row 5, column 7 lies well inside the grid, away from the borders, where a neighbour is
    // missing on one side.
    EXPECT_LT(distance(t.get_vertex_normal(5 * 16 + 7), expect), 0.02f);
    EXPECT_GT(t.get_vertex_position(15).y, t.get_vertex_position(0).y);

    auto flat = map_of(16, 16, PIXEL_FORMAT_RGB_U8, white);
    t.set_build_params(flat.get(), 15, 4.0f, 8.0f, 0.0f);
    // Setting another map gives back the reference to the old one at once, before the next build.
    EXPECT_EQ(ramp->get_ref(), 1);
    ASSERT_TRUE(t.build());
    EXPECT_NEAR(t.get_vertex_position(0).y, 4.0f, 1e-4f);
    // New pixels in the same texture show too.
    std::memset(flat->get_pixmap_u8_ptr(), 0, 16 * 16 * 3);
    // Pixels changed in place leave the parameters as they were, so the flag has to be raised by
    // hand for the build to read the map again.
    t.update_build_state(true);
    ASSERT_TRUE(t.build());
    EXPECT_NEAR(t.get_vertex_position(0).y, 0.0f, 1e-4f);
    // The explicit call runs the terrain's own _cleanup, which gives back the map. Built's
    // destructor would run just Mesh's version.
    t._cleanup(nullptr);
    EXPECT_EQ(flat->get_ref(), 1);
}
