// The plot widget: ticks, ring and rolling items, the keyword registry, and
// the mouse (pan, wheel and box zoom, fit, locks, flips, legend) driven by
// synthetic frames on a real context, with items read back as pixels.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "common/gui_frame.h"
#include "common/log_capture.h"
#include "qvk/gui/plot_widget.h"
#include "qvk/gui/plot_widget_private.h"
#include "qvk/gui/plot_widget_registry.h"

#include <imgui/imgui_internal.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace qvk {
namespace {

using imgui::PlotWidget;
using imgui::PlotWidgetItem;
using imgui::PlotWidgetTick;
using test::GuiFrameTest;
using test::GuiInput;
using test::LogCapture;
using test::Rgba;

// NaN and INF stand in for bad input: the code under test must refuse them as ranges, spans and
// parameters, and skip them as points.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// --- ticks -------------------------------------------------------------------------------

std::vector<double> tick_values(const std::vector<PlotWidgetTick>& ticks, bool major) {
    // Splits one tick list by its major flag and keeps the order, so the majors can be compared by
    // index with an expected list.
    std::vector<double> out;
    for (const PlotWidgetTick& t : ticks)
        if (t.major == major) out.push_back(t.value);
    return out;
}

// Majors sit at nice steps and are kept only inside [a, b]; s divides each major step into minors.
// For 0..100 with n 3 and s 10 the majors are 50 apart and the minors 50 / 10 = 5. For -7..7 the
// step of 10 gives -10, 0 and 10, of which only 0 is in range, while the minors at -5 and 5
// remain. With s 1 there is nothing to subdivide, so no minors are expected.
TEST(PlotWidgetTicks, NiceMajorsAndEvenMinorsAcrossScales) {
    const struct {
        double a, b;
        int n, s;
        std::vector<double> majors;
        double minor_step; // 0: no minors
    } CASES[] = {
        {0, 100, 3, 10, {0, 50, 100}, 5},
        {0, 1, 2, 10, {0, 1}, 0.1},
        {-7, 7, 3, 2, {0}, 5}, // a nice range of 20: majors 10 apart
        {0, 1e-9, 3, 1, {0, 5e-10, 1e-9}, 0},
        {0, 1e9, 3, 5, {0, 5e8, 1e9}, 1e8},
        {1e9, 1e9 + 64, 3, 1, {1e9, 1e9 + 50}, 0},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        std::vector<PlotWidgetTick> ticks;
        PlotWidget::compute_ticks(c.a, c.b, c.n, c.s, ticks);
        const std::vector<double> majors = tick_values(ticks, true);
        ASSERT_EQ(majors.size(), c.majors.size());
        // The tolerance scales with the span, so 0..1e-9 is checked as strictly as 0..1e9. For
        // 1e9..1e9 + 64 it is 6.4e-8, less than the spacing of doubles there (about 1.2e-7), so
        // those majors must match exactly.
        const double tolerance = (c.b - c.a) * 1e-9;
        for (size_t i = 0; i < majors.size(); ++i)
            EXPECT_NEAR(majors[i], c.majors[i], tolerance);
        const std::vector<double> minors = tick_values(ticks, false);
        if (c.minor_step == 0) {
            EXPECT_TRUE(minors.empty());
            continue;
        }
        ASSERT_FALSE(minors.empty());
        for (double v : minors) {
            EXPECT_GE(v, c.a);
            EXPECT_LE(v, c.b);
            // A minor is right when it is a whole multiple of the step: 35 / 5 = 7 passes, 37 / 5
            // = 7.4 fails. The check doesn't depend on how many minors there are or where the
            // first one falls.
            const double steps = v / c.minor_step;
            EXPECT_NEAR(steps, std::round(steps), 1e-6) << v;
        }
    }
}

// The label is derived from the value alone: 1234567 is rounded to six digits and gets an
// exponent, while 50 and 0.1 carry no trailing zeros.
TEST(PlotWidgetTicks, LabelsHaveSixSignificantDigits) {
    const struct {
        double value;
        const char* label;
    } CASES[] = {{50, "50"},    {0.1, "0.1"}, {1e9, "1e+09"}, {5e-10, "5e-10"}, {1234567, "1.23457e+06"},
                 {-2.5, "-2.5"}};
    for (const auto& c : CASES) {
        PlotWidgetTick tick;
        tick.value = c.value;
        PlotWidget::format_tick_label(tick);
        EXPECT_EQ(tick.label, c.label);
    }
}

// Fewer than two divisions, equal or reversed ends, and a non-finite end each give an empty list.
TEST(PlotWidgetTicks, NothingForTooFewDivisionsOrAnEmptyRange) {
    const struct {
        double a, b;
        int n;
    } CASES[] = {{0, 100, 1}, {0, 100, -4}, {5, 5, 3}, {5, 4, 3}, {0, INF, 3}, {NaN, 1, 3}};
    for (const auto& c : CASES) {
        // The vector starts with three default ticks, so the test also proves that compute_ticks
        // clears old content when it has nothing to add.
        std::vector<PlotWidgetTick> ticks(3);
        PlotWidget::compute_ticks(c.a, c.b, c.n, 10, ticks);
        EXPECT_TRUE(ticks.empty()) << c.a << ".." << c.b << " n " << c.n;
    }
}

// Division counts come straight from the caller, so INT_MAX must neither overflow the step
// arithmetic nor fill memory. The list is cut at MAX_TICKS, but it still holds ticks and they
// still lie in the range.
TEST(PlotWidgetTicks, HugeDivisionsAndSubdivisionsStopAtTheBound) {
    const struct {
        int n, s;
    } CASES[] = {{INT_MAX, 10}, {3, INT_MAX}, {INT_MAX, INT_MAX}, {1000000, 1000000}};
    for (const auto& c : CASES) {
        std::vector<PlotWidgetTick> ticks;
        PlotWidget::compute_ticks(0, 100, c.n, c.s, ticks);
        EXPECT_FALSE(ticks.empty());
        EXPECT_LE(ticks.size(), static_cast<size_t>(PlotWidget::MAX_TICKS));
        for (const PlotWidgetTick& t : ticks) {
            EXPECT_GE(t.value, 0.0);
            EXPECT_LE(t.value, 100.0);
        }
    }
}

// --- items -------------------------------------------------------------------------------

std::vector<float> xs(const PlotWidgetItem& item) {
    // Returns the points in storage order, not from data_begin, so a test can see which slot the
    // ring overwrote.
    std::vector<float> out;
    for (const auto& p : item.data)
        out.push_back(p.x);
    return out;
}

// Below capacity points are appended; once full, the new point replaces the oldest at data_begin,
// which then steps on and wraps. Five points into three slots: 4 replaces 1 and 5 replaces 2,
// leaving {4, 5, 3} with the oldest, 3, at index 2. A sixth replaces 3 and data_begin returns to
// 0.
TEST(PlotWidgetItems, BufferKeepsTheNewestPointsAsARing) {
    const struct {
        int points, capacity;
        std::vector<float> held;
        int begin, first;
    } CASES[] = {
        {2, 3, {1, 2}, 0, 0},    {3, 3, {1, 2, 3}, 0, 0}, {5, 3, {4, 5, 3}, 2, 2},
        {6, 3, {4, 5, 6}, 0, 0}, {4, 1, {4}, 0, 0},
    };
    for (const auto& c : CASES) {
        PlotWidgetItem item;
        for (int i = 1; i <= c.points; ++i)
            ASSERT_TRUE(item.buffer_point(static_cast<float>(i), 0, c.capacity));
        EXPECT_EQ(xs(item), c.held) << c.points << " into " << c.capacity;
        EXPECT_EQ(item.data_begin, c.begin);
        EXPECT_EQ(item.first_index(), c.first);
    }
}

// A refused capacity must leave the item as it was: no point stored and data_begin still 0.
TEST(PlotWidgetItems, BufferRefusesACapacityBelowOne) {
    for (int capacity : {0, -1, INT_MIN}) {
        PlotWidgetItem item;
        EXPECT_FALSE(item.buffer_point(1, 1, capacity));
        EXPECT_TRUE(item.data.empty());
        EXPECT_EQ(item.data_begin, 0);
    }
}

// data_begin and data are public and can be set apart from each other, so first_index() folds any
// data_begin into 0..size - 1. With five points 7 gives 2, and -1 gives 4 rather than a negative
// index. The raw field keeps whatever was written to it.
TEST(PlotWidgetItems, DataBeginIsReadInsideThePoints) {
    PlotWidgetItem item;
    for (int i = 0; i < 5; ++i)
        item.buffer_point(static_cast<float>(i), 0, 5);
    // A capacity lowered under the count keeps overwriting inside the points.
    for (int i = 5; i < 12; ++i)
        ASSERT_TRUE(item.buffer_point(static_cast<float>(i), 0, 2));
    ASSERT_EQ(item.data.size(), 5u);
    EXPECT_LT(item.first_index(), 5);
    const struct {
        int begin, first;
    } CASES[] = {{7, 2}, {5, 0}, {-1, 4}, {INT_MAX, INT_MAX % 5}, {INT_MIN, (INT_MIN % 5) + 5}};
    for (const auto& c : CASES) {
        item.data_begin = c.begin;
        EXPECT_EQ(item.first_index(), c.first) << c.begin;
    }
    // Shrinking the data under a valid data_begin must not leave the index past the end: 4 folded
    // into two points is 0. An empty item also gives 0, which must be reached without a modulo by
    // zero.
    item.data_begin = 4;
    item.data.resize(2);
    EXPECT_EQ(item.first_index(), 0);
    item.data.clear();
    EXPECT_EQ(item.first_index(), 0);
}

// x is stored modulo span, and a wrapped value below the last stored one clears the item first.
// With span 10, 9 stays 9 and 11 becomes 1, which is below 9, so only 1 is held. An equal value
// does not restart: with span 5, 7.5 becomes 2.5 and is kept beside the first 2.5, then 11 becomes
// 1 and clears both.
TEST(PlotWidgetItems, RollRestartsTheWindowAtZero) {
    const struct {
        std::vector<float> x;
        float span;
        std::vector<float> held;
    } CASES[] = {
        {{9, 11}, 10, {1}},
        {{1, 2, 3}, 10, {1, 2, 3}},
        {{2.5f, 7.5f, 11}, 5, {1}}, // 7.5 wraps to 2.5, not below the last
    };
    for (const auto& c : CASES) {
        PlotWidgetItem item;
        for (float x : c.x)
            ASSERT_TRUE(item.roll_point(x, 4, c.span));
        EXPECT_EQ(xs(item), c.held);
    }
    // One item is shared by the refused spans, so the final check shows that none of them stored a
    // point. Zero, negative and non-finite spans give no usable modulo.
    PlotWidgetItem item;
    for (float span : {0.0f, -1.0f, NaN, INF})
        EXPECT_FALSE(item.roll_point(1, 1, span)) << span;
    EXPECT_TRUE(item.data.empty());
}

// --- registry ----------------------------------------------------------------------------

class PlotRegistryTest : public testing::Test {
protected:
    // Plots made through the registry functions are reached by id and are not owned by the test
    // object, so they have to be removed here or they would live on into the next test.
    void TearDown() override { imgui::imgui_plot_killall(); }
};

// The registry calls report bad input through their return value: keywords match in full and with
// case, an axis is 0 or 1, and an item index must exist.
TEST_F(PlotRegistryTest, KeywordsAxesAndIndicesAreCheckedExactly) {
    const int id = imgui::imgui_plot_create("plot");
    ASSERT_NE(id, 0);
    ASSERT_EQ(imgui::imgui_plot_add_item(id, "a", 0), 0);
    ASSERT_EQ(imgui::imgui_plot_add_item(id, "b", 0), 1);
    // Only one plot exists in this test, so an id this far from it belongs to none.
    const int unknown = id + 1000;
    size_t count = 0;
    float fx = 0, fy = 0;
    // The calls run while the table is built, and a braced list is evaluated top to bottom, so the
    // row order matters. Setting point 0 fails while item 0 is empty, then works after the
    // add_data row, and get_size fills count after that. In the overflow row both scroll values
    // are finite, but their difference of 6e38 exceeds the largest float. Moving rows changes the
    // expected results.
    const struct {
        const char* what;
        bool result;
        bool expected;
    } CASES[] = {
        {"divisions", imgui::imgui_plot_set_axis_param_int(id, 1, "divisions", 4), true},
        {"axis 2", imgui::imgui_plot_set_axis_param_int(id, 2, "divisions", 4), false},
        {"axis -1", imgui::imgui_plot_set_axis_label(id, -1, "x"), false},
        {"capital D", imgui::imgui_plot_set_axis_param_int(id, 0, "Divisions", 4), false},
        {"null keyword", imgui::imgui_plot_set_axis_param_bool(id, 0, nullptr, true), false},
        {"flip", imgui::imgui_plot_set_axis_param_bool(id, 0, "flip", true), true},
        {"state", imgui::imgui_plot_set_state(id, "show_legend", false), true},
        {"empty state", imgui::imgui_plot_set_state(id, "", false), false},
        {"colour", imgui::imgui_plot_set_color(id, "selection", 1, 0, 0, 1), true},
        {"colour case", imgui::imgui_plot_set_color(id, "Frame", 1, 0, 0, 1), false},
        {"minimum", imgui::imgui_plot_set_axis_param_float(id, 0, "minimum", -3), true},
        {"NaN minimum", imgui::imgui_plot_set_axis_param_float(id, 0, "minimum", NaN), false},
        {"infinite maximum", imgui::imgui_plot_set_axis_param_float(id, 1, "maximum", INF), false},
        {"zoom rate -0.5", imgui::imgui_plot_set_axis_param_float(id, 0, "zoom_rate", -0.5f), false},
        {"zoom rate 0.2", imgui::imgui_plot_set_axis_param_float(id, 0, "zoom_rate", 0.2f), true},
        {"scroll", imgui::imgui_plot_axis_scroll(id, 0, 50, 20), true},
        {"scroll NaN", imgui::imgui_plot_axis_scroll(id, 0, NaN, 20), false},
        {"scroll overflow", imgui::imgui_plot_axis_scroll(id, 0, 3e38f, -3e38f), false},
        {"unknown id", imgui::imgui_plot_set_title(unknown, "t"), false},
        {"null title", imgui::imgui_plot_set_title(id, nullptr), false},
        {"item 2", imgui::imgui_plot_item_show(id, 2, false), false},
        {"item -1", imgui::imgui_plot_item_set_type(id, -1, 1), false},
        {"item 1", imgui::imgui_plot_item_set_size(id, 1, 3), true},
        {"set_data past the points", imgui::imgui_plot_item_set_data(id, 0, 0, 1, 1), false},
        {"add_data", imgui::imgui_plot_item_add_data(id, 0, 1, 1), true},
        {"set_data", imgui::imgui_plot_item_set_data(id, 0, 0, 2, 2), true},
        {"null count", imgui::imgui_plot_item_get_size(id, 0, nullptr), false},
        {"get_size", imgui::imgui_plot_item_get_size(id, 0, &count), true},
        {"negative resize", imgui::imgui_plot_item_resize(id, 0, -1), false},
        {"capacity 0", imgui::imgui_plot_item_buffer_point(id, 1, 1, 1, 0), false},
        {"span 0", imgui::imgui_plot_item_roll_point(id, 1, 1, 1, 0), false},
        {"null mouse output", imgui::imgui_plot_get_mouse_position(nullptr, &fy), false},
        {"mouse", imgui::imgui_plot_get_mouse_position(&fx, &fy), true},
    };
    // The results were already collected above; this loop only compares them, so one wrong row
    // doesn't hide the others.
    for (const auto& c : CASES)
        EXPECT_EQ(c.result, c.expected) << c.what;
    // One point was added to item 0; the later set_data on index 0 overwrote it, and the refused
    // resize to -1 left it in place.
    EXPECT_EQ(count, 1u);
    // add_item reports failure as -1 because 0 is a valid item index, while create can use 0
    // because no plot gets that id.
    EXPECT_EQ(imgui::imgui_plot_add_item(unknown, "x", 0), -1);
    EXPECT_EQ(imgui::imgui_plot_add_item(id, nullptr, 0), -1);
    EXPECT_EQ(imgui::imgui_plot_create(nullptr), 0);
}

// Ids stay bound to their plots: after b is removed, a and c are still found under the ids they
// were given, and killing b again fails.
TEST_F(PlotRegistryTest, KillRemovesOnePlotAndKillAllEveryPlot) {
    const int a = imgui::imgui_plot_create("a");
    const int b = imgui::imgui_plot_create("b");
    const int c = imgui::imgui_plot_create("c");
    EXPECT_TRUE(imgui::imgui_plot_kill(b));
    EXPECT_FALSE(imgui::imgui_plot_kill(b));
    EXPECT_TRUE(imgui::imgui_plot_set_title(a, "a2"));
    EXPECT_TRUE(imgui::imgui_plot_set_title(c, "c2"));
    // The detail function empties the same registry the id functions look in, so every id handed
    // out before it stops working.
    imgui::detail::plot_widget_kill_all();
    EXPECT_FALSE(imgui::imgui_plot_set_title(a, "a3"));
    EXPECT_FALSE(imgui::imgui_plot_kill(c));
}

// --- drawing and the mouse ----------------------------------------------------------------

// A 240 x 240 plot at (8, 8) in a bare window, no title, labels or tick
// labels: the canvas is (16, 16)-(240, 240), 224 pixels for 0..100.
class PlotDrawTest : public GuiFrameTest {
protected:
    // The canvas square in screen pixels. At 224 pixels for 100 units, one unit is 2.24 pixels and
    // one pixel about 0.45 units, which is where the expected numbers in the mouse tests come
    // from.
    static constexpr float LEFT = 16.0f, TOP = 16.0f, SIDE = 224.0f;

    // Titles, labels and tick labels take room from the canvas, so they are removed to make LEFT,
    // TOP and SIDE hold. A test that turns one back on can't rely on these constants for the
    // canvas.
    void SetUp() override {
        GuiFrameTest::SetUp();
        plot.title.clear();
        plot.x_axis.label.clear();
        plot.y_axis.label.clear();
        for (auto* axis : {&plot.x_axis, &plot.y_axis}) {
            axis->show_tick_labels = false;
            axis->adaptive = false;
        }
        frame({}); // the window's first frame
    }

    // Screen position of an axis value for the unflipped range 0..100; px(25) is 16 + 56 = 72.
    // Neither helper follows the plot's current range or flips, so a point at 25 on a flipped axis
    // is looked for at px(75).
    static float px(float x) { return LEFT + x / 100.0f * SIDE; }
    // Screen y grows downwards while the axis grows upwards, hence the subtraction: py(75) is 16 +
    // 224 - 168 = 72.
    static float py(float y) { return TOP + SIDE - y / 100.0f * SIDE; }

    // Runs one whole GUI frame with the plot in a host window and records the return value, the id
    // and the vertices of that frame. Gestures are made of several calls, since ImGui finds
    // presses, releases and drags by comparing one frame's input with the last.
    void frame(const GuiInput& input, float width = 240.0f, float height = 240.0f) {
        run_frame(
            [&] {
                // Position and size are set on every frame and the window can't be moved, so a
                // left drag pans the plot instead of shifting the canvas away from its constants.
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(WIDTH, HEIGHT));
                ImGui::Begin("host", nullptr,
                             ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoMove);
                // Taken inside the window, because ImGui ids are hashed with the window's id
                // stack. The context menu test uses it as the seed for the popup's id.
                gui_id = ImGui::GetID("plot");
                ImDrawList* list = ImGui::GetWindowDrawList();
                // Begin resets the draw list's flags for the new frame, so the flag has to be
                // cleared after it, on every frame, and before the plot draws.
                if (without_vertex_offsets) list->Flags &= ~ImDrawListFlags_AllowVtxOffset;
                // Vertices already in the list belong to the window itself; counting them first
                // lets the copy below hold only what the plot added.
                const int before = list->VtxBuffer.Size;
                drawn = plot.draw_frame("plot", width, height);
                // A copy is needed because ImGui reuses the list's buffer for the next frame,
                // while the tests read the vertices after this one has ended.
                vertices.assign(list->VtxBuffer.Data + before, list->VtxBuffer.Data + list->VtxBuffer.Size);
                ImGui::End();
            },
            input);
    }

    // Builds the input for one frame. The buttons are states, not clicks: a click takes a frame
    // with the button down and then one with it up.
    static GuiInput at(int x, int y, bool left = false, bool right = false, float wheel = 0.0f) {
        GuiInput in;
        in.mouse_x = x;
        in.mouse_y = y;
        in.left = left;
        in.right = right;
        in.wheel = wheel;
        return in;
    }

    // Matches the packed colour exactly, alpha included, so blended or faded vertices of the same
    // hue are left out. The order of drawing is kept, which the line test uses to find the first
    // and last segment.
    std::vector<ImVec2> positions_in(ImU32 colour) const {
        std::vector<ImVec2> out;
        for (const ImDrawVert& v : vertices)
            if (v.col == colour) out.push_back(v.pos);
        return out;
    }

    // OpenGL counts rows from the bottom and ImGui from the top, so the row is mirrored: y = 0
    // reads row HEIGHT - 1.
    static Rgba pixel(float x, float y) {
        return test::gl_read_pixel(static_cast<int>(x), HEIGHT - 1 - static_cast<int>(y));
    }

    // Only the items on the canvas: no grid, marks, legend or mouse overlays.
    void bare_canvas() {
        for (auto* axis : {&plot.x_axis, &plot.y_axis}) {
            axis->show_grid = false;
            axis->show_tick_marks = false;
        }
        plot.show_legend = false;
        plot.show_crosshairs = false;
        plot.show_mouse_pos = false;
    }

    // Adds an opaque red item and returns the stored one, so that callers can adjust it in place.
    // Use the reference at once: adding another item or clearing the list may invalidate it. The
    // types used here are 0 line, 1 scatter, 2 vertical bar and 3 horizontal bar.
    PlotWidgetItem& item(int type, std::vector<imgui::PlotWidgetPoint> points, float size = 4.0f) {
        PlotWidgetItem it;
        it.type = type;
        it.data = std::move(points);
        it.size = size;
        it.colour[0] = 1;
        it.colour[1] = 0;
        it.colour[2] = 0;
        it.colour[3] = 1;
        it.label = "series";
        plot.items.push_back(it);
        return plot.items.back();
    }

    // Ranges, locks and flips persist from one frame() to the next, as for a real user, so tests
    // that loop over cases restore what an earlier case changed. GoogleTest builds a new fixture,
    // and so a new plot, for each test.
    PlotWidget plot;
    // As a renderer without GLSL 1.50: the draw list keeps 16-bit indices.
    bool without_vertex_offsets = false;
    ImGuiID gui_id = 0;
    bool drawn = false;
    std::vector<ImDrawVert> vertices;
};

// The mouse at (72, 72) is 56 pixels into the canvas, a quarter of 224, so x is 25 and y, counted
// from the bottom, is 75. A flip mirrors its own axis only: 25 becomes 100 - 25 = 75.
TEST_F(PlotDrawTest, MousePositionFollowsTheFlips) {
    const struct {
        bool flip_x, flip_y;
        float x, y;
    } CASES[] = {{false, false, 25, 75}, {true, false, 75, 75}, {false, true, 25, 25}, {true, true, 75, 25}};
    for (const auto& c : CASES) {
        plot.x_axis.flip = c.flip_x;
        plot.y_axis.flip = c.flip_y;
        frame(at(72, 72));
        float x = 0, y = 0;
        ASSERT_TRUE(imgui::imgui_plot_get_mouse_position(&x, &y));
        EXPECT_NEAR(x, c.x, 0.01f) << c.flip_x << c.flip_y;
        EXPECT_NEAR(y, c.y, 0.01f) << c.flip_x << c.flip_y;
        EXPECT_TRUE(imgui::imgui_plot_is_hovered());
        EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_None); // crosshairs hide it
    }
    // The plot ends at 8 + 240 = 248, so this position is just outside it.
    frame(at(250, 250));
    EXPECT_FALSE(imgui::imgui_plot_is_hovered());
}

// Zooming out moves each end by a tenth of the range: 0..100 becomes -10..110. Zooming in is the
// exact inverse, so it moves each end by 100 / 12: the new range of 83.33 would grow by 8.33 at
// both ends and be 0..100 again. A locked end stays put while the other still moves. At y = 244
// the mouse is below the canvas bottom at 240 but inside the plot.
TEST_F(PlotDrawTest, WheelZoomsTheAxesUnderTheMouseAndKeepsLockedEnds) {
    const struct {
        int mouse_x, mouse_y;
        float wheel;
        bool lock_min, lock_max;
        float x_min, x_max, y_min, y_max;
    } CASES[] = {
        {128, 128, -1, false, false, -10, 110, -10, 110},
        {128, 128, 1, false, false, 100.0f / 12, 100 - 100.0f / 12, 100.0f / 12, 100 - 100.0f / 12},
        {128, 128, -1, true, false, 0, 110, 0, 110},
        {128, 128, 1, false, true, 100.0f / 12, 100, 100.0f / 12, 100},
        {128, 128, -1, true, true, 0, 100, 0, 100},
        {128, 244, -1, false, false, -10, 110, 0, 100}, // under the canvas: X only
    };
    for (const auto& c : CASES) {
        // The previous case left its zoomed range behind, so every case starts again from 0..100.
        for (auto* axis : {&plot.x_axis, &plot.y_axis}) {
            axis->minimum = 0;
            axis->maximum = 100;
            axis->lock_min = c.lock_min;
            axis->lock_max = c.lock_max;
        }
        frame(at(c.mouse_x, c.mouse_y, false, false, c.wheel));
        SCOPED_TRACE(testing::Message() << c.wheel << " at " << c.mouse_x << "," << c.mouse_y);
        EXPECT_NEAR(plot.x_axis.minimum, c.x_min, 1e-4f);
        EXPECT_NEAR(plot.x_axis.maximum, c.x_max, 1e-4f);
        EXPECT_NEAR(plot.y_axis.minimum, c.y_min, 1e-4f);
        EXPECT_NEAR(plot.y_axis.maximum, c.y_max, 1e-4f);
    }
}

TEST_F(PlotDrawTest, LeftDragPansUnlockedEndsAgainstTheMouse) {
    // Ten pixels in axis units, about 4.46. This is the full pan expected of the gesture below.
    const float step = 10.0f * 100.0f / SIDE;
    const struct {
        bool lock_min, lock_max, flip;
        float x_min, x_max;
    } CASES[] = {
        {false, false, false, -step, 100 - step},
        {false, false, true, step, 100 + step},
        {true, false, false, 0, 100 - step},
        {true, true, false, 0, 100},
    };
    for (const auto& c : CASES) {
        // A fresh axis drops the range, locks and flip of the case before, but it also brings back
        // the default label and tick labels. Those are removed again so that the canvas keeps its
        // size.
        plot.x_axis = imgui::PlotWidgetAxis{};
        plot.x_axis.show_tick_labels = false;
        plot.x_axis.label.clear();
        plot.x_axis.lock_min = c.lock_min;
        plot.x_axis.lock_max = c.lock_max;
        plot.x_axis.flip = c.flip;
        plot.y_axis.minimum = 0;
        plot.y_axis.maximum = 100;
        // The first frame places the mouse, the second presses and the third only starts the drag.
        // The 4 pixels moved until then are not panned: the expected step covers just the 10 from
        // 132 to 142. Content follows the mouse, so a drag to the right lowers the X range, or
        // raises it when flipped, and a drag down raises the Y range.
        frame(at(128, 128));
        frame(at(128, 128, true));
        frame(at(132, 128, true)); // past the drag threshold: dragging starts
        EXPECT_TRUE(plot.x_dragging);
        frame(at(142, 138, true)); // 10 pixels right, 10 down
        frame(at(142, 138, false));
        EXPECT_FALSE(plot.x_dragging || plot.y_dragging);
        SCOPED_TRACE(testing::Message() << c.lock_min << c.lock_max << c.flip);
        EXPECT_NEAR(plot.x_axis.minimum, c.x_min, 1e-3f);
        EXPECT_NEAR(plot.x_axis.maximum, c.x_max, 1e-3f);
        EXPECT_NEAR(plot.y_axis.minimum, step, 1e-3f);
        EXPECT_NEAR(plot.y_axis.maximum, 100 + step, 1e-3f);
    }
}

TEST_F(PlotDrawTest, RightDragBoxZoomsBothAxesIgnoringLocks) {
    plot.x_axis.lock_min = true;
    // The box starts where the right button goes down and is applied on release. Pixel 30 is 14
    // into the canvas, 14 / 224 = 6.25 %, so x starts at 6.25 and y at 100 - 6.25 = 93.75; pixel
    // 128 is the middle, 50. The X minimum moves to 6.25 although it is locked.
    frame(at(30, 30, false, true));
    EXPECT_TRUE(plot.selecting);
    frame(at(128, 128, false, true));
    frame(at(128, 128));
    EXPECT_FALSE(plot.selecting);
    EXPECT_NEAR(plot.x_axis.minimum, 6.25f, 1e-3f);
    EXPECT_NEAR(plot.x_axis.maximum, 50.0f, 1e-3f);
    EXPECT_NEAR(plot.y_axis.minimum, 50.0f, 1e-3f);
    EXPECT_NEAR(plot.y_axis.maximum, 93.75f, 1e-3f);
    // A box of 2 pixels or less changes nothing.
    frame(at(100, 100, false, true));
    // This box is 38 pixels high but only 2 wide, so X must still have the range left by the first
    // box.
    frame(at(102, 140, false, true));
    frame(at(102, 140));
    EXPECT_NEAR(plot.x_axis.minimum, 6.25f, 1e-3f);
    EXPECT_NEAR(plot.x_axis.maximum, 50.0f, 1e-3f);
}

// The fit takes the exact extremes with no margin. A point with one bad coordinate is dropped
// whole, so the 400 beside NaN doesn't raise the Y maximum, and the hidden item's -500 and 900
// don't count. That leaves x 10..30 and y -5..20, with the locked X maximum staying at 100 instead
// of 30.
TEST_F(PlotDrawTest, DoubleClickFitsTheShownFinitePointsExceptLockedEnds) {
    item(0, {{10, 20}, {30, -5}, {NaN, 400}, {INF, 1}});
    item(0, {{-500, 900}}).show = false;
    plot.x_axis.lock_max = true;
    frame(at(128, 128, true));
    frame(at(128, 128));
    // The second press completes the double click, and the fit is expected in this same frame,
    // before the release.
    frame(at(128, 128, true));
    EXPECT_EQ(plot.x_axis.minimum, 10.0f);
    EXPECT_EQ(plot.x_axis.maximum, 100.0f);
    EXPECT_EQ(plot.y_axis.minimum, -5.0f);
    EXPECT_EQ(plot.y_axis.maximum, 20.0f);
}

TEST_F(PlotDrawTest, LegendIconClickTogglesTheItem) {
    item(1, {{50, 50}});
    item(1, {{60, 60}});
    const float fs = ImGui::GetFontSize();
    // Icon of item 1: legend top-left (26, 26) + (7, 7 + font size).
    const int x = static_cast<int>(LEFT + 10 + 9);
    const int y = static_cast<int>(TOP + 10 + 9 + fs);
    frame(at(x, y, true));
    frame(at(x, y));
    EXPECT_TRUE(plot.items[0].show);
    EXPECT_FALSE(plot.items[1].show);
    EXPECT_FALSE(imgui::imgui_plot_is_hovered()); // over the legend
    // The item is shown again right after the press, with no release frame in between: the legend
    // acts on the button going down.
    frame(at(x, y, true));
    EXPECT_TRUE(plot.items[1].show);
}

TEST_F(PlotDrawTest, RightDoubleClickOpensTheContextMenuWhenControlsAreOn) {
    // The pass without controls has to come first: a menu opened by the other pass could still be
    // open and would make this one fail.
    for (bool controls : {false, true}) {
        plot.enable_controls = controls;
        // A full second passes in this frame, longer than ImGui's default double-click time of 0.3
        // s, so the last click of one pass can't pair with the first of the next.
        GuiInput pause = at(128, 128);
        pause.dt = 1.0f; // no double click across the passes
        frame(pause);
        frame(at(128, 128, false, true));
        frame(at(128, 128));
        frame(at(128, 128, false, true));
        frame(at(128, 128));
        // The open popups are read from ImGui's internal stack. The expected id is the popup's
        // name hashed with the plot's id as seed, so another popup being open wouldn't pass.
        const ImGuiContext& g = *GImGui;
        const bool open =
            g.OpenPopupStack.Size == 1 && g.OpenPopupStack[0].PopupId == ImHashStr("##Context", 0, gui_id);
        EXPECT_EQ(open, controls);
    }
}

// Each case reads one pixel that must be red and one that must not. Bars grow from zero to the
// value: at 50 the bar covers 10 but not 60, and with a flipped X it grows from the right. The
// edge case shows that bar size is in axis units: px(47) is 6.7 pixels from the centre, which a
// bar 10 pixels wide would not reach.
TEST_F(PlotDrawTest, ItemsLandOnTheirPixelsWithTheFlips) {
    bare_canvas();
    const Rgba red{255, 0, 0, 255};
    const struct {
        const char* what;
        int type;
        imgui::PlotWidgetPoint point;
        bool flip_x, flip_y;
        float on_x, on_y, off_x, off_y;
    } CASES[] = {
        {"scatter", 1, {25, 25}, false, false, px(25), py(25), px(75), py(25)},
        {"scatter flip x", 1, {25, 25}, true, false, px(75), py(25), px(25), py(25)},
        {"scatter flip y", 1, {25, 25}, false, true, px(25), py(75), px(25), py(25)},
        {"vertical bar", 2, {50, 50}, false, false, px(50), py(10), px(50), py(60)},
        {"vertical bar, edge", 2, {50, 50}, false, false, px(47), py(40), px(60), py(40)},
        {"horizontal bar", 3, {50, 50}, false, false, px(10), py(50), px(60), py(50)},
        {"horizontal bar flip x", 3, {50, 50}, true, false, px(90), py(50), px(10), py(50)},
    };
    for (const auto& c : CASES) {
        plot.items.clear();
        item(c.type, {c.point}, 10.0f);
        plot.x_axis.flip = c.flip_x;
        plot.y_axis.flip = c.flip_y;
        frame({});
        EXPECT_TRUE(test::near(pixel(c.on_x, c.on_y), red)) << c.what;
        // The wider tolerance makes the negative check stricter: a pixel that is merely close to
        // red also fails.
        EXPECT_FALSE(test::near(pixel(c.off_x, c.off_y), red, 40)) << c.what;
    }
}

TEST_F(PlotDrawTest, LineRunsFromTheOldestPointAndSkipsNonFinitePoints) {
    bare_canvas();
    const ImU32 red = IM_COL32(255, 0, 0, 255);
    // A horizontal line across the canvas at y = 50.
    item(0, {{0, 50}, {100, 50}}, 3.0f);
    frame({});
    EXPECT_TRUE(test::near(pixel(px(50), py(50)), Rgba{255, 0, 0, 255}));
    EXPECT_FALSE(test::near(pixel(px(50), py(50) - 6), Rgba{255, 0, 0, 255}, 40));
    // One segment is one quad of four vertices, the unit in which the cases below count.
    EXPECT_EQ(positions_in(red).size(), 4u);

    // Drawing starts at the wrapped data_begin and goes once round the ring: 7 in five points
    // starts at index 2, so the line runs 30, 40, 50, 10, 20 with four quads. A segment with a
    // non-finite end is left out and the gap is not bridged: 0, NaN, 50, 100 draws only 50 to 100.
    const struct {
        const char* what;
        std::vector<float> x;
        int begin;
        size_t quads;
        float first_x, last_x;
    } CASES[] = {
        {"ring 4 5 3 from 2", {40, 50, 30}, 2, 2, 30, 50},
        {"begin past the points", {10, 20, 30, 40, 50}, 7, 4, 30, 20},
        {"negative begin", {10, 20, 30, 40, 50}, -1, 4, 50, 40},
        {"one point", {10}, 0, 0, 0, 0},
        {"NaN in the middle", {0, NaN, 50, 100}, 0, 1, 50, 100},
    };
    for (const auto& c : CASES) {
        plot.items.clear();
        std::vector<imgui::PlotWidgetPoint> points;
        for (float x : c.x)
            points.push_back({x, 50});
        item(0, points, 2.0f).data_begin = c.begin;
        frame({});
        const std::vector<ImVec2> quad_vertices = positions_in(red);
        ASSERT_EQ(quad_vertices.size(), c.quads * 4) << c.what;
        // Every vertex is checked, not just the red ones, because a NaN position could come from
        // any part of the plot.
        for (const ImDrawVert& v : vertices)
            ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y)) << c.what;
        if (c.quads == 0) continue;
        // In each quad the first vertex lies at the segment's start and the second at its end. The
        // line is horizontal, so its thickness shifts only y, and x is exactly the point's. The
        // second vertex of the last quad is at size - 3.
        EXPECT_NEAR(quad_vertices.front().x, px(c.first_x), 0.01f) << c.what;
        EXPECT_NEAR(quad_vertices[quad_vertices.size() - 3].x, px(c.last_x), 0.01f) << c.what;
    }
}

// With 16-bit indices and no vertex offsets a draw list can address 65536 vertices. The 100000
// points all lie in the visible range, and as line quads they would need about 400000, so the plot
// has to stop adding items in time.
TEST_F(PlotDrawTest, ItemsStopBeforeADrawListWithoutOffsetsOverflows) {
    without_vertex_offsets = true;
    for (int type : {0, 1, 2}) {
        plot.items.clear();
        std::vector<imgui::PlotWidgetPoint> points;
        for (int i = 0; i < 100000; ++i)
            points.push_back({i * 0.001f, 50.0f + (i % 7)});
        item(type, points, 1.0f);
        frame({});
        // The index must still fit in 16 bits, and an offset of 0 in the last command shows that
        // the list wasn't continued with a new vertex base.
        ImDrawList* list = ImGui::FindWindowByName("host")->DrawList;
        EXPECT_LT(list->_VtxCurrentIdx, 1u << 16) << type;
        EXPECT_EQ(list->CmdBuffer.back().VtxOffset, 0u) << type;
    }
}

// An empty range would divide by zero when values are mapped to pixels, so drawing raises the
// maximum and stores it in the axis. It becomes the minimum plus the float epsilon, or the next
// float up where that sum rounds away: 1000 + 1.19e-7 is still 1000 as a float.
TEST_F(PlotDrawTest, EqualEndsDrawWithARangeAboveZero) {
    const struct {
        float value, expected_max;
    } CASES[] = {{0, 1.1920929e-7f},
                 {1, 1 + 1.1920929e-7f},
                 {1000, std::nextafter(1000.0f, 2000.0f)},
                 {-3.5e6f, std::nextafter(-3.5e6f, 0.0f)},
                 {5e30f, std::nextafter(5e30f, 1e31f)}};
    item(1, {{0, 0}});
    for (const auto& c : CASES) {
        plot.x_axis.minimum = plot.x_axis.maximum = c.value;
        plot.y_axis.minimum = c.value;
        // At 5e30 subtracting 1 is lost in rounding, so that case has equal ends on Y too; in the
        // others the ends are reversed.
        plot.y_axis.maximum = c.value - 1; // below the minimum
        frame({});
        EXPECT_EQ(plot.x_axis.maximum, c.expected_max) << c.value;
        EXPECT_GT(plot.y_axis.maximum, plot.y_axis.minimum) << c.value;
        for (const ImDrawVert& v : vertices)
            ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y)) << c.value;
    }
}

TEST_F(PlotDrawTest, CanvasBelowOnePixelIgnoresPanAndZoom) {
    plot.x_axis.label = "X axis";
    plot.x_axis.show_tick_labels = true;
    // 40 pixels high: the labels under the canvas leave it no height.
    frame(at(100, 30), 240.0f, 40.0f);
    frame(at(100, 30, true, false, -1.0f), 240.0f, 40.0f);
    frame(at(110, 34, true, false, 1.0f), 240.0f, 40.0f);
    frame(at(140, 40, true), 240.0f, 40.0f);
    frame(at(140, 40), 240.0f, 40.0f);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(plot.x_axis.minimum, 0.0f);
    EXPECT_EQ(plot.x_axis.maximum, 100.0f);
    EXPECT_EQ(plot.y_axis.minimum, 0.0f);
    EXPECT_EQ(plot.y_axis.maximum, 100.0f);
    // Starting from NaN means the check passes only if both outputs were written, and written
    // without a division by the missing height.
    float x = NaN, y = NaN;
    imgui::imgui_plot_get_mouse_position(&x, &y);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

TEST_F(PlotDrawTest, YLabelIsWrittenUpwardsAtTheGridLeft) {
    plot.y_axis.label = "Y axis";
    bare_canvas();
    frame({});
    const float fs = ImGui::GetFontSize();
    // The bounds start inside out, so the first matching vertex sets all four. If none matches,
    // lo_x stays above hi_x and the assertion below fails instead of passing on an empty box.
    float lo_x = 1e9f, hi_x = -1e9f, lo_y = 1e9f, hi_y = -1e9f;
    for (const ImDrawVert& v : vertices) {
        // Keeps only text vertices within one font size of the left edge, where the turned label
        // stands.
        if (v.col != ImGui::GetColorU32(ImGuiCol_Text) || v.pos.x > LEFT + fs) continue;
        lo_x = std::min(lo_x, v.pos.x);
        hi_x = std::max(hi_x, v.pos.x);
        lo_y = std::min(lo_y, v.pos.y);
        hi_y = std::max(hi_y, v.pos.y);
    }
    ASSERT_LT(lo_x, hi_x);
    EXPECT_GE(lo_x, LEFT);
    // Turned text swaps its extents: the box is at most one line height wide and as tall as the
    // text is normally wide. The few pixels of tolerance allow for the blank margins around the
    // glyphs.
    EXPECT_LE(hi_x - lo_x, fs);
    const float text_width = ImGui::CalcTextSize("Y axis").x;
    EXPECT_NEAR(hi_y - lo_y, text_width, 3.0f);
    EXPECT_NEAR((lo_y + hi_y) / 2, TOP + SIDE / 2, 3.0f);
}

TEST_F(PlotDrawTest, RegistryDrawNeedsAWindowAndAKnownPlot) {
    LogCapture log;
    const int id = imgui::imgui_plot_create("registry");
    // Each flag starts as the opposite of what is expected, so a call that never ran would fail
    // the test too.
    bool outside = true, unknown = true, null_label = true, inside = false;
    run_frame([&] {
        // Made before any Begin, when only ImGui's implicit fallback window is current, which
        // doesn't count as a window to draw in.
        outside = imgui::imgui_plot_draw(id, "p", 0, 100, 100);
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoSavedSettings);
        unknown = imgui::imgui_plot_draw(id + 1000, "p", 0, 100, 100);
        null_label = imgui::imgui_plot_draw(id, nullptr, 0, 100, 100);
        inside = imgui::imgui_plot_draw(id, "p", 0, 100, 100);
        ImGui::End();
    });
    EXPECT_FALSE(outside);
    EXPECT_TRUE(log.contains("imgui::imgui_plot_draw() - called outside a window"));
    // The widget itself refuses the same.
    imgui::PlotWidget direct;
    bool direct_outside = true, direct_null = true;
    run_frame([&] {
        direct_outside = direct.draw_frame("p", 100, 100);
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoSavedSettings);
        direct_null = direct.draw_frame(nullptr, 100, 100);
        ImGui::End();
    });
    EXPECT_FALSE(direct_outside);
    EXPECT_FALSE(direct_null);
    // Here the frame has already ended, so the widget must refuse without any open window or
    // running frame.
    EXPECT_FALSE(direct.draw_frame("no frame", 100, 100));
    EXPECT_FALSE(unknown);
    EXPECT_FALSE(null_label);
    EXPECT_TRUE(inside);
    // This fixture has no registry clean-up of its own, so the plot created above is removed here.
    imgui::imgui_plot_killall();
}

} // namespace
} // namespace qvk
