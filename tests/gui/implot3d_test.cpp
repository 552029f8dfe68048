// The ImPlot3D demo window: its scatter drawn inside the window and turned
// by a drag, the open flag written back from the close button, the context
// made and freed with the binding, and the calls refused outside a frame.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "common/gui_frame.h"
#include "common/log_capture.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_implot3d.h"

#include <imgui/imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::GuiInput;
using test::LogCapture;

constexpr const char* TITLE = "ImPlot3D Demo";

class ImPlot3DTest : public GuiFrameTest {
protected:
    // The demo window at (8, 8), 240 x 240.
    static void demo(bool* open) {
        ImGui::SetNextWindowPos(ImVec2(8, 8));
        ImGui::SetNextWindowSize(ImVec2(240, 240));
        EXPECT_TRUE(imgui::implot3d_show_demo_window(open));
    }

    static ImGuiWindow* demo_window() { return ImGui::FindWindowByName(TITLE); }

    // Positions of the vertices in the demo window's most used colour: the
    // scatter's dots outnumber every other shape of the window.
    static std::vector<ImVec2> dot_vertices() {
        const ImGuiWindow* window = demo_window();
        if (window == nullptr) return {};
        std::map<ImU32, std::vector<ImVec2>> by_colour;
        for (const ImDrawVert& v : window->DrawList->VtxBuffer)
            by_colour[v.col].push_back(v.pos);
        std::vector<ImVec2> most;
        for (const auto& [colour, positions] : by_colour)
            if (positions.size() > most.size()) most = positions;
        return most;
    }
};

TEST_F(ImPlot3DTest, DemoDrawsItsScatterInsideItsWindow) {
    bool open = true;
    run_frames(2, [&] { demo(&open); });
    const ImGuiWindow* window = demo_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(open);
    const std::vector<ImVec2> dots = dot_vertices();
    // 150 dots of a dozen segments (their anti-aliased fringes fade out in
    // a colour of their own).
    EXPECT_GE(dots.size(), 150u * 12u);
    const ImRect inside(window->InnerRect.Min - ImVec2(1, 1), window->InnerRect.Max + ImVec2(1, 1));
    for (const ImVec2& p : dots)
        ASSERT_TRUE(inside.Contains(p)) << p.x << ", " << p.y;
    // Spread over the plot, not gathered in a corner.
    float left = 1e9f, right = -1e9f;
    for (const ImVec2& p : dots) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
    }
    EXPECT_GT(right - left, window->InnerRect.GetWidth() * 0.25f);
}

TEST_F(ImPlot3DTest, DraggingThePlotTurnsTheScatterNotTheWindow) {
    bool open = true;
    run_frames(2, [&] { demo(&open); });
    const ImVec2 position = demo_window()->Pos;
    const std::vector<ImVec2> before = dot_vertices();
    ASSERT_FALSE(before.empty());
    const ImRect plot = demo_window()->InnerRect;
    GuiInput input;
    input.mouse_x = int(plot.GetCenter().x);
    input.mouse_y = int(plot.GetCenter().y) + 20;
    run_frame([&] { demo(&open); }, input);
    input.left = true;
    run_frame([&] { demo(&open); }, input);
    input.mouse_x += 40;
    input.mouse_y += 10;
    run_frames(
        2, [&] { demo(&open); }, input);
    input.left = false;
    run_frame([&] { demo(&open); }, input);
    const std::vector<ImVec2> after = dot_vertices();
    ASSERT_EQ(after.size(), before.size());
    float moved = 0.0f;
    for (std::size_t i = 0; i < before.size(); ++i)
        moved = std::max(moved, ImLengthSqr(after[i] - before[i]));
    EXPECT_GT(moved, 25.0f);
    EXPECT_EQ(demo_window()->Pos.x, position.x);
    EXPECT_EQ(demo_window()->Pos.y, position.y);
}

TEST_F(ImPlot3DTest, CloseButtonClearsTheHostsFlag) {
    bool open = true;
    run_frames(2, [&] { demo(&open); });
    const ImGuiWindow* window = demo_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->HasCloseButton);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float font = ImGui::GetFontSize();
    GuiInput input;
    input.mouse_x = int(window->Pos.x + window->Size.x - style.FramePadding.x - font * 0.5f);
    input.mouse_y = int(window->Pos.y + style.FramePadding.y + font * 0.5f);
    run_frame([&] { demo(&open); }, input);
    input.left = true;
    run_frame([&] { demo(&open); }, input);
    EXPECT_TRUE(open);
    input.left = false;
    run_frame([&] { demo(&open); }, input);
    EXPECT_FALSE(open);
    // Still shown when asked with the flag down; the flag stays as it is.
    run_frame([&] { demo(&open); });
    EXPECT_FALSE(open);

    // Without a flag there is no close button to press.
    run_frames(2, [] { demo(nullptr); });
    EXPECT_FALSE(demo_window()->HasCloseButton);
}

TEST_F(ImPlot3DTest, TheContextComesAndGoesWithTheBinding) {
    bool open = true;
    LogCapture log;
    EXPECT_FALSE(imgui::implot3d_show_demo_window(&open));
    EXPECT_TRUE(log.contains("implot3d_show_demo_window() - called outside a GUI frame"));
    imgui::terminate(&renderer);
    EXPECT_FALSE(imgui::implot3d_show_demo_window(&open));
    EXPECT_TRUE(open);

    // A second start makes a fresh context that draws as the first did.
    ASSERT_TRUE(imgui::init_v2(&renderer, window, nullptr));
    run_frames(2, [&] { demo(&open); });
    EXPECT_GE(dot_vertices().size(), 150u * 12u);
}

} // namespace
} // namespace qvk
