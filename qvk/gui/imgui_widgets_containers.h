#pragma once
// Tables, tab bars, trees, menus, pop-ups and tooltips of the GUI binding.
// Each end closes what its begin opened, and only when that begin answered
// true (imgui::tab_bar_begin gives no answer: its end is always called). An
// end with nothing of its kind innermost in the current window, or a table,
// tab or menu call outside its parent, does nothing and logs a line.
#include "qvk/api.h"

namespace qvk::imgui {

// --- tables: 1..64 columns; flags of 0 or below are 0 ------------------------
QVK_API bool begin_table(const char* id, int column_count, int table_flags, const float* outer_size_or_null,
                         float inner_width);
QVK_API void end_table();
QVK_API void table_setup_column(const char* label, int column_flags, float init_width_or_weight,
                                unsigned user_id);
QVK_API void table_next_row(int row_flags, float min_row_height);
// Targets 1 (row background 0), 2 (row background 1), 3 (cell, column -1 =
// the current one); the colour's components are 0..255 (not 0..1), packed
// R + G*256 + B*65536 + A*16777216 after clamping to 0..255.
QVK_API void table_set_bg_color(int target, const float* rgba, int column);
QVK_API bool table_next_column();
QVK_API bool table_set_column_index(int index);
QVK_API void table_headers_row();
QVK_API void table_angled_headers_row();
QVK_API void table_header(const char* label);
QVK_API void table_setup_scroll_freeze(int columns, int rows);
QVK_API void table_set_column_enabled(int index, bool enabled);
QVK_API int table_get_column_count();
QVK_API int table_get_column_index();
QVK_API int table_get_row_index();
// Index -1: the current column.
QVK_API const char* table_get_column_name(int index);
QVK_API int table_get_column_flags(int index);
QVK_API void table_get_sort_specs();

// --- tab bars -----------------------------------------------------------------
QVK_API void tab_bar_begin(const char* id);
QVK_API bool tab_bar_begin_v2(const char* id, int flags);
QVK_API void tab_bar_end();
// Does nothing: false.
QVK_API bool tab_bar_add(const char* label);
// With `open` the tab has a close button and its state is written back.
QVK_API bool tab_item_begin(const char* label, bool* open, int flags);
QVK_API void tab_item_end();
QVK_API void tab_item_set_closed(const char* label);

// --- trees --------------------------------------------------------------------
QVK_API bool tree_node(const char* label);
QVK_API bool tree_node_ex(const char* label, int flags);
// A leaf pushes nothing: no tree_pop follows it.
QVK_API bool tree_node_leaf(const char* label);
QVK_API void tree_pop();
QVK_API bool collapsing_header(const char* label, int flags);

// --- menus ----------------------------------------------------------------------
QVK_API bool menu_begin_main_bar();
QVK_API void menu_end_main_bar();
QVK_API bool menu_begin_bar();
QVK_API void menu_end_bar();
QVK_API bool menu_begin(const char* label, bool enabled);
QVK_API void menu_end();
QVK_API bool menu_item(const char* label, const char* shortcut, bool selected, bool enabled);

// --- pop-ups and tooltips -----------------------------------------------------
QVK_API void popup_open(const char* id);
QVK_API bool popup_begin(const char* id);
// A null id opens the pop-up of the last item (which must have an id); the
// left mouse button opens it (pop-up flags 0).
QVK_API bool popup_begin_context(const char* id);
QVK_API void popup_end();
// The text is shown as it is ("%" included).
QVK_API void set_tooltip(const char* text);

} // namespace qvk::imgui
