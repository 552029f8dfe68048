// Random sequences of the binding's begins, ends, pushes, pops and widgets,
// in any order and any balance: none may reach one of Dear ImGui's
// assertions (which abort the process), and every frame still renders.
#include "common/gui_frame.h"
#include "common/log_capture.h"
#include "qvk/gui/imgui_draw_list.h"
#include "qvk/gui/imgui_layout.h"
#include "qvk/gui/imgui_widgets_containers.h"
#include "qvk/gui/imgui_widgets_controls.h"
#include "qvk/gui/imgui_widgets_lists.h"
#include "qvk/gui/imgui_widgets_text.h"
#include "qvk/gui/imgui_windows.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::LogCapture;

// The result is mostly that the test gets to its end. Unlike the calls, the order of closing is
// fixed: each frame first runs random picks from CALLS, then repeated passes over CLOSES.
TEST_F(GuiFrameTest, RandomCallSequencesNeverReachAnAssertion) {
    LogCapture quiet; // the refusals' lines
    const float p1[2] = {5, 5}, p2[2] = {60, 40}, colour[4] = {255, 128, 0, 255};
    // Window "b" and the tab "tab" share this flag, and nothing here sets it back to true.
    bool open = true;
    // The closure names the array itself, so sizeof gives the full 32 bytes; through a char
    // pointer it would give the size of the pointer.
    char buffer[32] = "text";
    int changed = 0;
    const std::size_t list = imgui::combo_box_create("list");
    imgui::combo_box_add_item(list, "a");
    imgui::combo_box_add_item(list, "b");
    // No value is ever added to this plot, so the drawing call below meets it as it was created.
    const std::size_t plot = imgui::plotline_create("plot", 16);
    // Nothing depends on what a begin reports: contents and ends run after a begin that was
    // refused or whose window is collapsed. Several begins also appear twice with different
    // arguments, such as a tab with and without a close flag.
    const std::vector<std::function<void()>> CALLS = {
        [] { imgui::begin_v2("a", 0, nullptr); },
        [&] { imgui::begin_v2("b", ImGuiWindowFlags_MenuBar, &open); },
        [] { imgui::begin_v2(nullptr, 0, nullptr); },
        [] { imgui::end(); },
        [] { imgui::begin_child("child", 80, 60, true, 0); },
        [] { imgui::end_child(); },
        [] { imgui::begin_table("t", 3, 0, nullptr, 0); },
        [] {
            // A table with its own scrolling region needs an outer height, and Dear ImGui puts it
            // in a child window. That gives the ends a second kind of nesting to get right.
            const float size[2] = {120, 80};
            imgui::begin_table("s", 2, ImGuiTableFlags_ScrollY, size, 0);
        },
        [] { imgui::end_table(); },
        [] { imgui::table_next_row(0, 0); },
        [] { imgui::table_next_column(); },
        [] { imgui::table_set_column_index(1); },
        [] { imgui::table_setup_column("c", 0, 0, 0); },
        [] { imgui::table_headers_row(); },
        [&] { imgui::table_set_bg_color(3, colour, -1); },
        [] { imgui::tab_bar_begin("bar"); },
        [] { imgui::tab_bar_end(); },
        [&] { imgui::tab_item_begin("tab", &open, 0); },
        [] { imgui::tab_item_begin("other", nullptr, 0); },
        [] { imgui::tab_item_end(); },
        [] { imgui::tree_node_ex("node", ImGuiTreeNodeFlags_DefaultOpen); },
        [] { imgui::tree_pop(); },
        [] { imgui::menu_begin_main_bar(); },
        [] { imgui::menu_end_main_bar(); },
        [] { imgui::menu_begin_bar(); },
        [] { imgui::menu_end_bar(); },
        [] { imgui::menu_begin("menu", true); },
        [] { imgui::menu_end(); },
        [] { imgui::popup_open("pop"); },
        [] { imgui::popup_begin("pop"); },
        [] { imgui::popup_end(); },
        [&] { imgui::list_box_begin(list, 80, 40); },
        [] { imgui::list_box_end(); },
        [] { imgui::group_begin(); },
        [] { imgui::group_end(); },
        [] { imgui::begin_disabled(true); },
        [] { imgui::end_disabled(); },
        [] { imgui::push_item_width(40); },
        [] { imgui::pop_item_width(); },
        [] { imgui::push_clip_rect(0, 0, 100, 100); },
        [] { imgui::pop_clip_rect(); },
        [] { imgui::columns(2, true); },
        [] { imgui::columns(1, false); },
        [] { imgui::column_next(); },
        [] { imgui::select_draw_list(0); },
        [] { imgui::select_draw_list(1); },
        [] { imgui::drawlist_push_clip_rect(0, 0, 50, 50); },
        [] { imgui::drawlist_pop_clip_rect(); },
        [&] { imgui::add_rect_to_drawlist(p1, p2, colour, 3, 1, true); },
        [&] { imgui::add_text_to_drawlist(0, p1, "100%", colour, 0); },
        [] { imgui::button("button", 0, 0); },
        [] { imgui::text("100% literal"); },
        [] { imgui::slider_1f("slider", 0.5f, 0, 1, 0, "%.2f"); },
        [&] { imgui::input_text("input", sizeof buffer, buffer, 0, &changed); },
        [&] { imgui::combo_box_draw(list, 0, -1); },
        [&] { imgui::plotline_draw(plot, 1, nullptr, -3, 0, 1, 0, 30); },
        [] { imgui::url("link", "", "tip"); },
        [] { imgui::same_line(0, -1); },
    };
    // Runs from what usually lies inside to what lies outside, with the window's end last. Groups,
    // disabled blocks, item widths and clip rectangles have no entry, so those still reach the end
    // of the frame unbalanced.
    const std::vector<std::function<void()>> CLOSES = {
        [] { imgui::end_table(); }, [] { imgui::tab_item_end(); }, [] { imgui::tab_bar_end(); },
        [] { imgui::tree_pop(); },  [] { imgui::menu_end_bar(); }, [] { imgui::menu_end(); },
        [] { imgui::popup_end(); }, [] { imgui::list_box_end(); }, [] { imgui::menu_end_main_bar(); },
        [] { imgui::end_child(); }, [] { imgui::end(); },
    };
    // The seed is constant so that a failing frame comes back on the next run. Adding, removing or
    // moving an entry in CALLS changes the sequence it stands for.
    std::mt19937 random(20261228u);
    std::uniform_int_distribution<std::size_t> pick(0, CALLS.size() - 1);
    for (int frame = 0; frame < 300; ++frame) {
        ImDrawData* data = run_frame([&] {
            // 40 picks a frame are followed by 20 passes of 11 closes, 220 in all. One pass is not
            // enough: with a child begun inside a table, the table cannot end until the child has,
            // so it has to wait for the next pass. The surplus ends test refusal once more.
            for (int i = 0; i < 40; ++i)
                CALLS[pick(random)]();
            // What is left open is closed through the binding's ends, which
            // close it in its order (Dear ImGui 1.86's own recovery at the
            // render ends a parent window's tab bar from inside a child).
            for (int i = 0; i < 20; ++i)
                for (const auto& close : CLOSES)
                    close();
        });
        // The frame number and the seed together identify the calls that led here.
        ASSERT_NE(data, nullptr) << "frame " << frame;
    }
    // The picks may have left the background list selected, and the selection is not tied to a
    // frame, so it is put back to the window's list.
    imgui::select_draw_list(0);
}

} // namespace
} // namespace qvk
