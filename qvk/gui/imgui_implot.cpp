// The plot binding: the registry of point series, the current item style
// (what every ImPlotSpec starts from), and the checks that stand before every call into the plot
// library (which ignores misuse silently: the binding says why).
#include "qvk/gui/imgui_implot.h"

#include "qvk/core/id_generator.h"
#include "qvk/gui/imgui_implot_private.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_widgets_private.h"
#include "qvk/support/implot/implot_internal.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvk::imgui {

namespace {

using detail::warn;

// One series as the caller addresses it by id. Points and pie slices are independent sets: xs and
// ys keep one length, as do pie_values and pie_labels, and the append functions restore that when
// an allocation fails. A positive capacity makes the points a ring, while slices ignore it.
// write_position stays 0 until the ring is full, then names the slot holding the oldest point.
struct DataPlot {
    int id = 0;
    std::vector<float> xs, ys;
    std::vector<float> pie_values;
    std::vector<std::string> pie_labels;
    int capacity = 0;
    int write_position = 0;
};

// The records are held by pointer, so a DataPlot* from data_find stays valid when this vector
// grows and ends only when its record is killed. The function-local static is built at first use,
// whatever the initialisation order of other globals.
std::vector<std::unique_ptr<DataPlot>>& registry() {
    static std::vector<std::unique_ptr<DataPlot>> plots;
    return plots;
}

// A linear scan that answers null without logging, which is why an unknown id is silent in its
// callers.
DataPlot* data_find(int id) {
    for (const auto& d : registry())
        if (d->id == id) return d.get();
    return nullptr;
}

// Returned by reference so that create and destroy can assign it. It is the context this binding
// owns, which need not be the one ImPlot currently has set.
ImPlotContext*& plot_context() {
    static ImPlotContext* context = nullptr;
    return context;
}

// Starts at the library's defaults and outlives every start and stop.
ImPlotSpec& current_spec() {
    static ImPlotSpec spec;
    return spec;
}

constexpr const char* DEFAULT_PIE_FORMAT = "%.1f";

// --- checks ---------------------------------------------------------------------------------------

bool context_ready(const char* operation) {
    if (!detail::check_context(operation)) return false;
    if (ImPlot::GetCurrentContext() != nullptr) return true;
    warn(operation, "no plot context");
    return false;
}

// The order matters: IsPlotOpen asks about the current plot context, so context_ready must have
// found one first.
bool plot_ready(const char* operation) {
    if (detail::frame_context(operation) == nullptr || !context_ready(operation)) return false;
    if (ImPlot::IsPlotOpen()) return true;
    warn(operation, "no plot is begun");
    return false;
}

// Setup calls are accepted only between the begin and the lock. implot_setup_finish locks the
// setup, and in ImPlot so does the first item plotted, so axes, legend and mouse text must be set
// up before any drawing.
bool setup_ready(const char* operation) {
    if (!plot_ready(operation)) return false;
    if (!ImPlot::IsSetupLocked()) return true;
    warn(operation, "the plot's setup is already finished");
    return false;
}

// These codes are not the library's axis numbers, which implot_setup_axis takes instead. A caller
// passing 3 (the library's first y axis) here gets the first x axis.
ImAxis axis_of_code(int code) {
    return code == 1 ? ImAxis_Y1 : ImAxis_X1;
}

// 0 means once; the plot library knows only once and always.
bool plot_condition(const char* operation, int condition, ImPlotCond* out) {
    if (condition == 0) condition = ImPlotCond_Once;
    if (condition != ImPlotCond_Once && condition != ImPlotCond_Always) {
        warn(operation, "the condition is neither always (1) nor once (2)");
        return false;
    }
    *out = condition;
    return true;
}

// The request is refused whole, never cut down: with 2 entries held, a count of 3 pops nothing. A
// count of 0 passes and pops nothing, and a negative one is refused.
bool pop_count_usable(const char* operation, int count, int held, const char* stack) {
    if (count >= 0 && count <= held) return true;
    const std::string why = "pops past the " + std::string(stack) + " stack";
    warn(operation, why.c_str());
    return false;
}

// -1 takes every point; larger counts stop at the points held.
int count_resolved(int count, std::size_t held) {
    const int all = static_cast<int>(std::min<std::size_t>(held, INT_MAX));
    if (count == -1) return all;
    return count < 0 ? 0 : std::min(count, all);
}

// Brings any offset into 0 to count - 1. C++ remainders keep the sign of the dividend, so with a
// count of 5, -1 stays -1 and becomes 4 by the addition, while 7 becomes 2. The count must not be
// 0; series_ready guarantees that by refusing empty results.
int offset_wrapped(int offset, int count) {
    const int o = offset % count;
    return o < 0 ? o + count : o;
}

// Works on a copy, so the offset and flags of one item never reach the process-wide style that
// later items start from.
ImPlotSpec item_spec(int offset, ImPlotItemFlags flags) {
    ImPlotSpec spec = current_spec();
    spec.Offset = offset;
    spec.Flags = flags;
    return spec;
}

// The record and its resolved count for a series item inside a plot.
DataPlot* series_ready(const char* operation, int id, const char* label, int count, int* resolved) {
    if (!plot_ready(operation)) return nullptr;
    DataPlot* d = data_find(id);
    if (d == nullptr || !detail::required(operation, label, "label")) return nullptr;
    *resolved = count_resolved(count, d->xs.size());
    return *resolved > 0 ? d : nullptr;
}

// Repair step registered by implot_context_create; it closes a plot whose end was never called.
// The null test makes it do nothing after implot_context_destroy, which does not withdraw the
// step, and the comparison leaves alone a plot in a context this binding does not own.
void plot_left_begun(const char* caller) {
    if (plot_context() == nullptr || ImPlot::GetCurrentContext() != plot_context() || !ImPlot::IsPlotOpen())
        return;
    warn(caller, "ended a plot left begun");
    ImPlot::EndPlot();
}

ImVec4 colour(float r, float g, float b, float a) {
    return ImVec4(r, g, b, a);
}

} // namespace

namespace detail {

void implot_context_create() {
    plot_context() = ImPlot::CreateContext();
    // ImPlot's CreateContext makes the new context current only when none is set, so it is set
    // explicitly.
    ImPlot::SetCurrentContext(plot_context());
    frame_repair_step_add(plot_left_begun);
}

void implot_context_destroy() {
    // Needed because ImPlot's DestroyContext takes null to mean the current context, which might
    // belong to someone else.
    if (plot_context() == nullptr) return;
    ImPlot::DestroyContext(plot_context());
    // Makes a second destroy return early and tells plot_left_begun that nothing is left to
    // repair. The series and the current item style are untouched.
    plot_context() = nullptr;
}

} // namespace detail

// --- point series -------------------------------------------------------------------------------

int implot_create_dataplot(int capacity) {
    auto record = std::make_unique<DataPlot>();
    try {
        // Zero and negative capacities mean an unlimited series and reserve nothing. Cast to
        // size_t, -1 would become the largest possible size.
        if (capacity > 0) {
            record->xs.reserve(static_cast<std::size_t>(capacity));
            record->ys.reserve(static_cast<std::size_t>(capacity));
        }
        // Room for the record is secured while failure can still be caught, so the push_back below
        // cannot reallocate and throw after an id has been taken.
        registry().reserve(registry().size() + 1);
    } catch (const std::bad_alloc&) {
        warn("implot_create_dataplot", "no memory for that many points");
        // 0 is the failure answer. The record is freed on return and was never registered.
        return 0;
    } catch (const std::length_error&) {
        warn("implot_create_dataplot", "no memory for that many points");
        return 0;
    }
    record->capacity = capacity;
    // Taken only after the reservations succeeded, so a failed creation uses up no id.
    record->id = GenId();
    registry().push_back(std::move(record));
    return registry().back()->id;
}

// Appends until the capacity is reached, then overwrites in place. With capacity 3 and points A,
// B, C stored, D goes to slot 0 and write_position becomes 1, the slot of B, now the oldest. The
// next point replaces B, and after slot 2 the position wraps to 0.
bool implot_add_data(int id, float x, float y) {
    DataPlot* d = data_find(id);
    if (d == nullptr) return false;
    if (d->capacity > 0 && d->xs.size() >= static_cast<std::size_t>(d->capacity)) {
        d->xs[static_cast<std::size_t>(d->write_position)] = x;
        d->ys[static_cast<std::size_t>(d->write_position)] = y;
        d->write_position = (d->write_position + 1) % d->capacity;
        return true;
    }
    try {
        d->xs.push_back(x);
        d->ys.push_back(y);
    } catch (const std::bad_alloc&) {
        // If the second push_back failed, xs is one longer than ys and loses the extra value here.
        // If the first failed, the lengths already match and this changes nothing.
        d->xs.resize(d->ys.size());
        warn("implot_add_data", "no memory for another point");
        return false;
    }
    return true;
}

// The index is a storage slot, not an age. In a full ring the k-th oldest point (from 0) lies at
// (implot_get_data_offset(id) + k) % implot_get_data_size(id). An index outside the stored points
// writes nothing and never extends the series.
bool implot_set_data(int id, int index, float x, float y) {
    DataPlot* d = data_find(id);
    if (d == nullptr) return false;
    if (index >= 0 && static_cast<std::size_t>(index) < d->xs.size()) {
        d->xs[static_cast<std::size_t>(index)] = x;
        d->ys[static_cast<std::size_t>(index)] = y;
    }
    return true;
}

bool implot_add_pie_chart_data(int id, const char* label, float value) {
    DataPlot* d = data_find(id);
    if (d == nullptr || !detail::required("implot_add_pie_chart_data", label, "label")) return false;
    try {
        d->pie_labels.emplace_back(label);
        d->pie_values.push_back(value);
    } catch (const std::bad_alloc&) {
        // Labels are appended first, so after a failure they can only be the longer list. Trimming
        // them keeps each slice's value beside its label.
        d->pie_labels.resize(d->pie_values.size());
        warn("implot_add_pie_chart_data", "no memory for another slice");
        return false;
    }
    return true;
}

// Counts points only; a record that holds nothing but pie slices answers 0.
std::size_t implot_get_data_size(int id) {
    const DataPlot* d = data_find(id);
    return d != nullptr ? d->xs.size() : 0;
}

int implot_get_data_offset(int id) {
    const DataPlot* d = data_find(id);
    return d != nullptr ? d->write_position : 0;
}

bool implot_kill_dataplot(int id) {
    return detail::record_kill(registry(), id);
}

// Frees every record with its points and slices, after which the ids handed out earlier behave
// like unknown ones. It needs no plot context.
void implot_killall_dataplots() {
    registry().clear();
}

// --- plots ----------------------------------------------------------------------------------------

bool implot_begin_plot_v2(const char* title, float width, float height, int flags) {
    constexpr const char* op = "implot_begin_plot_v2";
    ImGuiWindow* window = detail::frame_window(op);
    if (window == nullptr || !context_ready(op) || !detail::required(op, title, "title")) return false;
    // ImPlot does not nest plots, so a second begin is refused and the open plot stays as it was.
    if (ImPlot::IsPlotOpen()) {
        warn(op, "a plot is already begun (end it first)");
        return false;
    }
    if (!detail::item_id_usable(op, window, title)) return false;
    // ImPlot answers false when the plot is not to be drawn, for example when it is clipped away.
    // No plot is open then, and implot_end_plot must be called only after true.
    return ImPlot::BeginPlot(title, ImVec2(width, height), flags);
}

bool implot_begin_plot(const char* title, const char*, const char*, float width, float height, int flags, int,
                       int, int, int) {
    return implot_begin_plot_v2(title, width, height, flags);
}

bool implot_end_plot() {
    if (!plot_ready("implot_end_plot")) return false;
    ImPlot::EndPlot();
    return true;
}

bool implot_setup_axis(const char* label, int axis, int flags) {
    constexpr const char* op = "implot_setup_axis";
    if (!setup_ready(op)) return false;
    // Unlike the axis-code setup calls, this one reaches all six axes: 0 is the first x axis and 3
    // the first y axis.
    if (axis < 0 || axis >= ImAxis_COUNT) {
        warn(op, "the axis is none of 0-5");
        return false;
    }
    ImPlot::SetupAxis(axis, label, flags);
    return true;
}

bool implot_setup_axis_format(int axis_code, const char* format) {
    constexpr const char* op = "implot_setup_axis_format";
    // The format is later applied printf-style to a floating-point tick value, so a conversion
    // such as "%d" or "%s" would read an argument of the wrong type.
    if (!setup_ready(op) || !detail::float_format_usable(op, format)) return false;
    ImPlot::SetupAxisFormat(axis_of_code(axis_code), format);
    return true;
}

// With once, the limits are a starting view that the user can pan and zoom away from; with always,
// they are applied again each frame.
bool implot_setup_axis_limits(int axis_code, double minimum, double maximum, int condition) {
    constexpr const char* op = "implot_setup_axis_limits";
    ImPlotCond cond = ImPlotCond_Once;
    if (!setup_ready(op) || !plot_condition(op, condition, &cond)) return false;
    ImPlot::SetupAxisLimits(axis_of_code(axis_code), minimum, maximum, cond);
    return true;
}

bool implot_setup_axis_scale(int axis_code, int scale) {
    constexpr const char* op = "implot_setup_axis_scale";
    if (!setup_ready(op)) return false;
    if (scale < 0 || scale >= ImPlotScale_COUNT) {
        warn(op, "the scale is none of 0-3");
        return false;
    }
    ImPlot::SetupAxisScale(axis_of_code(axis_code), scale);
    return true;
}

bool implot_setup_legend(int location, int flags) {
    if (!setup_ready("implot_setup_legend")) return false;
    ImPlot::SetupLegend(location, flags);
    return true;
}

bool implot_setup_mouse_text(int location, int flags) {
    if (!setup_ready("implot_setup_mouse_text")) return false;
    ImPlot::SetupMouseText(location, flags);
    return true;
}

// Optional in ImPlot, where the first item ends the setup by itself. A second call finds the setup
// locked and answers false.
bool implot_setup_finish() {
    if (!setup_ready("implot_setup_finish")) return false;
    ImPlot::SetupFinish();
    return true;
}

// Meant to be called before the plot begins, so it checks for a context but not for an open plot.
// ImPlot keeps the limits for the first x and y axes until the next plot.
bool implot_set_next_plot_limits(float x_minimum, float x_maximum, float y_minimum, float y_maximum,
                                 int condition) {
    constexpr const char* op = "implot_set_next_plot_limits";
    ImPlotCond cond = ImPlotCond_Once;
    if (!context_ready(op) || !plot_condition(op, condition, &cond)) return false;
    ImPlot::SetNextAxesLimits(x_minimum, x_maximum, y_minimum, y_maximum, cond);
    return true;
}

// --- items ----------------------------------------------------------------------------------------

bool implot_draw_plotline(int id, const char* label, int count, int offset, int flags) {
    int n = 0;
    DataPlot* d = series_ready("implot_draw_plotline", id, label, count, &n);
    if (d == nullptr) return false;
    // The first point drawn. For a ring of 4 after 5 additions, write_position is 1, so the line
    // visits slots 1, 2, 3, 0, from oldest to newest. Starting at slot 0 would join the newest
    // point to the oldest. A series that never wrapped has position 0 and is drawn in storage
    // order.
    const int first = offset_wrapped(offset == -1 ? d->write_position : offset, n);
    ImPlot::PlotLine(label, d->xs.data(), d->ys.data(), n, item_spec(first, flags == -1 ? 0 : flags));
    return true;
}

bool implot_draw_plotscatter(int id, const char* label, int count, int, int) {
    int n = 0;
    DataPlot* d = series_ready("implot_draw_plotscatter", id, label, count, &n);
    if (d == nullptr) return false;
    // No offset is needed: markers are not joined, so the order of a wrapped ring does not show.
    ImPlot::PlotScatter(label, d->xs.data(), d->ys.data(), n, item_spec(0, 0));
    return true;
}

bool implot_draw_plotshaded(int id, const char* label, int count, int, int) {
    int n = 0;
    DataPlot* d = series_ready("implot_draw_plotshaded", id, label, count, &n);
    if (d == nullptr) return false;
    ImPlot::PlotShaded(label, d->xs.data(), d->ys.data(), n, 0.0, item_spec(0, 0));
    return true;
}

bool implot_draw_plotbars(int id, const char* label, int count, int, float bar_size, bool vertical) {
    int n = 0;
    DataPlot* d = series_ready("implot_draw_plotbars", id, label, count, &n);
    if (d == nullptr) return false;
    // bar_size is in plot units, not pixels: for points 1 apart, 0.5 leaves gaps as wide as the
    // bars.
    ImPlot::PlotBars(label, d->xs.data(), d->ys.data(), n, bar_size,
                     item_spec(0, vertical ? 0 : ImPlotBarsFlags_Horizontal));
    return true;
}

bool implot_draw_plotpiechart(int id, float x, float y, float radius, bool, const char* label_format,
                              float angle) {
    constexpr const char* op = "implot_draw_plotpiechart";
    if (!plot_ready(op)) return false;
    DataPlot* d = data_find(id);
    if (d == nullptr || d->pie_values.empty()) return false;
    const char* format = label_format;
    // A null format takes the default without being checked, and an unusable one is replaced
    // rather than failing the call, so the pie is still drawn.
    if (format == nullptr || !detail::float_format_usable(op, format)) format = DEFAULT_PIE_FORMAT;
    // ImPlot wants an array of C strings. These pointers borrow from pie_labels, so the record
    // must not change before the draw call. Both lists have equal length, so the count of values
    // passed below also fits the labels.
    std::vector<const char*> labels;
    labels.reserve(d->pie_labels.size());
    for (const std::string& label : d->pie_labels)
        labels.push_back(label.c_str());
    ImPlot::PlotPieChart(labels.data(), d->pie_values.data(), static_cast<int>(d->pie_values.size()), x, y,
                         radius, format, angle, item_spec(0, 0));
    return true;
}

bool implot_plottext(const char* text, float x, float y, bool, float pixel_offset_x, float pixel_offset_y) {
    constexpr const char* op = "implot_plottext";
    if (!plot_ready(op) || !detail::required(op, text, "text")) return false;
    // x and y are plot coordinates, while the offset is in screen pixels and so stays the same
    // when the user zooms.
    ImPlot::PlotText(text, x, y, ImVec2(pixel_offset_x, pixel_offset_y), item_spec(0, 0));
    return true;
}

// --- queries --------------------------------------------------------------------------------------

bool implot_get_mouse_pos_v2(int x_axis, int y_axis, float* x, float* y) {
    constexpr const char* op = "implot_get_mouse_pos_v2";
    if (!plot_ready(op) || !detail::required(op, x, "x pointer") || !detail::required(op, y, "y pointer"))
        return false;
    // Folds every negative number into the one automatic value the library knows, so -7 works like
    // -1.
    if (x_axis < 0) x_axis = IMPLOT_AUTO;
    if (y_axis < 0) y_axis = IMPLOT_AUTO;
    // Negative x axes are already automatic, so an upper bound is enough for x. The y axis needs
    // both bounds because it is a library number and not an axis code: 3 is the first y axis, and
    // 1 is refused as an x axis.
    if (x_axis > ImAxis_X3 || (y_axis != IMPLOT_AUTO && (y_axis < ImAxis_Y1 || y_axis > ImAxis_Y3))) {
        warn(op, "x axes are 0-2 and y axes 3-5");
        return false;
    }
    const ImPlotPoint p = ImPlot::GetPlotMousePos(x_axis, y_axis);
    *x = static_cast<float>(p.x);
    *y = static_cast<float>(p.y);
    return true;
}

bool implot_get_mouse_pos(int y_axis, float* x, float* y) {
    return implot_get_mouse_pos_v2(IMPLOT_AUTO, y_axis, x, y);
}

bool implot_is_hovered() {
    return plot_ready("implot_is_hovered") && ImPlot::IsPlotHovered();
}

// --- current item style ---------------------------------------------------------------------------------

void implot_spec_line_params(float r, float g, float b, float a, float weight) {
    current_spec().LineColor = colour(r, g, b, a);
    current_spec().LineWeight = weight;
}

void implot_spec_fill_params(float r, float g, float b, float a, float alpha) {
    current_spec().FillColor = colour(r, g, b, a);
    current_spec().FillAlpha = alpha;
}

bool implot_spec_marker_params(int marker, float size, const float* line_color, const float* fill_color) {
    // Checked before anything is written, so a refused marker leaves size and colours unchanged
    // too.
    if (marker < ImPlotMarker_None || marker >= ImPlotMarker_COUNT) {
        warn("implot_spec_marker_params", "the marker is none of -2 (none), -1 (automatic) and 0-11");
        return false;
    }
    ImPlotSpec& spec = current_spec();
    spec.Marker = marker;
    spec.MarkerSize = size;
    // A given colour must point to four floats in the order r, g, b, a.
    if (line_color != nullptr)
        spec.MarkerLineColor = colour(line_color[0], line_color[1], line_color[2], line_color[3]);
    if (fill_color != nullptr)
        spec.MarkerFillColor = colour(fill_color[0], fill_color[1], fill_color[2], fill_color[3]);
    return true;
}

// --- style stacks ---------------------------------------------------------------------------------

bool implot_push_style_color(int index, float r, float g, float b, float a) {
    constexpr const char* op = "implot_push_style_color";
    if (!context_ready(op)) return false;
    if (index < 0 || index >= ImPlotCol_COUNT) {
        warn(op, "the colour index is none of 0-15");
        return false;
    }
    ImPlot::PushStyleColor(index, colour(r, g, b, a));
    return true;
}

bool implot_pop_style_color(int count) {
    constexpr const char* op = "implot_pop_style_color";
    if (!context_ready(op) || !pop_count_usable(op, count, ImPlot::StyleColorStackSize(), "plot colour"))
        return false;
    ImPlot::PopStyleColor(count);
    return true;
}

namespace {

// True only when the variable exists and has the wanted kind. With Float wanted, a float variable
// passes, while a pair or an unknown index is logged and refused; pushing a value of the wrong
// type would not match what the library stores for that variable.
bool style_var_is(const char* operation, int index, ImPlot::ImPlotStyleVarKind kind) {
    if (!context_ready(operation)) return false;
    const ImPlot::ImPlotStyleVarKind found = ImPlot::GetStyleVarKind(index);
    // Tested before the comparison with kind, so asking for the Unknown kind can never succeed.
    // implot_push_style_var_1i relies on this to refuse every index.
    if (found == ImPlot::ImPlotStyleVarKind_Unknown) {
        warn(operation, "the style variable is none of 0-19");
        return false;
    }
    if (found == kind) return true;
    warn(operation, found == ImPlot::ImPlotStyleVarKind_Float ? "the style variable is a float"
                                                              : "the style variable is a pair of floats");
    return false;
}

} // namespace

bool implot_push_style_var_1f(int index, float value) {
    if (!style_var_is("implot_push_style_var_1f", index, ImPlot::ImPlotStyleVarKind_Float)) return false;
    ImPlot::PushStyleVar(index, value);
    return true;
}

bool implot_push_style_var_1i(int index, int) {
    // No variable takes an integer: every index is refused by its kind.
    return style_var_is("implot_push_style_var_1i", index, ImPlot::ImPlotStyleVarKind_Unknown);
}

bool implot_pop_style_var(int count) {
    constexpr const char* op = "implot_pop_style_var";
    if (!context_ready(op) ||
        !pop_count_usable(op, count, ImPlot::StyleVarStackSize(), "plot style variable"))
        return false;
    ImPlot::PopStyleVar(count);
    return true;
}

bool implot_push_colormap(int index) {
    constexpr const char* op = "implot_push_colormap";
    if (!context_ready(op)) return false;
    // Only the built-in colormaps pass; in ImPlot, colormaps added at run time get indices from
    // ImPlotColormap_COUNT upward.
    if (index < 0 || index >= ImPlotColormap_COUNT) {
        warn(op, "the colormap is none of 0-15");
        return false;
    }
    ImPlot::PushColormap(index);
    return true;
}

bool implot_pop_colormap(int count) {
    constexpr const char* op = "implot_pop_colormap";
    if (!context_ready(op) || !pop_count_usable(op, count, ImPlot::ColormapStackSize(), "colormap"))
        return false;
    ImPlot::PopColormap(count);
    return true;
}

bool implot_show_demo_window(bool* open) {
    constexpr const char* op = "implot_show_demo_window";
    if (detail::frame_context(op) == nullptr || !context_ready(op)) return false;
    // The demo window begins plots of its own, which cannot nest in an open one.
    if (ImPlot::IsPlotOpen()) {
        warn(op, "a plot is begun (end it first)");
        return false;
    }
    // The library works on a copy that is written back after the call. With a null open, null is
    // passed on, so the window has no close button and the copy goes unused.
    bool local = open != nullptr ? *open : true;
    ImPlot::ShowDemoWindow(open != nullptr ? &local : nullptr);
    if (open != nullptr) *open = local;
    return true;
}

} // namespace qvk::imgui
