#pragma once
// Floor: gui. Single-call line plots (imgui-plot), each a configuration
// record with value arrays of its own, addressed by ids from GenId. An id no
// record has: false or 0, nothing done and nothing logged. A record holds
// `value count` x values and, per series, as many y values; the plot draws
// `count` of them as a ring starting at `offset` (the whole array at first).
#include "qvk/api.h"

namespace qvk::imgui {

// A new record: its id; 0 when either count is 0 or less, or when the arrays
// cannot be allocated (with a log line). The arrays start zero-filled; the
// plot starts with the range -1..1 (linear), the tooltip "x=%.2f, y=%.2f",
// both grids shown (step 100, 10 sub-ticks), a 400 x 400 frame, line
// thickness 1 and small lines skipped.
QVK_API int imgui_plot2_create(int value_count, int series_count);
// The plot as an item of the host's current window.
QVK_API bool imgui_plot2_draw(int id, const char* label);
// x at `index` of the x array, y at `index` of that series (the series
// index is ignored with one series); false for an index outside the arrays.
QVK_API bool imgui_plot2_set_value(int id, int series, int index, float x, float y);
// The count is clamped to 0..value count and the offset taken modulo it
// (negative offsets too).
QVK_API bool imgui_plot2_set_count_and_offset(int id, int count, int offset);
// Components 0..1; with several series only an index within them is
// written (true either way).
QVK_API bool imgui_plot2_set_color(int id, int series, float r, float g, float b, float a);
// Scale type 0 linear, 1 log10 (others: false with a line). A range that is
// empty, reversed or not finite draws no series.
QVK_API bool imgui_plot2_set_scale(int id, float minimum, float maximum, int scale_type);
// Axis 0 x (step in values), 1 y (step in value units); other axes change
// nothing and still answer true.
QVK_API bool imgui_plot2_set_grid_size_and_subticks(int id, int axis, float size, int subticks);
QVK_API bool imgui_plot2_set_frame_size(int id, float width, float height);
QVK_API bool imgui_plot2_set_line_thickness(int id, float thickness);
// A printf format shown with the hovered x and y: at most two floating
// conversions and "%%" (others: false with a line, the old format kept).
// Longer texts are cut to 127 bytes (at a character's start).
QVK_API bool imgui_plot2_set_tooltip_format(int id, const char* format);
QVK_API bool imgui_plot2_set_overlay_text(int id, const char* text);
// "show_tooltip", "show_grid_x", "show_grid_y" or "show_selection" on or
// off; false for any other name.
QVK_API bool imgui_plot2_set_state(int id, const char* name, bool value);
QVK_API bool imgui_plot2_kill(int id);
QVK_API void imgui_plot2_killall();
// Kept for hosts that call it: does nothing and answers false.
QVK_API bool imgui_plot2_alloc_values(int value_count, int series_count);

} // namespace qvk::imgui
