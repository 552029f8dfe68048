// Layout and item queries, and a table's set-up and queries, on frames of
// the real binding: what the binding answers against Dear ImGui's own state.
#include "common/gui_frame.h"
#include "qvk/gui/imgui_layout.h"
#include "qvk/gui/imgui_widgets_containers.h"
#include "qvk/gui/imgui_widgets_controls.h"
#include "qvk/gui/imgui_windows.h"

#include <gtest/gtest.h>
#include <imgui/imgui_internal.h>

#include <functional>

namespace qvk {
namespace {

using test::GuiFrameTest;

// Runs the body between begin and end of a 200 by 120 window. An ASSERT that fails in the body
// returns from the body alone, so end still runs and Dear ImGui's window stack stays balanced.
void in_window(const std::function<void()>& body) {
    imgui::begin("w", 0, 0, 200, 120, 0, 1, 1, nullptr);
    body();
    imgui::end();
}

TEST_F(GuiFrameTest, PositionsAndItemRectanglesAreDearImGuisOwn) {
    run_frame([] {
        in_window([] {
            float x = -1, y = -1;
            imgui::get_cursor_pos(&x, &y);
            EXPECT_EQ(x, ImGui::GetCursorPos().x);
            EXPECT_EQ(y, ImGui::GetCursorPos().y);
            imgui::get_cursor_screen_pos(&x, &y);
            EXPECT_EQ(y, ImGui::GetCursorScreenPos().y);
            // A button of a set size gives the rectangle queries a known answer: rect holds left,
            // top, right and bottom, so the differences must be 50 and 20.
            imgui::button("b", 50, 20);
            float rect[4] = {};
            imgui::get_item_rect(rect);
            EXPECT_EQ(rect[2] - rect[0], 50);
            EXPECT_EQ(rect[3] - rect[1], 20);
            imgui::get_item_rect_max(&x, &y);
            EXPECT_EQ(x, rect[2]);
            EXPECT_EQ(y, rect[3]);
            float w = -1;
            imgui::get_content_region_available(&w, nullptr);
            EXPECT_EQ(w, imgui::get_content_region_available_width());
            EXPECT_EQ(imgui::get_font_size(), imgui::get_text_line_height());
            EXPECT_EQ(imgui::get_text_line_height_with_spacing(),
                      imgui::get_text_line_height() + ImGui::GetStyle().ItemSpacing.y);
            float tw = 0, th = 0;
            // Text after ## is left out of the width when the flag is true, so the result must
            // match plain "ab".
            imgui::calc_text_size("ab##hidden", nullptr, true, -1, &tw, &th);
            EXPECT_EQ(tw, ImGui::CalcTextSize("ab").x);
        });
    });
}

TEST_F(GuiFrameTest, SetScrollLeavesANegativeCoordinateAsItIs) {
    // A 600 by 600 dummy overflows the window both ways, which gives the scroll calls a range to
    // move in.
    const auto tall = [](const std::function<void()>& body) {
        in_window([&] {
            imgui::add_dummy(600, 600);
            body();
        });
    };
    // Each step takes its own frame: Dear ImGui learns the content size from one frame and applies
    // a scroll request at the next begin.
    run_frame([&] { tall([] {}); });
    run_frame([&] { tall([] { imgui::set_scroll(30, 40); }); });
    // The -1 keeps x at 30 while y goes from 40 to 10.
    run_frame([&] { tall([] { imgui::set_scroll(-1, 10); }); });
    run_frame([&] {
        tall([] {
            float x = -1, y = -1, max_x = -1;
            imgui::get_scroll(&x, &y);
            imgui::get_scroll_max(&max_x, nullptr);
            EXPECT_EQ(x, 30);
            EXPECT_EQ(y, 10);
            EXPECT_GT(max_x, 0);
        });
    });
}

TEST_F(GuiFrameTest, TablesSetUpTheirColumnsAndAnswerTheirQueries) {
    run_frames(2, [] {
        in_window([] {
            ASSERT_TRUE(imgui::begin_table("t", 3, ImGuiTableFlags_Hideable, nullptr, 0));
            imgui::table_setup_column("one", 0, 0, 0);
            imgui::table_setup_column("two", ImGuiTableColumnFlags_WidthFixed, 40, 0);
            imgui::table_setup_column("three", 0, 0, 0);
            imgui::table_setup_scroll_freeze(0, 1);
            // Set-up calls must come before the first row. The headers take row 0, so the row
            // begun next answers as 1.
            imgui::table_headers_row();
            imgui::table_next_row(0, 0);
            EXPECT_TRUE(imgui::table_set_column_index(2));
            EXPECT_EQ(imgui::table_get_column_index(), 2);
            EXPECT_EQ(imgui::table_get_column_count(), 3);
            EXPECT_STREQ(imgui::table_get_column_name(1), "two");
            // -1 asks for the current column, which is 2 here.
            EXPECT_STREQ(imgui::table_get_column_name(-1), "three");
            EXPECT_NE(imgui::table_get_column_flags(1) & ImGuiTableColumnFlags_WidthFixed, 0);
            EXPECT_EQ(imgui::table_get_row_index(), 1);
            imgui::table_get_sort_specs();
            // Dear ImGui allows this only in a table with the Hideable flag, hence the flag at
            // begin_table.
            imgui::table_set_column_enabled(0, true);
            imgui::end_table();
            EXPECT_EQ(imgui::table_get_column_count(), 0);
        });
    });
}

} // namespace
} // namespace qvk
