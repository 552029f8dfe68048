// The plot binding: the ring of a point series, where items land in pixels
// (the diagonal, bars, pie slices, the axis-code rule, the item style's
// colours), mouse queries, pan and fit, long lines within 16-bit indices, and
// every misuse refused with a line, on a real headless context.
#include "common/gui_frame.h"
#include "common/log_capture.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_implot.h"

#include <GL/gl.h>
#include <imgui/imgui_internal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::GuiInput;
using test::LogCapture;
using test::Rgba;

// Plot flags: no title, legend, menus, box selection or mouse text.
constexpr int CANVAS_ONLY = 1 | 2 | 4 | 16 | 32;
// Axis flags: no label, grid, tick marks or tick labels.
constexpr int NO_DECORATIONS = 1 | 2 | 4 | 8;
// Limits given with this condition are applied anew at each begin. The tests draw one plot id,
// "##canvas", over many frames, and without it a later frame could keep the limits an earlier one
// had set.
constexpr int COND_ALWAYS = 1;
// Plot colours: frame, plot background, plot border.
constexpr int COL_FRAME_BG = 0, COL_PLOT_BG = 1, COL_PLOT_BORDER = 2;

// Pixels stored row by row, so (x, y) sits at y * width + x: in a copy 100 wide, (3, 2) is element
// 203. Nothing checks the range; callers keep x and y inside the copied area.
struct Pixels {
    int width = 0, height = 0;
    std::vector<Rgba> rgba; // top row first
    Rgba at(int x, int y) const { return rgba[static_cast<size_t>(y * width + x)]; }
};

// Copies the lower-left width x height pixels of the current read framebuffer, so it has to follow
// the frame under test. OpenGL hands rows over bottom first; the loop flips them to match the
// y-down mouse and window coordinates. With a height of 4, row 0 of the result comes from row 3 of
// the copy.
Pixels read_pixels(int width, int height) {
    std::vector<Rgba> bottom_up(static_cast<size_t>(width * height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Four bytes per pixel are written straight into the vector's storage, which relies on Rgba
    // being exactly four packed bytes.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    Pixels p{width, height, std::vector<Rgba>(bottom_up.size())};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.rgba[static_cast<size_t>(y * width + x)] =
                bottom_up[static_cast<size_t>((height - 1 - y) * width + x)];
    return p;
}

// Count, bounding box and centre of mass of a set of pixels. The bounds start inverted so that the
// first add() sets all four of them.
struct Region {
    int count = 0;
    int min_x = INT_MAX, min_y = INT_MAX, max_x = INT_MIN, max_y = INT_MIN;
    double sum_x = 0, sum_y = 0;
    std::vector<std::pair<int, int>> points;
    void add(int x, int y) {
        ++count;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
        sum_x += x;
        sum_y += y;
        points.emplace_back(x, y);
    }
    // Both bounds are inclusive: pixels 10 to 12 give a width of 3. An empty region has no
    // meaningful size or centre (the bounds are still inverted, and the centre divides by zero),
    // so tests assert on count before they use these.
    int width() const { return max_x - min_x + 1; }
    int height() const { return max_y - min_y + 1; }
    double centre_x() const { return sum_x / count; }
    double centre_y() const { return sum_y / count; }
};

// Scans by row from the top left, so the points come out ordered by y and then by x. When nothing
// matches, the region has count 0.
Region pixels_where(const Pixels& p, const std::function<bool(const Rgba&)>& match) {
    Region r;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (match(p.at(x, y))) r.add(x, y);
    return r;
}

// Each colour channel has to lie less than 40 from the wanted value; alpha is ignored. Pure red
// therefore accepts 216 to 255 in red and 0 to 39 in the others, which drops the darker pixels
// where an anti-aliased edge blends into the black canvas.
bool is_colour(const Rgba& c, int r, int g, int b) {
    return std::abs(c[0] - r) < 40 && std::abs(c[1] - g) < 40 && std::abs(c[2] - b) < 40;
}

bool is_red(const Rgba& c) {
    return is_colour(c, 255, 0, 0);
}

// Near black, whatever the alpha: 39 in a channel still passes, 40 does not.
bool is_background(const Rgba& c) {
    return c[0] < 40 && c[1] < 40 && c[2] < 40;
}

// The item style persists from one call to the next, so a test that sets it affects whatever is
// drawn later. An alpha of -1 asks for the automatic colour in place of the one given.
void spec_defaults() {
    imgui::implot_spec_line_params(0, 0, 0, -1, 1);
    imgui::implot_spec_fill_params(0, 0, 0, -1, 1);
    const float automatic[4] = {0, 0, 0, -1};
    imgui::implot_spec_marker_params(-2, 4, automatic, automatic);
}

// Makes a point series and returns its id. A capacity of 0 lets it grow without bound; a positive
// one makes it a ring that overwrites its oldest point once full. Callers need not kill the
// series, as TearDown() does so.
int series(const std::vector<std::pair<float, float>>& points, int capacity = 0) {
    const int id = imgui::implot_create_dataplot(capacity);
    for (const auto& [x, y] : points)
        imgui::implot_add_data(id, x, y);
    return id;
}

class ImPlotTest : public GuiFrameTest {
protected:
    // Test bodies leave their series alive and their item style in force; both are undone here,
    // ahead of the base class's own teardown.
    void TearDown() override {
        imgui::implot_killall_dataplots();
        spec_defaults();
        GuiFrameTest::TearDown();
    }

    // The host's window over the whole display, inside it a plot filling it.
    static void host_window(const std::function<void()>& body) {
        // Position and size apply to the next Begin(), so they must come before it. End() is due
        // whatever Begin() returned, which is why its result is not looked at.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(WIDTH, HEIGHT));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    }

    // A black canvas without decorations; `setup` runs before the items,
    // with X1 and Y1 already given the limits (unless `limits` is null).
    ImDrawData* canvas_frame(const std::function<void()>& items, const float* limits = nullptr,
                             const std::function<void()>& setup = {}, const GuiInput& input = {}) {
        // The returned draw data is what segments_x() and the index test inspect; the other tests
        // ignore it and read the framebuffer.
        return run_frame(
            [&] {
                host_window([&] {
                    // Frame, plot background and border all turn opaque black, so that a pixel
                    // count by colour finds the items alone. The three pushes are matched by the
                    // pop of 3, which stands outside the begin check so that the stack balances
                    // even if the plot does not begin.
                    for (int col : {COL_FRAME_BG, COL_PLOT_BG, COL_PLOT_BORDER})
                        imgui::implot_push_style_color(col, 0, 0, 0, 1);
                    // These limits belong to the next plot begun and have to be given before the
                    // begin call.
                    if (limits != nullptr)
                        imgui::implot_set_next_plot_limits(limits[0], limits[1], limits[2], limits[3],
                                                           COND_ALWAYS);
                    if (imgui::implot_begin_plot_v2("##canvas", -1, -1, CANVAS_ONLY)) {
                        // Axis setup has to precede the items, because the first item closes the
                        // setup phase. Axes are numbered from 0 to 5 here, with the first y axis
                        // at 3, whereas implot_setup_axis_limits() and implot_setup_axis_scale()
                        // take 1 for y.
                        imgui::implot_setup_axis(nullptr, 0, NO_DECORATIONS);
                        imgui::implot_setup_axis(nullptr, 3, NO_DECORATIONS);
                        if (setup) setup();
                        items();
                        imgui::implot_end_plot();
                    }
                    imgui::implot_pop_style_color(3);
                });
            },
            input);
    }
};

// --- the point series ----------------------------------------------------------------------

TEST_F(ImPlotTest, RingOfThreeFedFiveKeepsTheLastThreeWithWritePositionTwo) {
    // The first three points fill slots 0 to 2, the fourth overwrites slot 0 and the fifth slot 1.
    // The next write would go to slot 2, which is the offset reported and also the slot of the
    // oldest point held.
    const int id = series({{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}}, 3);
    EXPECT_EQ(imgui::implot_get_data_size(id), 3u);
    EXPECT_EQ(imgui::implot_get_data_offset(id), 2);
    // Without a capacity nothing is overwritten, so the oldest point stays in slot 0 and the
    // offset stays 0.
    const int unlimited = series({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, 0);
    EXPECT_EQ(imgui::implot_get_data_size(unlimited), 5u);
    EXPECT_EQ(imgui::implot_get_data_offset(unlimited), 0);
    EXPECT_TRUE(imgui::implot_set_data(id, 7, 0, 0)); // no such point: nothing written, still true
    EXPECT_EQ(imgui::implot_get_data_size(id), 3u);
}

// Segments of the line drawn in `colour`, each as its start and end pixel x.
std::vector<std::pair<float, float>> segments_x(const ImDrawData* data, ImU32 colour) {
    std::vector<std::pair<float, float>> out;
    for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
        const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
        // A segment is taken to be four consecutive vertices of exactly the wanted colour. On a
        // mismatch the scan moves on by one vertex, so a run may start anywhere; on a match the
        // extra 3 and the loop's own step skip the whole quad.
        for (int i = 0; i + 3 < v.Size; ++i) {
            if (v[i].col != colour || v[i + 1].col != colour || v[i + 2].col != colour ||
                v[i + 3].col != colour)
                continue;
            // Corners 0 and 3 lie on either side of the segment's start and corners 1 and 2 on
            // either side of its end, so their averages give the x of the centre line, free of the
            // line's thickness.
            out.emplace_back((v[i].pos.x + v[i + 3].pos.x) * 0.5f, (v[i + 1].pos.x + v[i + 2].pos.x) * 0.5f);
            i += 3;
        }
    }
    return out;
}

TEST_F(ImPlotTest, LineOffsetsWrapAndMinusOneStartsAtTheOldestPoint) {
    // Held in array order: (4, 40), (5, 50), (3, 30); the write position is 2.
    const int id = series({{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}}, 3);
    // An opaque pure green, so that the vertex colour equals the constant passed to segments_x()
    // below.
    imgui::implot_spec_line_params(0, 1, 0, 1, 2);
    const float limits[4] = {2.5f, 5.5f, 0, 60};
    // Offsets wrap by the number of points held, 3 here: -4 and 5 both land on slot 2, the oldest
    // point, and give x = 3, 4, 5. Offset 0 starts at slot 0 and gives 4, 5, 3, a line that turns
    // back on itself.
    const struct {
        int count, offset;
        bool oldest_first;
    } CASES[] = {{-1, -1, true}, {-1, 0, false}, {-1, 2, true}, {-1, -4, true},
                 {-1, 5, true},  {10, -1, true}}; // a count past the points held draws the points held
    for (const auto& c : CASES) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " offset " << c.offset);
        bool drawn = false;
        const ImDrawData* data = canvas_frame(
            [&] { drawn = imgui::implot_draw_plotline(id, "ring", c.count, c.offset, -1); }, limits);
        EXPECT_TRUE(drawn);
        const auto segments = segments_x(data, IM_COL32(0, 255, 0, 255));
        // Three points make two segments. The limits 2.5 to 5.5 and 0 to 60 hold all three points,
        // so none is lost to clipping.
        ASSERT_EQ(segments.size(), 2u);
        // True when x rises through both segments. For offset 0 the second one runs from 5 back to
        // 3, so the last comparison fails.
        const bool increasing = segments[0].first < segments[0].second &&
                                segments[0].second <= segments[1].first &&
                                segments[1].first < segments[1].second;
        EXPECT_EQ(increasing, c.oldest_first);
    }
}

TEST_F(ImPlotTest, EmptyRecordsZeroCountsAndUnknownIdsDrawNothingSilently) {
    // One series without points and one with two points but no pie slices, so the pie chart call
    // on the second also has nothing to draw.
    const int empty = imgui::implot_create_dataplot(0);
    const int full = series({{0, 0}, {1, 1}});
    LogCapture log;
    std::vector<bool> results;
    canvas_frame([&] {
        results.push_back(imgui::implot_draw_plotline(empty, "a", -1, -1, -1));
        results.push_back(imgui::implot_draw_plotline(full, "b", 0, 0, 0));
        results.push_back(imgui::implot_draw_plotline(full, "c", -2, 0, 0));
        results.push_back(imgui::implot_draw_plotline(12345678, "d", -1, -1, -1));
        results.push_back(imgui::implot_draw_plotscatter(empty, "e", -1, 0, 0));
        results.push_back(imgui::implot_draw_plotbars(empty, "f", -1, 0, 0.5f, true));
        results.push_back(imgui::implot_draw_plotpiechart(full, 0.5f, 0.5f, 0.3f, false, "%.1f", 90));
    });
    // Seven calls, seven refusals. Results are gathered in the frame and compared after it, so a
    // call that never ran shows up as a wrong length.
    EXPECT_EQ(results, std::vector<bool>(7, false));
    // The binding's lines carry the function name, so the shared prefix catches a message from any
    // of the plot calls.
    EXPECT_FALSE(log.contains("implot_"));
    EXPECT_FALSE(imgui::implot_kill_dataplot(12345678));
    EXPECT_TRUE(imgui::implot_kill_dataplot(full));
    // A killed id acts like an unknown one and reports no points.
    EXPECT_EQ(imgui::implot_get_data_size(full), 0u);
}

// --- where items land ---------------------------------------------------------------------------

TEST_F(ImPlotTest, YEqualsXWithFixedLimitsLightsTheDiagonal) {
    const int id = series({{0, 0}, {1, 1}});
    imgui::implot_spec_line_params(1, 0, 0, 1, 3);
    const float limits[4] = {0, 1, 0, 1};
    canvas_frame([&] { EXPECT_TRUE(imgui::implot_draw_plotline(id, "y = x", -1, -1, -1)); }, limits);
    const Region red = pixels_where(read_pixels(WIDTH, HEIGHT), is_red);
    // Has to hold before the sizes and centres below are used, as they mean nothing for an empty
    // region.
    ASSERT_GT(red.count, 200);
    EXPECT_GT(red.width(), WIDTH * 3 / 4);
    EXPECT_GT(red.height(), HEIGHT * 3 / 4);
    // Screen y grows downwards: the rising diagonal keeps x + y constant.
    const double level = red.centre_x() + red.centre_y();
    // Each red pixel's x + y may stray 5 from the mean, which leaves room for the 3 pixel line
    // width. The sum is constant only where the plot is as wide as it is high; in a wider plot it
    // would drift along the line.
    for (const auto& [x, y] : red.points)
        ASSERT_NEAR(x + y, level, 5.0) << x << ", " << y;
}

// The upright bar for the point (4, 2) is 0.5 wide and 2 high on axes of equal range, a ratio of 4
// in a square plot, which clears the threshold of 3. Outline and fill are both red, so the bar
// counts as one region.
TEST_F(ImPlotTest, BarsStandUprightOrLieAlongXAsVerticalSays) {
    const int id = series({{4, 2}});
    imgui::implot_spec_line_params(1, 0, 0, 1, 1);
    imgui::implot_spec_fill_params(1, 0, 0, 1, 1);
    const float limits[4] = {0, 5, 0, 5};
    for (bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        canvas_frame([&] { EXPECT_TRUE(imgui::implot_draw_plotbars(id, "bar", -1, 0, 0.5f, vertical)); },
                     limits);
        const Region red = pixels_where(read_pixels(WIDTH, HEIGHT), is_red);
        ASSERT_GT(red.count, 100);
        if (vertical)
            EXPECT_GT(red.height(), 3 * red.width());
        else
            EXPECT_GT(red.width(), 3 * red.height());
    }
}

TEST_F(ImPlotTest, PieSlicesTurnCounterClockwiseFromTheStartAngleByTheirShares) {
    const float limits[4] = {0, 1, 0, 1};
    const struct {
        // Slices run counter-clockwise from 90 degrees. The values 1, 1, 2 add up to 4 and are
        // scaled to a quarter, a quarter and a half: 90 to 180, 180 to 270, and 270 round to 90.
        // The values 0.25 and 0.25 add up to less than 1 and stay as they are, which leaves the
        // right half empty.
        std::vector<float> values;
        // Colour index (0, 1, 2 of the slices, -1 background) at angles 45,
        // 85, 95, 135, 175, 185, 225, 265, 275, 315 degrees.
        std::vector<int> expected;
    } CASES[] = {
        {{1, 1, 2}, {2, 2, 0, 0, 0, 1, 1, 1, 2, 2}},          // normalised: quarter, quarter, half
        {{0.25f, 0.25f}, {-1, -1, 0, 0, 0, 1, 1, 1, -1, -1}}, // fractions of the circle
    };
    // Has to match `expected` entry by entry, since one index reads both. Apart from the mid-slice
    // angles, the samples lie 5 degrees to either side of the slice edges at 90, 180 and 270, so a
    // small error in the start angle or the shares shows.
    const double ANGLES[] = {45, 85, 95, 135, 175, 185, 225, 265, 275, 315};
    for (const auto& c : CASES) {
        SCOPED_TRACE(testing::Message() << c.values.size() << " slices");
        const int id = imgui::implot_create_dataplot(0);
        const char* const LABELS[] = {"a", "b", "c"};
        for (size_t i = 0; i < c.values.size(); ++i)
            imgui::implot_add_pie_chart_data(id, LABELS[i], c.values[i]);
        canvas_frame(
            [&] { EXPECT_TRUE(imgui::implot_draw_plotpiechart(id, 0.5f, 0.5f, 0.4f, false, "", 90)); },
            limits);
        const Pixels p = read_pixels(WIDTH, HEIGHT);
        // Slices are coloured; the window's border is grey.
        const Region shape = pixels_where(p, [](const Rgba& c) {
            // The spread between the strongest and weakest channel: greys, black and white have
            // almost none, however bright they are.
            return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) > 40;
        });
        ASSERT_GT(shape.count, 1000);
        // The left half is always drawn; a half pie's right edge is its centre.
        const double centre_y = (shape.min_y + shape.max_y) * 0.5, ry = shape.height() * 0.5;
        // The radius in x is half the box of a full pie but the whole box of a left half. With a
        // radius of 80 pixels the full pie is 160 wide and the half 80, and both give 80. In
        // height both shapes span the full circle, so ry needs no such choice.
        const double rx = (shape.max_x - shape.min_x) * (c.expected[0] == -1 ? 1.0 : 0.5);
        const double centre_x = shape.min_x + rx;
        std::vector<Rgba> slice_colour(3, Rgba{0, 0, 0, 0});
        std::vector<bool> known(3, false);
        for (size_t a = 0; a < std::size(ANGLES); ++a) {
            const double t = ANGLES[a] * M_PI / 180.0;
            // Samples at 0.7 of the radius, well inside the rim and away from the centre where the
            // slices meet. The sine is subtracted because screen y grows downwards.
            const int x = static_cast<int>(std::lround(centre_x + 0.7 * rx * std::cos(t)));
            const int y = static_cast<int>(std::lround(centre_y - 0.7 * ry * std::sin(t)));
            const Rgba got = p.at(x, y);
            const int want = c.expected[a];
            SCOPED_TRACE(testing::Message() << ANGLES[a] << " degrees");
            if (want < 0) {
                EXPECT_TRUE(is_background(got));
                continue;
            }
            EXPECT_FALSE(is_background(got));
            // The first sample in a slice becomes its reference colour and later ones have to
            // agree with it within 8 per channel. The test thus needs no knowledge of which
            // colours the colormap hands out.
            if (!known[static_cast<size_t>(want)]) {
                slice_colour[static_cast<size_t>(want)] = got;
                known[static_cast<size_t>(want)] = true;
            }
            EXPECT_TRUE(test::near(got, slice_colour[static_cast<size_t>(want)], 8));
        }
        // Slices that differ must also look different. Where only two slices were drawn the third
        // stays unknown and is left out.
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j)
                if (known[static_cast<size_t>(i)] && known[static_cast<size_t>(j)]) {
                    EXPECT_FALSE(test::near(slice_colour[static_cast<size_t>(i)],
                                            slice_colour[static_cast<size_t>(j)], 8));
                }
    }
}

TEST_F(ImPlotTest, AxisCodeOneSetsTheYAxisAndEveryOtherCodeTheXAxis) {
    const int id = series({{0.5f, 0.5f}});
    const float red[4] = {1, 0, 0, 1};
    imgui::implot_spec_marker_params(1, 5, red, red);
    const float limits[4] = {0, 1, 0, 1};
    // Code 2 is accepted and changes the x axis just as 0 does; it is not refused as out of range.
    for (int code : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "axis code " << code);
        canvas_frame([&] { EXPECT_TRUE(imgui::implot_draw_plotscatter(id, "point", -1, 0, 0)); }, limits,
                     [&] { EXPECT_TRUE(imgui::implot_setup_axis_limits(code, 0, 10, COND_ALWAYS)); });
        const Region point = pixels_where(read_pixels(WIDTH, HEIGHT), is_red);
        ASSERT_GT(point.count, 10);
        // 0.5 of 0..10 sits near the axis start, 0.5 of 0..1 in the middle.
        if (code == 1) {
            // The widened axis puts the point 5 percent from its start: near the bottom for y,
            // where screen y is largest, and near the left edge for x. The other axis keeps 0 to
            // 1, so there the point stays central.
            EXPECT_NEAR(point.centre_x(), WIDTH / 2.0, 20.0);
            EXPECT_GT(point.centre_y(), HEIGHT * 0.8);
        } else {
            EXPECT_LT(point.centre_x(), WIDTH * 0.2);
            EXPECT_NEAR(point.centre_y(), HEIGHT / 2.0, 20.0);
        }
    }
}

TEST_F(ImPlotTest, EachScalePutsItsMidpointHalfwayUpThePlot) {
    const float red[4] = {1, 0, 0, 1};
    imgui::implot_spec_marker_params(1, 5, red, red);
    const float limits[4] = {0, 1, 0, 1};
    // Linear and time axes have their arithmetic mean in the middle, 5 and 43200. The logarithmic
    // one has the geometric mean: 10 for 1 to 100, where a linear axis would place 10 only about 9
    // percent up. The last scale is symmetric about zero, so 0 is the middle of -100 to 100.
    const struct {
        int scale;
        double minimum, maximum;
        float middle;
    } CASES[] = {{0, 0, 10, 5}, {1, 0, 86400, 43200}, {2, 1, 100, 10}, {3, -100, 100, 0}};
    for (const auto& c : CASES) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        const int id = series({{0.5f, c.middle}});
        canvas_frame([&] { EXPECT_TRUE(imgui::implot_draw_plotscatter(id, "point", -1, 0, 0)); }, limits,
                     [&] {
                         // Only the y axis changes scale and range; x keeps its 0 to 1, with the
                         // point at 0.5.
                         EXPECT_TRUE(imgui::implot_setup_axis_scale(1, c.scale));
                         EXPECT_TRUE(imgui::implot_setup_axis_limits(1, c.minimum, c.maximum, COND_ALWAYS));
                     });
        const Region point = pixels_where(read_pixels(WIDTH, HEIGHT), is_red);
        ASSERT_GT(point.count, 10);
        EXPECT_NEAR(point.centre_y(), HEIGHT / 2.0, 4.0);
    }
}

TEST_F(ImPlotTest, TheItemStyleColoursReachTheDrawnItems) {
    const int diagonal = series({{0, 0}, {1, 1}});
    const int level = series({{0, 0.5f}, {1, 0.5f}});
    const int dots = series({{0.25f, 0.25f}, {0.75f, 0.75f}});
    const float yellow[4] = {1, 1, 0, 1};
    const float limits[4] = {0, 1, 0, 1};
    const struct {
        const char* name;
        std::function<void()> spec;
        std::function<bool()> draw;
        int r, g, b;
    } CASES[] = {
        {"line", [] { imgui::implot_spec_line_params(0, 1, 0, 1, 3); },
         [&] { return imgui::implot_draw_plotline(diagonal, "line", -1, -1, -1); }, 0, 255, 0},
        {"fill", [] { imgui::implot_spec_fill_params(0, 0, 1, 1, 1); },
         [&] { return imgui::implot_draw_plotshaded(level, "shaded", -1, 0, 0); }, 0, 0, 255},
        {"marker", [&] { imgui::implot_spec_marker_params(2, 6, yellow, yellow); },
         [&] { return imgui::implot_draw_plotscatter(dots, "dots", -1, 0, 0); }, 255, 255, 0},
        {"line marker", [&] { imgui::implot_spec_marker_params(0, 6, yellow, yellow); },
         [&] { return imgui::implot_draw_plotline(dots, "marked", -1, -1, -1); }, 255, 255, 0},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        // Undoes the style of the case before, which would otherwise still be in force.
        spec_defaults();
        canvas_frame([&] { EXPECT_TRUE(c.draw()); }, limits);
        // A control drawing with the automatic style: if it already held the case's colour,
        // finding that colour after the spec call would prove nothing.
        EXPECT_EQ(pixels_where(read_pixels(WIDTH, HEIGHT),
                               [&](const Rgba& p) { return is_colour(p, c.r, c.g, c.b); })
                      .count,
                  0)
            << "the automatic colour is not the case's";
        c.spec();
        canvas_frame([&] { EXPECT_TRUE(c.draw()); }, limits);
        EXPECT_GT(pixels_where(read_pixels(WIDTH, HEIGHT),
                               [&](const Rgba& p) { return is_colour(p, c.r, c.g, c.b); })
                      .count,
                  20);
    }
}

TEST_F(ImPlotTest, StyleStacksReachThePlot) {
    const int id = series({{0, 0}, {1, 1}});
    const float limits[4] = {0, 1, 0, 1};
    // The alpha of -1 leaves the colour to the colormap; an explicit line colour would hide
    // whether the pushed colormap is used.
    imgui::implot_spec_line_params(0, 0, 0, -1, 3);
    // The last colormap's first colour is white.
    canvas_frame(
        [&] {
            EXPECT_TRUE(imgui::implot_push_colormap(15));
            EXPECT_TRUE(imgui::implot_draw_plotline(id, "white", -1, -1, -1));
            EXPECT_TRUE(imgui::implot_pop_colormap(1));
        },
        limits);
    EXPECT_GT(
        pixels_where(read_pixels(WIDTH, HEIGHT), [](const Rgba& p) { return is_colour(p, 255, 255, 255); })
            .count,
        200);
    // Builds its own frame, as canvas_frame() pushes a black plot background of its own inside the
    // one under test.
    run_frame([&] {
        host_window([&] {
            EXPECT_TRUE(imgui::implot_push_style_color(COL_PLOT_BG, 1, 0, 0, 1));
            EXPECT_TRUE(imgui::implot_push_style_var_1f(2, 0.0f)); // plot border size
            EXPECT_TRUE(imgui::implot_begin_plot_v2("##red", -1, -1, CANVAS_ONLY));
            EXPECT_TRUE(imgui::implot_end_plot());
            EXPECT_TRUE(imgui::implot_pop_style_var(1));
            EXPECT_TRUE(imgui::implot_pop_style_color(1));
        });
    });
    // The plot has no items, so its middle shows the background colour.
    EXPECT_TRUE(is_red(test::gl_read_pixel(WIDTH / 2, HEIGHT / 2)));
}

TEST_F(ImPlotTest, LegendAndMouseTextSitWhereTheirSetupPlacesThem) {
    // Locations are bits, north 1, south 2, west 4 and east 8, and a corner combines two of them.
    constexpr int NORTH_EAST = 1 | 8, SOUTH_WEST = 2 | 4;
    constexpr int COL_INLAY_TEXT = 7, MOUSE_TEXT_SHOW_ALWAYS = 4;
    // Off the plot's limits: only the legend's swatch shows the line's red.
    const int id = series({{5, 5}, {6, 6}});
    imgui::implot_spec_line_params(1, 0, 0, 1, 1);
    const struct {
        const char* name;
        int location;
        bool legend;
    } CASES[] = {{"legend north-east", NORTH_EAST, true},
                 {"legend south-west", SOUTH_WEST, true},
                 {"mouse text north-east", NORTH_EAST, false},
                 {"mouse text south-west", SOUTH_WEST, false}};
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        run_frame([&] {
            host_window([&] {
                for (int col : {COL_FRAME_BG, COL_PLOT_BG, COL_PLOT_BORDER})
                    imgui::implot_push_style_color(col, 0, 0, 0, 1);
                // Makes the mouse text red, so that one red search serves both kinds of case. The
                // begin flags then hide whichever of the two is not being tested: 4 hides the
                // mouse text and 2 the legend, so the red found comes from one source.
                imgui::implot_push_style_color(COL_INLAY_TEXT, 1, 0, 0, 1);
                imgui::implot_set_next_plot_limits(0, 1, 0, 1, COND_ALWAYS);
                // No title; the legend or the mouse text as the case says.
                ASSERT_TRUE(imgui::implot_begin_plot_v2("##placed", -1, -1, 1 | (c.legend ? 4 : 2)));
                imgui::implot_setup_axis(nullptr, 0, NO_DECORATIONS);
                imgui::implot_setup_axis(nullptr, 3, NO_DECORATIONS);
                if (c.legend)
                    EXPECT_TRUE(imgui::implot_setup_legend(c.location, 0));
                else
                    EXPECT_TRUE(imgui::implot_setup_mouse_text(c.location, MOUSE_TEXT_SHOW_ALWAYS));
                if (c.legend) imgui::implot_draw_plotline(id, "series", -1, -1, -1);
                imgui::implot_end_plot();
                // Four pushes were made: the three black backgrounds and the red text.
                imgui::implot_pop_style_color(4);
            });
        });
        const Region red = pixels_where(read_pixels(WIDTH, HEIGHT), is_red);
        ASSERT_GT(red.count, 10);
        if (c.location == NORTH_EAST) {
            // Northern means a small y, since the copied rows run from the top down.
            EXPECT_GT(red.centre_x(), WIDTH * 0.6);
            EXPECT_LT(red.centre_y(), HEIGHT * 0.4);
        } else {
            EXPECT_LT(red.centre_x(), WIDTH * 0.4);
            EXPECT_GT(red.centre_y(), HEIGHT * 0.6);
        }
    }
}

// --- mouse --------------------------------------------------------------------------------------

TEST_F(ImPlotTest, MousePositionHoverPanAndFit) {
    const float limits[4] = {0, 1, 0, 1};
    float x = -1, y = -1;
    bool hovered = false;
    // Runs inside a begun plot, where these queries are allowed, and leaves its answers in the
    // outer variables for checks after the frame.
    auto query = [&] {
        hovered = imgui::implot_is_hovered();
        EXPECT_TRUE(imgui::implot_get_mouse_pos(-1, &x, &y));
    };
    GuiInput centre;
    centre.mouse_x = WIDTH / 2;
    centre.mouse_y = HEIGHT / 2;
    // Drawn twice because ImGui works out the hovered window at the start of a frame from the
    // windows of the frame before. The first frame lays the plot out, the second one can report it
    // as hovered.
    canvas_frame(query, limits, {}, centre);
    canvas_frame(query, limits, {}, centre);
    EXPECT_TRUE(hovered);
    EXPECT_NEAR(x, 0.5f, 0.03f);
    EXPECT_NEAR(y, 0.5f, 0.03f);
    canvas_frame(query, limits);
    EXPECT_FALSE(hovered);

    // A drag carries the value under the mouse with it (limits given once).
    const int id = series({{10, 100}, {20, 200}});
    // Gives no limits, unlike canvas_frame() with its limits forced in each frame, which would
    // cancel any pan or zoom at the next begin. State carries over from call to call through the
    // plot's id.
    auto plot = [&](const GuiInput& input) {
        run_frame(
            [&] {
                host_window([&] {
                    if (imgui::implot_begin_plot_v2("##pan", -1, -1, CANVAS_ONLY)) {
                        imgui::implot_draw_plotline(id, "line", -1, -1, -1);
                        query();
                        imgui::implot_end_plot();
                    }
                });
            },
            input);
    };
    plot(centre);
    plot(centre); // fitted to the data at the first frame's end
    // The data spans 10 to 20 in x and 100 to 200 in y, so the centre of the fitted plot reads 15
    // and 150.
    EXPECT_NEAR(x, 15.0f, 1.0f);
    EXPECT_NEAR(y, 150.0f, 10.0f);
    const float before_x = x, before_y = y;
    GuiInput held = centre;
    held.left = true;
    // The button goes down in a frame without movement, so the move in the next frame counts as a
    // drag that began on the plot.
    plot(held);
    held.mouse_x += 30;
    held.mouse_y += 20;
    plot(held);
    // The axes move along with the mouse, so the value beneath it stays what it was although the
    // mouse is now 30 and 20 pixels away. Without the pan the reading would change.
    EXPECT_NEAR(x, before_x, 0.2f);
    EXPECT_NEAR(y, before_y, 2.0f);
    // Ends the drag before the wheel is turned, so that the zoom is tested by itself.
    held.left = false;
    plot(held);
    GuiInput wheel = held;
    wheel.wheel = 1.0f;
    plot(wheel);
    EXPECT_NEAR(x, before_x, 0.2f); // zooms about the mouse
}

// --- 16-bit indices -----------------------------------------------------------------------------

TEST_F(ImPlotTest, LongLinesStayWithinSixteenBitIndices) {
    // Far more than 16-bit indices can reach from one base: 99999 segments of four vertices make
    // 399996, against 65536 addressable.
    constexpr int POINTS = 100000;
    const int id = imgui::implot_create_dataplot(POINTS);
    for (int i = 0; i < POINTS; ++i)
        imgui::implot_add_data(id, static_cast<float>(i), std::sin(i * 0.01f));
    // The whole sine wave lies within these limits, so no segment is dropped for being out of
    // view.
    const float limits[4] = {0, POINTS, -1.5f, 1.5f};
    ImGuiIO& io = ImGui::GetIO();
    const ImGuiBackendFlags backend = io.BackendFlags;
    for (bool offsets : {true, false}) {
        SCOPED_TRACE(offsets ? "with vertex offsets" : "without vertex offsets");
        if (offsets && !(backend & ImGuiBackendFlags_RendererHasVtxOffset)) continue;
        // Switches the renderer's announced ability for this frame only, to drive both paths of
        // the drawing code. The saved flags are put back after the loop.
        io.BackendFlags = offsets ? backend | ImGuiBackendFlags_RendererHasVtxOffset
                                  : backend & ~ImGuiBackendFlags_RendererHasVtxOffset;
        const ImDrawData* data =
            canvas_frame([&] { EXPECT_TRUE(imgui::implot_draw_plotline(id, "long", -1, -1, -1)); }, limits);
        ASSERT_NE(data, nullptr);
        int quads = 0;
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImDrawList* list = data->CmdLists[l];
            // With no vertex offset to move the base, an index has to reach any vertex of its
            // list, so the list must stay below 65536 vertices.
            if (!offsets) {
                EXPECT_LT(list->VtxBuffer.Size, 1 << 16);
            }
            for (const ImDrawCmd& cmd : list->CmdBuffer)
                EXPECT_LE(cmd.ElemCount, static_cast<unsigned>(list->IdxBuffer.Size));
            quads += list->VtxBuffer.Size / 4;
        }
        // With offsets the line has to be drawn in full: 99999 quads expected, more than the 99990
        // asked for. Without them only the buffer sizes are checked.
        if (offsets) {
            EXPECT_GT(quads, POINTS - 10);
        }
    }
    io.BackendFlags = backend;
}

// --- misuse -------------------------------------------------------------------------------------

TEST_F(ImPlotTest, MisuseIsRefusedWithALineAndNothingAsserts) {
    // The series holds both points and a slice, so a refusal below comes from the misuse and not
    // from a lack of data.
    const int id = series({{0, 0}, {1, 1}});
    imgui::implot_add_pie_chart_data(id, "slice", 1.0f);
    float x = 0, y = 0;
    const float limits[4] = {0, 1, 0, 1};
    // Where each call runs: 0 outside any plot (in a window), 1 inside a
    // plot, 2 inside a plot after its setup finished.
    const struct {
        const char* name;
        int where;
        // Runs within a frame and inside the host window, so a refusal is not due to a call
        // outside a frame.
        std::function<bool()> call;
        // Independent of `line`: the pie chart with a string format logs its complaint and still
        // returns true.
        bool result;
        const char* line; // null: nothing logged
    } CASES[] = {
        {"end without begin", 0, [] { return imgui::implot_end_plot(); }, false, "no plot is begun"},
        {"item outside a plot", 0, [&] { return imgui::implot_draw_plotline(id, "l", -1, -1, -1); }, false,
         "no plot is begun"},
        {"text outside a plot", 0, [] { return imgui::implot_plottext("t", 0, 0, false, 0, 0); }, false,
         "no plot is begun"},
        {"hover outside a plot", 0, [] { return imgui::implot_is_hovered(); }, false, "no plot is begun"},
        {"setup outside a plot", 0, [] { return imgui::implot_setup_finish(); }, false, "no plot is begun"},
        {"nested begin", 1, [] { return imgui::implot_begin_plot_v2("inner", 100, 100, 0); }, false,
         "already begun"},
        {"setup after finish", 2, [] { return imgui::implot_setup_axis_limits(0, 0, 1, 0); }, false,
         "already finished"},
        {"legend after finish", 2, [] { return imgui::implot_setup_legend(0, 0); }, false,
         "already finished"},
        {"string format", 1, [] { return imgui::implot_setup_axis_format(0, "%s"); }, false, "format"},
        {"integer format", 1, [] { return imgui::implot_setup_axis_format(1, "%d"); }, false, "format"},
        {"two floats", 1, [] { return imgui::implot_setup_axis_format(1, "%f %f"); }, false, "format"},
        {"float format", 1, [] { return imgui::implot_setup_axis_format(1, "%.2f %%"); }, true, nullptr},
        {"unknown axis", 1, [] { return imgui::implot_setup_axis("a", 6, 0); }, false, "axis"},
        {"unknown scale", 1, [] { return imgui::implot_setup_axis_scale(0, 4); }, false, "scale"},
        {"unknown condition", 1, [] { return imgui::implot_setup_axis_limits(0, 0, 1, 4); }, false,
         "condition"},
        {"x axis as y", 2, [&] { return imgui::implot_get_mouse_pos(0, &x, &y); }, false, "axes"},
        {"y axis as x", 2, [&] { return imgui::implot_get_mouse_pos_v2(3, 3, &x, &y); }, false, "axes"},
        {"null mouse pointer", 2, [&] { return imgui::implot_get_mouse_pos(-1, nullptr, &y); }, false,
         "null"},
        {"null text", 2, [] { return imgui::implot_plottext(nullptr, 0, 0, false, 0, 0); }, false, "null"},
        {"null label", 2, [&] { return imgui::implot_draw_plotline(id, nullptr, -1, -1, -1); }, false,
         "null"},
        {"pie string format", 2,
         [&] { return imgui::implot_draw_plotpiechart(id, 0.5f, 0.5f, 0.2f, false, "%s", 0); }, true,
         "format"},
        {"pop colours past the stack", 0, [] { return imgui::implot_pop_style_color(1); }, false,
         "pops past"},
        {"pop variables past the stack", 0, [] { return imgui::implot_pop_style_var(2); }, false,
         "pops past"},
        {"pop colormaps past the stack", 0, [] { return imgui::implot_pop_colormap(1); }, false, "pops past"},
        {"negative pop", 0, [] { return imgui::implot_pop_colormap(-1); }, false, "pops past"},
        {"unknown colour", 0, [] { return imgui::implot_push_style_color(16, 1, 1, 1, 1); }, false,
         "colour index"},
        {"negative colour", 0, [] { return imgui::implot_push_style_color(-1, 1, 1, 1, 1); }, false,
         "colour index"},
        {"unknown variable", 0, [] { return imgui::implot_push_style_var_1f(20, 1); }, false,
         "style variable"},
        {"float push on a pair", 0, [] { return imgui::implot_push_style_var_1f(10, 1); }, false, "pair"},
        {"integer push on a float", 0, [] { return imgui::implot_push_style_var_1i(2, 1); }, false,
         "a float"},
        {"integer push on a pair", 0, [] { return imgui::implot_push_style_var_1i(10, 1); }, false, "pair"},
        {"unknown colormap", 0, [] { return imgui::implot_push_colormap(16); }, false, "colormap"},
        {"unknown marker", 0, [] { return imgui::implot_spec_marker_params(12, 4, nullptr, nullptr); }, false,
         "marker"},
        {"demo inside a plot", 1, [] { return imgui::implot_show_demo_window(nullptr); }, false,
         "plot is begun"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Starts as the opposite of what is expected, so a case whose call is never reached fails.
        // An ASSERT inside these lambdas leaves only the lambda, not the test.
        bool result = !c.result;
        run_frame([&] {
            host_window([&] {
                if (c.where == 0) {
                    result = c.call();
                    return;
                }
                imgui::implot_set_next_plot_limits(limits[0], limits[1], limits[2], limits[3], 0);
                ASSERT_TRUE(imgui::implot_begin_plot_v2("##misuse", -1, -1, 0));
                if (c.where == 2) imgui::implot_setup_finish();
                result = c.call();
                // The refused call must leave the plot begun and intact, including the refused
                // nested begin, so that ending it still works.
                EXPECT_TRUE(imgui::implot_end_plot());
            });
        });
        EXPECT_EQ(result, c.result);
        if (c.line != nullptr)
            EXPECT_TRUE(log.contains(c.line)) << "no line containing \"" << c.line << "\"";
        else
            EXPECT_FALSE(log.contains("implot_"));
    }
}

// Address space left to the process while a capacity is asked for: the
// arrays of INT_MAX points (16 GiB) cannot fit in it.
constexpr rlim_t ADDRESS_SPACE_SPARE = rlim_t{2} << 30;

TEST_F(ImPlotTest, CapacitiesBeyondMemoryAreRefusedWithALine) {
#if defined(__SANITIZE_ADDRESS__)
    // That sanitizer reserves a huge range of addresses up front, so a limit set near the current
    // use would not work.
    GTEST_SKIP() << "the address sanitizer's shadow leaves no address-space limit to set";
#else
    long pages = 0;
    // The first number in this file is the process's total virtual size in pages, the same
    // quantity that RLIMIT_AS bounds.
    std::ifstream("/proc/self/statm") >> pages;
    ASSERT_GT(pages, 0);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    rlimit tight = old;
    // Present use plus 2 GiB: with 50000 pages of 4096 bytes that is about 0.2 GiB plus 2. Only
    // the soft limit is lowered; the hard one stays, so the old value can be restored without
    // privileges.
    tight.rlim_cur =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + ADDRESS_SPACE_SPARE;
    LogCapture log;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const int id = imgui::implot_create_dataplot(INT_MAX);
    // Restored before the checks, so that they and anything after them can allocate freely again.
    setrlimit(RLIMIT_AS, &old);
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(log.contains("implot_create_dataplot() - no memory for that many points"));
    // The failed request must leave the binding usable: an ordinary capacity still gets a valid,
    // nonzero id.
    EXPECT_NE(imgui::implot_create_dataplot(1000), 0);
#endif
}

TEST_F(ImPlotTest, PlotsLeftBegunAreEndedAtRenderAndCallsOutsideFramesAreRefused) {
    LogCapture log;
    for (int frame = 0; frame < 2; ++frame)
        run_frame([] { host_window([] { EXPECT_TRUE(imgui::implot_begin_plot_v2("left", 100, 100, 0)); }); });
    // One line for each of the two frames. The second begin succeeds only because the first
    // frame's plot was ended at render; otherwise it would be refused as nested.
    EXPECT_EQ(log.count_containing("ended a plot left begun"), 2u);
    EXPECT_FALSE(imgui::implot_begin_plot_v2("outside", 100, 100, 0));
    EXPECT_FALSE(imgui::implot_end_plot());
    // Inside a frame but without a host window, which is refused as well.
    run_frame([] { EXPECT_FALSE(imgui::implot_begin_plot_v2("no window", 100, 100, 0)); });
    // Begun and left open when the binding stops.
    imgui::frame_begin(WIDTH, HEIGHT, 0, 0, false, false, 0, 0);
    host_window([] { EXPECT_TRUE(imgui::implot_begin_plot_v2("stopped", 100, 100, 0)); });
    // Stops the binding in the middle of a frame with a plot still begun. The style and limit
    // calls that follow must be refused, as there is no plot context to act on until init_v2()
    // makes one.
    imgui::terminate(&renderer);
    EXPECT_FALSE(imgui::implot_push_style_color(0, 1, 1, 1, 1));
    EXPECT_FALSE(imgui::implot_set_next_plot_limits(0, 1, 0, 1, 0));
    ASSERT_TRUE(imgui::init_v2(&renderer, window, nullptr));
    // The stop leaves the frame counters as they were: bring them to rest.
    imgui::frame_end();
    imgui::frame_render(&renderer);
    // A full frame after the restart shows that the plot left open earlier does not block a new
    // begin.
    run_frame([] {
        host_window([] {
            EXPECT_TRUE(imgui::implot_begin_plot_v2("again", 100, 100, 0));
            imgui::implot_end_plot();
        });
    });
}

TEST_F(ImPlotTest, DemoWindowShowsAndWritesItsFlagBack) {
    bool open = true;
    // Both forms are called in the same frame, with a flag and with null. Nothing presses the
    // close button, so the flag has to stay true.
    for (int frame = 0; frame < 3; ++frame)
        run_frame([&] {
            EXPECT_TRUE(imgui::implot_show_demo_window(&open));
            EXPECT_TRUE(imgui::implot_show_demo_window(nullptr));
        });
    EXPECT_TRUE(open);
    EXPECT_FALSE(imgui::implot_show_demo_window(&open)); // outside a frame
}

} // namespace
} // namespace qvk
