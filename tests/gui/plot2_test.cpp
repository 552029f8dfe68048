// The imgui-plot configurations: the registry's records and their limits,
// and the plot drawn on a real context (grids, series colours, tooltip,
// marker lines, selection) read back as pixels, draw-list vertices and the
// text Dear ImGui logs.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "common/gui_frame.h"
#include "common/log_capture.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_plot2.h"
#include "qvk/gui/imgui_plot2_private.h"

#include <imgui/imgui_internal.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::GuiInput;
using test::LogCapture;
using test::Rgba;

// NaN compares unequal to itself, so the tests below look at what it turns into, a packed colour
// or a finite vertex, and not at the NaN.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
// Side in pixels of the frame that bare_plot sets. The tests choose value counts that divide it
// evenly: 101 values span 100 steps of 2 pixels, 51 values 50 steps of 4, and 5 values 4 steps of
// 50.
constexpr float SIDE = 200.0f;

// Every vertex of the frame's draw lists is a number.
::testing::AssertionResult vertices_finite(const ImDrawData* data) {
    // A frame without draw data counts as a failure, so a plot that drew nothing cannot pass as
    // finite.
    if (data == nullptr) return ::testing::AssertionFailure() << "nothing drawn";
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (!std::isfinite(v.pos.x) || !std::isfinite(v.pos.y))
                return ::testing::AssertionFailure() << "vertex (" << v.pos.x << ", " << v.pos.y << ")";
    return ::testing::AssertionSuccess();
}

// The characters of the default font's glyph quads in the frame's draw
// lists, in drawing order: a glyph quad starts with its glyph's top-left
// texture corner followed by its top-right one. Blanks draw no quad.
std::string glyphs_drawn(const ImDrawData* data) {
    std::string text;
    // The texture corners are looked up in the atlas's first font, so text drawn with another font
    // would not be recognised here.
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
        const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
        // The scan moves one vertex at a time, not four, because glyph quads share the list with
        // lines and fills and need not start at a multiple of four. Both corners must match
        // exactly; a match on the top-left corner alone is not enough.
        for (int i = 0; i + 1 < v.Size; ++i)
            for (const ImFontGlyph& g : font->Glyphs)
                if (g.Visible && g.Codepoint < 128 && v[i].uv.x == g.U0 && v[i].uv.y == g.V0 &&
                    v[i + 1].uv.x == g.U1 && v[i + 1].uv.y == g.V0) {
                    // The cast loses nothing, since the match above admits only codepoints below
                    // 128.
                    text += static_cast<char>(g.Codepoint);
                    // One character per quad: the first glyph that matches ends the search through
                    // the font.
                    break;
                }
        // Each draw list ends in a newline, so the end of one list's text and the start of the
        // next cannot join into a string that a test searches for.
        text += '\n';
    }
    return text;
}

// Vertices summed over the frame's draw lists, or 0 when there is no draw data. It serves as a
// measure of how much geometry a plot produced.
int vertex_count(const ImDrawData* data) {
    int n = 0;
    for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l)
        n += data->CmdLists[l]->VtxBuffer.Size;
    return n;
}

class Plot2Test : public GuiFrameTest {
protected:
    // The plot records live in the library and not in the fixture, so they are freed here or they
    // would carry over into the next test. This runs before the base class takes down its own
    // part.
    void TearDown() override {
        imgui::imgui_plot2_killall();
        GuiFrameTest::TearDown();
    }

    // A record of n values whose plot fills a SIDE x SIDE frame at the
    // screen's top left, grids and tooltip off, the series transparent.
    static int bare_plot(int n, int series = 1) {
        // A failed creation is reported with EXPECT because ASSERT returns without a value, which
        // does not compile in a function returning int.
        const int id = imgui::imgui_plot2_create(n, series);
        EXPECT_NE(id, 0);
        // A new record starts at 400 x 400 with grids and tooltip shown. These have to be changed
        // before pixels can be compared with positions worked out by hand.
        imgui::imgui_plot2_set_frame_size(id, SIDE, SIDE);
        for (const char* state : {"show_grid_x", "show_grid_y", "show_tooltip"})
            EXPECT_TRUE(imgui::imgui_plot2_set_state(id, state, false));
        for (int s = 0; s < series; ++s)
            imgui::imgui_plot2_set_color(id, s, 1, 1, 1, 0);
        return id;
    }

    // The plot in a bare host window with no padding: its frame is the
    // plotting area, from (0, 0).
    static void host(int id, const char* label = "##plot", const std::function<void()>& inside = {}) {
        // The style belongs to the current context, so these settings stay in force for the later
        // frames of the same test.
        ImGuiStyle& style = ImGui::GetStyle();
        style.WindowPadding = ImVec2(0, 0);
        // Frame padding would inset the plotting area from the frame, and value i would no longer
        // lie at i * SIDE / (count - 1).
        style.FramePadding = ImVec2(0, 0);
        style.WindowBorderSize = 0;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(WIDTH, HEIGHT));
        // NoDecoration drops the title bar and scrollbars that would shift or cover the plot, and
        // NoBackground keeps the window's fill out of the pixels read back.
        ImGui::Begin("host", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings);
        if (inside) inside();
        EXPECT_TRUE(imgui::imgui_plot2_draw(id, label));
        ImGui::End();
    }

    // Runs the given number of frames with the same input and returns the resulting draw data.
    // State kept between frames, such as a drag in progress, carries over from one call to the
    // next.
    ImDrawData* draw(int id, const GuiInput& input = {}, int frames = 1) {
        return run_frames(
            frames, [id] { host(id); }, input);
    }

    // The text the plot (and its tooltip) drew, spaces left out. A tooltip
    // is hidden in its first frame, while it takes its size.
    std::string drawn_text(int id, const GuiInput& input) { return glyphs_drawn(draw(id, input, 3)); }

    // Takes coordinates from the top left, as Dear ImGui does, while OpenGL counts rows from the
    // bottom: y = 0 is read from row HEIGHT - 1.
    static Rgba pixel(int x, int y) { return test::gl_read_pixel(x, HEIGHT - 1 - y); }
    // Sum of the three colour channels with alpha left out. Grid and selection tests compare it
    // with a background measured in the same frame, so they need not know the exact style colours.
    static int brightness(const Rgba& c) { return c[0] + c[1] + c[2]; }
};

// --- the registry ---------------------------------------------------------------------

TEST_F(Plot2Test, CreateRefusesCountsOfZeroOrLessAndStartsTheDocumentedConfiguration) {
    // Each argument is refused on its own as well as together with the other. 0 is the answer for
    // a refusal, so it can never be a valid id.
    const std::pair<int, int> REFUSED[] = {{100, 0}, {0, 1}, {-1, 1}, {100, -3}, {INT_MIN, INT_MIN}};
    for (const auto& [n, m] : REFUSED)
        EXPECT_EQ(imgui::imgui_plot2_create(n, m), 0) << n << " x " << m;
    const int id = imgui::imgui_plot2_create(100, 1);
    ASSERT_NE(id, 0);
    const ImGui::PlotConfig* c = imgui::detail::plot2_configuration(id);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->tooltip.format, "x=%.2f, y=%.2f");
    EXPECT_TRUE(c->tooltip.show);
    EXPECT_EQ(c->values.count, 100);
    EXPECT_EQ(c->values.offset, 0);
    EXPECT_NE(c->values.xs, nullptr);
    EXPECT_NE(c->values.ys, nullptr);
    // A single series is stored in ys with ys_list null. Several series use ys_list with ys null,
    // as the second record below shows, so exactly one of the two pointers is set.
    EXPECT_EQ(c->values.ys_list, nullptr);
    EXPECT_EQ(c->scale.min, -1.0f);
    EXPECT_EQ(c->scale.max, 1.0f);
    EXPECT_EQ(c->scale.type, ImGui::PlotConfig::Scale::Linear);
    for (const ImGui::PlotConfig::Grid* grid : {&c->grid_x, &c->grid_y}) {
        EXPECT_TRUE(grid->show);
        EXPECT_EQ(grid->size, 100.0f);
        EXPECT_EQ(grid->subticks, 10);
    }
    EXPECT_EQ(c->frame_size.x, 400.0f);
    EXPECT_EQ(c->frame_size.y, 400.0f);
    EXPECT_EQ(c->line_thickness, 1.0f);
    EXPECT_TRUE(c->skip_small_lines);
    EXPECT_STREQ(c->overlay_text, "");
    EXPECT_FALSE(c->selection.show);
    EXPECT_EQ(c->selection.start, nullptr);
    EXPECT_FALSE(c->v_lines.show);

    // Three series switch the record to the list layout, where each series has its own array of y
    // values and its own entry in colors.
    const int several = imgui::imgui_plot2_create(10, 3);
    const ImGui::PlotConfig* s = imgui::detail::plot2_configuration(several);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->values.ys, nullptr);
    ASSERT_NE(s->values.ys_list, nullptr);
    EXPECT_EQ(s->values.ys_count, 3);
    ASSERT_NE(s->values.colors, nullptr);
    // A packed colour of 0 has alpha 0 as well.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s->values.colors[i], 0u);
}

TEST_F(Plot2Test, ArraysStartZeroEvenInReusedMemory) {
    // Four arrays of 1024 floats belong to each record: one of x values shared by the series and
    // three of y values.
    constexpr int N = 1024;
    constexpr int M = 3;
    // Freed blocks come back from the allocator with their old contents.
    for (int round = 0; round < 3; ++round) {
        const int id = imgui::imgui_plot2_create(N, M);
        const ImGui::PlotConfig* c = imgui::detail::plot2_configuration(id);
        ASSERT_NE(c, nullptr);
        // ASSERT stops at the first wrong element; EXPECT could report up to 4096 of them in each
        // round.
        for (int i = 0; i < N; ++i) {
            ASSERT_EQ(c->values.xs[i], 0.0f) << "round " << round << ", x " << i;
            for (int s = 0; s < M; ++s)
                ASSERT_EQ(c->values.ys_list[s][i], 0.0f)
                    << "round " << round << ", series " << s << ", y " << i;
        }
        // Fills the arrays with 7 and 9 before the record is freed, so the next round would meet
        // those numbers if creation did not clear a reused block. The first round therefore mainly
        // prepares the other two.
        for (int i = 0; i < N; ++i)
            for (int s = 0; s < M; ++s)
                ASSERT_TRUE(imgui::imgui_plot2_set_value(id, s, i, 7.0f, 9.0f));
        ASSERT_TRUE(imgui::imgui_plot2_kill(id));
    }
}

TEST_F(Plot2Test, SetValueWritesOnlyInsideTheArrays) {
    const int one = imgui::imgui_plot2_create(100, 1);
    const int two = imgui::imgui_plot2_create(100, 2);
    // Both edges of each index are tried: 99 is the last of 100 values and 100 is already outside,
    // and series 1 is the last of two. Series 5 is accepted for the single-series record because
    // the index is not looked at there.
    const struct {
        const char* name;
        int id, series, index;
        bool result;
    } CASES[] = {
        {"last index", one, 0, 99, true},          {"index equal to the count", one, 0, 100, false},
        {"negative index", one, 0, -1, false},     {"one series ignores the series index", one, 5, 3, true},
        {"second of two series", two, 1, 0, true}, {"series equal to the series count", two, 2, 0, false},
        {"negative series", two, -1, 0, false},    {"unknown id", 0, 0, 0, false},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imgui::imgui_plot2_set_value(c.id, c.series, c.index, 1.5f, 2.5f), c.result);
    }
    const ImGui::PlotConfig* a = imgui::detail::plot2_configuration(one);
    // The write addressed to series 5 landed in the only series, at index 3.
    EXPECT_EQ(a->values.xs[3], 1.5f);
    EXPECT_EQ(a->values.ys[3], 2.5f);
    const ImGui::PlotConfig* b = imgui::detail::plot2_configuration(two);
    EXPECT_EQ(b->values.ys_list[1][0], 2.5f);
    // The accepted write went to series 1 alone, and the refused ones for series 2 and -1 left the
    // first series untouched.
    EXPECT_EQ(b->values.ys_list[0][0], 0.0f);
}

TEST_F(Plot2Test, CountIsClampedToTheValuesAndOffsetWrapsModuloIt) {
    const int id = imgui::imgui_plot2_create(10, 2);
    // The count is limited to 0..10 first, and the offset is then reduced modulo that count into a
    // non-negative remainder. For count 4 and offset -9, the C++ remainder is -1, and adding 4
    // gives 3. For INT_MIN with 10 it is -8, which gives 2. A count of 0 gives offset 0, since no
    // modulo exists for it.
    const struct {
        int count, offset;
        int want_count, want_offset;
    } CASES[] = {
        {5, 3, 5, 3},    {20, 0, 10, 0}, {-4, 2, 0, 0},        {10, -1, 10, 9},           {4, -9, 4, 3},
        {10, 25, 10, 5}, {0, 7, 0, 0},   {10, INT_MIN, 10, 2}, {INT_MAX, INT_MAX, 10, 7}, {3, INT_MAX, 3, 1},
    };
    const ImGui::PlotConfig* c = imgui::detail::plot2_configuration(id);
    // The cases share one record, so their order matters: after -4 has brought the count down to
    // 0, the next case asks for 10 and gets it. The limit is the allocated size and not the
    // current count.
    for (const auto& k : CASES) {
        SCOPED_TRACE(testing::Message() << k.count << ", " << k.offset);
        EXPECT_TRUE(imgui::imgui_plot2_set_count_and_offset(id, k.count, k.offset));
        EXPECT_EQ(c->values.count, k.want_count);
        EXPECT_EQ(c->values.offset, k.want_offset);
        // Drawn too: the sanitizers see any read outside the arrays.
        EXPECT_TRUE(vertices_finite(draw(id)));
    }
    EXPECT_FALSE(imgui::imgui_plot2_set_count_and_offset(id + 1000, 1, 1));
}

TEST_F(Plot2Test, SetStateKnowsItsFourNames) {
    const int id = imgui::imgui_plot2_create(4, 1);
    ImGui::PlotConfig* c = imgui::detail::plot2_configuration(id);
    // Pointers to the record's own flags, so each name is checked against the field it must change
    // and not merely for being accepted.
    const struct {
        const char* name;
        bool* flag;
    } NAMES[] = {
        {"show_tooltip", &c->tooltip.show},
        {"show_grid_x", &c->grid_x.show},
        {"show_grid_y", &c->grid_y.show},
        {"show_selection", &c->selection.show},
    };
    // Running through true, false and true again forces a change in both directions, whether the
    // flag starts shown, like the tooltip, or hidden, like the selection.
    for (const auto& n : NAMES)
        for (bool value : {true, false, true}) {
            EXPECT_TRUE(imgui::imgui_plot2_set_state(id, n.name, value)) << n.name;
            EXPECT_EQ(*n.flag, value) << n.name;
        }
    // Names must match exactly: a different case or a trailing space is refused, and so are null
    // and the empty string.
    for (const char* other :
         {static_cast<const char*>(nullptr), "", "show_grid_z", "SHOW_TOOLTIP", "show_tooltip "})
        EXPECT_FALSE(imgui::imgui_plot2_set_state(id, other, false)) << (other ? other : "null");
    EXPECT_FALSE(imgui::imgui_plot2_set_state(id + 1000, "show_tooltip", false));
}

TEST_F(Plot2Test, SettersStoreTheirValuesAndAnswerFalseForUnknownIds) {
    const int one = imgui::imgui_plot2_create(8, 1);
    const int two = imgui::imgui_plot2_create(8, 2);
    ImGui::PlotConfig* a = imgui::detail::plot2_configuration(one);
    ImGui::PlotConfig* b = imgui::detail::plot2_configuration(two);

    // With one series the index 9 is ignored and the single colour is set, just as for values.
    EXPECT_TRUE(imgui::imgui_plot2_set_color(one, 9, 1, 0, 0, 1));
    EXPECT_EQ(a->values.color, IM_COL32(255, 0, 0, 255));
    EXPECT_TRUE(imgui::imgui_plot2_set_color(two, 1, 0, 0, 1, 1));
    // The answer is still true: false stands for an unknown record, while a series index out of
    // range is passed over.
    EXPECT_TRUE(imgui::imgui_plot2_set_color(two, 2, 0, 1, 0, 1)); // past the series: nothing written
    EXPECT_TRUE(imgui::imgui_plot2_set_color(two, -1, 0, 1, 0, 1));
    EXPECT_EQ(b->values.colors[0], 0u);
    EXPECT_EQ(b->values.colors[1], IM_COL32(0, 0, 255, 255));
    // Channels are limited to 0..1 before packing: NaN becomes 0, 2 becomes 1 and so 255, -1
    // becomes 0, and infinity as alpha becomes 255.
    EXPECT_TRUE(imgui::imgui_plot2_set_color(one, 0, NaN, 2, -1, INF));
    EXPECT_EQ(a->values.color, IM_COL32(0, 255, 0, 255));

    // The arguments are minimum, maximum and type, where type 1 selects the logarithmic scale.
    EXPECT_TRUE(imgui::imgui_plot2_set_scale(one, 1, 1000, 1));
    EXPECT_EQ(a->scale.type, ImGui::PlotConfig::Scale::Log10);
    EXPECT_EQ(a->scale.max, 1000.0f);
    // The second argument picks the axis, 0 for x and 1 for y. Different numbers for the two show
    // that neither call reaches the other's grid.
    EXPECT_TRUE(imgui::imgui_plot2_set_grid_size_and_subticks(one, 0, 5, 2));
    EXPECT_TRUE(imgui::imgui_plot2_set_grid_size_and_subticks(one, 1, 0.5f, 4));
    EXPECT_TRUE(imgui::imgui_plot2_set_grid_size_and_subticks(one, 2, 77, 77)); // no such axis: unchanged
    EXPECT_EQ(a->grid_x.size, 5.0f);
    EXPECT_EQ(a->grid_x.subticks, 2);
    EXPECT_EQ(a->grid_y.size, 0.5f);
    EXPECT_EQ(a->grid_y.subticks, 4);
    EXPECT_TRUE(imgui::imgui_plot2_set_frame_size(one, 120, 80));
    EXPECT_EQ(a->frame_size.x, 120.0f);
    EXPECT_TRUE(imgui::imgui_plot2_set_line_thickness(one, 2.5f));
    EXPECT_EQ(a->line_thickness, 2.5f);
    EXPECT_TRUE(imgui::imgui_plot2_set_overlay_text(one, "over"));
    EXPECT_STREQ(a->overlay_text, "over");
    EXPECT_FALSE(imgui::imgui_plot2_alloc_values(8, 1));

    const int none = two + 1000;
    EXPECT_FALSE(imgui::imgui_plot2_set_color(none, 0, 1, 1, 1, 1));
    EXPECT_FALSE(imgui::imgui_plot2_set_scale(none, 0, 1, 0));
    EXPECT_FALSE(imgui::imgui_plot2_set_grid_size_and_subticks(none, 0, 1, 1));
    EXPECT_FALSE(imgui::imgui_plot2_set_frame_size(none, 1, 1));
    EXPECT_FALSE(imgui::imgui_plot2_set_line_thickness(none, 1));
    EXPECT_FALSE(imgui::imgui_plot2_set_tooltip_format(none, "%f"));
    EXPECT_FALSE(imgui::imgui_plot2_set_overlay_text(none, "x"));
    EXPECT_FALSE(imgui::imgui_plot2_draw(none, "x"));
}

TEST_F(Plot2Test, KillFreesOneRecordAndKillallEveryOne) {
    const int a = imgui::imgui_plot2_create(4, 1);
    const int b = imgui::imgui_plot2_create(4, 2);
    const int c = imgui::imgui_plot2_create(4, 3);
    // The middle record is removed so that the lookups below can show its neighbours on both sides
    // are still found.
    EXPECT_TRUE(imgui::imgui_plot2_kill(b));
    EXPECT_FALSE(imgui::imgui_plot2_kill(b));
    EXPECT_EQ(imgui::detail::plot2_configuration(b), nullptr);
    EXPECT_NE(imgui::detail::plot2_configuration(a), nullptr);
    EXPECT_NE(imgui::detail::plot2_configuration(c), nullptr);
    // A killed id behaves like one that was never given out, so a caller holding on to it gets
    // false and no write into freed arrays.
    EXPECT_FALSE(imgui::imgui_plot2_set_value(b, 0, 0, 1, 1));
    imgui::imgui_plot2_killall();
    EXPECT_EQ(imgui::detail::plot2_configuration(a), nullptr);
    EXPECT_EQ(imgui::detail::plot2_configuration(c), nullptr);
    EXPECT_FALSE(imgui::imgui_plot2_kill(a));

    const int d = imgui::imgui_plot2_create(4, 1);
    // Ending the GUI drops the plot records too. TearDown still calls killall afterwards, which
    // must therefore cope with an empty registry.
    imgui::terminate(&renderer);
    EXPECT_EQ(imgui::detail::plot2_configuration(d), nullptr);
}

TEST_F(Plot2Test, CountsBeyondMemoryAreRefusedWithALine) {
    LogCapture log;
    // The products do not fit in an int, so sizes must be computed in a wider type. Even the
    // smallest pair, 2^20 by 2^20, asks for 2^40 floats, which is 4 TiB.
    const std::pair<int, int> HUGE_COUNTS[] = {{INT_MAX, INT_MAX}, {INT_MAX, 1 << 30}, {1 << 20, 1 << 20}};
    for (const auto& [n, m] : HUGE_COUNTS) {
        EXPECT_EQ(imgui::imgui_plot2_create(n, m), 0) << n << " x " << m;
        EXPECT_EQ(log.count_containing("imgui_plot2_create() - the value arrays cannot be allocated"), 1u);
        // Cleared after each pair so that the count of 1 applies to a single refusal.
        log.clear();
    }
}

// --- texts ----------------------------------------------------------------------------

TEST_F(Plot2Test, TooltipFormatTakesOnlyFloatConversionsAndKeepsTheOldOne) {
    const int id = imgui::imgui_plot2_create(4, 1);
    const ImGui::PlotConfig* c = imgui::detail::plot2_configuration(id);
    const std::string long_text(200, 'a');
    // A usable format holds at most two conversions, one for x and one for y. "%%" takes no
    // argument and does not count towards them, while "%*f" would take an extra int. Storage is
    // 127 bytes plus the terminator: 125 letters and "%f" just fit, while 126 letters and "%f"
    // would be cut to end in a lone percent sign.
    const struct {
        std::string format;
        bool usable;
        std::string stored; // when usable
    } CASES[] = {
        {"%.1f|%.3f", true, "%.1f|%.3f"},
        {"%%", true, "%%"},
        {"%e and %G %%", true, "%e and %G %%"},
        {"", true, ""},
        {long_text, true, std::string(127, 'a')},
        {std::string(125, 'a') + "%f", true, std::string(125, 'a') + "%f"},
        {"%s", false, ""},
        {"%d", false, ""},
        {"%f %f %f", false, ""},
        {"%*f", false, ""},
        {"%lf", false, ""},
        {"%n", false, ""},
        {"100%", false, ""},
        // Cut to 127 bytes the conversion loses its letter.
        {std::string(126, 'a') + "%f", false, ""},
    };
    for (const auto& k : CASES) {
        SCOPED_TRACE(k.format);
        // Restores a known format before each case, so that a refusal can be seen to keep it. The
        // log capture starts only after this call.
        ASSERT_TRUE(imgui::imgui_plot2_set_tooltip_format(id, "x=%.2f, y=%.2f"));
        LogCapture log;
        EXPECT_EQ(imgui::imgui_plot2_set_tooltip_format(id, k.format.c_str()), k.usable);
        EXPECT_EQ(c->tooltip.format, k.usable ? k.stored : std::string("x=%.2f, y=%.2f"));
        // A line is logged exactly when the format is refused. Cutting an overlong but usable
        // format happens silently.
        EXPECT_EQ(log.contains("imgui_plot2_set_tooltip_format() - format \""), !k.usable);
    }
    LogCapture log;
    EXPECT_FALSE(imgui::imgui_plot2_set_tooltip_format(id, nullptr));
    EXPECT_TRUE(log.contains("imgui_plot2_set_tooltip_format() - the format is null"));
}

TEST_F(Plot2Test, OverlayTextIsCutTo127BytesAtACharactersStart) {
    const int id = imgui::imgui_plot2_create(4, 1);
    const ImGui::PlotConfig* c = imgui::detail::plot2_configuration(id);
    // The cut falls at byte 127 but moves back when it would split a UTF-8 sequence. 126 letters
    // and a two-byte character make 128 bytes, so the whole character goes and 126 remain. With
    // 125 letters the same character ends at byte 127 and stays. The three-byte character fits
    // after 124 letters but not after 125.
    const struct {
        std::string text, stored;
    } CASES[] = {
        {"short", "short"},
        {std::string(127, 'b'), std::string(127, 'b')},
        {std::string(300, 'b'), std::string(127, 'b')},
        {std::string(126, 'b') + "\xC3\xA9", std::string(126, 'b')},
        {std::string(125, 'b') + "\xC3\xA9" + "b", std::string(125, 'b') + "\xC3\xA9"},
        {std::string(124, 'b') + "\xE2\x82\xAC" + "b", std::string(124, 'b') + "\xE2\x82\xAC"},
        {std::string(125, 'b') + "\xE2\x82\xAC", std::string(125, 'b')},
    };
    for (const auto& k : CASES) {
        EXPECT_TRUE(imgui::imgui_plot2_set_overlay_text(id, k.text.c_str()));
        EXPECT_EQ(c->overlay_text, k.stored) << k.text.size();
    }
    LogCapture log;
    EXPECT_FALSE(imgui::imgui_plot2_set_overlay_text(id, nullptr));
    EXPECT_TRUE(log.contains("imgui_plot2_set_overlay_text() - the text is null"));
    // The refused null leaves the text of the last case in place.
    EXPECT_EQ(c->overlay_text, std::string(125, 'b'));
}

// --- drawing --------------------------------------------------------------------------

TEST_F(Plot2Test, GridLinesLieAtTheirSteps) {
    // 101 values across 200 pixels: value i at x = 2i; the range 0..100 over
    // 200 pixels: value v at y = 200 - 2v; log10 1..1000: v at
    // y = 200 - 200 log10(v) / 3.
    const struct {
        const char* name;
        int scale_type;
        int axis;
        float size;
        int subticks;
        // Worked for the log case: 10 lies at 200 - 66.7 = 133.3 and 100 at 66.7, giving rows 133
        // and 66. The minors are 2 at 179.9, 30 at 101.5 and 40 at 93.2. Row 97 is clear because
        // it falls between 30 and 40, and row 150 between 5 at 153.4 and 6 at 148.1.
        std::vector<int> majors, minors, clear; // columns (x) or rows (y)
    } CASES[] = {
        {"x every 10 values", 0, 0, 10, 1, {20, 40, 100, 180}, {}, {30, 50, 110}},
        {"x every 40 values, halves as minors", 0, 0, 40, 2, {80, 160}, {40, 120}, {60, 100}},
        {"y every 25", 0, 1, 25, 1, {50, 100, 150}, {}, {75, 125}},
        {"y every 50, fifths as minors", 0, 1, 50, 5, {100}, {80, 120, 140}, {90, 130}},
        {"log10: decades, 2-9 of each as minors", 1, 1, 1, 1, {133, 66}, {179, 101, 93}, {97, 150}},
    };
    for (const auto& k : CASES) {
        SCOPED_TRACE(k.name);
        // A new record for each case starts with both grids off, so only the axis under test draws
        // lines.
        const int id = bare_plot(101);
        ASSERT_TRUE(k.scale_type == 0 ? imgui::imgui_plot2_set_scale(id, 0, 100, 0)
                                      : imgui::imgui_plot2_set_scale(id, 1, 1000, 1));
        ASSERT_TRUE(imgui::imgui_plot2_set_grid_size_and_subticks(id, k.axis, k.size, k.subticks));
        imgui::imgui_plot2_set_state(id, k.axis == 0 ? "show_grid_x" : "show_grid_y", true);
        draw(id);
        // Read across the other axis at a place no line of this axis crosses.
        auto at = [&](int line) { return k.axis == 0 ? pixel(line, 111) : pixel(111, line); };
        // The first clear position serves as the reference for the others and for the contrast of
        // the lines, so each case needs at least one.
        const int background = brightness(at(k.clear.front()));
        for (int line : k.clear)
            EXPECT_NEAR(brightness(at(line)), background, 6) << "clear " << line;
        // Keeps the brightness of the last minor line read, against which the major lines are
        // compared below. Cases without minors skip that comparison.
        int minor_brightness = 0;
        for (int line : k.minors) {
            minor_brightness = brightness(at(line));
            EXPECT_GT(minor_brightness, background + 40) << "minor " << line;
        }
        for (int line : k.majors) {
            EXPECT_GT(brightness(at(line)), background + 200) << "major " << line;
            if (!k.minors.empty()) {
                EXPECT_GT(brightness(at(line)), minor_brightness + 100) << "major " << line;
            }
        }
        imgui::imgui_plot2_kill(id);
    }
}

TEST_F(Plot2Test, EachSeriesIsDrawnInItsColour) {
    // Range -1..1 over 200 rows: 0.495 lies at y 50.5, -0.505 at y 150.5.
    const int id = bare_plot(50, 2);
    imgui::imgui_plot2_set_line_thickness(id, 3);
    imgui::imgui_plot2_set_color(id, 0, 1, 0, 0, 1);
    imgui::imgui_plot2_set_color(id, 1, 0, 1, 0, 1);
    for (int i = 0; i < 50; ++i) {
        imgui::imgui_plot2_set_value(id, 0, i, float(i), 0.495f);
        imgui::imgui_plot2_set_value(id, 1, i, float(i), -0.505f);
    }
    draw(id);
    for (int x : {10, 100, 190}) {
        EXPECT_TRUE(test::near(pixel(x, 50), test::RED, 12)) << x;
        EXPECT_TRUE(test::near(pixel(x, 150), test::GREEN, 12)) << x;
        // Row 100 lies midway between the two lines and must show neither colour, which rules out
        // a fill or a stray segment joining the series.
        EXPECT_FALSE(test::near(pixel(x, 100), test::RED, 60)) << x;
        EXPECT_FALSE(test::near(pixel(x, 100), test::GREEN, 60)) << x;
    }

    const int single = bare_plot(50, 1);
    imgui::imgui_plot2_set_line_thickness(single, 3);
    // The series index 7 is ignored for a single series. Blue differs from both colours above, so
    // a leftover of the earlier plot cannot pass.
    imgui::imgui_plot2_set_color(single, 7, 0, 0, 1, 1);
    for (int i = 0; i < 50; ++i)
        imgui::imgui_plot2_set_value(single, 0, i, float(i), 0.495f);
    draw(single);
    EXPECT_TRUE(test::near(pixel(100, 50), test::BLUE, 12));
}

TEST_F(Plot2Test, NaNValuesBreakTheLine) {
    // 51 values: value i at x = 4i.
    const int id = bare_plot(51);
    imgui::imgui_plot2_set_line_thickness(id, 3);
    imgui::imgui_plot2_set_color(id, 0, 1, 0, 0, 1);
    // Values 20 to 30 are NaN, which puts the gap between x = 80 and x = 120. The pixels read are
    // value 10 at x = 40 and value 40 at x = 160, with line on both sides, and value 25 at x = 100
    // inside the gap.
    for (int i = 0; i < 51; ++i)
        imgui::imgui_plot2_set_value(id, 0, i, float(i), i >= 20 && i <= 30 ? NaN : 0.495f);
    EXPECT_TRUE(vertices_finite(draw(id)));
    EXPECT_TRUE(test::near(pixel(40, 50), test::RED, 12));
    EXPECT_TRUE(test::near(pixel(160, 50), test::RED, 12));
    EXPECT_FALSE(test::near(pixel(100, 50), test::RED, 60));
}

TEST_F(Plot2Test, TooltipShowsTheHoveredValueInItsFormat) {
    // 5 values over 200 pixels: value 2 at x = 100.
    const int id = bare_plot(5);
    for (int i = 0; i < 5; ++i)
        imgui::imgui_plot2_set_value(id, 0, i, float(i) * 1.5f, float(i) * 0.25f);
    imgui::imgui_plot2_set_state(id, "show_tooltip", true);
    GuiInput over;
    // 4 pixels right of value 2 and far from value 3 at x = 150, so the lookup has to map a
    // position between values to value 2, which holds x = 3.0 and y = 0.5.
    over.mouse_x = 104;
    over.mouse_y = 60;
    // The stored format has a space after the comma, but blanks draw no quad, so the expected text
    // is written without it.
    EXPECT_NE(drawn_text(id, over).find("x=3.00,y=0.50"), std::string::npos);
    ASSERT_TRUE(imgui::imgui_plot2_set_tooltip_format(id, "%.1f|%.3f%%"));
    EXPECT_NE(drawn_text(id, over).find("3.0|0.500%"), std::string::npos);

    GuiInput away;
    // Outside the 200 x 200 frame but still in the host window, so it is the plot's own area that
    // decides whether the tooltip appears.
    away.mouse_x = 230;
    away.mouse_y = 230;
    EXPECT_EQ(drawn_text(id, away).find("3.0|"), std::string::npos);
    imgui::imgui_plot2_set_state(id, "show_tooltip", false);
    EXPECT_EQ(drawn_text(id, over).find("3.0|"), std::string::npos);

    // Several series: a line each, at the drawn index read through the offset.
    const int two = bare_plot(5, 2);
    for (int i = 0; i < 5; ++i) {
        imgui::imgui_plot2_set_value(two, 0, i, float(i), float(i));
        imgui::imgui_plot2_set_value(two, 1, i, float(i), float(i) * 10.0f);
    }
    imgui::imgui_plot2_set_state(two, "show_tooltip", true);
    // With offset 1 the drawn index 2 reads stored value 3, hence x = 3 with y = 3 and y = 30.
    // Without the offset the tooltip would show 2, 2 and 20.
    imgui::imgui_plot2_set_count_and_offset(two, 5, 1);
    const std::string text = drawn_text(two, over);
    EXPECT_NE(text.find("x=3.00,y=3.00"), std::string::npos) << text;
    EXPECT_NE(text.find("x=3.00,y=30.00"), std::string::npos) << text;
}

TEST_F(Plot2Test, OverlayAndLabelAreDrawn) {
    const int id = bare_plot(4);
    imgui::imgui_plot2_set_overlay_text(id, "overlay here");
    // Uses its own frame callback, since draw() passes the default label, which has no visible
    // part. Dear ImGui shows a label only up to "##" and uses the rest for the identifier.
    const std::string text = glyphs_drawn(run_frame([id] { host(id, "lbl##plot"); }));
    EXPECT_NE(text.find("overlayhere"), std::string::npos) << text;
    EXPECT_NE(text.find("lbl"), std::string::npos) << text;
    EXPECT_EQ(text.find("##plot"), std::string::npos) << text;
}

TEST_F(Plot2Test, VerticalLinesAndSelectionAreHonouredWhenSet) {
    // 101 values: value i at x = 2i.
    const int id = bare_plot(101);
    ImGui::PlotConfig* c = imgui::detail::plot2_configuration(id);
    // Value 25 lies at x = 50. Index 500 is past the 101 values and must not disturb the drawing
    // of the other line.
    const std::size_t indices[] = {25, 500};
    // The record keeps the pointer to this local array and, below, those to start and length, so
    // they have to live as long as the plot is drawn. TearDown frees the record without drawing it
    // again.
    c->v_lines = {true, indices, 2};
    draw(id);
    // Column 70 is away from the marker line and has no selection yet, so it gives the plain
    // background for both parts of the test.
    const int background = brightness(pixel(70, 100));
    EXPECT_GT(brightness(pixel(50, 100)), background + 150);

    c->v_lines.show = false;
    std::uint32_t start = 10;
    std::uint32_t length = 20;
    c->selection.start = &start;
    c->selection.length = &length;
    ASSERT_TRUE(imgui::imgui_plot2_set_state(id, "show_selection", true));
    draw(id);
    // The selection covers values 10 to 29, or x = 20 to 58. Column 40 is inside it and column 80,
    // at value 40, is outside.
    EXPECT_GT(brightness(pixel(40, 100)), background + 20);
    EXPECT_NEAR(brightness(pixel(80, 100)), background, 6);

    // A drag from value 5 to value 15 selects 5..15.
    GuiInput input;
    input.mouse_x = 10;
    input.mouse_y = 100;
    // Each step of the drag gets its own frame, because Dear ImGui sees a press or release as a
    // change from the frame before. The pointer first arrives with the button up, then presses,
    // moves while held, and releases.
    draw(id, input);
    input.left = true;
    draw(id, input);
    input.mouse_x = 30;
    draw(id, input, 2);
    input.left = false;
    draw(id, input);
    EXPECT_EQ(start, 5u);
    // Both ends count: 15 - 5 + 1 = 11. The plot writes the result through the pointers set above,
    // so the caller's own variables change.
    EXPECT_EQ(length, 11u);
}

TEST_F(Plot2Test, UnusableScalesSizesAndValuesDrawOnlyFiniteVertices) {
    struct Case {
        const char* name;
        // Applies one setting to an otherwise ordinary plot, so a failure points at that setting
        // alone.
        std::function<void(int)> set;
    };
    const Case CASES[] = {
        {"empty range", [](int id) { imgui::imgui_plot2_set_scale(id, 1, 1, 0); }},
        {"reversed range", [](int id) { imgui::imgui_plot2_set_scale(id, 2, 1, 0); }},
        {"NaN minimum", [](int id) { imgui::imgui_plot2_set_scale(id, NaN, 1, 0); }},
        {"infinite maximum", [](int id) { imgui::imgui_plot2_set_scale(id, 0, INF, 0); }},
        {"the whole float range", [](int id) { imgui::imgui_plot2_set_scale(id, -FLT_MAX, FLT_MAX, 0); }},
        {"far from zero", [](int id) { imgui::imgui_plot2_set_scale(id, 1e30f, 1.0001e30f, 0); }},
        {"log from 0", [](int id) { imgui::imgui_plot2_set_scale(id, 0, 10, 1); }},
        {"log from below 0", [](int id) { imgui::imgui_plot2_set_scale(id, -1, 10, 1); }},
        {"log over 60 decades", [](int id) { imgui::imgui_plot2_set_scale(id, 1e-30f, 1e30f, 1); }},
        {"NaN frame", [](int id) { imgui::imgui_plot2_set_frame_size(id, NaN, NaN); }},
        {"huge frame", [](int id) { imgui::imgui_plot2_set_frame_size(id, -5, 1e30f); }},
        {"infinite frame", [](int id) { imgui::imgui_plot2_set_frame_size(id, INF, FLT_MAX); }},
        {"NaN thickness", [](int id) { imgui::imgui_plot2_set_line_thickness(id, NaN); }},
        {"huge thickness", [](int id) { imgui::imgui_plot2_set_line_thickness(id, 1e30f); }},
        {"negative thickness", [](int id) { imgui::imgui_plot2_set_line_thickness(id, -3); }},
        {"tiny grid steps",
         [](int id) {
             // At such a step even a narrow range would need more lines than could ever be drawn,
             // and INT_MAX subticks multiply them further. The vertex limit below catches a loop
             // that follows the step literally.
             imgui::imgui_plot2_set_grid_size_and_subticks(id, 0, 1e-30f, INT_MAX);
             imgui::imgui_plot2_set_grid_size_and_subticks(id, 1, 1e-30f, INT_MAX);
         }},
        {"NaN grid steps",
         [](int id) {
             imgui::imgui_plot2_set_grid_size_and_subticks(id, 0, NaN, -5);
             imgui::imgui_plot2_set_grid_size_and_subticks(id, 1, INF, 0);
         }},
        {"negative grid steps",
         [](int id) {
             imgui::imgui_plot2_set_grid_size_and_subticks(id, 0, -10, 3);
             imgui::imgui_plot2_set_grid_size_and_subticks(id, 1, -10, INT_MIN);
         }},
        {"unusable values",
         [](int id) {
             const float VALUES[] = {NaN, INF, -INF, FLT_MAX, -FLT_MAX, 0};
             // x and y take neighbouring entries of the list, so NaN, the infinities and the
             // largest floats meet in different pairings, such as NaN with infinity and -FLT_MAX
             // with 0.
             for (int i = 0; i < 64; ++i)
                 imgui::imgui_plot2_set_value(id, 0, i, VALUES[i % 6], VALUES[(i + 1) % 6]);
         }},
        {"overlay wider than the frame",
         [](int id) { imgui::imgui_plot2_set_overlay_text(id, std::string(300, 'W').c_str()); }},
    };
    LogCapture log;
    for (const Case& k : CASES) {
        SCOPED_TRACE(k.name);
        // Created directly and not through bare_plot, so grids and tooltip stay on and their
        // geometry is checked as well.
        const int id = imgui::imgui_plot2_create(64, 1);
        imgui::imgui_plot2_set_frame_size(id, SIDE, SIDE);
        // The y values run from -3 to 3 while the default scale is -1 to 1, so in the cases that
        // leave the scale alone part of the curve lies outside the range.
        for (int i = 0; i < 64; ++i)
            imgui::imgui_plot2_set_value(id, 0, i, float(i), float(i % 7) - 3.0f);
        k.set(id);
        GuiInput over;
        over.mouse_x = 100;
        over.mouse_y = 100;
        // Two frames, as the tooltip under the pointer is hidden in the first and would otherwise
        // be missing from the vertices.
        const ImDrawData* data = draw(id, over, 2);
        EXPECT_TRUE(vertices_finite(data));
        // Grid lines are thinned to a few pixels apart.
        EXPECT_LT(vertex_count(data), 20000);
        imgui::imgui_plot2_kill(id);
    }
    // Drawing with these settings reports nothing in the log. The scale type below is different: a
    // value other than 0 or 1 is refused with a line.
    EXPECT_EQ(log.lines().size(), 0u);
    const int id = imgui::imgui_plot2_create(4, 1);
    EXPECT_FALSE(imgui::imgui_plot2_set_scale(id, 0, 1, 2));
    EXPECT_FALSE(imgui::imgui_plot2_set_scale(id, 0, 1, -1));
    EXPECT_EQ(
        log.count_containing("imgui_plot2_set_scale() - the scale type is neither 0 (linear) nor 1 (log10)"),
        2u);
    EXPECT_EQ(imgui::detail::plot2_configuration(id)->scale.max, 1.0f);
}

TEST_F(Plot2Test, DrawOutsideAFrameOrWindowIsRefusedWithALine) {
    const int id = imgui::imgui_plot2_create(4, 1);
    LogCapture log;
    EXPECT_FALSE(imgui::imgui_plot2_draw(id, "p"));
    EXPECT_TRUE(log.contains("imgui_plot2_draw() - called outside a GUI frame"));
    run_frame([&] {
        // A frame has begun but no window has, so this reaches the second of the two checks; the
        // call above stopped at the first.
        EXPECT_FALSE(imgui::imgui_plot2_draw(id, "p"));
        ImGui::Begin("w");
        EXPECT_FALSE(imgui::imgui_plot2_draw(id, nullptr));
        EXPECT_FALSE(imgui::imgui_plot2_draw(id, ""));
        EXPECT_FALSE(imgui::imgui_plot2_draw(id + 1000, "p"));
        EXPECT_TRUE(imgui::imgui_plot2_draw(id, "p"));
        ImGui::End();
    });
    EXPECT_TRUE(log.contains("imgui_plot2_draw() - called outside a window"));
    EXPECT_TRUE(log.contains("imgui_plot2_draw() - the label is null"));
    EXPECT_TRUE(log.contains("imgui_plot2_draw() - an item needs a label"));
    // Five calls were refused but only four left a line: outside a frame, outside a window, the
    // null label and the empty label. The unknown id is answered with false alone.
    EXPECT_EQ(log.count_containing("imgui_plot2_draw()"), 4u);
}

} // namespace
} // namespace qvk
