// Layout, positions, item queries and the clipboard. Pops and ends are
// checked against what the current window gained since its begin: Dear ImGui
// 1.86 asserts when a window or a table ends with fewer entries on a stack
// than it began with.
#include "qvk/gui/imgui_layout.h"

#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_widgets_private.h"

#include <algorithm>
#include <vector>

namespace qvk::imgui {

namespace {

// Taken from the array itself, so the bound follows the library. The warning text in
// mouse_button_usable spells out 0..4 and has to be kept in step by hand.
constexpr int MOUSE_BUTTONS = IM_ARRAYSIZE(ImGuiIO::MouseDown);

// Writes a position to two required outputs.
void position_out(const char* operation, bool needs_window, float* x, float* y, ImVec2 (*get)()) {
    if (!(needs_window ? detail::frame_window(operation) != nullptr
                       : detail::frame_context(operation) != nullptr))
        return;
    // Both pointers are tested before either is written, so a null y leaves *x untouched.
    if (!detail::required(operation, x, "x output") || !detail::required(operation, y, "y output")) return;
    const ImVec2 p = get();
    *x = p.x;
    *y = p.y;
}

// Writes two values to outputs that may be null.
void pair_out(float* a, float* b, float va, float vb) {
    if (a != nullptr) *a = va;
    if (b != nullptr) *b = vb;
}

bool ratio_usable(const char* operation, float ratio) {
    // Both ends are allowed and NaN fails the comparisons. Dear ImGui asserts on a vertical scroll
    // ratio outside this range.
    if (ratio >= 0.0f && ratio <= 1.0f) return true;
    detail::warn(operation, "the ratio is outside 0..1");
    return false;
}

bool mouse_button_usable(const char* operation, int button) {
    // Dear ImGui asserts on a button outside its MouseDown array, so the test has to come before
    // the query.
    if (button >= 0 && button < MOUSE_BUTTONS) return true;
    detail::warn(operation, "mouse buttons are 0..4");
    return false;
}

// The window's legacy columns, with `index` (negative: the current column)
// below `limit` columns past the count (1: the right edges, 0: the widths).
ImGuiOldColumns* columns_at(const char* operation, ImGuiWindow* window, int& index, int limit) {
    ImGuiOldColumns* set = window->DC.CurrentColumns;
    if (set == nullptr) {
        detail::warn(operation, "no columns are active in this window");
        return nullptr;
    }
    if (index < 0) index = set->Current;
    if (index < set->Count + limit) return set;
    detail::warn(operation, "the column index is past the columns");
    return nullptr;
}

// Legacy columns push an item width of their own, which their end (and the
// window's) pops: the host's pops stop above it.
struct ColumnsBegun {
    // Context and frame together tell whether a record still counts; one from another context or
    // an earlier frame is skipped by the lookup and dropped by the next successful columns call.
    ImGuiContext* context;
    int frame;
    // Compared with the window's active set as an address, not read through.
    const ImGuiOldColumns* columns;
    // Size of the item width stack just after the columns began, their own entry included. If 2
    // widths were there before, this is 3: a host push makes 4, one pop returns to 3, and the next
    // pop is refused.
    int item_width_floor;
};

// One list shared by all windows and contexts, which is why each record carries its context. It
// has no lock.
std::vector<ColumnsBegun>& columns_begun() {
    static std::vector<ColumnsBegun> records;
    return records;
}

// Gives the stack size that pops must stay above while columns are active. Without active columns
// or a matching record the answer is 0, which leaves the limit to the table floor in
// pop_item_width.
int columns_item_width_floor(const ImGuiWindow* window) {
    const ImGuiOldColumns* active = window->DC.CurrentColumns;
    if (active == nullptr) return 0;
    for (const ColumnsBegun& r : columns_begun())
        if (r.context == GImGui && r.frame == GImGui->FrameCount && r.columns == active)
            return r.item_width_floor;
    return 0;
}

} // namespace

// --- layout --------------------------------------------------------------------

void add_widget(int code) {
    // The code is tested before the window, so an unknown code returns without a log line.
    if (code < 1 || code > 5 || !detail::frame_window("add_widget")) return;
    switch (code) {
    case 1:
        ImGui::Separator();
        break;
    case 2:
        // Offset 0 continues right after the last item, and a negative spacing selects the style's
        // item spacing.
        ImGui::SameLine(0.0f, -1.0f);
        break;
    case 3:
        ImGui::Bullet();
        break;
    case 4:
        ImGui::Spacing();
        break;
    case 5:
        ImGui::NewLine();
        break;
    }
}

void same_line(float offset, float spacing) {
    if (detail::frame_window("same_line")) ImGui::SameLine(offset, spacing);
}

void separator() {
    if (detail::frame_window("separator")) ImGui::Separator();
}

void spacing() {
    if (detail::frame_window("spacing")) ImGui::Spacing();
}

void bullet() {
    if (detail::frame_window("bullet")) ImGui::Bullet();
}

void add_dummy(float width, float height) {
    if (detail::frame_window("add_dummy")) ImGui::Dummy(ImVec2(width, height));
}

void indent(float width) {
    if (detail::frame_window("indent")) ImGui::Indent(width);
}

void unindent(float width) {
    if (detail::frame_window("unindent")) ImGui::Unindent(width);
}

void group_begin() {
    if (detail::frame_window("group_begin")) ImGui::BeginGroup();
}

void group_end() {
    ImGuiWindow* window = detail::frame_window("group_end");
    if (window == nullptr) return;
    // The group stack belongs to the context, not to one window, so its size is compared with what
    // it was when this window began. If an outer window has one open group, the floor is 1: at
    // size 1 the end is refused, at size 2 it goes through.
    if (GImGui->GroupStack.Size <= detail::scope_floor(window).SizeOfGroupStack) {
        detail::warn("group_end", "no group was begun in this window");
        return;
    }
    ImGui::EndGroup();
}

// --- columns ---------------------------------------------------------------------

void columns(int count, bool border) {
    if (!detail::frame_window("columns")) return;
    // ImGui::Columns asserts on a count below 1.
    if (count < 1) {
        detail::warn("columns", "the column count is below 1");
        return;
    }
    ImGuiWindow* window = GImGui->CurrentWindow;
    // A table's end resets its window's item widths under the columns'.
    if (window->DC.MenuBarAppending || detail::table_open_in(window)) {
        detail::warn("columns", "columns do not go in a menu bar or a table");
        return;
    }
    // Ending columns pops their item width.
    if (window->DC.CurrentColumns != nullptr &&
        window->DC.ItemWidthStack.Size - 1 < detail::table_item_width_floor(window)) {
        detail::warn("columns", "columns begun outside the open table end outside it");
        return;
    }
    // A call with the same count and border as the active set leaves that set open; otherwise the
    // old set ends and, for a count other than 1, a new one begins.
    ImGui::Columns(count, nullptr, border);
    std::vector<ColumnsBegun>& records = columns_begun();
    // Clearing out stale records here keeps the list from growing over the frames.
    std::erase_if(records,
                  [](const ColumnsBegun& r) { return r.context != GImGui || r.frame != GImGui->FrameCount; });
    // After a count of 1 no set is active and nothing is recorded. The stack size must be read
    // after ImGui::Columns, or the floor would miss the columns' own width and a host pop could
    // remove it.
    if (window->DC.CurrentColumns != nullptr)
        records.push_back(
            {GImGui, GImGui->FrameCount, window->DC.CurrentColumns, window->DC.ItemWidthStack.Size});
}

void column_next() {
    // Needs no column check of its own: NextColumn returns at once when no columns are active.
    if (detail::frame_window("column_next")) ImGui::NextColumn();
}

float column_get_offset(int index) {
    ImGuiWindow* window = detail::frame_window("column_get_offset");
    if (window == nullptr) return 0.0f;
    // Without columns the getters still have an answer, an offset of 0 here and the available
    // content width in column_get_width, so columns_at and its warning are bypassed.
    if (window->DC.CurrentColumns == nullptr) return ImGui::GetColumnOffset(index);
    return columns_at("column_get_offset", window, index, 1) ? ImGui::GetColumnOffset(index) : 0.0f;
}

void column_set_offset(int index, float offset) {
    ImGuiWindow* window = detail::frame_window("column_set_offset");
    // The setters have no such fallback: Dear ImGui asserts when no columns are active, so
    // columns_at must approve first. Limit 1 lets the right edge of the last column be moved.
    if (window != nullptr && columns_at("column_set_offset", window, index, 1))
        ImGui::SetColumnOffset(index, offset);
}

float column_get_width(int index) {
    ImGuiWindow* window = detail::frame_window("column_get_width");
    if (window == nullptr) return 0.0f;
    if (window->DC.CurrentColumns == nullptr) return ImGui::GetColumnWidth(index);
    return columns_at("column_get_width", window, index, 0) ? ImGui::GetColumnWidth(index) : 0.0f;
}

void column_set_width(int index, float width) {
    ImGuiWindow* window = detail::frame_window("column_set_width");
    // Limit 0, because setting a width moves the edge at index + 1, which has to exist as well.
    if (window != nullptr && columns_at("column_set_width", window, index, 0))
        ImGui::SetColumnWidth(index, width);
}

// --- item width, disabled blocks, clip rectangles ----------------------------------

void push_item_width(float width) {
    if (detail::frame_window("push_item_width")) ImGui::PushItemWidth(width);
}

void pop_item_width() {
    ImGuiWindow* window = detail::frame_window("pop_item_width");
    if (window == nullptr) return;
    // A table restores its outer window's widths at its end and asserts when
    // widths pushed before it were popped inside it.
    const int floor = std::max(columns_item_width_floor(window), detail::table_item_width_floor(window));
    if (window->DC.ItemWidthStack.Size <= floor) {
        detail::warn("pop_item_width", "no item width was pushed here");
        return;
    }
    ImGui::PopItemWidth();
}

void set_next_item_width(float width) {
    if (detail::frame_window("set_next_item_width")) ImGui::SetNextItemWidth(width);
}

void begin_disabled(bool disabled) {
    // A false argument also adds an entry to the stack, so every begin needs its end_disabled
    // whatever was passed.
    if (detail::frame_window("begin_disabled")) ImGui::BeginDisabled(disabled);
}

void end_disabled() {
    ImGuiWindow* window = detail::frame_window("end_disabled");
    if (window == nullptr) return;
    // The disabled count is kept by the context across windows, so the floor keeps this window
    // from ending a block begun in an outer one.
    if (GImGui->DisabledStackSize <= detail::scope_floor(window).SizeOfDisabledStack) {
        detail::warn("end_disabled", "no disabled block was begun in this window");
        return;
    }
    ImGui::EndDisabled();
}

void push_clip_rect(float x0, float y0, float x1, float y1) {
    ImGuiWindow* window = detail::frame_window("push_clip_rect");
    if (window == nullptr) return;
    ImGui::PushClipRect(ImVec2(x0, y0), ImVec2(x1, y1), false);
    // Recorded right after the push, so that pop_clip_rect can tell the host's rectangles from
    // those the window's own begin put on the same stack.
    detail::clip_push_record(window);
}

void pop_clip_rect() {
    ImGuiWindow* window = detail::frame_window("pop_clip_rect");
    if (window == nullptr) return;
    // Takes the record back before the real pop; when there is none, the library's stack stays
    // untouched.
    if (!detail::clip_pop_record(window)) {
        detail::warn("pop_clip_rect", "no clip rectangle was pushed here");
        return;
    }
    ImGui::PopClipRect();
}

// --- positions -------------------------------------------------------------------

void get_content_region_available(float* width_or_null, float* height_or_null) {
    if (!detail::frame_window("get_content_region_available")) return;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    pair_out(width_or_null, height_or_null, avail.x, avail.y);
}

float get_content_region_available_width() {
    return detail::frame_window("get_content_region_available_width") ? ImGui::GetContentRegionAvail().x
                                                                      : 0.0f;
}

void get_cursor_pos(float* x, float* y) {
    position_out("get_cursor_pos", true, x, y, ImGui::GetCursorPos);
}

void get_cursor_screen_pos(float* x, float* y) {
    position_out("get_cursor_screen_pos", true, x, y, ImGui::GetCursorScreenPos);
}

void get_cursor_start_pos(float* x, float* y) {
    position_out("get_cursor_start_pos", true, x, y, ImGui::GetCursorStartPos);
}

void get_mouse_pos(float* x, float* y) {
    // False asks for a running frame alone, since the mouse position does not depend on a window.
    position_out("get_mouse_pos", false, x, y, ImGui::GetMousePos);
}

// Outside a popup Dear ImGui answers with the current mouse position, so no popup check is needed.
void get_mouse_pos_on_opening_current_popup(float* x, float* y) {
    position_out("get_mouse_pos_on_opening_current_popup", false, x, y,
                 ImGui::GetMousePosOnOpeningCurrentPopup);
}

void get_item_rect_min(float* x, float* y) {
    position_out("get_item_rect_min", true, x, y, ImGui::GetItemRectMin);
}

void get_item_rect_max(float* x, float* y) {
    position_out("get_item_rect_max", true, x, y, ImGui::GetItemRectMax);
}

// The caller must provide room for four floats; only a null pointer can be detected here.
void get_item_rect(float* rect4) {
    if (!detail::frame_window("get_item_rect") ||
        !detail::required("get_item_rect", rect4, "rectangle output"))
        return;
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    rect4[0] = min.x;
    rect4[1] = min.y;
    rect4[2] = max.x;
    rect4[3] = max.y;
}

void get_scroll(float* x_or_null, float* y_or_null) {
    if (detail::frame_window("get_scroll"))
        pair_out(x_or_null, y_or_null, ImGui::GetScrollX(), ImGui::GetScrollY());
}

void get_scroll_max(float* x_or_null, float* y_or_null) {
    if (detail::frame_window("get_scroll_max"))
        pair_out(x_or_null, y_or_null, ImGui::GetScrollMaxX(), ImGui::GetScrollMaxY());
}

void set_scroll(float x, float y) {
    if (!detail::frame_window("set_scroll")) return;
    // Each axis is handled on its own, so (-1, 50) moves just the vertical scroll. NaN fails the
    // comparison and is ignored too. Dear ImGui stores the value as a target and applies it when
    // the window next begins.
    if (x >= 0.0f) ImGui::SetScrollX(x);
    if (y >= 0.0f) ImGui::SetScrollY(y);
}

void set_scroll_from_pos_y(float local_y, float ratio) {
    // A ratio of 0 brings the position to the top of the view, 0.5 to the middle and 1 to the
    // bottom.
    if (detail::frame_window("set_scroll_from_pos_y") && ratio_usable("set_scroll_from_pos_y", ratio))
        ImGui::SetScrollFromPosY(local_y, ratio);
}

void set_scroll_here_y(float ratio) {
    if (detail::frame_window("set_scroll_here_y") && ratio_usable("set_scroll_here_y", ratio))
        ImGui::SetScrollHereY(ratio);
}

// --- text metrics ------------------------------------------------------------------

float get_text_line_height() {
    return detail::frame_context("get_text_line_height") ? ImGui::GetTextLineHeight() : 0.0f;
}

float get_font_size() {
    // Dear ImGui's text line height is the current font size without spacing, so this gives the
    // same number as get_text_line_height.
    return detail::frame_context("get_font_size") ? ImGui::GetTextLineHeight() : 0.0f;
}

float get_text_line_height_with_spacing() {
    return detail::frame_context("get_text_line_height_with_spacing") ? ImGui::GetTextLineHeightWithSpacing()
                                                                      : 0.0f;
}

void calc_text_size(const char* text, const char* text_end, bool hide_text_after_double_hash,
                    float wrap_width, float* width_or_null, float* height_or_null) {
    if (!detail::frame_context("calc_text_size") || !detail::required("calc_text_size", text, "text")) return;
    // A null text_end measures up to the terminating zero, and a wrap_width of 0 or less turns
    // wrapping off.
    const ImVec2 size = ImGui::CalcTextSize(text, text_end, hide_text_after_double_hash, wrap_width);
    pair_out(width_or_null, height_or_null, size.x, size.y);
}

// --- focus and item queries ----------------------------------------------------------

void set_item_default_focus() {
    if (detail::frame_window("set_item_default_focus")) ImGui::SetItemDefaultFocus();
}

void set_keyboard_focus_here(int offset) {
    if (!detail::frame_window("set_keyboard_focus_here")) return;
    // -1 stands for the item just submitted, 0 for the next one and higher values for parts of a
    // multi-component widget. Dear ImGui asserts below -1.
    if (offset < -1) {
        detail::warn("set_keyboard_focus_here", "the offset is below -1");
        return;
    }
    ImGui::SetKeyboardFocusHere(offset);
}

bool is_item_hovered() {
    return detail::frame_window("is_item_hovered") && ImGui::IsItemHovered(0);
}

bool is_any_item_hovered() {
    return detail::frame_context("is_any_item_hovered") && ImGui::IsAnyItemHovered();
}

bool is_item_clicked(int button) {
    // The button is checked before the query because IsItemClicked hands it on to the mouse test
    // that asserts.
    return detail::frame_window("is_item_clicked") && mouse_button_usable("is_item_clicked", button) &&
           ImGui::IsItemClicked(button);
}

bool is_mouse_clicked(int button) {
    // The false turns key-repeat style clicks off, so holding the button answers true just in the
    // frame of the press.
    return detail::frame_context("is_mouse_clicked") && mouse_button_usable("is_mouse_clicked", button) &&
           ImGui::IsMouseClicked(button, false);
}

// --- clipboard -----------------------------------------------------------------------

const char* clipboard_get_text() {
    // Hands out the pointer from Dear ImGui's clipboard callback without copying it, so the caller
    // must not free it and should copy text it wants to keep. Null when no frame is running.
    return detail::frame_context("clipboard_get_text") ? ImGui::GetClipboardText() : nullptr;
}

void clipboard_set_text(const char* text) {
    if (detail::frame_context("clipboard_set_text") && detail::required("clipboard_set_text", text, "text"))
        ImGui::SetClipboardText(text);
}

} // namespace qvk::imgui
