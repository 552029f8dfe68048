// Windows: default titles, the title cut, conditions, the close button's
// write-back and the geometry queries, on frames of the real binding.
#include "common/gui_frame.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_windows.h"

#include <gtest/gtest.h>
#include <imgui/imgui_internal.h>

#include <string>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::GuiInput;

// Drives the window calls on test frames and checks them against ImGui's internal records: name,
// position, size and hovered id. Frames of one test share a context, so title numbers can be seen
// to restart while placement conditions and clicks carry over from frame to frame. The closing
// test computes where the button lies from the window just drawn and then spends separate frames
// on hovering, pressing and releasing. Positions are compared exactly, without a tolerance, so the
// tests place windows at whole numbers.
bool same(const ImVec2& a, const ImVec2& b) {
    return a.x == b.x && a.y == b.y;
}

// The centre of a window's close button (1.86 lays it out at the title bar's
// right end, FramePadding.x in from the edge).
ImVec2 close_button_centre(const ImGuiWindow* window) {
    const ImGuiStyle& style = GImGui->Style;
    const ImRect bar = window->TitleBarRect();
    const float size = GImGui->FontSize;
    // The padding cancels out in x, because the button's box is a font size plus a padding on both
    // sides wide. With the bar ending at 150 and a 13 pixel font the centre is 150 - 13 + 6.5 =
    // 143.5.
    return ImVec2(bar.Max.x - style.FramePadding.x - size + size * 0.5f + style.FramePadding.x,
                  bar.Min.y + size * 0.5f + style.FramePadding.y);
}

TEST_F(GuiFrameTest, UnnamedWindowsAreNumberedByTheirPlaceAmongTheFramesBegins) {
    run_frame([] {
        // A titled window uses up number 1 as well, so the untitled ones after it become 2 and 3;
        // null and empty titles are treated alike.
        imgui::begin_v2("named", 0, nullptr);
        imgui::end();
        imgui::begin_v2(nullptr, 0, nullptr);
        imgui::end();
        imgui::begin_v2("", 0, nullptr);
        imgui::end();
        EXPECT_NE(ImGui::FindWindowByName("named"), nullptr);
        EXPECT_NE(ImGui::FindWindowByName("window(2)"), nullptr);
        EXPECT_NE(ImGui::FindWindowByName("window(3)"), nullptr);
        EXPECT_EQ(ImGui::FindWindowByName("window(1)"), nullptr);
    });
    // The next frame counts from 1 again.
    run_frame([] {
        imgui::begin_v2(nullptr, 0, nullptr);
        EXPECT_STREQ(GImGui->CurrentWindow->Name, "window(1)");
        imgui::end();
    });
}

TEST_F(GuiFrameTest, LongTitlesKeepTheirFirst255Characters) {
    // The repeating alphabet makes a shifted or wrongly placed cut visible, which 300 equal
    // letters would hide.
    std::string title(300, 'a');
    for (std::size_t i = 0; i < title.size(); ++i)
        title[i] = static_cast<char>('a' + i % 26);
    run_frame([&] {
        imgui::begin_v2(title.c_str(), 0, nullptr);
        EXPECT_EQ(std::string(GImGui->CurrentWindow->Name), title.substr(0, 255));
        imgui::end();
    });
}

TEST_F(GuiFrameTest, BeginBeforeInitAnswersFalseAndEndDoesNothing) {
    // Takes away the context the fixture set up, so the calls below meet the state before init.
    imgui::terminate(&renderer);
    EXPECT_FALSE(imgui::begin_v2("w", 0, nullptr));
    EXPECT_FALSE(imgui::begin("w", 0, 0, 10, 10, 0, 1, 1, nullptr));
    imgui::end();
    // Still null: none of the refused calls made a context on its own.
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

TEST_F(GuiFrameTest, BeginPlacesAndSizesByItsConditionsAndPositionConditionZeroIsAlways) {
    // The body begins the window and leaves it open; position and size are read while it is still
    // the current window, and only then is it ended here. A body that called end itself would have
    // another window measured.
    const auto frame = [&](auto body) {
        ImVec2 pos, size;
        run_frame([&] {
            body();
            pos = GImGui->CurrentWindow->Pos;
            size = GImGui->CurrentWindow->Size;
            imgui::end();
        });
        return std::make_pair(pos, size);
    };
    auto first =
        frame([] { imgui::begin("w", 10, 20, 120, 90, 0, ImGuiCond_Once, ImGuiCond_Once, nullptr); });
    EXPECT_TRUE(same(first.first, ImVec2(10, 20))) << first.first.x << "," << first.first.y;
    EXPECT_TRUE(same(first.second, ImVec2(120, 90))) << first.second.x << "," << first.second.y;
    // Once: a second placement is not applied.
    auto again = frame([] { imgui::begin("w", 50, 60, 30, 30, 0, ImGuiCond_Once, ImGuiCond_Once, nullptr); });
    EXPECT_TRUE(same(again.first, ImVec2(10, 20))) << again.first.x << "," << again.first.y;
    // Condition 0 is "always" for the next-window calls.
    auto always = frame([] {
        // Next-window settings are taken up by the following begin, so they have to come before
        // it.
        imgui::set_next_window_pos(50, 60, 0);
        imgui::set_next_window_size(70, 80, 0);
        imgui::begin_v2("w", 0, nullptr);
    });
    EXPECT_TRUE(same(always.first, ImVec2(50, 60))) << always.first.x << "," << always.first.y;
    EXPECT_TRUE(same(always.second, ImVec2(70, 80))) << always.second.x << "," << always.second.y;
    frame([] {
        imgui::begin_v2("w", 0, nullptr);
        // Set by name on a window already begun; the next frame reads the values back through the
        // query functions.
        imgui::set_window_pos("w", 5, 6, 0);
        imgui::set_window_size("w", 100, 110, 0);
    });
    run_frame([] {
        imgui::begin_v2("w", 0, nullptr);
        // Starts at -1, which none of the expected values is, so an output left unwritten fails
        // the checks.
        float x = -1, y = -1, w = -1, h = -1;
        imgui::get_window_pos_size(&x, &y, &w, &h);
        EXPECT_EQ(x, 5);
        EXPECT_EQ(y, 6);
        EXPECT_EQ(w, 100);
        EXPECT_EQ(h, 110);
        EXPECT_EQ(imgui::get_window_width(), 100);
        EXPECT_EQ(imgui::get_window_height(), 110);
        // All four outputs may be null; the call only has to return.
        imgui::get_window_pos_size(nullptr, nullptr, nullptr, nullptr);
        imgui::end();
    });
}

TEST_F(GuiFrameTest, ClosingAWindowWritesItsOpenFlagBack) {
    bool open = true;
    ImVec2 centre;
    const auto window = [&] {
        // Placed with Always in each frame, so the button stays where the first frame found it.
        imgui::begin("closable", 0, 0, 150, 100, 0, ImGuiCond_Always, ImGuiCond_Always, &open);
        centre = close_button_centre(GImGui->CurrentWindow);
        imgui::end();
    };
    run_frame(window);
    GuiInput hover;
    hover.mouse_x = static_cast<int>(centre.x);
    hover.mouse_y = static_cast<int>(centre.y);
    run_frame(window, hover);
    const ImGuiWindow* w = ImGui::FindWindowByName("closable");
    ASSERT_NE(w, nullptr);
    // The id ImGui derives for the close button from its window. It proves that the computed
    // centre hits the button before anything is pressed.
    EXPECT_EQ(GImGui->HoveredId, ImHashStr("#CLOSE", 0, w->ID));
    EXPECT_TRUE(open);
    GuiInput press = hover;
    press.left = true;
    run_frame(window, press);
    // The button acts on release: the same position with the mouse button up completes the click
    // begun in the frame before.
    run_frame(window, hover);
    EXPECT_FALSE(open);
}

} // namespace
} // namespace qvk
