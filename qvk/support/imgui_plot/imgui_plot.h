#pragma once
// Single-call line plots on Dear ImGui's window draw list: one or several
// series of equally spaced values in a frame, with x and y grids, a hover
// tooltip, a selection, vertical marker lines and an overlay text. All the
// plot shows comes from one configuration record, read at the call and never
// kept; only the selection drag's anchor lives between frames, in the
// window's storage.
#include <imgui/imgui.h>

#include <cstddef>
#include <cstdint>

namespace ImGui {

enum class PlotStatus {
    nothing,
    // The drag changed the selection's start or length.
    selection_updated,
};

struct PlotConfig {
    struct Values {
        // The x of each value, shown in the tooltip; null shows the value's index.
        const float* xs = nullptr;
        // The series when ys_list is null.
        const float* ys = nullptr;
        // Values drawn, read as a ring: the i-th drawn is value (offset + i) % count.
        int count = 0;
        int offset = 0;
        // Colour of the single series; 0 takes the style's plot-line colour.
        ImU32 color = 0;
        // Several series: ys_count arrays of count values each, and their
        // colours (null, or 0 entries: the style's plot-line colour).
        const float** ys_list = nullptr;
        int ys_count = 0;
        const ImU32* colors = nullptr;
    } values;
    struct Scale {
        enum Type { Linear = 0, Log10 = 1 };
        // The value range, bottom to top of the frame; values outside it are
        // drawn at the edge. An empty, reversed or non-finite range (or one
        // that is not above 0 for Log10) draws no series and no y grid.
        float min = 0.0f;
        float max = 0.0f;
        Type type = Linear;
    } scale;
    struct Tooltip {
        bool show = false;
        // A printf format given two doubles, the x and the y of the hovered
        // value (one line per series); null: "%g: %g".
        const char* format = nullptr;
    } tooltip;
    struct Grid {
        bool show = false;
        // Step between major lines: in values along x, in value units along y
        // (Log10: majors at each decade, whatever the size).
        float size = 0.0f;
        // Minor lines per major step (Log10: any value above 0 draws 2-9 of
        // each decade).
        int subticks = 0;
    } grid_x, grid_y;
    struct Selection {
        // Drawn and dragged with the left button when both pointers are set;
        // the selection is values start .. start + length - 1 in drawn order.
        bool show = false;
        std::uint32_t* start = nullptr;
        std::uint32_t* length = nullptr;
    } selection;
    struct VerticalLines {
        // A line at each drawn-order index (those past the count are skipped).
        bool show = false;
        const std::size_t* indices = nullptr;
        std::size_t count = 0;
    } v_lines;
    // 0 (or less) takes the item width across and one text line down.
    ImVec2 frame_size = ImVec2(0.0f, 0.0f);
    float line_thickness = 1.0f;
    // Points closer than a pixel to the last one drawn are left out of the line.
    bool skip_small_lines = true;
    // Centred at the top of the frame; null or "" shows nothing.
    const char* overlay_text = nullptr;
};

// The plot as one item of the current window; NaN values break the line.
PlotStatus Plot2(const char* label, const PlotConfig& conf);

} // namespace ImGui
