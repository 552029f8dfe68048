// Wire shapes, the graph and the grid, drawn through the recording renderer.
#include "common/log_capture.h"
#include "objects/line_draw_capture.h"
#include "qvk/math/bounding_volume.h"
#include "qvk/objects/graph.h"
#include "qvk/objects/grid.h"
#include "qvk/objects/line.h"
#include "qvk/objects/line_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

using namespace qvk;
using qvk::test::DrawCapture;

namespace {

// w is left out, so a shape that writes an unexpected w would pass these checks.
void expect_xyz(const vec4& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

// The reference added here belongs to the test, which gives it back through release at the end.
template <class T> T* make() {
    T* t = new T();
    t->add_ref();
    return t;
}

TEST(Circle, PlacesSegmentsInItsPlaneAsALoop) {
    // Three segments are 120 degrees apart, so vertex 1 sits at this angle. For type 0 with radius
    // 2 that is about (-1, 0, 1.732).
    const float b = 120.0f * kShapeDegToRad;
    // Types 0, 1 and 2 choose the XZ, XY and YZ planes. A type outside these still builds three
    // vertices, but vertex 1 stays at the origin.
    const struct {
        int type;
        vec3 second;
    } cases[] = {{0, vec3(2 * std::cos(b), 0, 2 * std::sin(b))},
                 {1, vec3(2 * std::cos(b), 2 * std::sin(b), 0)},
                 {2, vec3(0, 2 * std::cos(b), 2 * std::sin(b))},
                 {5, vec3(0, 0, 0)}};
    for (const auto& c : cases) {
        Circle* circle = make<Circle>();
        circle->set_params(c.type, 2.0f, 2, 1, 0, 0, 1); // 2 segments are raised to 3
        ASSERT_TRUE(circle->build());
        // A loop needs no repeated first vertex, so three segments take three vertices rather than
        // four.
        ASSERT_EQ(circle->get_num_vertices(), 3u);
        EXPECT_EQ(circle->get_polyline_data()->get_primitive_type(), PRIMITIVE_TYPE_LINE_LOOP);
        expect_xyz(circle->get_vertex_position(1), c.second.x, c.second.y, c.second.z);
        EXPECT_FLOAT_EQ(circle->get_vertex_color(2).x, 1.0f);
        // The flag is spent: a second build keeps the vertices.
        circle->update_radius(4.0f);
        circle->build();
        // Vertex 0 lies at angle 0, so its x is the radius: 4 shows that the second build did not
        // go back to 2.
        if (c.type == 0) expect_xyz(circle->get_vertex_position(0), 4, 0, 0);
        circle->release(nullptr);
    }
}

TEST(Box, LaysTwelveEdgesAroundTheVolumeCentre) {
    Box* box = make<Box>();
    ASSERT_TRUE(box->build());
    // Each of the 12 edges has its own two vertices, with no sharing between edges.
    ASSERT_EQ(box->get_num_vertices(), 24u);
    // The default box is 10 on a side and centred on the origin, which puts its corners at plus or
    // minus 5.
    expect_xyz(box->get_vertex_position(0), -5, -5, 5);
    expect_xyz(box->get_vertex_position(23), -5, 5, 5);
    // Every edge is axis-aligned and of the box's size.
    for (uint64_t e = 0; e < 12; ++e) {
        const vec4 a = box->get_vertex_position(2 * e), b = box->get_vertex_position(2 * e + 1);
        // The sum of the absolute differences is 10 for an edge between neighbouring corners; a
        // face diagonal would give 20.
        const float d = std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
        EXPECT_FLOAT_EQ(d, 10.0f) << e;
    }
    BoundingVolume bv;
    bv.set_aabb_min(vec4(4, -1, -1, 1));
    bv.set_aabb_max(vec4(6, 1, 1, 1));
    // The volume is updated after both corners are set and before the box reads it. Its centre is
    // (5, 0, 0) and its size 2, so vertex 0 lands at (4, -1, 1).
    bv.update(mat4());
    box->update_size_from_bv(bv);
    expect_xyz(box->get_vertex_position(0), 4, -1, 1);
    expect_xyz(box->get_vertex_position(23), 4, 1, 1);
    // Setting a plain size drops the offset taken from the volume, and the box is centred on the
    // origin again.
    box->update_size(2, 2, 2);
    expect_xyz(box->get_vertex_position(0), -1, -1, 1);
    box->release(nullptr);
}

TEST(Bone, RingsThenPyramidAndLengthUpdates) {
    Bone* bone = make<Bone>();
    bone->set_build_params(2.0f, 3, 10.0f, 1, 1, 1, 1);
    ASSERT_TRUE(bone->build());
    // Three rings of three segments take 3 * 3 * 2 = 18 vertices, and the pyramid's eight lines
    // take 16 more.
    ASSERT_EQ(bone->get_num_vertices(), 34u);
    expect_xyz(bone->get_vertex_position(0), 2, 0, 0);                 // ring 1, XZ
    expect_xyz(bone->get_vertex_position(6), 0, 2, 0);                 // ring 2, YZ
    expect_xyz(bone->get_vertex_position(12), 2, 0, 0);                // ring 3, XY
    expect_xyz(bone->get_vertex_position(18), -1.5f, 2, 1.5f);        // first base corner
    // The apex height is the radius plus the bone length: 2 + 10 = 12.
    expect_xyz(bone->get_vertex_position(18 + 9), 0, 12, 0);           // apex
    EXPECT_TRUE(bone->update_bone_length(5.0f));
    // The four side lines follow the eight base vertices, each ending at the apex, so these odd
    // indices must move together to 2 + 5 = 7.
    for (uint64_t k : {27u, 29u, 31u, 33u}) expect_xyz(bone->get_vertex_position(k), 0, 7, 0);
    bone->release(nullptr);

    Bone* flat = make<Bone>();
    // A length of 0 builds the rings alone. There is then no apex to move, so the later length
    // update returns false.
    flat->set_build_params(2.0f, 3, 0.0f, 1, 1, 1, 1);
    flat->build();
    EXPECT_EQ(flat->get_num_vertices(), 18u);
    EXPECT_FALSE(flat->update_bone_length(5.0f));
    flat->release(nullptr);
}

TEST(Pyramid, DefaultBaseAndApex) {
    Pyramid* p = make<Pyramid>();
    ASSERT_TRUE(p->build());
    ASSERT_EQ(p->get_num_vertices(), 16u);
    // The set folds the 16 line ends into distinct points, so the check does not depend on the
    // order of the edges. It compares floats exactly.
    std::set<std::tuple<float, float, float>> corners;
    for (uint64_t i = 0; i < 16; ++i) {
        const vec4 v = p->get_vertex_position(i);
        corners.insert({v.x, v.y, v.z});
    }
    const std::set<std::tuple<float, float, float>> expected = {
        {-2, 0, 2}, {-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {0, 10, 0}};
    EXPECT_EQ(corners, expected);
    // Vertices 0 to 7 form the base, so 9 is the far end of the first side line.
    expect_xyz(p->get_vertex_position(9), 0, 10, 0);
    p->release(nullptr);
}

TEST(Curve, ValuesMirrorVerticesAndBadIndicesChangeNothing) {
    Curve* c = make<Curve>();
    ASSERT_TRUE(c->alloc(5));
    EXPECT_TRUE(c->set_value(4, vec3(1, 2, 3)));
    expect_xyz(c->get_vertex_position(4), 1, 2, 3);
    EXPECT_FALSE(c->set_value(5, vec3(1, 2, 3)));
    // The cast selects the pointer overload; null is refused even though index 0 is valid.
    EXPECT_FALSE(c->set_value(0, static_cast<const float*>(nullptr)));
    EXPECT_EQ(c->get_value_vec4_ptr(5), nullptr);
    expect_xyz(c->get_value_vec4(9), 0, 0, 0);
    {
        qvk::test::LogCapture log;
        // This many points cannot be allocated. alloc catches the exception, logs it and returns
        // false, and the five earlier points are gone as well, so index 0 is refused afterwards.
        EXPECT_FALSE(c->alloc(uint64_t(1) << 62));
        EXPECT_EQ(c->get_num_points(), 0u);
        EXPECT_FALSE(c->set_value(0, vec3(1, 1, 1)));
        bool logged = false;
        for (const auto& line : log.lines()) logged |= line.find("exception caught") != std::string::npos;
        EXPECT_TRUE(logged);
    }
    c->release(nullptr);
}

TEST(Sphere, DrawsItsCircleThreeTimesAFrame) {
    Sphere* s = make<Sphere>();
    s->set_params(3.0f, 8, 0, 0, 0, 1);
    s->enable_rgb_color(true);
    ASSERT_TRUE(s->build());
    DrawCapture r;
    s->render(&r, nullptr);
    // One circle is reused for the three passes and recoloured between them, so the black given in
    // set_params does not show while the RGB colours are on.
    EXPECT_EQ(r.draws.size(), 3u);
    ASSERT_NE(s->get_circle(), nullptr);
    EXPECT_FLOAT_EQ(s->get_circle()->get_vertex_color(0).x, 1.0f); // last pass is red
    // Without clearing, the second frame would bring the count to 6.
    r.draws.clear();
    s->render(&r, nullptr);
    EXPECT_EQ(r.draws.size(), 3u);
    s->_cleanup(&r);
    EXPECT_EQ(s->get_circle(), nullptr);
    // The three draws share one circle's geometry, so one free is expected, not three.
    EXPECT_EQ(r.count("geometry_free_buffers"), 1u);
    s->release(nullptr);
}

// Endpoints of every grid draw, as (x0, z0, x1, z1).
std::vector<std::tuple<float, float, float, float>> grid_lines(int subdiv, bool main_lines) {
    // A size of 12 centred on the origin spans -6 to 6 in x and z, which the expected coordinates
    // below rely on.
    Grid* g = make<Grid>();
    g->set_size(12.0f, 12.0f);
    g->set_num_subdiv(subdiv, subdiv);
    g->set_display_lines_options(main_lines, true);
    DrawCapture r;
    g->render(&r, nullptr);
    std::vector<std::tuple<float, float, float, float>> out;
    for (const auto& d : r.draws) out.emplace_back(d.positions[0].x, d.positions[0].z, d.positions[1].x, d.positions[1].z);
    g->release(&r);
    return out;
}

TEST(Grid, InnerLinesBorderAndAxes) {
    // With main lines on, the draws are the inner lines plus four borders and two axes. Ten
    // subdivisions have nine inner positions per direction; skipping the middle one leaves 8, so
    // 16 + 6, starting at -6 + 1.2 = -4.8. With them off, n subdivisions give n + 1 lines per
    // direction.
    const struct {
        int subdiv;
        bool main_lines;
        size_t draws;
        float first_x;
    } cases[] = {
        {3, true, 4 + 6, -2.0f},  // k = 1 is a real line at 3 subdivisions; only 2k == n is the axis
        {4, true, 4 + 6, -3.0f},  // k = 1, 3 per direction (2 is the axis)
        {10, true, 16 + 6, -4.8f},
        {3, false, 8, -6.0f},     // borders included, no axes
        {10, false, 22, -6.0f},
        {0, true, 6, -6.0f},      // border and axes only
        {-2, false, 0, 0.0f},
    };
    for (const auto& c : cases) {
        const auto lines = grid_lines(c.subdiv, c.main_lines);
        ASSERT_EQ(lines.size(), c.draws) << c.subdiv << " " << c.main_lines;
        // A negative subdivision count draws nothing here, so there is no first line to look at.
        if (!lines.empty()) {
            EXPECT_NEAR(std::get<0>(lines[0]), c.first_x, 1e-5f) << c.subdiv;
        }
    }
    const auto three = grid_lines(3, true);
    EXPECT_NEAR(std::get<0>(three[0]), -2.0f, 1e-5f);
    EXPECT_NEAR(std::get<0>(three[1]), 2.0f, 1e-5f);
    // Last two draws: the X axis and the Z axis.
    EXPECT_EQ(three[8], std::make_tuple(-6.0f, 0.0f, 6.0f, 0.0f));
    EXPECT_EQ(three[9], std::make_tuple(0.0f, -6.0f, 0.0f, 6.0f));
}

TEST(Graph2d, AxesShiftByHalfTheViewport) {
    Graph2d* g = make<Graph2d>();
    DrawCapture r;
    g->render(&r, nullptr);
    ASSERT_EQ(r.draws.size(), 2u);
    expect_xyz(r.draws[0].positions[1], 100, 0, 0);
    expect_xyz(r.draws[1].positions[1], 0, 100, 0);

    g->set_viewport(0, 0, 800, 600);
    // Half of 800 by 600 is subtracted from the given positions: 0 becomes -400, 700 becomes 300,
    // and y becomes -300.
    g->set_x_axis_positions(vec4(0, 0, 0, 1), vec4(700, 0, 0, 1));
    expect_xyz(g->get_x_axis_drawn(0), -400, -300, 0);
    expect_xyz(g->get_x_axis_drawn(1), 300, -300, 0);

    Curve* c = g->create_curve(4);
    ASSERT_NE(c, nullptr);
    g->set_x_axis_positions(vec4(0, 0, 0, 1), vec4(8, 0, 0, 1));
    // An odd width shows a difference: the drawn axis and set_curve_value shift x by 400, while
    // sync_curve_scalars shifts it by 400.5.
    g->set_viewport(0, 0, 801, 600);
    expect_xyz(g->get_x_axis_drawn(0), -400, -300, 0);
    EXPECT_TRUE(g->set_curve_value(0, 1, vec4(10, 10, 0, 1)));
    expect_xyz(c->get_vertex_position(1), -390, -290, 0);
    EXPECT_FALSE(g->set_curve_value(0, 4, vec4(10, 10, 0, 1)));
    g->add_curve_scalar(0, 1.0f);
    EXPECT_EQ(g->sync_curve_scalars(0), 1u);
    expect_xyz(c->get_vertex_position(0), -400.5f, -299.0f, 0);
    g->release(nullptr);
}

TEST(Graph2d, CurveShowsItsNewestSamples) {
    // The curve holds 4 points. After 10 samples, the first 6 have dropped out and 4 are shown.
    // With no samples, sync returns 0 but the draw still covers the 4 allocated vertices.
    const struct {
        int samples;
        uint64_t first, shown;
    } cases[] = {{10, 6, 4}, {2, 0, 2}, {4, 0, 4}, {0, 0, 4}};
    for (const auto& c : cases) {
        Graph2d* g = make<Graph2d>();
        // With the viewport shift off, the drawn positions can be compared with the raw samples.
        g->enable_viewport(false);
        g->set_x_axis_positions(vec4(0, 0, 0, 1), vec4(8, 0, 0, 1));
        Curve* curve = g->create_curve(4);
        for (int s = 0; s < c.samples; ++s) g->add_curve_scalar(0, float(s * s));
        EXPECT_EQ(g->sync_curve_scalars(0), c.samples ? c.shown : 0u);
        EXPECT_EQ(g->curve_get_diff_points(0), c.first);
        DrawCapture r;
        g->draw_curve(&r, 0);
        ASSERT_EQ(r.draws.size(), 1u);
        ASSERT_EQ(uint64_t(r.draws[0].count), c.shown) << c.samples;
        for (uint64_t j = 0; j < c.shown && c.samples; ++j) {
            // The x step is 8 / 4 = 2. After 10 samples, j = 0 is sample 6 at (0, 36) and j = 3 is
            // sample 9 at (6, 81).
            const float s = float(c.first + j);
            expect_xyz(r.draws[0].positions[j], 2.0f * j, s * s, 0);
        }
        EXPECT_EQ(g->add_curve_scalar(1, 1.0f), 0);
        EXPECT_EQ(g->sync_curve_scalars(1), 0u);
        EXPECT_FALSE(g->draw_curve(&r, 1));
        EXPECT_TRUE(g->kill_curve(&r, curve));
        // The first kill removed the curve from the graph, so the same pointer is no longer found.
        EXPECT_FALSE(g->kill_curve(&r, curve));
        g->release(&r);
    }
}

TEST(Graph2d, HistoryStaysFlatUnderAMillionSamples) {
    Graph2d* g = make<Graph2d>();
    g->create_curve(100);
    for (int s = 0; s < 1000000; ++s) g->add_curve_scalar(0, float(s));
    // The history keeps just the newest 100 values, while the sample count goes on growing:
    // 1000000 - 100 = 999900 have dropped out.
    EXPECT_EQ(g->get_curve_history_capacity(0), 100u);
    EXPECT_EQ(g->sync_curve_scalars(0), 100u);
    EXPECT_EQ(g->curve_get_diff_points(0), 1000000u - 100u);
    // Floats hold whole numbers exactly up to 2^24, so the newest sample arrives unrounded.
    EXPECT_FLOAT_EQ(g->get_curve(0)->get_value_vec4(99).y, 999999.0f);
    g->release(nullptr);
}

} // namespace
