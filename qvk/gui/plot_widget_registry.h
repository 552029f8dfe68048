#pragma once
// Floor: gui. The plot widget by id: plots made, set by keyword, filled with
// points and drawn in the current window once per frame. An unknown id or an
// item index not below the plot's item count changes nothing and answers
// false (0, -1); keywords are compared exactly.
#include "qvk/api.h"

#include <cstddef>

namespace qvk::imgui {

// 0 for a null title.
QVK_API int imgui_plot_create(const char* title);
QVK_API bool imgui_plot_kill(int id);
QVK_API void imgui_plot_killall();
QVK_API bool imgui_plot_set_title(int id, const char* text);
// Inside a window of the host's own, once per frame; the int is not read.
QVK_API bool imgui_plot_draw(int id, const char* label, int unused, float width, float height);
QVK_API bool imgui_plot_is_hovered();
QVK_API bool imgui_plot_get_mouse_position(float* x, float* y);

// "show_crosshairs", "show_mouse_pos", "show_legend", "enable_selection", "enable_controls".
QVK_API bool imgui_plot_set_state(int id, const char* name, bool value);
// "frame", "background", "border", "selection"; alpha -1 picks a style colour.
QVK_API bool imgui_plot_set_color(int id, const char* name, float r, float g, float b, float a);

// Axis 0 is X, 1 is Y.
QVK_API bool imgui_plot_set_axis_label(int id, int axis, const char* text);
QVK_API bool imgui_plot_set_axis_color(int id, int axis, float r, float g, float b, float a);
// "show_grid", "show_tick_marks", "show_tick_labels", "adaptive", "lock_max", "lock_min", "flip".
QVK_API bool imgui_plot_set_axis_param_bool(int id, int axis, const char* name, bool value);
// "minimum", "maximum", "zoom_rate"; false for a value that is not finite
// and for the zoom rate -0.5 (the wheel divides by 2 x rate + 1).
QVK_API bool imgui_plot_set_axis_param_float(int id, int axis, const char* name, float value);
// "divisions", "subdivisions".
QVK_API bool imgui_plot_set_axis_param_int(int id, int axis, const char* name, int value);
// maximum := t, minimum := t - history; false when either is not finite.
QVK_API bool imgui_plot_axis_scroll(int id, int axis, float t, float history);

// Index of the new item, -1 for an unknown id or a null label; the int is not read.
QVK_API int imgui_plot_add_item(int id, const char* label, int unused);
QVK_API bool imgui_plot_item_show(int id, int index, bool show);
QVK_API bool imgui_plot_item_set_type(int id, int index, int type);
QVK_API bool imgui_plot_item_set_color(int id, int index, float r, float g, float b, float a);
QVK_API bool imgui_plot_item_set_size(int id, int index, float size);
QVK_API bool imgui_plot_item_set_label(int id, int index, const char* text);
// Points that are not finite are kept but never drawn or fitted.
QVK_API bool imgui_plot_item_add_data(int id, int index, float x, float y);
QVK_API bool imgui_plot_item_set_data(int id, int index, int point, float x, float y);
QVK_API bool imgui_plot_item_clear_data(int id, int index);
QVK_API bool imgui_plot_item_get_size(int id, int index, std::size_t* count);
// Lengthens with (0, 0) points; false for a negative count or one that cannot be allocated.
QVK_API bool imgui_plot_item_resize(int id, int index, int count);
// Any value; read modulo the point count.
QVK_API bool imgui_plot_item_set_data_begin(int id, int index, int begin);
QVK_API bool imgui_plot_item_buffer_point(int id, int index, float x, float y, int capacity);
QVK_API bool imgui_plot_item_roll_point(int id, int index, float x, float y, float span);

} // namespace qvk::imgui
