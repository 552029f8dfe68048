// Calls Dear ImGui 1.86 would assert on (and so abort the process) run here
// in-process: each is refused with a line, does nothing, and the frame still
// renders.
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
#include <imgui/imgui_internal.h>

#include <cstring>
#include <functional>
#include <string>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::LogCapture;

// One row of the table: the call to make, the function name its log line must carry, and whether
// the loop wraps it in a window. Several rows may share an operation, because one function can be
// refused for several reasons.
struct Misuse {
    // Holds the bare name without prefix or parentheses; the loop builds the text to look for from
    // it. For "end" that is "imgui::end() - ", which an "imgui::end_child() - " line cannot
    // satisfy.
    const char* operation;
    std::function<void()> call;
    // When false, the call runs directly in the frame with no host window around it, so a row can
    // test what happens when nothing is open.
    bool in_window = true;
};

// Runs the body inside an open table and closes it again. If the table is refused, neither the
// body nor end_table runs, so the pair stays balanced. The ID is fixed at "t", so a row that
// begins another "t" under the same parent means the same table.
void in_table(int columns, const std::function<void()>& body) {
    if (imgui::begin_table("t", columns, 0, nullptr, 0.0f)) {
        body();
        imgui::end_table();
    }
}

// Runs the body only while the tab bar is open, and ends the bar only in that case, so a misuse in
// the body is the sole source of the expected line.
void in_tab_bar(const std::function<void()>& body) {
    if (imgui::tab_bar_begin_v2("bar", 0)) {
        body();
        imgui::tab_bar_end();
    }
}

// Table-driven: each row runs in frames of its own, and passes when those frames produce draw
// data, the named function has logged a line, and a following empty frame also renders.
TEST_F(GuiFrameTest, MisuseIsRefusedWithALineAndTheFrameStillRenders) {
    // Four letters and no zero byte. Passed with size 4, the buffer has no terminator within its
    // bounds.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    // A valid, terminated buffer. The rows that pass it with its true size of 8 are therefore
    // refused for their flags, not for the text.
    char text[8] = "abc";
    int changed = 0;
    float value = 0.0f;
    const float red[4] = {255, 0, 0, 255};
    const float p[2] = {1, 1};
    // The rows capture the locals above by reference, so those must outlive the loop that makes
    // the calls.
    const Misuse CASES[] = {
        // Ends and pops beyond what was begun or pushed.
        {"end", [] { imgui::end(); }, false},
        {"end",
         [] {
             // No child is open, so this is refused under its own name. The next end closes the
             // host window, the one after it has nothing left to close, and the loop's own end is
             // then surplus too.
             imgui::end_child();
             imgui::end();
             imgui::end();
         }},
        {"end_child", [] { imgui::end_child(); }},
        {"end",
         [] {
             // With the child still current, end must not close it or the host. The end_child that
             // follows then finds its child open, and the loop's end finds the host.
             imgui::begin_child("c", 0, 0, false, 0);
             imgui::end();
             imgui::end_child();
         }},
        {"tree_pop", [] { imgui::tree_pop(); }},
        {"tab_bar_end", [] { imgui::tab_bar_end(); }},
        {"tab_item_end", [] { in_tab_bar([] { imgui::tab_item_end(); }); }},
        {"end_table", [] { imgui::end_table(); }},
        {"menu_end", [] { imgui::menu_end(); }},
        {"menu_end_bar", [] { imgui::menu_end_bar(); }},
        {"menu_end_main_bar", [] { imgui::menu_end_main_bar(); }},
        {"popup_end", [] { imgui::popup_end(); }},
        {"list_box_end", [] { imgui::list_box_end(); }},
        {"group_end", [] { imgui::group_end(); }},
        {"end_disabled", [] { imgui::end_disabled(); }},
        {"pop_item_width", [] { imgui::pop_item_width(); }},
        {"pop_item_width",
         [] {
             // The width is pushed outside the table and popped inside it. The stack is not empty
             // at that point, but the entry belongs to the code around the table, so the inner pop
             // is refused and the outer one takes it.
             imgui::push_item_width(50);
             in_table(2, [] { imgui::pop_item_width(); });
             imgui::pop_item_width();
         }},
        {"pop_clip_rect", [] { imgui::pop_clip_rect(); }},
        {"drawlist_pop_clip_rect", [] { imgui::drawlist_pop_clip_rect(); }},
        // Ends in the wrong order: a tree node inside a table.
        {"end_table",
         [] {
             if (imgui::begin_table("t", 1, 0, nullptr, 0)) {
                 imgui::table_next_column();
                 // The node opens inside a cell, so the first end_table would close the table
                 // underneath an open node. It is refused, and the same two ends in the right
                 // order then succeed.
                 imgui::tree_node_ex("n", 32);
                 imgui::end_table();
                 imgui::tree_pop();
                 imgui::end_table();
             }
         }},
        {"tree_pop",
         [] {
             // The reverse nesting: this node was opened before the table, so a pop from within a
             // cell would reach past the table's start. Only the pop after the table has ended may
             // close it.
             imgui::tree_node_ex("n", 32);
             in_table(1, [] {
                 imgui::table_next_column();
                 imgui::tree_pop();
             });
             imgui::tree_pop();
         }},
        // Table, tab and menu calls outside their parent.
        {"table_next_row", [] { imgui::table_next_row(0, 0); }},
        {"table_set_bg_color", [&] { imgui::table_set_bg_color(3, red, -1); }},
        {"table_setup_column", [] { imgui::table_setup_column("a", 0, 0, 0); }},
        {"table_headers_row", [] { imgui::table_headers_row(); }},
        {"tab_item_begin", [] { imgui::tab_item_begin("tab", nullptr, 0); }},
        {"table_get_column_name", [] { EXPECT_EQ(imgui::table_get_column_name(0), nullptr); }},
        // Tables: column counts, indices, targets and set-up order.
        {"begin_table", [] { EXPECT_FALSE(imgui::begin_table("t", 0, 0, nullptr, 0)); }},
        {"begin_table", [] { EXPECT_FALSE(imgui::begin_table("t", 65, 0, nullptr, 0)); }},
        {"begin_table",
         [] { EXPECT_FALSE(imgui::begin_table("t", 2, ImGuiTableFlags_ScrollX, nullptr, -1)); }},
        {"begin_table",
         [] {
             // The table "t" has already been submitted with 2 columns in this frame. Dear ImGui
             // does not allow the column count of one ID to change within a frame, so beginning it
             // again with 3 is refused.
             in_table(2, [] {});
             EXPECT_FALSE(imgui::begin_table("t", 3, 0, nullptr, 0));
         }},
        {"table_set_bg_color",
         [&] {
             in_table(2, [&] {
                 imgui::table_next_column();
                 // The table, the cell and the colour are all valid here, which leaves target 0 as
                 // the only reason for the refusal.
                 imgui::table_set_bg_color(0, red, -1);
             });
         }},
        {"table_set_bg_color",
         [&] {
             in_table(2, [&] {
                 imgui::table_next_column();
                 // Target 4 is one past the highest target that other rows pass, 3.
                 imgui::table_set_bg_color(4, red, -1);
             });
         }},
        {"table_set_bg_color",
         [&] {
             in_table(2, [&] {
                 imgui::table_next_column();
                 // Target 1 goes with column -1 only; naming a column, even the existing column 0,
                 // is refused.
                 imgui::table_set_bg_color(1, red, 0);
             });
         }},
        {"table_set_bg_color",
         [&] {
             in_table(2, [&] {
                 imgui::table_next_column();
                 // A table of two columns has indices 0 and 1, so 2 is the first index out of
                 // range.
                 imgui::table_set_bg_color(3, red, 2);
             });
         }},
        {"table_set_bg_color",
         [&] {
             in_table(2, [&] {
                 // Starts a row without entering a column. The -1 in the next call stands for the
                 // current column, and there is none yet.
                 imgui::table_next_row(0, 0);
                 imgui::table_set_bg_color(3, red, -1);
             });
         }},
        {"table_set_bg_color",
         [&] {
             in_table(3, [&] {
                 imgui::table_next_column();
                 // Dear ImGui uses up a cell-colour entry whenever the column differs from the one
                 // coloured just before, and a row has as many entries as the table has columns.
                 // The order 2, 1, 2, 1 needs four entries where three exist, although each index
                 // is valid by itself.
                 for (int c : {2, 1, 2, 1})
                     imgui::table_set_bg_color(3, red, c);
             });
         }},
        {"table_set_column_index",
         [] { in_table(3, [] { EXPECT_FALSE(imgui::table_set_column_index(3)); }); }},
        {"table_set_column_index",
         [] { in_table(3, [] { EXPECT_FALSE(imgui::table_set_column_index(1)); }); }},
        {"columns", [] { in_table(2, [] { imgui::columns(2, false); }); }},
        {"begin_table",
         [] {
             // Begins a second window inside the host, because the host is begun without a menu
             // bar. The end at the bottom of the row closes this window and leaves the host to the
             // loop.
             imgui::begin_v2("with bar", ImGuiWindowFlags_MenuBar, nullptr);
             if (imgui::menu_begin_bar()) {
                 EXPECT_FALSE(imgui::begin_table("t", 2, 0, nullptr, 0));
                 // The row's name covers the refused table only; this call has to leave the frame
                 // able to close and render.
                 imgui::columns(2, false);
                 imgui::menu_end_bar();
             }
             imgui::end();
         }},
        {"menu_begin_bar",
         [] {
             imgui::begin_v2("with bar", ImGuiWindowFlags_MenuBar, nullptr);
             EXPECT_TRUE(imgui::menu_begin_bar());
             // The bar is already being filled, so a second begin is refused. It must not need an
             // end of its own: the single menu_end_bar below closes the first one.
             EXPECT_FALSE(imgui::menu_begin_bar());
             imgui::menu_end_bar();
             imgui::end();
         }},
        {"table_set_column_enabled", [] { in_table(3, [] { imgui::table_set_column_enabled(-1, false); }); }},
        {"table_get_column_flags",
         [] {
             in_table(3, [] {
                 imgui::table_next_column();
                 // Dear ImGui accepts an index equal to the column count here, for the space right
                 // of the last column. With three columns, 3 is therefore still valid and 4 is the
                 // first index refused.
                 EXPECT_EQ(imgui::table_get_column_flags(4), 0);
             });
         }},
        {"table_get_column_name",
         [] { in_table(3, [] { EXPECT_EQ(imgui::table_get_column_name(3), nullptr); }); }},
        {"table_header", [] { in_table(2, [] { imgui::table_header("h"); }); }},
        {"table_setup_column",
         [] { in_table(2, [] { imgui::table_setup_column("a", ImGuiTableColumnFlags_IsSorted, 0, 0); }); }},
        {"table_setup_column",
         [] { in_table(2, [] { imgui::table_setup_column("a", ImGuiTableColumnFlags_WidthMask_, 0, 0); }); }},
        {"table_setup_column", [] { in_table(2, [] { imgui::table_setup_column("a", 0, 40, 0); }); }},
        {"table_setup_column",
         [] {
             in_table(1, [] {
                 imgui::table_setup_column("a", 0, 0, 0);
                 // The table has one column and the line before has described it, so there is no
                 // column left for this call.
                 imgui::table_setup_column("b", 0, 0, 0);
             });
         }},
        {"table_setup_column",
         [] {
             in_table(1, [] {
                 // Starting a row ends the set-up phase. The same table_setup_column call would be
                 // valid before this line.
                 imgui::table_next_row(0, 0);
                 imgui::table_setup_column("a", 0, 0, 0);
             });
         }},
        {"table_setup_scroll_freeze", [] { in_table(1, [] { imgui::table_setup_scroll_freeze(64, 0); }); }},
        {"table_setup_scroll_freeze", [] { in_table(1, [] { imgui::table_setup_scroll_freeze(0, 128); }); }},
        // Tabs.
        {"tab_item_begin",
         [] { in_tab_bar([] { imgui::tab_item_begin("x", nullptr, ImGuiTabItemFlags_Button); }); }},
        {"tab_item_begin",
         [] { in_tab_bar([] { imgui::tab_item_begin("x", nullptr, ImGuiTabItemFlags_SectionMask_); }); }},
        {"tab_bar_begin_v2", [] { EXPECT_FALSE(imgui::tab_bar_begin_v2("bar", ImGuiTabBarFlags_DockNode)); }},
        // Columns and directions.
        {"columns", [] { imgui::columns(0, true); }},
        {"pop_item_width",
         [] {
             // Dear ImGui pushes an item width of its own when columns begin. The stack is thus
             // not empty, but the pop after this would take an entry the caller never pushed. The
             // columns stay open and are closed with the host window.
             imgui::columns(2, false);
             imgui::pop_item_width();
         }},
        {"column_set_offset", [] { imgui::column_set_offset(0, 10); }},
        {"column_set_width",
         [] {
             imgui::columns(2, false);
             // Two columns have indices 0 and 1. Setting a width moves the column's right edge,
             // and column 2 would need edge 3, while only edges 0 to 2 exist.
             imgui::column_set_width(2, 10);
             imgui::columns(1, false);
         }},
        {"column_get_offset",
         [] {
             imgui::columns(2, false);
             // Offsets belong to column edges, and two columns have three of them. Index 2 is the
             // right-hand end and still valid; 3 is the first refused, with 0 as the fallback
             // result.
             EXPECT_EQ(imgui::column_get_offset(3), 0.0f);
             // Going back to one column ends the set, so nothing is left open for the host's end
             // to deal with.
             imgui::columns(1, false);
         }},
        {"button_arrow", [] { imgui::button_arrow("a", 4); }},
        {"button_arrow", [] { imgui::button_arrow("a", -1); }},
        // Buffers, pointers, formats and flags.
        {"input_text", [&] { EXPECT_FALSE(imgui::input_text("t", 0, text, 0, &changed)); }},
        {"input_text", [&] { EXPECT_FALSE(imgui::input_text("t", 8, nullptr, 0, &changed)); }},
        {"input_text", [&] { EXPECT_FALSE(imgui::input_text("t", 4, unterminated, 0, &changed)); }},
        {"input_text",
         [&] {
             // Size and text are valid. The flag is the problem: it asks for a resize callback,
             // and the call has no argument that supplies one.
             EXPECT_FALSE(imgui::input_text("t", 8, text, ImGuiInputTextFlags_CallbackResize, &changed));
         }},
        {"input_text",
         [&] { EXPECT_FALSE(imgui::input_text("t", 8, text, ImGuiInputTextFlags_Multiline, &changed)); }},
        {"input_text_multiline",
         [&] {
             // Dear ImGui does not allow the history callback in a multi-line field, where the up
             // and down keys move the cursor. Buffer and size are valid.
             EXPECT_FALSE(imgui::input_text_multiline("t", text, 8, 0, 0, ImGuiInputTextFlags_CallbackHistory,
                                                      &changed));
         }},
        {"input_float", [&] { EXPECT_FALSE(imgui::input_float("f", &value, "%s", 0, 0, 0, &changed)); }},
        {"input_float", [&] { EXPECT_FALSE(imgui::input_float("f", nullptr, nullptr, 0, 0, 0, &changed)); }},
        {"input_float", [&] { EXPECT_FALSE(imgui::input_float("f", &value, nullptr, 0, 0, 0, nullptr)); }},
        {"input_1f", [&] { imgui::input_1f("f", &value, 0, "%f %f"); }},
        {"input_int",
         [&] {
             // A valid target, so that the callback flag in the next call is the only thing to
             // refuse.
             int v = 0;
             EXPECT_FALSE(imgui::input_int("i", &v, 1, 1, ImGuiInputTextFlags_CallbackAlways, &changed));
         }},
        {"slider_1f", [] { EXPECT_EQ(imgui::slider_1f("s", 0.5f, 0, 1, 1, "%n"), 0.5f); }},
        {"slider_1f", [] { EXPECT_EQ(imgui::slider_1f("s", 0.5f, -FLT_MAX, 1, 1, nullptr), 0.5f); }},
        {"slider_1i", [] { EXPECT_EQ(imgui::slider_1i("s", 3, 0, INT_MAX, 0), 3); }},
        {"slider_1i", [] { EXPECT_EQ(imgui::slider_1i("s", 3, 0, 10, 0x4), 3); }},
        {"vslider_1f", [] { EXPECT_EQ(imgui::vslider_1f("s", 20, 60, 0.5f, 0, 1, 2), 0.5f); }},
        {"vslider_1i", [] { EXPECT_EQ(imgui::vslider_1i("s", 20, 60, 3, INT_MIN, 10, 0), 3); }},
        {"slider_2f",
         [] {
             float out[2];
             // The null array pointer is the misuse. Nothing reads out afterwards, so it needs no
             // initial values.
             imgui::slider_2f("s", out, nullptr, 0, 1, 1, nullptr);
         }},
        {"color_edit_4f",
         [] {
             float c[4] = {};
             // Display modes exclude each other, and Dear ImGui accepts at most one of these bits.
             // Either flag alone would pass.
             imgui::color_edit_4f("c", c, c, ImGuiColorEditFlags_DisplayRGB | ImGuiColorEditFlags_DisplayHSV);
         }},
        {"color_picker_4f",
         [] {
             float c[4] = {};
             // The mask holds the bits of all picker styles together, so it asks for several
             // exclusive styles at once.
             imgui::color_picker_4f("c", c, c, ImGuiColorEditFlags_PickerMask_);
         }},
        {"color_edit_4f",
         [] {
             float c[4] = {};
             imgui::color_edit_4f("c", nullptr, c, 0);
         }},
        {"invisible_button", [] { imgui::invisible_button("i", 0, 10, 0); }},
        {"button", [] { EXPECT_FALSE(imgui::button("", 0, 0)); }},
        {"radio_button", [] { EXPECT_FALSE(imgui::radio_button("", false)); }},
        {"menu_item", [] { EXPECT_FALSE(imgui::menu_item(nullptr, nullptr, false, true)); }},
        {"text_link", [] { EXPECT_FALSE(imgui::text_link("")); }},
        {"popup_begin_context",
         [] {
             // Plain text has no ID. With a null name the popup would take the ID of the last
             // item, and this makes sure that item has none.
             imgui::text("no id");
             EXPECT_FALSE(imgui::popup_begin_context(nullptr));
         }},
        {"popup_open", [] { imgui::popup_open(nullptr); }},
        {"get_item_rect", [] { imgui::get_item_rect(nullptr); }},
        {"get_cursor_pos",
         [] {
             float x = 0;
             // One valid pointer does not make the call acceptable; both outputs have to be given.
             imgui::get_cursor_pos(&x, nullptr);
         }},
        {"calc_text_size", [] { imgui::calc_text_size(nullptr, nullptr, false, -1, nullptr, nullptr); }},
        {"plotline_set_value1fv",
         [] { imgui::plotline_set_value1fv(imgui::plotline_create("p", 4), 2, 0, nullptr); }},
        {"add_line_to_drawlist",
         [] {
             // This row runs with in_window false, so the list is selected and drawn to while no
             // host window is open.
             imgui::select_draw_list(0);
             imgui::add_line_to_drawlist(0, 0, 1, 1, nullptr, 1);
         },
         false},
        {"add_rect_to_drawlist", [&] { imgui::add_rect_to_drawlist(p, nullptr, nullptr, 0, 1, true); }},
        {"add_rect_filled_multicolor_to_drawlist",
         [&] { imgui::add_rect_filled_multicolor_to_drawlist(p, p, red, red, nullptr, red); }},
        {"add_bezier_curve_to_drawlist",
         [&] { imgui::add_bezier_curve_to_drawlist(p, p, p, p, red, 2, imgui::BEZIER_SEGMENTS_MAX + 1); }},
        {"add_text_to_drawlist", [&] { imgui::add_text_to_drawlist(0, p, nullptr, red, 0); }},
        // Windows: flags, conditions and names.
        {"begin_v2",
         [] {
             EXPECT_FALSE(imgui::begin_v2("p", ImGuiWindowFlags_Popup, nullptr));
             // A begin that returns false still needs its end. This one has to pair with the
             // refused begin, or it would close the host and leave the loop's end without a
             // window.
             imgui::end();
         }},
        {"begin_v2",
         [] {
             // The loop has already begun a window called "host", and this call runs inside it, so
             // the name is in use by the window still open.
             EXPECT_FALSE(imgui::begin_v2("host", 0, nullptr));
             imgui::end();
         }},
        {"begin_child",
         [] {
             imgui::begin_child("c", 0, 0, false, ImGuiWindowFlags_Tooltip);
             // Pairs with the refused child, so that neither the host nor its layout is affected.
             imgui::end_child();
         }},
        {"begin_child",
         [] {
             imgui::begin_child(nullptr, 0, 0, false, 0);
             imgui::end_child();
         }},
        {"begin_child",
         [] {
             imgui::begin_child("", 50, 50, true, 0);
             imgui::end_child();
         }},
        {"tab_item_begin",
         [] {
             if (imgui::tab_bar_begin_v2("", 0)) {
                 EXPECT_FALSE(imgui::tab_item_begin("", nullptr, 0));
                 imgui::tab_bar_end();
             }
         }},
        {"set_next_window_pos", [] { imgui::set_next_window_pos(0, 0, 3); }},
        {"begin",
         [] {
             imgui::begin("w", 0, 0, 10, 10, 0, 6, 1, nullptr);
             // Needed even though begin was refused, for the same pairing as with begin_v2.
             imgui::end();
         }},
        {"set_window_pos", [] { imgui::set_window_pos(nullptr, 0, 0, 1); }},
        {"set_window_size", [] { imgui::set_window_size("host", 10, 10, 5); }},
        // Values Dear ImGui asserts on.
        {"set_keyboard_focus_here", [] { imgui::set_keyboard_focus_here(-2); }},
        {"is_mouse_clicked", [] { EXPECT_FALSE(imgui::is_mouse_clicked(5)); }},
        {"is_item_clicked", [] { EXPECT_FALSE(imgui::is_item_clicked(-1)); }},
        {"set_scroll_here_y", [] { imgui::set_scroll_here_y(1.5f); }},
        {"set_scroll_from_pos_y", [] { imgui::set_scroll_from_pos_y(0, -0.5f); }},
        // Widgets outside a window the host began.
        {"button", [] { imgui::button("b", 0, 0); }, false},
        {"text", [] { imgui::text("t"); }, false},
        {"tree_node", [] { imgui::tree_node("n"); }, false},
    };
    for (const Misuse& c : CASES) {
        // Operation names repeat, so the row's index is added. The pointer difference gives that
        // index, counting from 0, without a separate counter.
        SCOPED_TRACE(testing::Message() << c.operation << " #" << (&c - CASES));
        // A new capture for each row, so a line logged by an earlier row with the same name cannot
        // make this one pass.
        LogCapture log;
        // Two frames: a new table lays its columns out in the first.
        ImDrawData* data = run_frames(2, [&] {
            // Returning here skips both the begin and the end of the host window; the call sees a
            // frame with no window begun.
            if (!c.in_window) {
                c.call();
                return;
            }
            // Makes the host window cover the frame from its top left corner, which gives each row
            // the same room to lay out in.
            imgui::set_next_window_pos(0, 0, 0);
            imgui::set_next_window_size(WIDTH, HEIGHT, 0);
            imgui::begin_v2("host", 0, nullptr);
            c.call();
            // Closes the host. In the row that has already closed it, this end is one more refused
            // call and not an error of the test.
            imgui::end();
        });
        EXPECT_NE(data, nullptr);
        // Only the prefix is compared, so the reason after the dash can be reworded without
        // touching the table. A line from another function does not count.
        EXPECT_TRUE(log.contains(std::string("imgui::") + c.operation + "() - "));
        // The frame closed cleanly: the next one starts with nothing open.
        EXPECT_NE(run_frame([] {}), nullptr);
    }
}

// No frame has been started when these calls are made, so they reach the library at a point where
// there is no current window at all.
TEST_F(GuiFrameTest, CallsOutsideAFrameDoNothing) {
    LogCapture log;
    EXPECT_FALSE(imgui::button("b", 0, 0));
    EXPECT_FALSE(imgui::begin_v2("w", 0, nullptr));
    imgui::end();
    imgui::text("t");
    // A getter has to return something even when refused, and here that is 0.
    EXPECT_EQ(imgui::get_window_width(), 0.0f);
    const float p[2] = {0, 0};
    imgui::add_circle_to_drawlist(p, 4, nullptr, 1, 0, true);
    EXPECT_TRUE(log.contains("imgui::button() - "));
    EXPECT_TRUE(log.contains("imgui::add_circle_to_drawlist() - "));
    // Shows that the refused calls, the unmatched end among them, left nothing behind that
    // disturbs a real frame.
    EXPECT_NE(run_frame([] {}), nullptr);
}

// Opens a nest of scopes and ends only the window. That single end has to unwind everything,
// innermost first, and log what it closed.
TEST_F(GuiFrameTest, EndClosesWhatItsWindowLeftOpen) {
    LogCapture log;
    // Tab items show from the second frame on.
    ImDrawData* data = run_frames(2, [] {
        imgui::begin_v2("leaky", 0, nullptr);
        imgui::group_begin();
        imgui::begin_disabled(true);
        imgui::push_clip_rect(0, 0, 50, 50);
        imgui::tree_node_ex("node", ImGuiTreeNodeFlags_DefaultOpen);
        imgui::tab_bar_begin("tabs");
        imgui::tab_item_begin("tab", nullptr, 0);
        // The result is ignored on purpose. In the first frame the tab item may not be shown yet;
        // the test needs the table to be open inside it in one of the two frames.
        imgui::begin_table("table", 2, 0, nullptr, 0);
        imgui::select_draw_list(0);
        // This clip rectangle is counted apart from the one pushed with push_clip_rect above,
        // which is why two different messages are expected below.
        imgui::drawlist_push_clip_rect(0, 0, 10, 10);
        imgui::end();
        // The window after it is not inside the first one.
        imgui::begin_v2("next", 0, nullptr);
        EXPECT_EQ(GImGui->CurrentWindow->ParentWindow, nullptr);
        // A window's ID stack starts with the window's own ID, so a size of 1 means nothing
        // further is pushed.
        EXPECT_EQ(GImGui->CurrentWindow->IDStack.Size, 1);
        // Groups and disabled blocks are kept for the whole context, not per window. Entries that
        // the first window left behind would still be there now, and a leftover disabled block
        // would also grey out this window.
        EXPECT_EQ(GImGui->GroupStack.Size, 0);
        EXPECT_EQ(GImGui->DisabledStackSize, 0);
        imgui::end();
    });
    EXPECT_NE(data, nullptr);
    // The capture spans both frames, so a message that first appears in the second one is found as
    // well. On failure the missing text is printed.
    for (const char* what : {"closed a table", "closed a tab item", "closed a tab bar", "closed a tree node",
                             "closed 1 clip rectangle(s)", "closed 1 draw-list clip rectangle(s)",
                             "closed 1 group(s)", "closed a disabled block"})
        EXPECT_TRUE(log.contains(std::string("imgui::end() - ") + what)) << what;
}

// A refused begin is remembered until its end arrives. Callers can therefore write begin and end
// unconditionally, and the window outside stays current.
TEST_F(GuiFrameTest, ARefusedBeginIsMatchedByItsEndNotByTheWindowAroundIt) {
    run_frame([] {
        imgui::begin_v2("outer", 0, nullptr);
        imgui::begin_v2("bad", ImGuiWindowFlags_Popup, nullptr);
        imgui::end();
        // Had the end above closed "outer" in place of the refused window, the current window
        // would be a different one here.
        EXPECT_STREQ(GImGui->CurrentWindow->Name, "outer");
        imgui::begin_child(nullptr, 0, 0, false, 0);
        imgui::end_child();
        EXPECT_STREQ(GImGui->CurrentWindow->Name, "outer");
        // The same pairing for a tab bar without a name: its end must be taken as the partner of
        // the refused begin.
        imgui::tab_bar_begin(nullptr);
        imgui::tab_bar_end();
        imgui::end();
    });
}

// Clip rectangles pushed on a list that belongs to no window are not cleaned up by any end, so
// what is left over is popped when the frame is rendered.
TEST_F(GuiFrameTest, DrawListClipsLeftPushedArePoppedAtRender) {
    LogCapture log;
    ImDrawList* background = nullptr;
    ASSERT_NE(run_frame([&] {
                  imgui::select_draw_list(1);
                  imgui::drawlist_push_clip_rect(0, 0, 10, 10);
                  imgui::drawlist_push_clip_rect(0, 0, 5, 5);
                  // Kept so the list's stack can be inspected after the frame. Dear ImGui owns the
                  // list, and the pointer stays valid between frames.
                  background = ImGui::GetBackgroundDrawList();
                  // A pop on another list is not one of these pushes.
                  imgui::select_draw_list(2);
                  // Nothing was pushed on list 2, so this is refused although two pushes are open
                  // on list 1. Both are still there at render, hence the count of 2 below.
                  imgui::drawlist_pop_clip_rect();
                  imgui::select_draw_list(1);
              }),
              nullptr);
    EXPECT_TRUE(log.contains("imgui::drawlist_pop_clip_rect() - "));
    EXPECT_TRUE(log.contains("popped 2 draw-list clip rectangle(s)"));
    EXPECT_EQ(background->_ClipRectStack.Size, 1); // the list's own full-screen rectangle
    // Drops the first frame's lines; its "popped 2" message would otherwise fail the check that a
    // balanced frame logs nothing of the kind.
    log.clear();
    ASSERT_NE(run_frame([] {
                  imgui::drawlist_push_clip_rect(0, 0, 10, 10);
                  imgui::drawlist_pop_clip_rect();
              }),
              nullptr);
    EXPECT_FALSE(log.contains("popped"));
    // Sets the selection back to list 0, the one the other tests here draw to.
    imgui::select_draw_list(0);
}

} // namespace
} // namespace qvk
