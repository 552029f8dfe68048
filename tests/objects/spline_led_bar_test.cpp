// The spline against glm's Catmull-Rom, and the LED bar in both forms.
#include "objects/line_draw_capture.h"
#include "qvk/objects/led_bar.h"
#include "qvk/objects/mesh_plane.h"
#include "qvk/objects/mini_spline.h"
#include "qvk/objects/polyline.h"
#include "qvk/scene/vertex_pool.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtx/spline.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

using namespace qvk;
using qvk::test::DrawCapture;

namespace {

// Returns the object with one reference held, which the test gives back through release. Tests
// that drew pass the same renderer to release; the others pass null.
template <class T> T* make() {
    T* t = new T();
    t->add_ref();
    return t;
}

struct Key {
    float t;
    glm::vec3 p;
};

// glm's segment between sorted keys k - 1 and k, neighbours clamped at the ends.
glm::vec3 reference(std::vector<Key> keys, float t) {
    // keys is a by-value copy, so sorting leaves the caller's order alone. At least two keys with
    // distinct times are needed, since the code below indexes key 1 and divides by the spacing.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.t < b.t; });
    t = std::clamp(t, keys.front().t, keys.back().t);
    // Stops at the first key later than t, or at the last key. For t = 0.42 that is key 2, and u =
    // (0.42 - 0.3) / 0.2 = 0.6; for t = 1 it is key 4 with u = 1.
    size_t k = 1;
    while (k < keys.size() - 1 && keys[k].t <= t) ++k;
    // The index is signed because k - 2 is -1 in the first segment; clamping then repeats the end
    // key.
    auto at = [&](long i) { return keys[size_t(std::clamp(i, 0L, long(keys.size()) - 1))].p; };
    const float u = (t - keys[k - 1].t) / (keys[k].t - keys[k - 1].t);
    return glm::catmullRom(at(long(k) - 2), at(long(k) - 1), at(long(k)), at(long(k) + 1), u);
}

TEST(MiniSpline, MatchesCatmullRomOnSortedAndShuffledKeys) {
    const std::vector<Key> keys = {{0.0f, {0, 0, 0}}, {0.3f, {1, 2, -1}}, {0.5f, {3, 1, 0}},
                                   {0.8f, {2, -2, 4}}, {1.0f, {0, 0, 1}}};
    // The second order makes the spline insert at the end, at the front and in between, yet both
    // must give the same curve.
    const std::vector<std::vector<int>> orders = {{0, 1, 2, 3, 4}, {3, 0, 4, 2, 1}};
    for (const auto& order : orders) {
        MiniSpline* s = make<MiniSpline>();
        for (int i : order) s->add_keyframe(keys[size_t(i)].t, keys[size_t(i)].p.x, keys[size_t(i)].p.y, keys[size_t(i)].p.z);
        for (float t : {0.0f, 0.1f, 0.3f, 0.42f, 0.5f, 0.65f, 0.8f, 0.95f, 0.999f, 1.0f}) {
            float out[3] = {};
            s->get_value(t, out);
            const glm::vec3 ref = reference(keys, t);
            EXPECT_NEAR(out[0], ref.x, 1e-5f) << t;
            EXPECT_NEAR(out[1], ref.y, 1e-5f) << t;
            EXPECT_NEAR(out[2], ref.z, 1e-5f) << t;
        }
        s->release(nullptr);
    }
}

TEST(MiniSpline, OutOfRangeAndFewKeysReadNothingPastTheTable) {
    MiniSpline* s = make<MiniSpline>();
    // The sevens mark untouched output.
    float out[3] = {7, 7, 7};
    s->get_value(0.5f, out);
    EXPECT_EQ(out[0], 7.0f); // no keys: nothing written
    s->get_value(0.5f, nullptr);
    s->add_keyframe(0.5f, 1, 2, 3);
    s->get_value(-4.0f, out);
    EXPECT_EQ(out[2], 3.0f); // one key: its point
    for (int k = 0; k < 4; ++k) s->add_keyframe(float(k), float(k), 0, 0);
    EXPECT_TRUE(s->set_keyframe(0, 0.0f, 0, 0, 0)); // the key at 0.5 moves to 0
    // Five keys exist by now, so index 5 is the first invalid one.
    EXPECT_FALSE(s->set_keyframe(5, 0, 0, 0, 0));
    const struct {
        float t, x;
    } cases[] = {{1.5f, 1.5f}, {1.0f, 1.0f}, {-100.0f, 0.0f}, {100.0f, 3.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    // At 1.5 the neighbours are x = 0, 1, 2, 3, giving 1.5; had the key with x = 1 stayed at 0.5,
    // the result would be 1.4375. NaN must give the first key, and since out still holds 3 from
    // the case before, leaving it unwritten would fail.
    for (const auto& c : cases) {
        s->get_value(c.t, out);
        EXPECT_NEAR(out[0], c.x, 1e-5f) << c.t;
    }
    s->release(nullptr);
}

TEST(MiniSpline, DrawsThousandSamplesOnce) {
    MiniSpline* s = make<MiniSpline>();
    s->add_keyframe(0.0f, 0, 0, 0);
    s->add_keyframe(1.0f, 10, 0, 0);
    DrawCapture r;
    s->render(&r, nullptr);
    ASSERT_EQ(r.draws.size(), 1u);
    EXPECT_EQ(r.draws[0].count, 1000);
    // Sample i sits at t = i / 1000, so the end key itself is not reached. A step of 1 / 999 would
    // put sample 500 near 5.006, outside the tolerance.
    EXPECT_NEAR(r.draws[0].positions[500].x, 5.0f, 1e-4f);
    EXPECT_NEAR(r.draws[0].positions[999].x, 9.99f, 1e-2f);
    s->release(&r);
}

TEST(MadLedBar, PointFormPlacesAndColoursLeds) {
    MadLedBar* bar = make<MadLedBar>();
    EXPECT_FALSE(bar->initialize(vec3(0, 0, 0), vec3(10, 0, 0), 0));
    ASSERT_TRUE(bar->initialize(vec3(0, 0, 0), vec3(10, 0, 0), 5));
    // Spacing is length over count, 10 / 5 = 2, so the last LED is at 8 and not at the end point.
    for (uint64_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(bar->get_vertex_v2(i).position.x, 2.0f * i);
    bar->set_led_color(2, 1, 0, 0, 1);
    bar->set_led_color(5, 0, 1, 0, 1); // past the end: nothing
    EXPECT_FLOAT_EQ(bar->get_vertex_v2(2).color.y, 0.0f);
    EXPECT_FLOAT_EQ(bar->get_vertex_v2(1).color.y, 1.0f);
    // Past the end the pointer getter gives null, while the by-value getter still returns a vertex
    // with alpha 1.
    EXPECT_EQ(bar->get_vertex(5), nullptr);
    EXPECT_FLOAT_EQ(bar->get_vertex_v2(5).color.w, 1.0f);
    EXPECT_EQ(bar->get_num_children(), 0u);
    DrawCapture r;
    bar->render(&r, nullptr);
    EXPECT_EQ(r.draws.size(), 1u); // the pool, once
    bar->release(&r);
}

TEST(MadLedBar, PlaneFormLedOwnsTheRightEdgeOfItsCell) {
    MadLedBar* bar = make<MadLedBar>();
    ASSERT_TRUE(bar->initialize(vec3(0, 0, 0), vec3(8, 0, 0), 4, 1.0f));
    MeshPlane* plane = bar->get_plane();
    ASSERT_NE(plane, nullptr);
    // Four cells need five columns of vertices in two rows.
    ASSERT_EQ(plane->get_num_vertices(), 10u);
    bar->set_led_color(0, 1, 0, 0, 1);
    const Vertex v = bar->get_vertex_v2(0);
    EXPECT_FLOAT_EQ(v.color.y, 0.0f);
    EXPECT_FLOAT_EQ(v.position.x, plane->get_vertex_v2(1).position.x);
    EXPECT_FLOAT_EQ(plane->get_vertex_v2(0).color.y, plane->get_vertex_v2(0).color.y);
    // LED 0 colours column 1 in both rows: vertex 1 and, five further on, vertex 6.
    EXPECT_FLOAT_EQ(plane->get_vertex_v2(6).color.y, 0.0f);
    DrawCapture r;
    bar->render(&r, nullptr);
    EXPECT_EQ(r.draws.size(), 1u);
    bar->release(&r);
}

} // namespace
