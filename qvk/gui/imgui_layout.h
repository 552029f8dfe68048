#pragma once
// Layout, positions, item queries and the clipboard of the GUI binding.
// Calls that place or measure items need a window the host began; the
// others a running frame. Outside them a call does nothing (answers 0 or
// false) and logs a line.
#include "qvk/api.h"

namespace qvk::imgui {

// 1 separator, 2 same line, 3 bullet, 4 spacing, 5 new line; others nothing.
QVK_API void add_widget(int code);
QVK_API void same_line(float offset, float spacing);
QVK_API void separator();
QVK_API void spacing();
QVK_API void bullet();
QVK_API void add_dummy(float width, float height);
QVK_API void indent(float width);
QVK_API void unindent(float width);
QVK_API void group_begin();
QVK_API void group_end();

// Legacy columns: count of 1 or more (1 ends them). An index of -1 (any
// negative) is the current column.
QVK_API void columns(int count, bool border);
QVK_API void column_next();
QVK_API float column_get_offset(int index);
QVK_API void column_set_offset(int index, float offset);
QVK_API float column_get_width(int index);
QVK_API void column_set_width(int index, float width);

QVK_API void push_item_width(float width);
QVK_API void pop_item_width();
QVK_API void set_next_item_width(float width);
QVK_API void begin_disabled(bool disabled);
QVK_API void end_disabled();
// Not intersected with the current clip rectangle.
QVK_API void push_clip_rect(float x0, float y0, float x1, float y1);
QVK_API void pop_clip_rect();

// Outputs that may be null are named so; the others are required.
QVK_API void get_content_region_available(float* width_or_null, float* height_or_null);
QVK_API float get_content_region_available_width();
QVK_API void get_cursor_pos(float* x, float* y);
QVK_API void get_cursor_screen_pos(float* x, float* y);
QVK_API void get_cursor_start_pos(float* x, float* y);
QVK_API void get_mouse_pos(float* x, float* y);
QVK_API void get_mouse_pos_on_opening_current_popup(float* x, float* y);
QVK_API void get_item_rect_min(float* x, float* y);
QVK_API void get_item_rect_max(float* x, float* y);
// Minimum x, minimum y, maximum x, maximum y of the last item.
QVK_API void get_item_rect(float* rect4);
QVK_API void get_scroll(float* x_or_null, float* y_or_null);
QVK_API void get_scroll_max(float* x_or_null, float* y_or_null);
// A negative coordinate leaves that scroll as it is.
QVK_API void set_scroll(float x, float y);
// Ratios 0..1.
QVK_API void set_scroll_from_pos_y(float local_y, float ratio);
QVK_API void set_scroll_here_y(float ratio);
QVK_API float get_text_line_height();
QVK_API float get_font_size();
QVK_API float get_text_line_height_with_spacing();
QVK_API void calc_text_size(const char* text, const char* text_end, bool hide_text_after_double_hash,
                            float wrap_width, float* width_or_null, float* height_or_null);
QVK_API void set_item_default_focus();
// Offset -1 or above.
QVK_API void set_keyboard_focus_here(int offset);
QVK_API bool is_item_hovered();
QVK_API bool is_any_item_hovered();
// Mouse buttons 0..4.
QVK_API bool is_item_clicked(int button);
QVK_API bool is_mouse_clicked(int button);
QVK_API const char* clipboard_get_text();
QVK_API void clipboard_set_text(const char* text);

} // namespace qvk::imgui
