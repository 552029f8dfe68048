// The plot items: lines, scatter markers, shaded areas, bars, pie slices and
// text, drawn into the plot's draw list clipped to the plot area, on X1 and
// Y1. Lines write their quads straight into reserved room a batch at a time:
// Dear ImGui 1.86 moves to a new vertex offset only between reservations, and
// without the renderer's vertex offsets a draw list holds 2^16 vertices at
// most (items then stop early rather than overflow the 16-bit indices).
#define IMGUI_DEFINE_MATH_OPERATORS
#include "qvk/support/implot/implot_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ImPlot {

namespace {

// One batch takes 8192 * 4 = 32768 vertices and 8192 * 6 = 49152 indices. It has to stay below
// 2^16 vertices, because all the indices of one reservation count from the same vertex offset.
constexpr int LINE_BATCH = 8192;
// Without vertex offsets: what items leave of the 2^16 vertices for the
// frame, legend and text drawn after them.
constexpr unsigned int VERTEX_CEILING = (1u << 16) - 16384u;
constexpr float PI = 3.14159265358979f;

// Tells whether count more vertices fit. Without vertex offsets the sum must stay below 65536 -
// 16384 = 49152: a marker's 96 still pass at a current index of 49055 and fail at 49056.
bool vertex_room(const ImDrawList* dl, unsigned int count) {
    return (dl->Flags & ImDrawListFlags_AllowVtxOffset) != 0 || dl->_VtxCurrentIdx + count < VERTEX_CEILING;
}

// Like vertex_room, but shrinks the request instead of refusing it, so a long line is drawn up to
// the ceiling. At index 49100 there are 52 vertices left, which gives 13 quads; zero tells the
// caller to stop.
int vertex_room_quads(const ImDrawList* dl, int wanted) {
    if (dl->Flags & ImDrawListFlags_AllowVtxOffset) return wanted;
    // Must come before the subtraction below: both sides are unsigned, so an index past the
    // ceiling would wrap round to a huge amount of room.
    if (dl->_VtxCurrentIdx >= VERTEX_CEILING) return 0;
    return std::min(wanted, static_cast<int>((VERTEX_CEILING - dl->_VtxCurrentIdx) / 4));
}

// Only the alpha marks a colour as automatic, and it must be exactly -1; the other three
// components are not looked at.
bool is_auto(const ImVec4& c) {
    return c.w == -1.0f;
}

// Alpha scales the given colour and the fallback alike, on top of the alpha either already has.
ImU32 color_or(const ImVec4& c, ImU32 fallback, float alpha = 1.0f) {
    ImVec4 v = is_auto(c) ? ImGui::ColorConvertU32ToFloat4(fallback) : c;
    v.w *= alpha;
    return ImGui::ColorConvertFloat4ToU32(v);
}

// Plot units to pixels of X1 and Y1; linear and time axes take the direct form.
struct Mapper {
    // x and y must stay declared ahead of the other members: members are initialised in
    // declaration order, and the later initialisers read the axes through these pointers.
    const ImPlotAxis* x;
    const ImPlotAxis* y;
    // True only when both axes are linear or time; a single scaled axis sends both coordinates
    // through ToPixel.
    bool linear;
    // The plot value at the start of each axis and the pixels per plot unit, copied once so that
    // mapping a point on the linear path does not go back to the axes.
    double x_t0, y_t0, sx, sy;
    double px0, py0;
    // Takes its copies from the axes as they are now, so it has to be made after SetupFinish. The
    // plot must outlive it, since the pointers lead into the plot.
    explicit Mapper(const ImPlotPlot& plot)
        : x(&plot.Axes[ImAxis_X1]), y(&plot.Axes[ImAxis_Y1]),
          linear((x->Scale == ImPlotScale_Linear || x->Scale == ImPlotScale_Time) &&
                 (y->Scale == ImPlotScale_Linear || y->Scale == ImPlotScale_Time)),
          x_t0(x->TMin), y_t0(y->TMin), sx(x->PixelPerT), sy(y->PixelPerT), px0(x->PixelMin),
          py0(y->PixelMin) {}
    ImVec2 operator()(double vx, double vy) const {
        // With px0 = 100, x_t0 = 5 and sx = 10, the value 7 lands on pixel 120. The start is
        // subtracted in doubles before narrowing: near 1.7e9, a present-day time in seconds,
        // neighbouring floats are 128 apart.
        if (linear)
            return ImVec2(static_cast<float>(px0 + (vx - x_t0) * sx),
                          static_cast<float>(py0 + (vy - y_t0) * sy));
        return ImVec2(x->ToPixel(vx), y->ToPixel(vy));
    }
};

bool is_finite(ImVec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The plot, its draw list and the item's colour for one item call, the
// clip rectangle pushed while it lives.
struct Item {
    ImPlotPlot* plot = nullptr;
    // Points into plot->Items. It is set only when begin goes on to push the clip rectangle, which
    // is how the destructor knows that there is one to pop.
    ImPlotLegendEntry* entry = nullptr;
    // Copied from the entry in begin, so a later legend_color changes the entry but not this
    // value.
    ImU32 color = 0;
    // The entry's position in plot->Items; it picks the palette colour of a new item and the shape
    // of an automatic marker.
    int index = 0;
    bool fit = false;
    // Set when this call created the entry; legend_color leaves existing entries alone.
    bool fresh = false;

    // Finds or adds the legend entry for the label, then pushes the clip rectangle. On false
    // nothing has been pushed and the caller must return without drawing; on true the destructor
    // undoes the push.
    bool begin(const char* label_id, ImPlotItemFlags flags) {
        plot = GetCurrentPlot();
        if (plot == nullptr || label_id == nullptr) return false;
        // Has to run before the axis and rectangle reads further down, and before the caller
        // builds its Mapper.
        SetupFinish();
        // The hash covers the part after "##" too, so "Speed##a" and "Speed##b" are two items that
        // show the same legend text.
        const ImGuiID id = ImHashStr(label_id);
        for (size_t i = 0; i < plot->Items.size(); ++i) {
            if (plot->Items[i].Id == id) {
                entry = &plot->Items[i];
                index = static_cast<int>(i);
                break;
            }
        }
        if (entry == nullptr) {
            fresh = true;
            index = static_cast<int>(plot->Items.size());
            ImPlotLegendEntry e;
            e.Id = id;
            // Stops at "##", so a label such as "##hidden" leaves an empty string and the entry is
            // not shown in the legend.
            e.Label.assign(label_id, ImGui::FindRenderedTextEnd(label_id, nullptr));
            e.Color = NextItemColor(index);
            e.Shown = !(flags & ImPlotItemFlags_NoLegend) && !e.Label.empty();
            plot->Items.push_back(std::move(e));
            // Taken after the push, because the local entry has been moved from and the stored one
            // is what later code must change.
            entry = &plot->Items.back();
        }
        color = entry->Color;
        // One fitting axis is enough. fit_point then extends both, and the item functions skip the
        // work when this is false.
        fit = !(flags & ImPlotItemFlags_NoFit) &&
              (plot->Axes[ImAxis_X1].FitThisFrame || plot->Axes[ImAxis_Y1].FitThisFrame);
        plot->DrawList->PushClipRect(plot->PlotRect.Min, plot->PlotRect.Max, true);
        return true;
    }
    // The legend shows the colour the item was first drawn with.
    void legend_color(ImU32 c) {
        if (fresh) entry->Color = c;
    }
    void fit_point(double x, double y) const {
        plot->Axes[ImAxis_X1].FitExtend(x);
        plot->Axes[ImAxis_Y1].FitExtend(y);
    }
    // Runs on each early return of the item functions, which keeps the clip stack balanced. Pass
    // an Item by reference: a copy would pop the same rectangle a second time.
    ~Item() {
        if (plot != nullptr && entry != nullptr) plot->DrawList->PopClipRect();
    }
};

// Index of the n-th point drawn, from `offset`, cyclically.
int wrapped_offset(int offset, int count) {
    // Guards the modulo below against a count of zero.
    if (count <= 0) return 0;
    // The remainder takes the sign of the offset, so negative ones are lifted by count: with 10
    // points, 23 gives 3 and -1 gives -1 + 10 = 9.
    const int o = offset % count;
    return o < 0 ? o + count : o;
}

// Goes through the arrays in storage order and ignores the spec's offset, since the extent is the
// same wherever the drawing starts.
void fit_points(const Item& item, const float* xs, const float* ys, int count) {
    for (int i = 0; i < count; ++i)
        item.fit_point(xs[i], ys[i]);
}

// --- lines ----------------------------------------------------------------------------------------

// How a line maps its points: pixel = a + v * b in floats while the offsets
// stay small enough for floats to keep a hundredth of a pixel, in doubles
// past that, through the axis scales when either is not linear.
enum class LinePath { Float, Double, Scaled };

// 2^17 = 131072. Just below it neighbouring floats are 2^-7, about 0.008 pixels, apart.
constexpr double FLOAT_PATH_LIMIT = 1 << 17;

LinePath line_path(const Mapper& map) {
    if (!map.linear) return LinePath::Scaled;
    // These are the pixels at which plot value 0 would lie. With px0 = 100, a start of 1e9 and one
    // pixel per unit, ax is about -1e9, and the Double path is taken. A NaN fails the comparisons
    // and goes there as well.
    const double ax = map.px0 - map.x_t0 * map.sx, ay = map.py0 - map.y_t0 * map.sy;
    return std::fabs(ax) < FLOAT_PATH_LIMIT && std::fabs(ay) < FLOAT_PATH_LIMIT ? LinePath::Float
                                                                                : LinePath::Double;
}

// Draws count - 1 separate quads, from point first onwards and wrapping at the end of the arrays,
// without joins between them. Needs count of at least 1 and first in 0..count-1, as the first
// point is read at once. The path is a template argument, so the choice of mapping is not repeated
// for each point.
template <LinePath Path>
void line_render(ImDrawList* dl, const Mapper& map, const float* xs, const float* ys, int count, int first,
                 ImU32 col, float weight, const ImRect& cull) {
    // The atlas's white texel, which makes the textured quads come out in the plain vertex colour.
    const ImVec2 uv = dl->_Data->TexUvWhitePixel;
    const float half = weight * 0.5f;
    // Worked out in doubles and narrowed only at the end. Only the Float path reads these four
    // values, where line_path has already bounded the offsets.
    const float ax = static_cast<float>(map.px0 - map.x_t0 * map.sx), bx = static_cast<float>(map.sx);
    const float ay = static_cast<float>(map.py0 - map.y_t0 * map.sy), by = static_cast<float>(map.sy);
    auto pixel = [&](float x, float y) {
        if constexpr (Path == LinePath::Float)
            return ImVec2(ax + x * bx, ay + y * by);
        else if constexpr (Path == LinePath::Double)
            return ImVec2(static_cast<float>(map.px0 + (x - map.x_t0) * map.sx),
                          static_cast<float>(map.py0 + (y - map.y_t0) * map.sy));
        else
            return map(x, y);
    };
    int at = first;
    ImVec2 prev = pixel(xs[at], ys[at]);
    // The previous point and its validity are carried along, so each point is mapped once although
    // two segments share it.
    bool prev_ok = is_finite(prev);
    for (int remaining = count - 1; remaining > 0;) {
        const int batch = vertex_room_quads(dl, std::min(remaining, LINE_BATCH));
        // No reservation is open at this point, so stopping here leaves the draw list consistent,
        // with the earlier batches complete.
        if (batch <= 0) return;
        // Must come before the pointers and the index are read: reserving can reallocate the
        // buffers, and can start a new vertex offset, which sets _VtxCurrentIdx back to 0.
        dl->PrimReserve(batch * 6, batch * 4);
        ImDrawVert* vtx = dl->_VtxWritePtr;
        ImDrawIdx* idx = dl->_IdxWritePtr;
        unsigned int base = dl->_VtxCurrentIdx;
        int written = 0;
        for (int n = 0; n < batch; ++n) {
            // The index wraps without a modulo: with 5 points and first = 3 the order is 3, 4, 0,
            // 1, 2.
            at = at + 1 == count ? 0 : at + 1;
            const ImVec2 next = pixel(xs[at], ys[at]);
            const bool next_ok = is_finite(next);
            // A NaN or infinite end drops the segments on both sides of it, leaving a gap in the
            // line. The rest compares the segment's bounding box with the plot area, so a diagonal
            // passing a corner may still be written and is then cut by the clip rectangle.
            const bool visible = prev_ok && next_ok && std::max(prev.x, next.x) >= cull.Min.x &&
                                 std::min(prev.x, next.x) <= cull.Max.x &&
                                 std::max(prev.y, next.y) >= cull.Min.y &&
                                 std::min(prev.y, next.y) <= cull.Max.y;
            if (visible) {
                float dx = next.x - prev.x, dy = next.y - prev.y;
                const float d2 = dx * dx + dy * dy;
                // Two equal points have no direction. dx and dy then stay zero and the quad has no
                // area, instead of being spoiled by the reciprocal root of zero.
                if (d2 > 0.0f) {
                    const float inv = ImRsqrt(d2);
                    dx *= inv;
                    dy *= inv;
                }
                // The unit direction turned by a quarter and scaled to half the weight. From (0,
                // 0) to (10, 0) with weight 2, the offset is (0, 1) and the corners are (0, 1),
                // (10, 1), (10, -1), (0, -1).
                const float ox = -dy * half, oy = dx * half;
                vtx[0] = {ImVec2(prev.x + ox, prev.y + oy), uv, col};
                vtx[1] = {ImVec2(next.x + ox, next.y + oy), uv, col};
                vtx[2] = {ImVec2(next.x - ox, next.y - oy), uv, col};
                vtx[3] = {ImVec2(prev.x - ox, prev.y - oy), uv, col};
                const ImDrawIdx b = static_cast<ImDrawIdx>(base);
                idx[0] = b;
                idx[1] = static_cast<ImDrawIdx>(b + 1);
                idx[2] = static_cast<ImDrawIdx>(b + 2);
                idx[3] = b;
                idx[4] = static_cast<ImDrawIdx>(b + 2);
                idx[5] = static_cast<ImDrawIdx>(b + 3);
                // Advances only for segments really written, so the culled ones leave no holes and
                // the whole unused room lies at the end of the reservation.
                vtx += 4;
                idx += 6;
                base += 4;
                ++written;
            }
            // Carried forward for culled segments too, since the next segment starts at this point
            // whether or not this one was drawn.
            prev = next;
            prev_ok = next_ok;
        }
        // The loop worked on local copies, so the draw list's own pointers and index must be
        // brought up to date before anything else is added to it.
        dl->_VtxWritePtr = vtx;
        dl->_IdxWritePtr = idx;
        dl->_VtxCurrentIdx = base;
        // Gives back the tail. With 8192 quads reserved and 8000 written, that is 1152 indices and
        // 768 vertices; left in place they would be drawn as garbage triangles.
        dl->PrimUnreserve((batch - written) * 6, (batch - written) * 4);
        // Counts the segments looked at, not those written, so culled ones are not tried again.
        remaining -= batch;
    }
}

// --- markers --------------------------------------------------------------------------------------

struct UnitPoint {
    // An offset from the marker's centre, in multiples of the marker size.
    float x, y;
};

struct Shape {
    bool filled;
    int count;
    // Six is the longest outline in the table; the pts array in marker_draw has the same length
    // and must grow with it.
    UnitPoint points[6];
};

// The square root of 1/2 and half the square root of 3, the sines of 45 and 60 degrees, which put
// the corners on the unit circle.
constexpr float S = 0.70710678f, H = 0.8660254f;
// Unit outlines (y down); the line-only shapes are pairs of end points.
constexpr Shape SHAPES[ImPlotMarker_COUNT] = {
    {true, 0, {}}, // circle: drawn as a circle
    {true, 4, {{-S, -S}, {S, -S}, {S, S}, {-S, S}}},
    {true, 4, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}},
    {true, 3, {{0, -1}, {H, 0.5f}, {-H, 0.5f}}},
    {true, 3, {{0, 1}, {-H, -0.5f}, {H, -0.5f}}},
    {true, 3, {{-1, 0}, {0.5f, -H}, {0.5f, H}}},
    {true, 3, {{1, 0}, {-0.5f, H}, {-0.5f, -H}}},
    {false, 4, {{-S, -S}, {S, S}, {S, -S}, {-S, S}}},
    {false, 4, {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}},
    {false, 6, {{-1, 0}, {1, 0}, {-0.5f, -H}, {0.5f, H}, {0.5f, -H}, {-0.5f, H}}},
    {true,
     5,
     {{0, -1},
      {0.95105652f, -0.30901699f},
      {0.58778525f, 0.80901699f},
      {-0.58778525f, 0.80901699f},
      {-0.95105652f, -0.30901699f}}},
    {true, 6, {{1, 0}, {0.5f, H}, {-0.5f, H}, {-1, 0}, {-0.5f, -H}, {0.5f, -H}}},
};

// The most vertices one marker takes: an anti-aliased 12-sided disc (24)
// and its thick anti-aliased rim (48), with room to spare.
constexpr unsigned int MARKER_VERTICES = 96;

void marker_draw(ImDrawList* dl, ImVec2 p, ImPlotMarker marker, float size, ImU32 fill, ImU32 line,
                 float weight) {
    // The marker is used as an index unchecked; marker_resolve and the test for ImPlotMarker_None
    // in markers_of_spec keep other values away.
    const Shape& shape = SHAPES[marker];
    // The circle's table row holds no points, so it has to be handled before the polygon code.
    if (marker == ImPlotMarker_Circle) {
        dl->AddCircleFilled(p, size, fill, 12);
        if (line != fill) dl->AddCircle(p, size, line, 12, weight);
        return;
    }
    ImVec2 pts[6];
    for (int i = 0; i < shape.count; ++i)
        pts[i] = ImVec2(p.x + shape.points[i].x * size, p.y + shape.points[i].y * size);
    if (shape.filled) {
        dl->AddConvexPolyFilled(pts, shape.count, fill);
        if (line != fill) dl->AddPolyline(pts, shape.count, line, ImDrawFlags_Closed, weight);
        return;
    }
    // Each pair of points is one stroke, so the cross's four points make two lines. These shapes
    // use the line colour only; the fill plays no part.
    for (int i = 0; i + 1 < shape.count; i += 2)
        dl->AddLine(pts[i], pts[i + 1], line, weight);
}

void markers_render(ImDrawList* dl, const Mapper& map, const float* xs, const float* ys, int count, int first,
                    ImPlotMarker marker, float size, ImU32 fill, ImU32 line, float weight,
                    const ImRect& cull) {
    // Grown by the marker size, so a marker whose centre lies just outside the plot still shows
    // the part that reaches in.
    const ImRect grown(cull.Min - ImVec2(size, size), cull.Max + ImVec2(size, size));
    int at = first;
    for (int n = 0; n < count; ++n, at = at + 1 == count ? 0 : at + 1) {
        if (!vertex_room(dl, MARKER_VERTICES)) return;
        const ImVec2 p = map(xs[at], ys[at]);
        if (is_finite(p) && grown.Contains(p)) marker_draw(dl, p, marker, size, fill, line, weight);
    }
}

// Automatic markers cycle through the shapes by item index. Any other value outside the table
// becomes the caller's choice: nothing for PlotLine, a circle for PlotScatter.
ImPlotMarker marker_resolve(ImPlotMarker marker, int item_index, ImPlotMarker none) {
    if (marker == ImPlotMarker_Auto) return item_index % ImPlotMarker_COUNT;
    if (marker >= 0 && marker < ImPlotMarker_COUNT) return marker;
    return none;
}

void markers_of_spec(const Item& item, const Mapper& map, const float* xs, const float* ys, int count,
                     int first, const ImPlotSpec& spec, ImPlotMarker none) {
    const ImPlotMarker marker = marker_resolve(spec.Marker, item.index, none);
    if (marker == ImPlotMarker_None) return;
    const ImU32 line = color_or(spec.MarkerLineColor, item.color);
    // FillAlpha applies to the fill alone, so with automatic colours a value below 1 makes fill
    // and line differ, and marker_draw adds the outline.
    const ImU32 fill = color_or(spec.MarkerFillColor, item.color, spec.FillAlpha);
    markers_render(item.plot->DrawList, map, xs, ys, count, first, marker, spec.MarkerSize, fill, line,
                   std::max(spec.LineWeight, 1.0f), item.plot->PlotRect);
}

// --- filled shapes ------------------------------------------------------------------------------

void triangle_write(ImDrawList* dl, ImVec2 a, ImVec2 b, ImVec2 c, ImU32 col) {
    const ImVec2 uv = dl->_Data->TexUvWhitePixel;
    // Read before the vertices are written, because each PrimWriteVtx advances _VtxCurrentIdx. The
    // caller must have reserved three vertices and three indices for each call.
    const ImDrawIdx base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
    dl->PrimWriteVtx(a, uv, col);
    dl->PrimWriteVtx(b, uv, col);
    dl->PrimWriteVtx(c, uv, col);
    dl->PrimWriteIdx(base);
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1));
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
}

// The area between segment a-b and y = ref, split where the segment crosses it.
void shaded_segment(ImDrawList* dl, const Mapper& map, double ax, double ay, double bx, double by, double ref,
                    ImU32 col) {
    const ImVec2 a = map(ax, ay), b = map(bx, by), a0 = map(ax, ref), b0 = map(bx, ref);
    // Checked before the reservation, since returning after it would leave reserved vertices
    // unwritten.
    if (!is_finite(a) || !is_finite(b) || !is_finite(a0) || !is_finite(b0)) return;
    // Both branches below write exactly two triangles, which uses up these 6 indices and 6
    // vertices.
    dl->PrimReserve(6, 6);
    if ((ay - ref) * (by - ref) >= 0.0) {
        triangle_write(dl, a, b, b0, col);
        triangle_write(dl, a, b0, a0, col);
        return;
    }
    // The two distances have opposite signs here, so the divisor cannot be zero. With ay = 3, by =
    // -1 and ref = 0, t is 3 / 4, and the crossing lies three quarters of the way from a to b.
    const double t = (ay - ref) / (ay - by);
    const ImVec2 c = map(ax + (bx - ax) * t, ref);
    triangle_write(dl, a, c, a0, col);
    triangle_write(dl, c, b, b0, col);
}

} // namespace

// --- items ------------------------------------------------------------------------------------------

void PlotLine(const char* label_id, const float* xs, const float* ys, int count, const ImPlotSpec& spec) {
    Item item;
    if (!item.begin(label_id, spec.Flags)) return;
    const ImU32 col = color_or(spec.LineColor, item.color);
    // Set before the data is checked, so an item without points still has its legend entry and
    // colour.
    item.legend_color(col);
    if (xs == nullptr || ys == nullptr || count <= 0) return;
    if (item.fit) fit_points(item, xs, ys, count);
    const Mapper map(*item.plot);
    const int first = wrapped_offset(spec.Offset, count);
    ImDrawList* dl = item.plot->DrawList;
    // A single point or a weight of zero draws no line, yet the markers below are still drawn.
    if (count > 1 && spec.LineWeight > 0.0f) {
        const ImRect& cull = item.plot->PlotRect;
        switch (line_path(map)) {
        case LinePath::Float:
            line_render<LinePath::Float>(dl, map, xs, ys, count, first, col, spec.LineWeight, cull);
            break;
        case LinePath::Double:
            line_render<LinePath::Double>(dl, map, xs, ys, count, first, col, spec.LineWeight, cull);
            break;
        case LinePath::Scaled:
            line_render<LinePath::Scaled>(dl, map, xs, ys, count, first, col, spec.LineWeight, cull);
            break;
        }
    }
    markers_of_spec(item, map, xs, ys, count, first, spec, ImPlotMarker_None);
}

void PlotScatter(const char* label_id, const float* xs, const float* ys, int count, const ImPlotSpec& spec) {
    Item item;
    if (!item.begin(label_id, spec.Flags)) return;
    item.legend_color(color_or(spec.MarkerFillColor, item.color));
    if (xs == nullptr || ys == nullptr || count <= 0) return;
    if (item.fit) fit_points(item, xs, ys, count);
    markers_of_spec(item, Mapper(*item.plot), xs, ys, count, wrapped_offset(spec.Offset, count), spec,
                    ImPlotMarker_Circle);
}

void PlotShaded(const char* label_id, const float* xs, const float* ys, int count, double yref,
                const ImPlotSpec& spec) {
    Item item;
    if (!item.begin(label_id, spec.Flags)) return;
    const ImU32 col = color_or(spec.FillColor, item.color, spec.FillAlpha);
    item.legend_color(col);
    if (xs == nullptr || ys == nullptr || count <= 0) return;
    if (item.fit) {
        fit_points(item, xs, ys, count);
        // Brings the reference line into the fitted range, so the whole filled area is visible and
        // not just its curve.
        item.plot->Axes[ImAxis_Y1].FitExtend(yref);
    }
    const Mapper map(*item.plot);
    ImDrawList* dl = item.plot->DrawList;
    int at = wrapped_offset(spec.Offset, count);
    // The last point in drawing order has no successor, so count points make count - 1 areas and a
    // single point makes none.
    for (int n = 0; n + 1 < count; ++n) {
        if (!vertex_room(dl, 6)) return;
        const int next = at + 1 == count ? 0 : at + 1;
        shaded_segment(dl, map, xs[at], ys[at], xs[next], ys[next], yref, col);
        at = next;
    }
}

void PlotBars(const char* label_id, const float* xs, const float* ys, int count, double bar_size,
              const ImPlotSpec& spec) {
    Item item;
    if (!item.begin(label_id, spec.Flags)) return;
    const ImU32 fill = color_or(spec.FillColor, item.color, spec.FillAlpha);
    const ImU32 line = color_or(spec.LineColor, item.color);
    item.legend_color(fill);
    if (xs == nullptr || ys == nullptr || count <= 0) return;
    const bool horizontal = (spec.Flags & ImPlotBarsFlags_Horizontal) != 0;
    const double half = bar_size * 0.5;
    const Mapper map(*item.plot);
    ImDrawList* dl = item.plot->DrawList;
    int at = wrapped_offset(spec.Offset, count);
    for (int n = 0; n < count; ++n, at = at + 1 == count ? 0 : at + 1) {
        // A bar runs from 0 to its value, across its position +- half the size.
        const double position = horizontal ? ys[at] : xs[at];
        const double value = horizontal ? xs[at] : ys[at];
        // With position 3, size 0.5 and value 10, an upright bar has the corners (2.75, 0) and
        // (3.25, 10); a horizontal one has them with the coordinates swapped.
        const ImPlotPoint lo =
            horizontal ? ImPlotPoint(0.0, position - half) : ImPlotPoint(position - half, 0.0);
        const ImPlotPoint hi =
            horizontal ? ImPlotPoint(value, position + half) : ImPlotPoint(position + half, value);
        if (item.fit) {
            item.fit_point(lo.x, lo.y);
            item.fit_point(hi.x, hi.y);
        }
        // Skips the drawing but not the loop: the remaining bars still have to extend the fit.
        if (!vertex_room(dl, 16)) continue;
        const ImVec2 a = map(lo.x, lo.y), b = map(hi.x, hi.y);
        if (!is_finite(a) || !is_finite(b)) continue;
        // Sorted in pixels, because a negative value or the direction of an axis can put either
        // corner first.
        const ImVec2 mn(std::min(a.x, b.x), std::min(a.y, b.y)), mx(std::max(a.x, b.x), std::max(a.y, b.y));
        dl->AddRectFilled(mn, mx, fill);
        if (spec.LineWeight > 0.0f && line != fill) dl->AddRect(mn, mx, line, 0.0f, 0, spec.LineWeight);
    }
}

void PlotPieChart(const char* const label_ids[], const float* values, int count, double x, double y,
                  double radius, const char* label_fmt, double angle0, const ImPlotSpec& spec) {
    ImPlotPlot* plot = GetCurrentPlot();
    if (plot == nullptr || label_ids == nullptr || values == nullptr || count <= 0) return;
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        if (std::isfinite(values[i]) && values[i] > 0.0f) sum += values[i];
    // Shares adding up to 1 or less are taken as fractions of the circle: 0.2 and 0.3 fill half of
    // it. A sum above 1 is always normalised, so 2 and 6 are scaled by 1 / 8 and become a quarter
    // and three quarters.
    const bool normalize = (spec.Flags & ImPlotPieChartFlags_Normalize) != 0 || sum > 1.0;
    const double scale = normalize && sum > 0.0 ? 1.0 / sum : 1.0;
    double a0 = angle0 * PI / 180.0;
    for (int i = 0; i < count; ++i) {
        // One Item for each slice, so every slice has its own legend entry and its clip rectangle
        // is popped before the next one starts.
        Item item;
        if (!item.begin(label_ids[i], spec.Flags)) continue;
        const ImU32 fill = color_or(spec.FillColor, item.color, spec.FillAlpha);
        item.legend_color(fill);
        if (item.fit) {
            item.fit_point(x - radius, y - radius);
            item.fit_point(x + radius, y + radius);
        }
        const float v = values[i];
        // Such values were left out of the sum too, so skipping them without moving a0 leaves no
        // gap between the slices. Their legend entry already exists.
        if (!std::isfinite(v) || v <= 0.0f) continue;
        const double a1 = a0 + 2.0 * PI * v * scale;
        const Mapper map(*plot);
        // Pieces of at most a quarter turn stay convex for the filler.
        const int pieces = std::max(1, static_cast<int>(std::ceil((a1 - a0) / (PI * 0.5))));
        for (int p = 0; p < pieces; ++p) {
            // The end of one piece and the start of the next come from the same expression, so
            // their shared edge matches. A slice of 0.6 of the circle spans 2.4 quarter turns and
            // is cut into 3 pieces.
            const double b0 = a0 + (a1 - a0) * p / pieces, b1 = a0 + (a1 - a0) * (p + 1) / pieces;
            constexpr int ARC = 16;
            ImVec2 pts[ARC + 2];
            pts[0] = map(x, y);
            for (int k = 0; k <= ARC; ++k) {
                const double a = b0 + (b1 - b0) * k / ARC;
                pts[k + 1] = map(x + radius * std::cos(a), y + radius * std::sin(a));
            }
            // Asks for twice the 18 points, because the anti-aliased filler writes an inner and an
            // outer vertex for each.
            if (is_finite(pts[0]) && vertex_room(plot->DrawList, 2 * (ARC + 2)))
                plot->DrawList->AddConvexPolyFilled(pts, ARC + 2, fill);
        }
        if (label_fmt != nullptr && label_fmt[0] != '\0') {
            char text[64];
            // The format must take exactly one double. Longer results are cut to 63 characters.
            std::snprintf(text, sizeof text, label_fmt, static_cast<double>(v));
            const double mid = (a0 + a1) * 0.5;
            const ImVec2 at = map(x + radius * 0.5 * std::cos(mid), y + radius * 0.5 * std::sin(mid));
            const ImVec2 size = ImGui::CalcTextSize(text);
            const ImVec4 f = ImGui::ColorConvertU32ToFloat4(fill);
            // Weighs the fill's red, green and blue by perceived brightness: pure yellow gives
            // 0.886 and black text, pure blue 0.114 and white text.
            const bool light = 0.299f * f.x + 0.587f * f.y + 0.114f * f.z > 0.5f;
            if (is_finite(at))
                plot->DrawList->AddText(at - size * 0.5f, light ? IM_COL32_BLACK : IM_COL32_WHITE, text);
        }
        a0 = a1;
    }
}

void PlotText(const char* text, double x, double y, const ImVec2& pix_offset, const ImPlotSpec& spec) {
    ImPlotPlot* plot = GetCurrentPlot();
    if (plot == nullptr || text == nullptr) return;
    SetupFinish();
    // Makes the same fit test as Item::begin, which is not used here because text gets no legend
    // entry. Only the anchor point is fitted, not the pixel offset or the size of the text.
    if (!(spec.Flags & ImPlotItemFlags_NoFit) &&
        (plot->Axes[ImAxis_X1].FitThisFrame || plot->Axes[ImAxis_Y1].FitThisFrame)) {
        plot->Axes[ImAxis_X1].FitExtend(x);
        plot->Axes[ImAxis_Y1].FitExtend(y);
    }
    const ImVec2 p = Mapper(*plot)(x, y) + pix_offset;
    // Must stay ahead of the clip push, since returning after it would leave the rectangle on the
    // stack.
    if (!is_finite(p)) return;
    const char* end = ImGui::FindRenderedTextEnd(text, nullptr);
    const ImVec2 size = ImGui::CalcTextSize(text, end);
    ImDrawList* dl = plot->DrawList;
    dl->PushClipRect(plot->PlotRect.Min, plot->PlotRect.Max, true);
    dl->AddText(p - size * 0.5f, GetStyleColorU32(ImPlotCol_InlayText), text, end);
    dl->PopClipRect();
}

} // namespace ImPlot
