// Polylines, lines and points drawn through the recording renderer: the mode
// table, draw-range offsets, clamped bulk writes, wide-line layout and a
// store shared by two polylines.
#include "objects/line_draw_capture.h"
#include "qvk/core/node_type.h"
#include "qvk/objects/line.h"
#include "qvk/objects/point3d.h"
#include "qvk/objects/polyline.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qvk;
using qvk::test::DrawCapture;

namespace {

// Builds polylines, lines and points, renders them into a DrawCapture and compares the recorded
// primitive, first vertex, count and positions with expected values. make takes the reference that
// a later release gives back, and the release ends the node. Most checks go through the node's own
// getters as well, because the stored range and the range actually drawn can differ. The tests
// also follow the vertex store through failed allocation, sharing and destruction, where reference
// counts and the recorded free calls show who owns it.
void expect_vec(const vec4& v, float x, float y, float z, float w = 1.0f) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

// Nodes end through release, which runs _cleanup and deletes them.
template <class T, class... A> T* make(A... a) {
    T* t = new T(a...);
    // This is the reference that the test's own release gives back.
    t->add_ref();
    return t;
}

TEST(Polyline, InitializeMapsModesToPrimitivesAndFallsBackToLines) {
    const struct {
        int mode;
        PRIMITIVE_TYPE type;
    } cases[] = {{0, PRIMITIVE_TYPE_LINES},
                 {1, PRIMITIVE_TYPE_LINE_STRIP},
                 {2, PRIMITIVE_TYPE_LINE_LOOP},
                 {3, PRIMITIVE_TYPE_LINES_ADJACENCY},
                 {4, PRIMITIVE_TYPE_LINE_STRIP_ADJACENCY},
                 {7, PRIMITIVE_TYPE_LINES},
                 {-1, PRIMITIVE_TYPE_LINES}};
    // Modes outside 0 to 4 must end as plain lines, on both sides of the range: 7 and -1.
    for (const auto& c : cases) {
        Polyline* p = make<Polyline>();
        ASSERT_TRUE(p->initialize(5, c.mode));
        DrawCapture r;
        p->render(&r, nullptr);
        ASSERT_EQ(r.draws.size(), 1u) << c.mode;
        EXPECT_EQ(r.draws[0].primitive, c.type) << c.mode;
        EXPECT_EQ(r.draws[0].count, 5);
        // Vertices that were not written yet start at the origin with w = 1.
        expect_vec(r.draws[0].positions[4], 0, 0, 0, 1);
        EXPECT_TRUE(p->get_polyline_data()->has_separate_vertex_arrays());
        p->release(&r);
    }
}

TEST(Polyline, FailedAllocationIsReportedByInitialize) {
    // A position of four floats takes 16 bytes, and 2^60 of them are 2^64 bytes, which wraps to 0
    // in 64 bits. The size must therefore be refused from the count, not from the wrapped product.
    Polyline* p = make<Polyline>();
    // More vertices than any address space holds.
    EXPECT_FALSE(p->initialize(uint64_t(1) << 60, 1));
    EXPECT_FALSE(p->initialize_v2(uint64_t(1) << 60, PRIMITIVE_TYPE_LINES));
    EXPECT_FALSE(p->alloc_vertex_data(uint64_t(1) << 60));
    // The same node must still accept a size it can hold after three refusals.
    EXPECT_TRUE(p->initialize(3, 1));
    p->release(nullptr);
}

TEST(Polyline, OffsetsClampAndANegativeCountDrawsNothing) {
    Polyline* p = make<Polyline>();
    p->initialize(10, 1);
    p->set_vertex_start_offset(2);
    p->set_vertex_end_offset(3);
    EXPECT_EQ(p->get_vertex_start_offset(), 2);
    EXPECT_EQ(p->get_vertex_end_offset(), 3);
    DrawCapture r;
    p->render(&r, nullptr);
    // 10 vertices less 2 at the start and 3 at the end leave 5, drawn from vertex 2.
    ASSERT_EQ(r.draws.size(), 1u);
    EXPECT_EQ(r.draws[0].first, 2);
    EXPECT_EQ(r.draws[0].count, 5);

    // A start past the end is stored as the vertex count, 10. Together with the end offset of 3
    // the count becomes 10 - 10 - 3 = -3, which must not reach the renderer.
    p->set_vertex_start_offset(20);
    EXPECT_EQ(p->get_vertex_start_offset(), 10);
    p->set_vertex_end_offset(3);
    r.draws.clear();
    p->render(&r, nullptr);
    EXPECT_TRUE(r.draws.empty());
    p->release(&r);
}

TEST(Polyline, AStartOffsetAloneDrawsWhatLiesInTheStore) {
    // first is also the offset expected back from the getter, so 20 comes back as 10. From start 4
    // an uncut count of 10 would run to vertex 14; the draw is cut to 6.
    const struct {
        int start;
        int first, count; // drawn; count 0: no draw
    } cases[] = {{0, 0, 10}, {4, 4, 6}, {9, 9, 1}, {10, 10, 0}, {20, 10, 0}};
    for (const auto& c : cases) {
        Polyline* p = make<Polyline>();
        p->initialize(10, 1);
        p->set_vertex_start_offset(c.start);
        DrawCapture r;
        p->render(&r, nullptr);
        if (c.count == 0) {
            EXPECT_TRUE(r.draws.empty()) << c.start;
        } else {
            ASSERT_EQ(r.draws.size(), 1u) << c.start;
            EXPECT_EQ(r.draws[0].first, c.first) << c.start;
            EXPECT_EQ(r.draws[0].count, c.count) << c.start;
        }
        // The stored range keeps the whole count; only the draw is cut to the store.
        EXPECT_EQ(p->get_polyline_data()->get_vertex_count(), 10) << c.start;
        EXPECT_EQ(p->get_vertex_start_offset(), c.first) << c.start;
        p->release(&r);
    }
}

TEST(Polyline, BulkWritesStayInsideTheVertices) {
    Polyline* p = make<Polyline>();
    p->initialize(5, 1);
    std::vector<float> src(400);
    // Each float holds its own index, so a copied value tells which element it was read from.
    for (size_t i = 0; i < src.size(); ++i) src[i] = float(i);
    // Positions read src from its start; a count past the end is clamped (asan guards the write).
    EXPECT_TRUE(p->set_vertices_position(src.data(), 3, 100));
    // Of the 100 vertices asked for, just 3 and 4 exist. Vertex 3 takes floats 0 to 3, the first
    // of the source, and vertex 2 keeps its initial value.
    expect_vec(p->get_vertex_position(3), 0, 1, 2, 3);
    expect_vec(p->get_vertex_position(4), 4, 5, 6, 7);
    expect_vec(p->get_vertex_position(2), 0, 0, 0, 1);
    // A start past the last vertex is clamped to an empty write and still answers true, unlike the
    // single write below, which refuses index 5.
    EXPECT_TRUE(p->set_vertices_position(src.data(), 9, 1));
    // Colours read src by vertex index.
    EXPECT_TRUE(p->set_vertices_color(src.data(), 2, 100));
    // Vertex 2 reads from float 2 * 4 = 8: here the start index moves the source as well as the
    // target.
    expect_vec(p->get_vertex_color(2), 8, 9, 10, 11);
    expect_vec(p->get_vertex_color(4), 16, 17, 18, 19);
    EXPECT_FALSE(p->set_vertex_position(5, 1.0f, 1.0f, 1.0f));
    p->release(nullptr);
}

TEST(Polyline, WideLineLaysOutAdjacencyAndStopsAtCapacity) {
    Polyline* p = make<Polyline>();
    EXPECT_EQ(p->wideline_add_point(vec4(0, 0, 0, 1), vec4(1, 1, 1, 1)), -1);
    ASSERT_TRUE(p->wideline_initialize(nullptr, 4, 3.0f));
    // Four points need 6 vertices, because adjacency strips want one extra neighbour at each end.
    EXPECT_EQ(p->get_num_vertices(), 6u);
    const vec4 a(1, 2, 0, 1), b(3, 5, 0, 1), red(1, 0, 0, 1);
    // A single point makes no segment yet, so the answer is -1; from the second point on it is the
    // number of points. A refused point also gives -1.
    EXPECT_EQ(p->wideline_add_point(a, red), -1);
    EXPECT_EQ(p->wideline_add_point(b, red), 2);
    DrawCapture r;
    p->render(&r, nullptr);
    ASSERT_EQ(r.draws.size(), 1u);
    EXPECT_EQ(r.draws[0].primitive, PRIMITIVE_TYPE_LINE_STRIP_ADJACENCY);
    ASSERT_EQ(r.draws[0].count, 4);
    // The end neighbours continue the line straight on: (2 * 1 - 3, 2 * 2 - 5) = (-1, -1) before
    // A, and (6 - 1, 10 - 2) = (5, 8) after B.
    expect_vec(r.draws[0].positions[0], -1, -1, 0); // 2A - B
    expect_vec(r.draws[0].positions[1], 1, 2, 0);
    expect_vec(r.draws[0].positions[2], 3, 5, 0);
    expect_vec(r.draws[0].positions[3], 5, 8, 0); // 2B - A
    EXPECT_EQ(p->wideline_add_point(vec4(4, 5, 0, 1), red), 3);
    EXPECT_EQ(p->wideline_add_point(vec4(5, 5, 0, 1), red), 4);
    // Four points reserved: a fifth would need a vertex past the store.
    EXPECT_EQ(p->wideline_add_point(vec4(6, 5, 0, 1), red), -1);
    // The refused point has left the vertex range as it was.
    EXPECT_EQ(p->get_polyline_data()->get_vertex_count(), 6);

    EXPECT_TRUE(p->wideline_set_line_width(nullptr, 5.0f));
    EXPECT_FLOAT_EQ(p->get_wideline_data().width, 5.0f);
    // A second initialisation starts a new line.
    ASSERT_TRUE(p->wideline_initialize(nullptr, 2, 1.0f));
    EXPECT_EQ(p->get_wideline_data().point_count, 0);
    EXPECT_EQ(p->get_wideline_data().vertex_count, 0);
    EXPECT_EQ(p->wideline_add_point(a, red), -1);
    EXPECT_EQ(p->wideline_add_point(b, red), 2);
    // The index counts vertices, neighbours included: two points make 4 vertices, so 3 is the last
    // valid index.
    EXPECT_FALSE(p->wideline_set_point_attribs(4, a, red));
    EXPECT_TRUE(p->wideline_set_point_attribs(3, a, red));
    p->release(nullptr);
}

TEST(Polyline, SharedStoreIsFreedOnceByTheLastHolder) {
    Polyline* a = make<Polyline>();
    Polyline* b = make<Polyline>();
    a->initialize(4, 1);
    EXPECT_FALSE(b->share_polyline_data(nullptr, nullptr));
    ASSERT_TRUE(b->share_polyline_data(nullptr, a));
    PolylineData* store = a->get_polyline_data();
    EXPECT_EQ(b->get_polyline_data(), store);
    // One reference for each polyline. The first release must lower the count without freeing
    // anything, or b would be left with a dead store.
    EXPECT_EQ(store->get_ref(), 2);
    DrawCapture r;
    a->render(&r, nullptr);
    a->release(&r);
    EXPECT_EQ(r.count("geometry_free_buffers"), 0u);
    EXPECT_EQ(store->get_ref(), 1);
    EXPECT_EQ(b->get_num_vertices(), 4u);
    b->release(&r);
    ASSERT_EQ(r.count("geometry_free_buffers"), 1u);
    // The store is gone by now; its address is compared but not read.
    EXPECT_EQ(r.last("geometry_free_buffers")->ptr(0), store);
}

TEST(Polyline, StoreNotDroppedByCleanupIsFreedAtDestruction) {
    // asan's leak check fails this test when the destructor forgets the store.
    Polyline* p = new Polyline();
    p->initialize(100, 0);
    // A plain delete goes round release and so round _cleanup, which leaves the store to the
    // destructor.
    delete p;
}

TEST(Line, FactorsMeasureFromTheLastSetEnds) {
    Line* l = make<Line>(vec3(0, 0, 0), vec3(10, 0, 0));
    EXPECT_EQ(l->get_type(), NODE_TYPE_LINE);
    EXPECT_TRUE(l->is_type_of(NODE_TYPE_POLYLINE));
    // Each factor moves its end inwards along the original 10 units: 0 + 2.5 and 10 - 2.5.
    // Measured on the already shortened line, the second would give 10 - 0.25 * 7.5 = 8.125.
    l->set_start_factor(0.25f);
    l->set_end_factor(0.25f);
    expect_vec(l->get_vertex_position(0), 2.5f, 0, 0);
    expect_vec(l->get_vertex_position(1), 7.5f, 0, 0);
    // An explicit position replaces the end that the factor had moved.
    l->set_start_position(1, 2, 3);
    expect_vec(l->get_vertex_position(0), 1, 2, 3);
    expect_vec(l->get_vertex_color(1), 1, 1, 1, 1);
    DrawCapture r;
    l->render(&r, nullptr);
    ASSERT_EQ(r.draws.size(), 1u);
    EXPECT_EQ(r.draws[0].primitive, PRIMITIVE_TYPE_LINES);
    l->release(nullptr);

    Line* d = make<Line>();
    expect_vec(d->get_vertex_position(0), -1, 0, 0);
    expect_vec(d->get_vertex_position(1), 1, 0, 0);
    d->release(nullptr);
}

TEST(Point3D, OneWhitePointOfThreeComponents) {
    Point3D* p = make<Point3D>(vec3(1, 2, 3));
    EXPECT_EQ(p->get_pool_size(), 1u);
    EXPECT_EQ(p->get_vertex_pool_data()->get_primitive_type(), PRIMITIVE_TYPE_POINTS);
    // Three components go in and w comes out as 1, which expect_vec checks by default.
    expect_vec(p->get_vertex_position(0), 1, 2, 3);
    expect_vec(p->get_vertex_color(0), 1, 1, 1, 1);
    p->set_position(4, 5, 6);
    p->set_color(0.5f, 0, 0, 1);
    expect_vec(p->get_vertex_position(0), 4, 5, 6);
    expect_vec(p->get_vertex_color(0), 0.5f, 0, 0, 1);
    p->release(nullptr);
}

} // namespace
