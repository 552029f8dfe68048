// Tables, tab bars, trees, menus and pop-ups: the binding's begin/end pairs
// inside a window. Every begin that opened something records its scope; its
// end is taken only when that scope is the innermost one of the current
// window, since each of Dear ImGui's ends pops whatever is on top of the ID
// stack and the next one then asserts.
#include "qvk/gui/imgui_widgets_containers.h"

#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_widgets_private.h"
#include "qvk/support/imgui_compat/imgui_compat.h"

namespace qvk::imgui {

namespace {

using detail::Scope;

// Exclusive bound: 127 frozen rows pass and 128 are refused, the limit Dear ImGui itself asserts
// in TableSetupScrollFreeze.
constexpr int TABLE_MAX_ROWS_FROZEN = 128;
// The second flag keeps an open leaf off the ID stack, and tree_open tests that same flag before
// it records a scope, so the two stay in step.
constexpr int LEAF_FLAGS = ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen;

// A flags value of -1 has every bit set and would switch on all options at once, so negatives
// count as no flags: -1 gives 0, while 64 stays 64.
int flags_or_zero(int flags) {
    return flags <= 0 ? 0 : flags;
}

// The table of the current window (its inner window for a scrolling one).
ImGuiTable* table_here(const char* operation) {
    ImGuiWindow* window = detail::frame_window(operation);
    if (window == nullptr) return nullptr;
    ImGuiTable* table = GImGui->CurrentTable;
    // A current table whose inner window is another window does not count, so a call made from a
    // child window inside a cell cannot act on the table around it.
    if (table != nullptr && table->InnerWindow == window) return table;
    detail::warn(operation, "no table is open in this window");
    return nullptr;
}

// Column setup and scroll freezing must come before the layout is locked, which the first row
// does. A null from table_here is passed on without a second warning.
ImGuiTable* table_before_rows(const char* operation) {
    ImGuiTable* table = table_here(operation);
    if (table == nullptr || !table->IsLayoutLocked) return table;
    detail::warn(operation, "the table's first row has begun");
    return nullptr;
}

// A column index (negative: the current column) below `count`.
bool column_in(const char* operation, const ImGuiTable* table, int& index, int count) {
    // `index` is a reference, so the caller goes on with the resolved column. Before the first
    // cell of a row CurrentColumn is -1; the index then stays negative and the next test refuses
    // it.
    if (index < 0) index = table->CurrentColumn;
    if (index >= 0 && index < count) return true;
    detail::warn(operation, "the column index is outside the table");
    return false;
}

// The tests form one chain, so a single reason is logged even when several apply. The count test
// is last: with 3 columns, a fourth otherwise valid setup finds DeclColumnsCount at 3 and is
// refused.
bool column_flags_usable(const ImGuiTable* table, int flags, float init_width_or_weight) {
    const char* why = nullptr;
    // Naming no width policy is allowed, so 0 is kept apart from the power-of-two test. That test
    // catches both policies together: two bits such as 8 | 16 = 24 are not a power of two.
    const int width = flags & ImGuiTableColumnFlags_WidthMask_;
    if ((flags & ImGuiTableColumnFlags_StatusMask_) != 0)
        why = "status flags (1 << 24 .. 1 << 27) are Dear ImGui's to set";
    else if (width != 0 && !ImIsPowerOfTwo(width))
        why = "a column is either fixed or stretched";
    else if (table->IsDefaultSizingPolicy && width == 0 && init_width_or_weight > 0.0f)
        why = "a width or weight needs a sizing policy of the table or the column";
    else if (table->DeclColumnsCount >= table->ColumnsCount)
        why = "every column is set up already";
    if (why == nullptr) return true;
    detail::warn("table_setup_column", why);
    return false;
}

// Cell colours of one row are kept in one entry per column: a column already
// given a colour this row reuses its entry only while it is the last one.
bool cell_bg_fits(const ImGuiTable* table, int column) {
    // RowCellDataCurrent is the last entry in use, -1 for none. With 3 columns, colouring cells 0,
    // 1, 0 fills entries 0 to 2; colouring cell 2 would then need entry 3 and is refused, since
    // writing it would run past the row's entries. Colouring cell 0 twice in succession takes one
    // entry.
    const int current = table->RowCellDataCurrent;
    if (current >= 0 && table->RowCellData[current].Column == column) return true;
    return current + 1 < table->ColumnsCount;
}

// The section mask holds the leading and the trailing bit. Comparing with the whole mask refuses
// both together and lets either one through.
bool tab_item_flags_usable(int flags) {
    const char* why = nullptr;
    if ((flags & ImGuiTabItemFlags_Button) != 0)
        why = "button tabs are not tab items";
    else if ((flags & ImGuiTabItemFlags_SectionMask_) == ImGuiTabItemFlags_SectionMask_)
        why = "a tab is either leading or trailing";
    if (why == nullptr) return true;
    detail::warn("tab_item_begin", why);
    return false;
}

// Shared by both begins, which rule out a null id first. A tab bar stays in the window it was
// begun in, so the window fetched before BeginTabBar is the right one to record.
bool tab_bar_open(const char* operation, const char* id, int flags) {
    ImGuiWindow* window = detail::frame_window(operation);
    if (window == nullptr) return false;
    if ((flags & ImGuiTabBarFlags_DockNode) != 0) {
        detail::warn(operation, "dock-node tab bars are Dear ImGui's own");
        return false;
    }

    if (!ImGui::BeginTabBar(id, flags)) return false;
    detail::scope_push(Scope::TabBar, window);
    return true;
}

bool tree_open(const char* operation, const char* label, int flags) {
    ImGuiWindow* window = detail::frame_window(operation);
    if (window == nullptr || !detail::item_id_usable(operation, window, label)) return false;
    const bool open = ImGui::TreeNodeEx(label, flags);
    // With NoTreePushOnOpen an open node leaves nothing on the ID stack. A scope recorded for it
    // would let tree_pop remove an ID that belongs to something else.
    if (open && (flags & ImGuiTreeNodeFlags_NoTreePushOnOpen) == 0) detail::scope_push(Scope::Tree, window);
    return open;
}

// A window has one menu bar open at a time.
bool menu_bar_free(const char* operation, const ImGuiWindow* window) {
    // A null window counts as free: the main menu bar's window does not exist until the bar is
    // first begun.
    if (window == nullptr || !window->DC.MenuBarAppending) return true;
    detail::warn(operation, "the window's menu bar is open already");
    return false;
}

// Records the window a begin made when it answered true.
bool window_opened(bool opened, Scope kind) {
    // The argument `opened` is evaluated before this body runs, so CurrentWindow is already the
    // window the begin switched to, such as a pop-up or a scrolling table's inner window. The
    // matching end is checked against that window, not the one the begin was called from.
    if (opened) detail::scope_push(kind, GImGui->CurrentWindow);
    return opened;
}

} // namespace

// --- tables ----------------------------------------------------------------------

bool begin_table(const char* id, int column_count, int table_flags, const float* outer_size_or_null,
                 float inner_width) {
    ImGuiWindow* window = detail::frame_window("begin_table");
    if (window == nullptr || !detail::required("begin_table", id, "id")) return false;
    const int flags = flags_or_zero(table_flags);
    const char* why = nullptr;
    if (column_count < 1 || column_count > IMGUI_TABLE_MAX_COLUMNS) {
        why = "a table has 1..64 columns";
    } else if (window->DC.MenuBarAppending) {
        why = "tables do not go in a menu bar";
    } else if ((flags & ImGuiTableFlags_ScrollX) != 0 && inner_width < 0.0f) {
        why = "a table scrolling sideways needs an inner width of 0 or more";
    } else {
        // A second table of the same id in one frame keeps the first's columns.
        const ImGuiTable* same = GImGui->Tables.GetByKey(ImHashStr(id, 0, window->IDStack.back()));
        // The key is hashed from the id and the top of the ID stack, as BeginTable does it. Only a
        // table already active in this frame conflicts: 3 columns and then 4 under one id in one
        // frame is refused, but 3 last frame and 4 now goes on to BeginTable.
        if (same != nullptr && same->LastFrameActive == GImGui->FrameCount &&
            same->ColumnsCount != column_count)
            why = "a table of this id has another column count in this frame";
    }
    if (why != nullptr) {
        detail::warn("begin_table", why);
        return false;
    }
    // A null outer size becomes 0, 0, which leaves the table's size to Dear ImGui.
    const ImVec2 outer =
        outer_size_or_null ? ImVec2(outer_size_or_null[0], outer_size_or_null[1]) : ImVec2(0, 0);
    // BeginTable answers false for a table that is clipped away. No scope is recorded then, and no
    // end_table is due.
    return window_opened(ImGui::BeginTable(id, column_count, flags, outer, inner_width), Scope::Table);
}

void end_table() {
    ImGuiTable* table = table_here("end_table");
    // The inner window is the one window_opened recorded. Anything still open inside the table,
    // such as a tree node, lies above the table's scope and keeps EndTable from running.
    if (table == nullptr || !detail::scope_end_ready("end_table", Scope::Table, table->InnerWindow)) return;
    // A scrolling table lives in a child window that EndTable closes, so that window's stacks have
    // to be put right while it is still current. Other tables share the window around them, whose
    // stacks are not touched here.
    if (table->InnerWindow != table->OuterWindow)
        detail::scope_stacks_recover("end_table", table->InnerWindow);
    detail::scope_pop();
    ImGui::EndTable();
}

void table_setup_column(const char* label, int column_flags, float init_width_or_weight, unsigned user_id) {
    ImGuiTable* table = table_before_rows("table_setup_column");
    const int flags = flags_or_zero(column_flags);
    // The null test comes first because column_flags_usable reads the table. A null label is
    // passed on, as Dear ImGui takes it for a column without a name.
    if (table == nullptr || !column_flags_usable(table, flags, init_width_or_weight)) return;
    ImGui::TableSetupColumn(label, flags, init_width_or_weight, user_id);
}

void table_next_row(int row_flags, float min_row_height) {
    // The first row locks the layout; table_setup_column and table_setup_scroll_freeze are refused
    // from then on.
    if (table_here("table_next_row")) ImGui::TableNextRow(flags_or_zero(row_flags), min_row_height);
}

void table_set_bg_color(int target, const float* rgba, int column) {
    ImGuiTable* table = table_here("table_set_bg_color");
    if (table == nullptr || !detail::required("table_set_bg_color", rgba, "colour")) return;
    const char* why = nullptr;
    // ImGuiTableBgTarget_None is 0 and falls outside the range, so a colour without a target is
    // refused.
    if (target < ImGuiTableBgTarget_RowBg0 || target > ImGuiTableBgTarget_CellBg)
        why = "background targets are 1 (row 0), 2 (row 1) and 3 (cell)";
    else if (target != ImGuiTableBgTarget_CellBg && column != -1)
        why = "a row background takes column -1";
    // column_in runs first because it turns a negative column into the current one, which
    // cell_bg_fits then compares with the stored entry. It logs its own refusal, hence the direct
    // return.
    if (why == nullptr && target == ImGuiTableBgTarget_CellBg) {
        if (!column_in("table_set_bg_color", table, column, table->ColumnsCount)) return;
        if (!cell_bg_fits(table, column)) why = "cell colours of a row are set in column order";
    }
    if (why != nullptr) {
        detail::warn("table_set_bg_color", why);
        return;
    }
    ImGui::TableSetBgColor(target, detail::pack_color(rgba), column);
}

bool table_next_column() {
    // TableNextColumn wraps into a new row: in a table of 3 columns the fourth call lands in
    // column 0 of the next row. Its answer tells whether the column is visible, so false also
    // comes back for a cell that was entered but is clipped.
    return table_here("table_next_column") && ImGui::TableNextColumn();
}

bool table_set_column_index(int index) {
    ImGuiTable* table = table_here("table_set_column_index");
    if (table == nullptr) return false;
    // A negative index is refused here and does not mean the current column, unlike in the
    // functions that use column_in.
    if (index < 0 || index >= table->ColumnsCount) {
        detail::warn("table_set_column_index", "the column index is outside the table");
        return false;
    }
    // Unlike table_next_column it begins no row: its cell needs one.
    if (!table->IsInsideRow) {
        detail::warn("table_set_column_index", "no row of the table has begun");
        return false;
    }
    return ImGui::TableSetColumnIndex(index);
}

void table_headers_row() {
    // TableHeadersRow begins a row of its own and fills it from the names given to
    // table_setup_column, so the column setup goes before it.
    if (table_here("table_headers_row")) ImGui::TableHeadersRow();
}

void table_angled_headers_row() {
    if (table_here("table_angled_headers_row")) imgui_compat::TableAngledHeadersRow();
}

void table_header(const char* label) {
    ImGuiTable* table = table_here("table_header");
    if (table == nullptr) return;
    // The current column is -1 until a cell is begun, so table_next_column or
    // table_set_column_index has to come before a header.
    if (table->CurrentColumn < 0) {
        detail::warn("table_header", "no column of the table is current");
        return;
    }
    ImGui::TableHeader(label);
}

void table_setup_scroll_freeze(int columns, int rows) {
    if (!table_before_rows("table_setup_scroll_freeze")) return;
    // Both upper bounds are exclusive. The table's own column count is not compared here: Dear
    // ImGui lowers a larger number of frozen columns to that count.
    if (columns < 0 || columns >= IMGUI_TABLE_MAX_COLUMNS || rows < 0 || rows >= TABLE_MAX_ROWS_FROZEN) {
        detail::warn("table_setup_scroll_freeze", "frozen columns are 0..63 and frozen rows 0..127");
        return;
    }
    ImGui::TableSetupScrollFreeze(columns, rows);
}

void table_set_column_enabled(int index, bool enabled) {
    ImGuiTable* table = table_here("table_set_column_enabled");
    // A negative index has become the current column by the time TableSetColumnEnabled sees it.
    // The change shows at the next layout of the table, not in the rows being drawn.
    if (table != nullptr && column_in("table_set_column_enabled", table, index, table->ColumnsCount))
        ImGui::TableSetColumnEnabled(index, enabled);
}

// This getter and the next two ask only for a frame: outside a table Dear ImGui answers 0 itself.
// Inside one, the column index is -1 before the first cell.
int table_get_column_count() {
    return detail::frame_context("table_get_column_count") ? ImGui::TableGetColumnCount() : 0;
}

int table_get_column_index() {
    return detail::frame_context("table_get_column_index") ? ImGui::TableGetColumnIndex() : 0;
}

int table_get_row_index() {
    return detail::frame_context("table_get_row_index") ? ImGui::TableGetRowIndex() : 0;
}

const char* table_get_column_name(int index) {
    ImGuiTable* table = table_here("table_get_column_name");
    // Null means the call was refused, while an unnamed column gives an empty text. The name lies
    // in the table's own storage, so a caller that keeps it copies it.
    if (table == nullptr || !column_in("table_get_column_name", table, index, table->ColumnsCount))
        return nullptr;
    return ImGui::TableGetColumnName(index);
}

int table_get_column_flags(int index) {
    ImGuiTable* table = table_here("table_get_column_flags");
    // Index == count asks about the space right of the last column.
    if (table == nullptr || !column_in("table_get_column_flags", table, index, table->ColumnsCount + 1))
        return 0;
    // For the index equal to the count, only the hovered flag can come back. With 3 columns, index
    // 3 asks whether the mouse is right of column 2.
    return ImGui::TableGetColumnFlags(index);
}

void table_get_sort_specs() {
    // On a sortable table this locks the layout when no row has done so yet, so column setup goes
    // before it.
    if (table_here("table_get_sort_specs")) ImGui::TableGetSortSpecs();
}

// --- tab bars --------------------------------------------------------------------

void tab_bar_begin(const char* id) {
    ImGuiContext* g = ImGui::GetCurrentContext();
    // Its end comes whatever happened.
    if (id == nullptr || !tab_bar_open("tab_bar_begin", id, 0)) {
        // The marker gives the unconditional tab_bar_end something to take. Without it, that end
        // would find an outer tab bar of the same window innermost and close it. The context and
        // frame are tested here because tab_bar_open may have failed for want of either.
        if (g != nullptr && g->WithinFrameScope) detail::scope_push(Scope::UnopenedTabBar, g->CurrentWindow);
    }
}

bool tab_bar_begin_v2(const char* id, int flags) {
    // No marker is left on false, so tab_bar_end follows a true answer only. Flags of -1 are
    // refused by tab_bar_open, since they include the dock-node bit.
    return id != nullptr && tab_bar_open("tab_bar_begin_v2", id, flags);
}

void tab_bar_end() {
    ImGuiWindow* window = detail::frame_window("tab_bar_end");
    if (window == nullptr) return;
    // The marker is looked for first: a bar that never opened must not reach EndTabBar, and
    // scope_end_ready below accepts a real TabBar scope only.
    if (detail::scope_top_is(Scope::UnopenedTabBar, window)) {
        detail::scope_pop();
        return;
    }
    if (!detail::scope_end_ready("tab_bar_end", Scope::TabBar, window)) return;
    detail::scope_pop();
    ImGui::EndTabBar();
}

bool tab_bar_add(const char*) {
    return false;
}

bool tab_item_begin(const char* label, bool* open, int flags) {
    if (label == nullptr) return false;
    ImGuiWindow* window = detail::frame_window("tab_item_begin");
    const int item_flags = flags_or_zero(flags);
    // The tab bar must be the innermost scope, so a tab cannot begin inside another tab that has
    // not ended, unless a new bar was opened there.
    if (window == nullptr || !detail::scope_expect("tab_item_begin", Scope::TabBar, window) ||
        !tab_item_flags_usable(item_flags) || !detail::item_id_usable("tab_item_begin", window, label))
        return false;
    bool still_open = open != nullptr ? *open : true;
    // Dear ImGui draws a close button when it gets a pointer and clears the flag when that button
    // is pressed. A tab whose flag is already false is not shown and answers false.
    const bool selected = ImGui::BeginTabItem(label, open != nullptr ? &still_open : nullptr, item_flags);
    // Written back whether or not the tab is selected, as a tab in the background can be closed
    // too.
    if (open != nullptr) *open = still_open;
    if (selected) detail::scope_push(Scope::TabItem, window);
    return selected;
}

void tab_item_end() {
    ImGuiWindow* window = detail::frame_window("tab_item_end");
    if (window == nullptr || !detail::scope_end_ready("tab_item_end", Scope::TabItem, window)) return;
    detail::scope_pop();
    ImGui::EndTabItem();
}

void tab_item_set_closed(const char* label) {
    // No tab-bar scope is demanded. The call is of use after the bar's begin and before its tabs,
    // where it lets a tab that is no longer submitted vanish without a flicker.
    if (detail::frame_window("tab_item_set_closed") &&
        detail::required("tab_item_set_closed", label, "label"))
        ImGui::SetTabItemClosed(label);
}

// --- trees -----------------------------------------------------------------------

bool tree_node(const char* label) {
    // A null label answers false without a log line, unlike the menu calls, which report it
    // through detail::required.
    return label != nullptr && tree_open("tree_node", label, 0);
}

bool tree_node_ex(const char* label, int flags) {
    return label != nullptr && tree_open("tree_node_ex", label, flags);
}

bool tree_node_leaf(const char* label) {
    return label != nullptr && tree_open("tree_node_leaf", label, LEAF_FLAGS);
}

void tree_pop() {
    ImGuiWindow* window = detail::frame_window("tree_pop");
    if (window == nullptr || !detail::scope_end_ready("tree_pop", Scope::Tree, window)) return;
    detail::scope_pop();
    ImGui::TreePop();
}

bool collapsing_header(const char* label, int flags) {
    if (label == nullptr) return false;
    ImGuiWindow* window = detail::frame_window("collapsing_header");
    if (window == nullptr || !detail::item_id_usable("collapsing_header", window, label)) return false;
    // A header pushes nothing on the ID stack, so no scope is recorded and no end follows. Of the
    // flag values only -1 is replaced by 0.
    return ImGui::CollapsingHeader(label, flags == -1 ? 0 : flags);
}

// --- menus -----------------------------------------------------------------------

bool menu_begin_main_bar() {
    // The main bar brings its own window, so a frame is enough and no current window is asked for.
    // The bar is looked up by the name BeginMainMenuBar gives that window.
    return detail::frame_context("menu_begin_main_bar") &&
           menu_bar_free("menu_begin_main_bar", ImGui::FindWindowByName("##MainMenuBar")) &&
           window_opened(ImGui::BeginMainMenuBar(), Scope::MainMenuBar);
}

void menu_end_main_bar() {
    // The main bar, menus and pop-ups are windows of their own; their ends go through
    // window_scope_end where the others pair scope_end_ready with scope_pop.
    if (detail::window_scope_end("menu_end_main_bar", Scope::MainMenuBar)) ImGui::EndMainMenuBar();
}

bool menu_begin_bar() {
    ImGuiWindow* window = detail::frame_window("menu_begin_bar");
    // BeginMenuBar answers false for a window created without the menu-bar flag, and then no scope
    // is recorded. The bar belongs to the same window, so the one fetched above is recorded.
    if (window == nullptr || !menu_bar_free("menu_begin_bar", window) || !ImGui::BeginMenuBar()) return false;
    detail::scope_push(Scope::MenuBar, window);
    return true;
}

void menu_end_bar() {
    ImGuiWindow* window = detail::frame_window("menu_end_bar");
    if (window == nullptr || !detail::scope_end_ready("menu_end_bar", Scope::MenuBar, window)) return;
    detail::scope_pop();
    ImGui::EndMenuBar();
}

bool menu_begin(const char* label, bool enabled) {
    ImGuiWindow* window = detail::frame_window("menu_begin");
    if (window == nullptr || !detail::required("menu_begin", label, "label") ||
        !detail::item_id_usable("menu_begin", window, label))
        return false;
    // A closed or disabled menu answers false and needs no end. An open one makes its own pop-up
    // window current, which window_opened records.
    return window_opened(ImGui::BeginMenu(label, enabled), Scope::Menu);
}

void menu_end() {
    if (detail::window_scope_end("menu_end", Scope::Menu)) ImGui::EndMenu();
}

bool menu_item(const char* label, const char* shortcut, bool selected, bool enabled) {
    ImGuiWindow* window = detail::frame_window("menu_item");
    if (window == nullptr || !detail::required("menu_item", label, "label") ||
        !detail::item_id_usable("menu_item", window, label))
        return false;
    // True comes in the frame the item is chosen. `selected` only draws the tick, so the caller
    // flips its own state, and `shortcut` is shown but not listened for.
    return ImGui::MenuItem(label, shortcut, selected, enabled);
}

// --- pop-ups and tooltips ------------------------------------------------------------

void popup_open(const char* id) {
    // The id is hashed with the current ID stack, so popup_begin must be called at the same depth
    // to find the pop-up. This is called once on an event, not in every frame.
    if (detail::frame_window("popup_open") && detail::required("popup_open", id, "id"))
        ImGui::OpenPopup(id, 0);
}

bool popup_begin(const char* id) {
    if (!detail::frame_window("popup_begin") || !detail::required("popup_begin", id, "id")) return false;
    return window_opened(ImGui::BeginPopup(id, 0), Scope::Popup);
}

bool popup_begin_context(const char* id) {
    if (!detail::frame_window("popup_begin_context")) return false;
    // Plain text items leave the last id at 0, and Dear ImGui asserts on a context pop-up without
    // one. With an explicit id the last item's id is not needed.
    if (id == nullptr && GImGui->LastItemData.ID == 0) {
        detail::warn("popup_begin_context", "the last item has no id to open a pop-up for");
        return false;
    }
    return window_opened(ImGui::BeginPopupContextItem(id, 0), Scope::Popup);
}

void popup_end() {
    if (detail::window_scope_end("popup_end", Scope::Popup)) ImGui::EndPopup();
}

void set_tooltip(const char* text) {
    // The "%s" keeps the text from being read as a format; a text holding "%d" would otherwise
    // read an argument that was not passed.
    if (detail::frame_context("set_tooltip") && detail::required("set_tooltip", text, "text"))
        ImGui::SetTooltip("%s", text);
}

} // namespace qvk::imgui
