// Calls Dear ImGui 1.86 would assert on (and so abort the host): each is
// refused with a line, or repaired at frame_render, and the frames go on.
#include "common/gui_frame.h"
#include "common/log_capture.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_fonts.h"
#include "qvk/gui/imgui_style.h"
#include "qvk/gui/imgui_layout.h"
#include "qvk/gui/imgui_widgets_containers.h"
#include "qvk/gui/imgui_windows.h"

#include <gtest/gtest.h>

#include <functional>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::LogCapture;

// One row of the tables below: a call to make and the log line it must cause.
struct Misuse {
    const char* name;
    // The second table uses this field too, and there it is called with no frame open, despite its
    // name.
    std::function<void()> inside_frame;
    // Only a part of the expected line, so the rest of the wording may change without touching the
    // tests.
    const char* line;
};

TEST_F(GuiFrameTest, MisusesInsideAFrameAreRefusedWithALine) {
    const Misuse CASES[] = {
        {"pop_font with none pushed", [] { imgui::pop_font(); }, "no font pushed"},
        {"pop_font below the window's begin",
         [] {
             // The font is pushed before the window begins, so the pop inside the window would
             // reach below the window's own pushes and must be refused. The pop after End() is
             // back at the level of the push and takes the font off properly.
             imgui::push_font(0);
             ImGui::Begin("misuse");
             imgui::pop_font();
             ImGui::End();
             imgui::pop_font();
         },
         "no font pushed in this window"},
        {"pop_style_color with none pushed", [] { imgui::pop_style_color(); }, "no style colour pushed"},
        {"pop_style_var beyond the pushes",
         [] {
             // One push followed by a request for two pops must log the line. The pop of one after
             // it asks for no more than was pushed.
             imgui::push_style_var_1f(ImGuiStyleVar_FrameRounding, 2);
             imgui::pop_style_var(2);
             imgui::pop_style_var(1);
         },
         "more style variables popped"},
        {"1f push on a pair", [] { imgui::push_style_var_1f(ImGuiStyleVar_WindowPadding, 1); },
         "is a pair, not a float"},
        {"2f push on a float", [] { imgui::push_style_var_2f(ImGuiStyleVar_Alpha, 1, 1); },
         "is a float, not a pair"},
        {"negative style variable", [] { imgui::push_style_var_1f(-1, 1); }, "index out of range"},
        {"style variable past the last", [] { imgui::push_style_var_2f(ImGuiStyleVar_COUNT, 1, 1); },
         "index out of range"},
        {"Alpha above 1", [] { imgui::push_style_var_1f(ImGuiStyleVar_Alpha, 2); }, "Alpha outside 0..1"},
        {"WindowMinSize below 1", [] { imgui::push_style_var_2f(ImGuiStyleVar_WindowMinSize, 0, 10); },
         "WindowMinSize below 1"},
        {"null colour push", [] { imgui::push_style_color(3, static_cast<const float*>(nullptr)); },
         "no colour"},
        {"null spacing outputs", [] { imgui::get_item_spacing(nullptr, nullptr); }, "null output"},
        {"notice without an open flag", [] { imgui::show_new_version_window(nullptr, "t", "m", "l"); },
         "no open flag"},
        {"font kill inside a frame", [] { imgui::kill_all_fonts(); }, "font atlas is locked"},
        {"rebuild without a renderer",
         [] {
             imgui::rebuild_all_fonts(nullptr); // refused for the lock first
         },
         "font atlas is locked"},
    };
    for (const Misuse& m : CASES) {
        SCOPED_TRACE(m.name);
        // A new capture for each row, so a line logged by an earlier misuse cannot satisfy this
        // one.
        LogCapture log;
        // A non-null result means the frame containing the misuse was still rendered; the plain
        // frame after it shows that no damage carries over into the next.
        ASSERT_NE(run_frame(m.inside_frame), nullptr);
        EXPECT_TRUE(log.contains(m.line));
        ASSERT_NE(run_frame([] { ImGui::Text("next"); }), nullptr); // nothing left broken
    }
}

TEST_F(GuiFrameTest, MisusesOutsideAFrameAreRefusedWithALine) {
    // Taken by reference because two rows below change the live style, which is also why their
    // lambdas capture it.
    ImGuiStyle& style = ImGui::GetStyle();
    const Misuse CASES[] = {
        {"push_font outside a frame", [] { imgui::push_font(0); }, "outside a GUI frame"},
        {"pop_style_color outside a frame", [] { imgui::pop_style_color(); }, "outside a GUI frame"},
        {"style variable outside a frame", [] { imgui::push_style_var_1f(ImGuiStyleVar_Alpha, 1); },
         "outside a GUI frame"},
        {"demo outside a frame", [] { imgui::frame_demo(0.1f); }, "outside a GUI frame"},
        {"metrics outside a frame", [] { imgui::show_metrics_window(); }, "outside a GUI frame"},
        {"negative display size", [] { imgui::frame_begin(-1, 10, 0, 0, false, false, 0, 0); },
         "negative display size"},
        {"Alpha the next frame would assert on",
         [&] {
             // Dear ImGui asserts on this value when a new frame starts, so frame_begin has to
             // refuse before going that far. The row restores the value itself, or the plain frame
             // run after it would be refused as well.
             style.Alpha = 1.5f;
             imgui::frame_begin(WIDTH, HEIGHT, 0, 0, false, false, 0, 0);
             style.Alpha = 1.0f;
         },
         "style Alpha outside 0..1"},
        {"WindowMinSize the next frame would assert on",
         [&] {
             // One side below 1 is enough for a refusal: the height of 30 is fine and the width of
             // 0.5 is not. Afterwards the size is set to 32 by 32, Dear ImGui's stock value.
             style.WindowMinSize = ImVec2(0.5f, 30);
             imgui::frame_begin(WIDTH, HEIGHT, 0, 0, false, false, 0, 0);
             style.WindowMinSize = ImVec2(32, 32);
         },
         "WindowMinSize below 1"},
        {"rebuild without a renderer", [] { imgui::rebuild_all_fonts(nullptr); }, "no renderer"},
    };
    for (const Misuse& m : CASES) {
        SCOPED_TRACE(m.name);
        LogCapture log;
        m.inside_frame();
        EXPECT_TRUE(log.contains(m.line));
        // A refused begin must not count. A leftover 1 would make the next run_frame nest in a
        // frame that never started.
        EXPECT_EQ(imgui::frame_begin_counter_get(), 0);
        ASSERT_NE(run_frame([] { ImGui::Text("next"); }), nullptr);
    }
    // Comes after the table, because its rows need a live context and style.
    imgui::terminate(&renderer);
    LogCapture log;
    imgui::set_color(1, 1, 1, 1, 1);
    imgui::push_font(0);
    EXPECT_FALSE(imgui::set_default_font(0));
    // Each of the three calls above logs once, and the capture was opened after terminate, so
    // nothing else is counted.
    EXPECT_EQ(log.count_containing("not initialised"), 3u);
}

// What a frame leaves open is closed by frame_render, one line each, and the
// frame draws.
TEST_F(GuiFrameTest, RenderClosesWhatTheFrameLeftOpen) {
    LogCapture log;
    // Two frames, since a new window is hidden in its first. The second also starts from what the
    // repair of the first left behind.
    ImDrawData* data = run_frames(2, [] {
        // Pushed before any window is open, so the repair must also reach pushes that no window's
        // closing would undo.
        imgui::push_style_color(54, vec4(1, 0, 0, 1)); // shadow colour
        ImGui::Begin("left open");
        imgui::push_font(0);
        imgui::push_style_color(1, vec4(0, 1, 0, 1));
        imgui::push_style_var_1f(ImGuiStyleVar_FrameRounding, 3);
        // Forces the node open. A closed TreeNode pushes nothing, and the missing TreePop() would
        // then not occur.
        ImGui::SetNextItemOpen(true);
        ImGui::TreeNode("open node");
        ImGui::BeginDisabled();
        ImGui::BeginChild("child left open", ImVec2(50, 50));
        // Pushed inside the child, while the first font was pushed in its parent, so fonts are
        // left over at two window levels.
        imgui::push_font_v2(0, 30);
    });
    ASSERT_NE(data, nullptr);
    EXPECT_GT(data->TotalVtxCount, 0);
    for (const char* line : {"Recovered from missing EndChild()", "Recovered from missing End()",
                             "Recovered from missing TreePop()", "Recovered from missing PopStyleColor()",
                             "Recovered from missing PopStyleVar()", "popped a font left pushed",
                             "closed a disabled block", "popped a style colour left pushed"})
        EXPECT_TRUE(log.contains(line)) << line;
    // The font pushed by size was given back its own scale.
    EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[0]->Scale, 1.0f);
    // If the push of code 54 had outlived the frame, the shadow colour would still be pure red.
    // The rounding checked next would likewise still be 3.
    float link[4];
    imgui::get_color(54, link);
    EXPECT_FALSE(link[0] == 1.0f && link[1] == 0.0f && link[2] == 0.0f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().FrameRounding, ImGuiStyle().FrameRounding);
}

// Scopes the binding opened are closed by the binding before Dear ImGui's own
// recovery runs: 1.86 would end the window's tab bar from inside the child
// still open in it, or a scrolling table before the group inside it, and
// assert on either.
TEST_F(GuiFrameTest, RenderClosesTheBindingsScopesBeforeItsWindows) {
    // Each case leaves a scope of the binding open inside another one, in an order that has to be
    // undone from the inside out.
    const std::function<void()> cases[] = {
        [] {
            imgui::begin_v2("tabs", 0, nullptr);
            imgui::tab_bar_begin_v2("bar", 0);
            imgui::begin_child("inside", 40, 40, false, 0);
        },
        [] {
            imgui::begin_v2("table", 0, nullptr);
            const float outer[2] = {120, 80};
            // With ScrollY the table puts its rows in a child window of its own, so the group that
            // follows is opened inside that child.
            imgui::begin_table("t", 2, ImGuiTableFlags_ScrollY, outer, 0);
            imgui::group_begin();
        },
    };
    for (const auto& leave_open : cases) {
        LogCapture log;
        ImDrawData* data = run_frames(2, leave_open);
        ASSERT_NE(data, nullptr);
        EXPECT_GT(data->TotalVtxCount, 0);
        // Any logged line will do: what matters is that the repair was reported and the frame
        // still drew.
        EXPECT_FALSE(log.lines().empty());
    }
}

} // namespace
} // namespace qvk
