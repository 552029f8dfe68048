#pragma once
// Floor: gui. Two-dimensional plots: a registry of point series (heap
// records addressed by ids from GenId, optionally a ring of fixed capacity)
// drawn as lines, scatters, shaded areas, bars and pies inside a plot begun
// in the current window, with the plot's setup calls, the mouse position,
// three style stacks and a demo window.
//
// Every item is drawn with the current item style (line, fill and marker
// colours and sizes), process-wide and kept across start and stop.
// Calls outside a begun plot, setup after the setup finished, a second begin,
// pops past a stack, unknown indices and wrong-type pushes draw nothing and
// answer false with a log line; ids no record has answer false or 0 silently.
// Axis codes: 1 is the first y axis, any other code the first x axis.
#include "qvk/api.h"

#include <cstddef>

namespace qvk::imgui {

// --- point series -------------------------------------------------------------------------------
// capacity <= 0: grows without limit; otherwise once full each point
// overwrites the oldest. 0 when the arrays cannot be allocated.
QVK_API int implot_create_dataplot(int capacity);
QVK_API bool implot_add_data(int id, float x, float y);
// Writes only a point that exists; true for any record with the id.
QVK_API bool implot_set_data(int id, int index, float x, float y);
// A null label is refused; the label is copied.
QVK_API bool implot_add_pie_chart_data(int id, const char* label, float value);
QVK_API std::size_t implot_get_data_size(int id);
// The next point a full ring overwrites.
QVK_API int implot_get_data_offset(int id);
QVK_API bool implot_kill_dataplot(int id);
QVK_API void implot_killall_dataplots();

// --- plots ----------------------------------------------------------------------------------------
QVK_API bool implot_begin_plot_v2(const char* title, float width, float height, int flags);
// The labels and the last four integers are not read.
QVK_API bool implot_begin_plot(const char* title, const char* x_label, const char* y_label, float width,
                               float height, int flags, int unused1, int unused2, int unused3, int unused4);
QVK_API bool implot_end_plot();
// `axis` is the plot library's axis number: x axes 0-2, y axes 3-5.
QVK_API bool implot_setup_axis(const char* label, int axis, int flags);
// Only floating conversions and "%%" pass.
QVK_API bool implot_setup_axis_format(int axis_code, const char* format);
// condition 0 means once (2); 1 always.
QVK_API bool implot_setup_axis_limits(int axis_code, double minimum, double maximum, int condition);
// 0 linear, 1 time (seconds, shown in UTC), 2 log10, 3 symmetric log.
QVK_API bool implot_setup_axis_scale(int axis_code, int scale);
QVK_API bool implot_setup_legend(int location, int flags);
QVK_API bool implot_setup_mouse_text(int location, int flags);
QVK_API bool implot_setup_finish();
QVK_API bool implot_set_next_plot_limits(float x_minimum, float x_maximum, float y_minimum, float y_maximum,
                                         int condition);

// --- items ----------------------------------------------------------------------------------------
// count -1: every point (larger counts are cut to the points held); offset
// -1: the write position, so a full ring draws oldest first; flags -1: 0.
QVK_API bool implot_draw_plotline(int id, const char* label, int count, int offset, int flags);
QVK_API bool implot_draw_plotscatter(int id, const char* label, int count, int unused1, int unused2);
// Down to y = 0.
QVK_API bool implot_draw_plotshaded(int id, const char* label, int count, int unused1, int unused2);
// vertical false: bars along x of length x at height y.
QVK_API bool implot_draw_plotbars(int id, const char* label, int count, int unused, float bar_size,
                                  bool vertical);
// A format other than floating conversions and "%%" falls back to "%.1f".
QVK_API bool implot_draw_plotpiechart(int id, float x, float y, float radius, bool unused,
                                      const char* label_format, float angle);
QVK_API bool implot_plottext(const char* text, float x, float y, bool unused, float pixel_offset_x,
                             float pixel_offset_y);

// --- queries --------------------------------------------------------------------------------------
// Axes < 0 are automatic (the first x / y axis).
QVK_API bool implot_get_mouse_pos(int y_axis, float* x, float* y);
QVK_API bool implot_get_mouse_pos_v2(int x_axis, int y_axis, float* x, float* y);
QVK_API bool implot_is_hovered();

// --- current item style ---------------------------------------------------------------------------------
// Colour alpha -1: the plot's automatic colour.
QVK_API void implot_spec_line_params(float r, float g, float b, float a, float weight);
QVK_API void implot_spec_fill_params(float r, float g, float b, float a, float alpha);
// marker -2 none, -1 automatic, 0-11 shapes; null colours stay as they are.
QVK_API bool implot_spec_marker_params(int marker, float size, const float* line_color,
                                       const float* fill_color);

// --- style stacks ---------------------------------------------------------------------------------
QVK_API bool implot_push_style_color(int index, float r, float g, float b, float a);
QVK_API bool implot_pop_style_color(int count);
// Variables 0-3 are floats, 4-19 pairs; none takes an integer.
QVK_API bool implot_push_style_var_1f(int index, float value);
QVK_API bool implot_push_style_var_1i(int index, int value);
QVK_API bool implot_pop_style_var(int count);
QVK_API bool implot_push_colormap(int index);
QVK_API bool implot_pop_colormap(int count);

// A window of example plots; `open` (or null) as Dear ImGui's close button.
QVK_API bool implot_show_demo_window(bool* open);

} // namespace qvk::imgui
