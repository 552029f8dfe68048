#pragma once
// Floor: gui. A self-contained 2D plot drawn with Dear ImGui primitives:
// axes with nice ticks, line, scatter and bar series, and mouse control
// (wheel zoom per axis, drag panning, right-button box zoom, a clickable
// legend, double-click fitting, crosshairs and a context menu).
#include "qvk/api.h"

#include <string>
#include <vector>

namespace qvk::imgui {

struct QVK_API PlotWidgetAxis {
    bool show_grid = true;
    bool show_tick_marks = true;
    bool show_tick_labels = true;
    float minimum = 0.0f;
    float maximum = 100.0f;
    int divisions = 3;
    int subdivisions = 10;
    bool adaptive = true;
    // Alpha -1: the style's text colour at a quarter of its alpha.
    float colour[4] = {0.0f, 0.0f, 0.0f, -1.0f};
    float zoom_rate = 0.1f;
    bool lock_min = false;
    bool lock_max = false;
    bool flip = false;
    std::string label;

    // maximum := t, minimum := t - history.
    void scroll(float t, float history);
};

struct PlotWidgetPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct QVK_API PlotWidgetItem {
    bool show = true;
    // 0 line, 1 scatter, 2 vertical bars, 3 horizontal bars; others draw nothing.
    int type = 0;
    std::vector<PlotWidgetPoint> data;
    float colour[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    // Line thickness, point radius or bar width (in plot units).
    float size = 2.0f;
    std::string label;
    // Oldest point of a ring buffer; read modulo the point count.
    int data_begin = 0;

    // A ring of `capacity` points; false (nothing written) for a capacity below 1.
    bool buffer_point(float x, float y, int capacity);
    // A window of width span restarting at 0; false for a span not above 0.
    bool roll_point(float x, float y, float span);
    // data_begin brought inside the points (0 for none).
    int first_index() const;
};

struct PlotWidgetTick {
    double value = 0.0;
    float pixel = 0.0f;
    bool major = false;
    std::string label;
    float label_size[2] = {0.0f, 0.0f};
};

class QVK_API PlotWidget {
public:
    // Ticks of one axis never exceed this many: divisions and subdivisions
    // above it are read as it, and the ticks stop there from the low end.
    // It also bounds the vertices the axes take in a draw list.
    static constexpr int MAX_TICKS = 256;

    PlotWidget();

    // Nice major ticks (about n of them) with s minor steps between two,
    // within [a, b], into `ticks` (emptied first). Nothing for n < 2 or a
    // range not above 0 or not finite.
    static void compute_ticks(double a, double b, int n, int s, std::vector<PlotWidgetTick>& ticks);
    // Six significant digits, as a text stream writes a double; the size by the current font.
    static void format_tick_label(PlotWidgetTick& tick);

    // Draws into the current window and handles the mouse; false when the
    // window skips its items or the frame is not laid out. Where the renderer
    // has no vertex offsets, items stop once the draw list holds 2^15 vertices.
    bool draw_frame(const char* label, float width, float height);

    int id = 0;
    PlotWidgetAxis x_axis;
    PlotWidgetAxis y_axis;
    bool show_crosshairs = true;
    bool show_mouse_pos = true;
    bool show_legend = true;
    bool enable_selection = true;
    bool enable_controls = true;
    float frame_colour[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    float background_colour[4] = {0.25f, 0.25f, 0.25f, 0.7f};
    float border_colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    float selection_colour[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    std::string title;
    bool x_dragging = false;
    bool y_dragging = false;
    bool selecting = false;
    float selection_start[2] = {0.0f, 0.0f};
    std::vector<PlotWidgetItem> items;
};

// The last drawn plot's mouse position in plot units and hovered flag.
struct PlotWidgetLastDraw {
    float mouse[2] = {0.0f, 0.0f};
    bool hovered = false;
};
QVK_API PlotWidgetLastDraw& plot_widget_last_draw();

} // namespace qvk::imgui
