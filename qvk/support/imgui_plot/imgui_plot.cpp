// The plot item: frame, grids, series, marker lines, selection, overlay and
// tooltip, in that order on the window's draw list. Every coordinate that
// reaches the draw list is finite: NaN values break the line, other values
// are clamped into the frame, and a range that cannot be mapped draws no
// series. Grid lines closer than a few pixels are thinned, so no input makes
// the loops run longer than the frame is wide or high.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "qvk/support/imgui_plot/imgui_plot.h"

#include <imgui/imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace ImGui {

namespace {

// Float vertices lose their pixels far out; larger frames are clamped.
constexpr float MAX_FRAME_SIDE = 65536.0f;
constexpr float MAX_LINE_THICKNESS = 256.0f;
// Closer lines would fill the frame rather than grid it.
constexpr double MIN_GRID_SPACING = 3.0;
constexpr ImU32 GRID_MAJOR_COLOR = IM_COL32(200, 200, 200, 200);
constexpr ImU32 GRID_MINOR_COLOR = IM_COL32(200, 200, 200, 70);
constexpr ImU32 V_LINE_COLOR = IM_COL32(255, 255, 255, 140);
constexpr ImU32 SELECTION_COLOR = IM_COL32(128, 128, 128, 80);
// Takes x and then y, both doubles; a caller's own format receives the same two arguments.
constexpr const char* DEFAULT_TOOLTIP_FORMAT = "%g: %g";

// Borrows the caller's array, which must hold as many values as the plot's count.
struct Series {
    const float* ys;
    ImU32 color;
};

// Maps a value to 0 (bottom) .. 1 (top); NaN when it has no place.
struct ValueMap {
    // Stays false when value_map returns early, and Plot2 then draws neither horizontal grid lines
    // nor series.
    bool usable = false;
    bool log = false;
    double low = 0.0;
    double span = 1.0;

    // On a log scale from 1 to 1000 the value 10 maps to 1/3. Zero and negative values have no
    // logarithm and give NaN, while values beyond the range, infinities included, stick to the
    // edge.
    double operator()(float v) const {
        double d = v;
        if (log) d = v > 0.0f ? std::log10(d) : NAN;
        if (std::isnan(d)) return NAN;
        return std::clamp((d - low) / span, 0.0, 1.0);
    }
};

ValueMap value_map(const PlotConfig::Scale& scale) {
    ValueMap map;
    map.log = scale.type == PlotConfig::Scale::Log10;
    double low = scale.min;
    double high = scale.max;
    if (map.log) {
        // The negated form rejects NaN limits along with zero and negative ones.
        if (!(low > 0.0) || !(high > 0.0)) return map;
        low = std::log10(low);
        high = std::log10(high);
    }
    // Guarantees a positive span wherever the map is used, so dividing by it is defined.
    map.usable = std::isfinite(low) && std::isfinite(high) && low < high;
    map.low = low;
    map.span = high - low;
    return map;
}

// Index into a ring of `count` values (count > 0), negative offsets too.
int ring_index(long long offset, long long i, int count) {
    const long long n = count;
    // The remainder of a negative number is negative in C++, hence the added n: offset -1 with 5
    // values gives -1, then 4, the last element. The sum is done in long long because offset + i
    // could overflow an int.
    return static_cast<int>((((offset + i) % n) + n) % n);
}

// AddLine adds the half pixel that puts a whole coordinate on a pixel's centre.
float pixel_snap(float v) {
    return std::floor(v);
}

// The 0 returned for an unusable side makes CalcItemSize pick its default for that side.
float side_usable(float v) {
    return std::isfinite(v) && v > 0.0f ? std::min(v, MAX_FRAME_SIDE) : 0.0f;
}

float thickness_usable(float v) {
    return std::isfinite(v) && v > 0.0f ? std::min(v, MAX_LINE_THICKNESS) : 1.0f;
}

// A list takes precedence over the single array, even when its count is 0 or less.
int series_count(const PlotConfig::Values& values) {
    if (values.ys_list != nullptr) return std::max(values.ys_count, 0);
    return values.ys != nullptr ? 1 : 0;
}

// Series s of series_count(values); a null array in the list has no values.
Series series_at(const PlotConfig::Values& values, int s, ImU32 fallback) {
    Series series{values.ys, values.color};
    if (values.ys_list != nullptr)
        series = {values.ys_list[s], values.colors != nullptr ? values.colors[s] : ImU32(0)};
    // Colour 0 stands for unset, so a list without colours draws every series in the fallback.
    if (series.color == 0) series.color = fallback;
    return series;
}

// The drawn-order index under screen x.
int index_at(const ImRect& inner, int count, float x) {
    // One value leaves no distance to measure, so it owns the whole width.
    if (count < 2 || inner.GetWidth() <= 0.0f) return 0;
    // Dear ImGui puts a mouse it has no position for at -FLT_MAX.
    double t = (double(x) - inner.Min.x) / inner.GetWidth();
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    // Rounds to the nearest value: with 5 values over 400 pixels, a mouse 130 pixels in gives
    // 0.325 * 4 = 1.3, which is index 1.
    return static_cast<int>(std::lround(t * (count - 1)));
}

// The first value sits on the left edge and the last on the right, so there are count - 1 gaps.
// The index is a double because grid lines may fall between values.
float index_x(const ImRect& inner, int count, double i) {
    return count < 2 ? inner.Min.x : float(inner.Min.x + i * inner.GetWidth() / (count - 1));
}

// --- grids -------------------------------------------------------------------

void grid_line_x(ImDrawList* draw, const ImRect& inner, float x, ImU32 color) {
    x = pixel_snap(x);
    draw->AddLine(ImVec2(x, inner.Min.y), ImVec2(x, inner.Max.y), color);
}

void grid_line_y(ImDrawList* draw, const ImRect& inner, double t, ImU32 color) {
    // t counts up from the bottom while screen y grows downwards.
    const float y = pixel_snap(float(inner.Max.y - t * inner.GetHeight()));
    draw->AddLine(ImVec2(inner.Min.x, y), ImVec2(inner.Max.x, y), color);
}

// Minor lines `subticks` to a major step, or none when they would crowd.
int minor_divisions(double major_pixels, int subticks) {
    if (subticks <= 1) return 1;
    return major_pixels / subticks >= MIN_GRID_SPACING ? subticks : 1;
}

void grid_x_draw(ImDrawList* draw, const ImRect& inner, const PlotConfig::Grid& grid, int count) {
    const double size = grid.size;
    if (count < 2 || !std::isfinite(size) || size <= 0.0) return;
    const double pixels_per_value = inner.GetWidth() / double(count - 1);
    // Together with minor_divisions this keeps lines at least MIN_GRID_SPACING apart, which bounds
    // the loop below by the width.
    if (size * pixels_per_value < MIN_GRID_SPACING) return;
    const int divisions = minor_divisions(size * pixels_per_value, grid.subticks);
    const double step = size / divisions;
    // For 101 values, size 25 and 5 subticks with enough room, the step is 5 and k runs from 0 to
    // 20, every fifth line being major.
    const long long lines = static_cast<long long>((count - 1) / step);
    for (long long k = 0; k <= lines; ++k)
        grid_line_x(draw, inner, index_x(inner, count, k * step),
                    k % divisions == 0 ? GRID_MAJOR_COLOR : GRID_MINOR_COLOR);
}

void grid_y_linear(ImDrawList* draw, const ImRect& inner, const PlotConfig::Grid& grid, const ValueMap& map) {
    const double size = grid.size;
    if (!std::isfinite(size) || size <= 0.0) return;
    const double major_pixels = size / map.span * inner.GetHeight();
    if (!(major_pixels >= MIN_GRID_SPACING)) return;
    const int divisions = minor_divisions(major_pixels, grid.subticks);
    const double step = size / divisions;
    // The lines lie on multiples of the step, not at distances from the bottom edge: a range from
    // -3 to 12 with step 5 gives 0, 5 and 10.
    const double first = std::ceil(map.low / step);
    const double last = std::floor((map.low + map.span) / step);
    // Refuses NaN and counts too large for the height before the cast to an integer.
    if (!(last - first <= inner.GetHeight() / MIN_GRID_SPACING + 1.0)) return;
    // Counted, not stepped: far from 0 adding 1 to a double may change nothing.
    const long long lines = static_cast<long long>(last - first);
    for (long long k = 0; k <= lines; ++k) {
        const double j = first + double(k);
        // Judged by the multiple itself rather than by k, so major lines stay on multiples of size
        // when the range scrolls.
        const bool major = std::fmod(j, divisions) == 0.0;
        grid_line_y(draw, inner, (j * step - map.low) / map.span,
                    major ? GRID_MAJOR_COLOR : GRID_MINOR_COLOR);
    }
}

void grid_y_log(ImDrawList* draw, const ImRect& inner, const PlotConfig::Grid& grid, const ValueMap& map) {
    // The span is in decades here. The tightest minor gap, from 9 to 10, is about 0.046 of a
    // decade, so minor lines need about 66 pixels per decade.
    const double decade_pixels = inner.GetHeight() / map.span;
    if (!(decade_pixels >= MIN_GRID_SPACING)) return;
    // A float range spans fewer than 90 decades.
    const bool minors = grid.subticks > 0 && decade_pixels * (1.0 - std::log10(9.0)) >= MIN_GRID_SPACING;
    // Starts at the power of ten at or below the range, so its multiples inside the range are
    // found; the test on t drops those outside.
    for (double e = std::floor(map.low); e <= map.low + map.span; ++e)
        for (int m = 1; m <= (minors ? 9 : 1); ++m) {
            // On a range from 1 to 1000, e = 2 and m = 5 stand for 500, at 2.699 / 3, or about
            // 0.9.
            const double t = (e + std::log10(double(m)) - map.low) / map.span;
            if (t >= 0.0 && t <= 1.0)
                grid_line_y(draw, inner, t, m == 1 ? GRID_MAJOR_COLOR : GRID_MINOR_COLOR);
        }
}

// --- series ------------------------------------------------------------------

void series_draw(ImDrawList* draw, const ImRect& inner, const PlotConfig& conf, const ValueMap& map,
                 const Series& series, int count, float thickness) {
    // Either branch empties the path, so a new run never joins the one before. A lone point makes
    // no line and is dropped.
    auto stroke = [&] {
        if (draw->_Path.Size >= 2)
            draw->PathStroke(series.color, 0, thickness);
        else
            draw->PathClear();
    };
    // A skipped point is still joined when it ends its run.
    bool pending = false;
    ImVec2 skipped;
    // The last point really added. Distances are measured from it and not from the skipped one, so
    // a slow drift still adds a point once it reaches a pixel.
    ImVec2 last;
    for (int i = 0; i < count; ++i) {
        const double t = map(series.ys[ring_index(conf.values.offset, i, count)]);
        if (std::isnan(t)) {
            // Without this the line would stop short of the last value before the gap.
            if (pending) draw->PathLineTo(skipped);
            pending = false;
            stroke();
            continue;
        }
        const ImVec2 p(index_x(inner, count, i), float(inner.Max.y - t * inner.GetHeight()));
        // The path is empty at the start of a run, so its first point is added whatever last still
        // holds.
        if (conf.skip_small_lines && draw->_Path.Size > 0 && std::fabs(p.x - last.x) < 1.0f &&
            std::fabs(p.y - last.y) < 1.0f) {
            pending = true;
            skipped = p;
            continue;
        }
        draw->PathLineTo(p);
        last = p;
        pending = false;
    }
    if (pending) draw->PathLineTo(skipped);
    stroke();
}

// --- selection, marker lines, tooltip ------------------------------------------

PlotStatus selection_update(const ImRect& frame, const ImRect& inner, ImGuiID id, const PlotConfig& conf,
                            int count) {
    const PlotConfig::Selection& sel = conf.selection;
    bool hovered = false;
    bool held = false;
    // The click result is ignored; held stays true while the button is down, even when the mouse
    // leaves the frame.
    ButtonBehavior(frame, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
    if (!held) return PlotStatus::nothing;
    ImGuiStorage* storage = GetStateStorage();
    const int here = index_at(inner, count, GetIO().MousePos.x);
    // The index under the click is kept in the window's storage under the plot's id, so it
    // survives from frame to frame of the drag.
    if (GetIO().MouseClicked[0]) storage->SetInt(id, here);
    // The number of values may have shrunk since the click.
    const int anchor = std::clamp(storage->GetInt(id, here), 0, count - 1);
    // Works in both directions: a click at 7 dragged back to 3 gives start 3 and length 5.
    const std::uint32_t start = static_cast<std::uint32_t>(std::min(anchor, here));
    const std::uint32_t length = static_cast<std::uint32_t>(std::abs(here - anchor) + 1);
    // Holding the mouse still reports nothing, so the caller hears of each change once.
    if (*sel.start == start && *sel.length == length) return PlotStatus::nothing;
    *sel.start = start;
    *sel.length = length;
    return PlotStatus::selection_updated;
}

void selection_draw(ImDrawList* draw, const ImRect& inner, const PlotConfig::Selection& sel, int count) {
    if (*sel.start >= std::uint32_t(count) || *sel.length == 0) return;
    // The sum is taken in 64 bits, as start plus length may overflow 32. The end is inclusive:
    // start 8 and length 5 with 10 values stop at 9.
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(*sel.start) + *sel.length, count) - 1;
    const float x0 = index_x(inner, count, *sel.start);
    const float x1 = index_x(inner, count, double(end));
    // A selection of one value has no width, so it is widened to a pixel to stay visible.
    draw->AddRectFilled(ImVec2(x0, inner.Min.y), ImVec2(std::max(x1, x0 + 1.0f), inner.Max.y),
                        SELECTION_COLOR);
}

// The indices count in drawn order, from the left edge, without the ring offset; those past the
// last value are skipped.
void v_lines_draw(ImDrawList* draw, const ImRect& inner, const PlotConfig::VerticalLines& lines, int count) {
    for (std::size_t k = 0; k < lines.count; ++k)
        if (lines.indices[k] < std::size_t(count))
            grid_line_x(draw, inner, index_x(inner, count, double(lines.indices[k])), V_LINE_COLOR);
}

void tooltip_show(const ImRect& inner, const PlotConfig& conf, int count) {
    const int i = index_at(inner, count, GetIO().MousePos.x);
    // Turns the drawn position into the place in the arrays; xs and ys are both read there, and
    // without xs this place itself is shown as x.
    const int v = ring_index(conf.values.offset, i, count);
    const double x = conf.values.xs != nullptr ? conf.values.xs[v] : double(v);
    const char* format = conf.tooltip.format != nullptr ? conf.tooltip.format : DEFAULT_TOOLTIP_FORMAT;
    char text[256];
    BeginTooltip();
    for (int s = 0; s < series_count(conf.values); ++s) {
        const float* ys = series_at(conf.values, s, 0).ys;
        if (ys == nullptr) continue;
        // Longer text is cut to fit the buffer.
        ImFormatString(text, sizeof text, format, x, double(ys[v]));
        TextUnformatted(text);
    }
    EndTooltip();
}

} // namespace

PlotStatus Plot2(const char* label, const PlotConfig& conf) {
    ImGuiWindow* window = GetCurrentWindow();
    if (window->SkipItems || label == nullptr) return PlotStatus::nothing;
    const ImGuiStyle& style = GetStyle();
    const ImGuiID id = window->GetID(label);
    const ImVec2 label_size = CalcTextSize(label, nullptr, true);
    const ImVec2 wanted(side_usable(conf.frame_size.x), side_usable(conf.frame_size.y));
    const ImVec2 size = CalcItemSize(wanted, CalcItemWidth(), label_size.y + style.FramePadding.y * 2.0f);
    const ImRect frame(window->DC.CursorPos, window->DC.CursorPos + size);
    const ImRect inner(frame.Min + style.FramePadding, frame.Max - style.FramePadding);
    const float label_width = label_size.x > 0.0f ? style.ItemInnerSpacing.x + label_size.x : 0.0f;
    const ImRect total(frame.Min, frame.Max + ImVec2(label_width, 0.0f));
    // Space is reserved before the clipping test, so a plot scrolled out of view still takes its
    // place in the layout.
    ItemSize(total, style.FramePadding.y);
    if (!ItemAdd(total, id, &frame)) return PlotStatus::nothing;

    const int count = std::max(conf.values.count, 0);
    // The selection functions read and write through both pointers without testing them, and clamp
    // against count - 1, so they rely on this check.
    const bool selectable = conf.selection.show && conf.selection.start != nullptr &&
                            conf.selection.length != nullptr && count > 0;
    PlotStatus status = PlotStatus::nothing;
    bool hovered = false;
    if (selectable) {
        // Runs before any drawing, so the selection painted below is already this frame's.
        status = selection_update(frame, inner, id, conf, count);
        hovered = IsItemHovered();
    } else {
        // Without selection no ButtonBehavior runs, so the hover test for the id has to be made
        // here.
        hovered = ItemHoverable(frame, id);
    }

    ImDrawList* draw = window->DrawList;
    RenderFrame(frame.Min, frame.Max, GetColorU32(ImGuiCol_FrameBg), true, style.FrameRounding);
    const bool drawable = inner.GetWidth() > 0.0f && inner.GetHeight() > 0.0f;
    const ValueMap map = value_map(conf.scale);
    const int series_total = series_count(conf.values);
    if (drawable) {
        // The last argument intersects with the clip rectangle already set, so a plot half out of
        // its window does not draw outside it.
        draw->PushClipRect(inner.Min, inner.Max, true);
        if (conf.grid_x.show) grid_x_draw(draw, inner, conf.grid_x, count);
        if (conf.grid_y.show && map.usable)
            (map.log ? grid_y_log : grid_y_linear)(draw, inner, conf.grid_y, map);
        for (int s = 0; map.usable && s < series_total; ++s) {
            const Series series = series_at(conf.values, s, GetColorU32(ImGuiCol_PlotLines));
            if (series.ys != nullptr)
                series_draw(draw, inner, conf, map, series, count, thickness_usable(conf.line_thickness));
        }
        if (conf.v_lines.show && conf.v_lines.indices != nullptr)
            v_lines_draw(draw, inner, conf.v_lines, count);
        // Comes after the series, as its translucent colour is meant to lie over them.
        if (selectable) selection_draw(draw, inner, conf.selection, count);
        draw->PopClipRect();
    }
    if (conf.overlay_text != nullptr && conf.overlay_text[0] != '\0')
        RenderTextClipped(ImVec2(frame.Min.x, frame.Min.y + style.FramePadding.y), frame.Max,
                          conf.overlay_text, nullptr, nullptr, ImVec2(0.5f, 0.0f));
    if (label_width > 0.0f) RenderText(ImVec2(frame.Max.x + style.ItemInnerSpacing.x, inner.Min.y), label);
    // count > 0 is needed by ring_index, which divides by it. The test on inner leaves out the
    // frame's padding, where hovering counts but no value lies below.
    if (conf.tooltip.show && hovered && drawable && count > 0 && series_total > 0 &&
        inner.Contains(GetIO().MousePos))
        tooltip_show(inner, conf, count);
    return status;
}

} // namespace ImGui
