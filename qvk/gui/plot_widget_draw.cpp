// PlotWidget::draw_frame: layout, mouse handling and drawing of one plot in
// the current window, in a fixed order so that input changes the ranges
// before the frame's pixels are placed.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "qvk/gui/plot_widget.h"

#include "qvk/gui/imgui_state_private.h"

#include <imgui/imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace qvk::imgui {

namespace {

// The ticks of both axes, shared by every plot and reused from draw to draw.
std::vector<PlotWidgetTick>& axis_ticks(int axis) {
    // The lambdas run once, at the first call. Index 0 is used for x and 1 for y. The next plot
    // drawn overwrites both lists, so their contents hold for one draw_frame call and must not be
    // kept beyond it.
    static std::vector<PlotWidgetTick> ticks[2] = {[] {
                                                       std::vector<PlotWidgetTick> t;
                                                       t.reserve(100);
                                                       return t;
                                                   }(),
                                                   [] {
                                                       std::vector<PlotWidgetTick> t;
                                                       t.reserve(100);
                                                       return t;
                                                   }()};
    return ticks[axis];
}

// The gap between 1 and the next float, 2^-23. Besides the repair below, it keeps the two range
// fields of the context menu apart.
constexpr float RANGE_EPSILON = 1.1920929e-7f;

// Above |minimum| >= 2 the epsilon is lost in float: the next float keeps the range above 0.
void range_repair(PlotWidgetAxis& axis) {
    if (axis.minimum < axis.maximum) return;
    const float raised = axis.minimum + RANGE_EPSILON;
    axis.maximum = raised > axis.minimum ? raised : std::nextafter(axis.minimum, FLT_MAX);
}

ImVec4 vec4_of(const float c[4]) {
    return ImVec4(c[0], c[1], c[2], c[3]);
}

ImVec4 with_alpha(ImVec4 c, float a) {
    c.w = a;
    return c;
}

ImVec4 style_default(const float c[4], ImGuiCol fallback, float alpha_scale) {
    // Alpha of exactly -1 means the colour is unset: its other three channels are ignored and the
    // style colour is taken with a scaled alpha.
    if (c[3] != -1.0f) return vec4_of(c);
    ImVec4 s = ImGui::GetStyleColorVec4(fallback);
    s.w *= alpha_scale;
    return s;
}

struct AxisColours {
    ImU32 axis, grid, text;
};

AxisColours axis_colours(const PlotWidgetAxis& axis) {
    const ImVec4 c = style_default(axis.colour, ImGuiCol_Text, 0.25f);
    return {ImGui::GetColorU32(c), ImGui::GetColorU32(with_alpha(c, c.w * 0.25f)),
            ImGui::GetColorU32(with_alpha(c, 1.0f))};
}

bool axis_rendered(const PlotWidgetAxis& axis) {
    // The limit on divisions matches compute_ticks, which yields nothing below 2. The layout asks
    // this too, so no margin is set aside for labels that have no ticks.
    return (axis.show_grid || axis.show_tick_marks || axis.show_tick_labels) && axis.divisions > 1;
}

// Ticks and the widest label of an axis; none when it is not rendered.
float axis_ticks_build(const PlotWidgetAxis& axis, std::vector<PlotWidgetTick>& ticks) {
    // Cleared before the early return because the list is shared: a hidden axis would otherwise
    // draw the ticks of the plot before it.
    ticks.clear();
    if (!axis_rendered(axis)) return 0.0f;
    PlotWidget::compute_ticks(axis.minimum, axis.maximum, axis.divisions, axis.subdivisions, ticks);
    float widest = 0.0f;
    // Ticks stay in the list for the grid and marks, but formatting and measuring their text is
    // skipped and the labels claim no width.
    if (!axis.show_tick_labels) return 0.0f;
    for (PlotWidgetTick& t : ticks) {
        PlotWidget::format_tick_label(t);
        widest = std::max(widest, t.label_size[0]);
    }
    return widest;
}

bool finite_range(float a, float b) {
    return std::isfinite(a) && std::isfinite(b);
}

void zoom(PlotWidgetAxis& axis, float wheel) {
    // Only the sign of the wheel counts, not its size. With rate 0.1, zooming out turns 0..100
    // into -10..110. Zooming in then takes 0.1 * 120 / 1.2 = 10 off each end and returns to
    // 0..100, so one step undoes the other.
    const float range = axis.maximum - axis.minimum;
    float lo = axis.minimum, hi = axis.maximum;
    if (wheel < 0.0f) {
        lo -= range * axis.zoom_rate;
        hi += range * axis.zoom_rate;
    } else {
        const float step = axis.zoom_rate * range / (2.0f * axis.zoom_rate + 1.0f);
        lo += step;
        hi -= step;
    }
    // Zooming out far enough overflows; such a step is not taken.
    if (!finite_range(lo, hi)) return;
    // A locked end stays put, so the zoom then moves just the other end and is no longer centred.
    if (!axis.lock_min) axis.minimum = lo;
    if (!axis.lock_max) axis.maximum = hi;
}

void pan(PlotWidgetAxis& axis, float delta) {
    // delta is in plot units and is subtracted, so the content follows the mouse: a delta of 5
    // turns 0..100 into -5..95. Both ends are tested before either is written, so an overflowing
    // step leaves the range whole.
    if (!finite_range(axis.minimum - delta, axis.maximum - delta)) return;
    if (!axis.lock_min) axis.minimum -= delta;
    if (!axis.lock_max) axis.maximum -= delta;
}

bool fully_locked(const PlotWidgetAxis& axis) {
    return axis.lock_min && axis.lock_max;
}

void drag_cursor(const PlotWidget& p) {
    // An axis with both ends locked cannot move, so it adds no resize direction. NotAllowed shows
    // when the drag has no movable axis left: with x locked and y free, dragging both still shows
    // the vertical arrows.
    const bool x_locked = fully_locked(p.x_axis), y_locked = fully_locked(p.y_axis);
    ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;
    if (x_locked) {
        cursor = (y_locked || !p.y_dragging) ? ImGuiMouseCursor_NotAllowed : ImGuiMouseCursor_ResizeNS;
    } else if (y_locked && p.y_dragging && !p.x_dragging) {
        cursor = ImGuiMouseCursor_NotAllowed;
    } else if (p.x_dragging) {
        cursor = (y_locked || !p.y_dragging) ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeAll;
    } else if (p.y_dragging) {
        cursor = ImGuiMouseCursor_ResizeNS;
    }
    ImGui::SetMouseCursor(cursor);
}

// Plot units to pixels for one frame, flips included.
struct Mapping {
    ImRect canvas;
    float x_min, x_max, y_min, y_max;
    bool x_flip, y_flip;
    // Pixels per plot unit, signed. For 0..100 on a canvas from pixel 50 to 250, sx is 2 and x =
    // 25 lands on 100; flipped, x0 is 250, sx is -2 and it lands on 200. The maximum must be above
    // the minimum, which range_repair sees to before the mouse mapping is made.
    float sx() const { return (x_flip ? -1.0f : 1.0f) * canvas.GetWidth() / (x_max - x_min); }
    // Screen y grows downwards, so the unflipped axis has the negative scale and starts at the
    // bottom edge.
    float sy() const { return (y_flip ? 1.0f : -1.0f) * canvas.GetHeight() / (y_max - y_min); }
    float x0() const { return x_flip ? canvas.Max.x : canvas.Min.x; }
    float y0() const { return y_flip ? canvas.Min.y : canvas.Max.y; }
    ImVec2 pixel(float x, float y) const {
        return ImVec2(x0() + (x - x_min) * sx(), y0() + (y - y_min) * sy());
    }
    // The inverse of pixel. It divides by the scales, so the canvas needs a width and height above
    // 0; draw_frame calls it only after checking canvas_usable.
    ImVec2 plot(ImVec2 m) const { return ImVec2(x_min + (m.x - x0()) / sx(), y_min + (m.y - y0()) / sy()); }
};

// Without the renderer's vertex offsets a draw list holds 2^16 vertices and
// Dear ImGui asserts past them: items stop at half, leaving the rest of the
// frame (ticks at most MAX_TICKS per axis, labels, legend) the other half.
bool vertex_room(const ImDrawList* d, unsigned int count) {
    // With vertex offsets there is always room. Without them the answer turns false once the count
    // would reach 32768.
    return (d->Flags & ImDrawListFlags_AllowVtxOffset) != 0 || d->_VtxCurrentIdx + count < (1u << 15);
}

bool finite(ImVec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Quads are written straight into reserved room, a batch at a time: 1.86
// moves to a new vertex offset only between reservations, so a batch stays
// well under 2^16 vertices.
constexpr int LINE_BATCH = 8192;

void draw_line_item(ImDrawList* d, const Mapping& map, const PlotWidgetItem& item, ImU32 colour) {
    const int count = static_cast<int>(item.data.size());
    // A line needs two points; this also keeps points[at] below from reading an empty array.
    if (count < 2) return;
    const float sx = map.sx(), sy = map.sy(), x0 = map.x0(), y0 = map.y0();
    const float x_min = map.x_min, y_min = map.y_min;
    const ImVec2 uv = d->_Data->TexUvWhitePixel;
    const float half = item.size * 0.5f;
    const PlotWidgetPoint* points = item.data.data();
    // Starts at the oldest point, so a wrapped ring is drawn in time order and no segment joins
    // its newest point back to its oldest.
    int at = item.first_index();
    ImVec2 prev(x0 + (points[at].x - x_min) * sx, y0 + (points[at].y - y_min) * sy);
    bool prev_ok = finite(prev);
    for (int remaining = count - 1; remaining > 0;) {
        int batch = std::min(remaining, LINE_BATCH);
        if ((d->Flags & ImDrawListFlags_AllowVtxOffset) == 0) {
            // Room counted in quads of four vertices: at 32000 used vertices, 768 are left, which
            // is 192 segments. The line is cut there and the rest of the item is not drawn.
            const int room = (static_cast<int>(1u << 15) - static_cast<int>(d->_VtxCurrentIdx)) / 4;
            if (room <= 0) return;
            batch = std::min(batch, room);
        }
        // Reserving can move the buffers and can restart the vertex index at a new offset, so the
        // write pointers and base must be read after this call, anew for each batch.
        d->PrimReserve(batch * 6, batch * 4);
        ImDrawVert* vtx = d->_VtxWritePtr;
        ImDrawIdx* idx = d->_IdxWritePtr;
        unsigned int base = d->_VtxCurrentIdx;
        int written = 0;
        for (int n = 0; n < batch; ++n) {
            // Wraps by comparison, without a division per point. The count - 1 steps visit every
            // point after the first exactly once.
            at = at + 1 == count ? 0 : at + 1;
            const ImVec2 next(x0 + (points[at].x - x_min) * sx, y0 + (points[at].y - y_min) * sy);
            const bool next_ok = finite(next);
            // A segment with an end that is not finite is left out, which breaks the line there.
            // prev still moves on below, so drawing resumes with the next pair of finite points.
            if (prev_ok && next_ok) {
                float dx = next.x - prev.x, dy = next.y - prev.y;
                const float d2 = dx * dx + dy * dy;
                // Two points on the same pixel position have no direction. Skipping the root
                // avoids dividing by zero, and the quad collapses to no area.
                if (d2 > 0.0f) {
                    // The reciprocal square root AddPolyline takes.
                    const float inv = ImRsqrt(d2);
                    dx *= inv;
                    dy *= inv;
                }
                // The unit direction turned by 90 degrees and scaled to half the thickness: a
                // segment running right with size 2 gets the offset (0, 1), so its corners lie one
                // pixel to either side.
                const float ox = -dy * half, oy = dx * half;
                vtx[0].pos.x = prev.x + ox;
                vtx[0].pos.y = prev.y + oy;
                vtx[0].uv = uv;
                vtx[0].col = colour;
                vtx[1].pos.x = next.x + ox;
                vtx[1].pos.y = next.y + oy;
                vtx[1].uv = uv;
                vtx[1].col = colour;
                vtx[2].pos.x = next.x - ox;
                vtx[2].pos.y = next.y - oy;
                vtx[2].uv = uv;
                vtx[2].col = colour;
                vtx[3].pos.x = prev.x - ox;
                vtx[3].pos.y = prev.y - oy;
                vtx[3].uv = uv;
                vtx[3].col = colour;
                // Two triangles share the diagonal from corner 0 to corner 2: 0-1-2 and 0-2-3.
                const ImDrawIdx b = static_cast<ImDrawIdx>(base);
                idx[0] = b;
                idx[1] = static_cast<ImDrawIdx>(b + 1);
                idx[2] = static_cast<ImDrawIdx>(b + 2);
                idx[3] = b;
                idx[4] = static_cast<ImDrawIdx>(b + 2);
                idx[5] = static_cast<ImDrawIdx>(b + 3);
                vtx += 4;
                idx += 6;
                base += 4;
                ++written;
            }
            prev = next;
            prev_ok = next_ok;
        }
        // The list's own cursor is brought up to date by hand, since the vertices were written
        // past its helpers. PrimUnreserve then returns what skipped segments left over: 7 written
        // out of 10 gives back 18 indices and 12 vertices.
        d->_VtxWritePtr = vtx;
        d->_IdxWritePtr = idx;
        d->_VtxCurrentIdx = base;
        d->PrimUnreserve((batch - written) * 6, (batch - written) * 4);
        remaining -= batch;
    }
}

void draw_item(ImDrawList* d, const Mapping& map, const PlotWidgetItem& item) {
    const ImU32 colour = ImGui::GetColorU32(vec4_of(item.colour));
    if (item.type == 0) {
        draw_line_item(d, map, item, colour);
        return;
    }
    // Used for bars, where size is a width in plot units that scales with zoom. A scatter point
    // passes size as its radius in pixels, so it looks the same at any zoom.
    const float half = item.size * 0.5f;
    for (const PlotWidgetPoint& p : item.data) {
        // A 10-segment circle takes 20 vertices with its anti-aliased rim.
        if (!vertex_room(d, 20)) return;
        // Skips one point and carries on, while running out of room above ends the whole item.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        ImVec2 lo, hi;
        if (item.type == 1) {
            const ImVec2 c = map.pixel(p.x, p.y);
            if (finite(c)) d->AddCircleFilled(c, item.size, colour, 10);
            continue;
        } else if (item.type == 2 && p.y != 0.0f) {
            // The bar stands on zero and is centred on its point: (3, 5) with size 2 covers x from
            // 2 to 4 and y from 0 to 5. A value of 0 has no height and falls through to the last
            // branch.
            lo = map.pixel(p.x - half, 0.0f);
            hi = map.pixel(p.x + half, p.y);
        } else if (item.type == 3 && p.x != 0.0f) {
            lo = map.pixel(0.0f, p.y - half);
            hi = map.pixel(p.x, p.y + half);
        } else {
            continue;
        }
        // Finite points can still overflow when scaled to pixels in a very narrow range, so the
        // corners are tested again.
        if (!finite(lo) || !finite(hi)) continue;
        // Negative values and flipped axes swap the corners, so they are sorted into a minimum and
        // a maximum first.
        d->AddRectFilled(ImVec2(std::min(lo.x, hi.x), std::min(lo.y, hi.y)),
                         ImVec2(std::max(lo.x, hi.x), std::max(lo.y, hi.y)), colour);
    }
}

// Reads upwards: text-space (x, y) goes to (left + y, bottom - x).
void draw_vertical_text(ImDrawList* d, const std::string& text, float left, float centre_y, ImU32 colour) {
    ImFont* font = ImGui::GetFont();
    // Glyph boxes and advances are stored at the font's own size; this brings them to the size in
    // use now.
    const float scale = ImGui::GetFontSize() / font->FontSize;
    const float width = ImGui::CalcTextSize(text.c_str()).x;
    // The text starts at the bottom and runs up, so half its width below the centre leaves it
    // centred. Rounding to whole pixels keeps the glyphs sharp.
    const float bottom = std::round(centre_y + width * 0.5f);
    left = std::round(left);
    float pen = 0.0f;
    const char* s = text.c_str();
    const char* end = s + text.size();
    while (s < end) {
        unsigned int c = 0;
        const int used = ImTextCharFromUtf8(&c, s, end);
        // Without this stop, a decode that consumes no bytes would repeat forever.
        if (used <= 0) break;
        s += used;
        const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(c));
        if (g == nullptr) continue;
        const ImVec2 p0(std::round(left + g->Y0 * scale), std::round(bottom - (pen + g->X0 * scale)));
        const ImVec2 p1(std::round(left + g->Y1 * scale), std::round(bottom - (pen + g->X1 * scale)));
        d->PrimReserve(6, 4);
        // The corners go from the glyph's top left along its top edge, which is the left side on
        // screen, running upwards. The texture corners follow in the same order; changing just one
        // of the lists would mirror or twist the letters.
        d->PrimQuadUV(ImVec2(p0.x, p0.y), ImVec2(p0.x, p1.y), ImVec2(p1.x, p1.y), ImVec2(p1.x, p0.y),
                      ImVec2(g->U0, g->V0), ImVec2(g->U1, g->V0), ImVec2(g->U1, g->V1), ImVec2(g->U0, g->V1),
                      colour);
        pen += g->AdvanceX * scale;
    }
}

void drag_range_row(PlotWidgetAxis& axis, const char* min_id, const char* lock_min_id, const char* max_id,
                    const char* lock_max_id) {
    // One hundredth of the range per pixel dragged, plus a constant so that a tiny range can still
    // be changed: a range of 100 gives 1.01.
    const float speed = (axis.maximum - axis.minimum) * 0.01f + 0.01f;
    const auto field = [&](const char* id, float* value, float lo, float hi, bool locked) {
        // locked is a copy taken before the lock's checkbox is drawn, so the pushes here and the
        // pops below always pair up.
        if (locked) {
            ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
            ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.25f);
        }
        ImGui::DragFloat(id, value, speed, lo, hi, "%.3f");
        if (locked) {
            ImGui::PopStyleVar();
            ImGui::PopItemFlag();
        }
    };
    // Each end is limited by the other so that dragging cannot cross them. For large values the
    // epsilon is lost in rounding and the ends can meet; range_repair parts them at the next draw.
    field(min_id, &axis.minimum, -FLT_MAX, axis.maximum - RANGE_EPSILON, axis.lock_min);
    ImGui::SameLine();
    ImGui::Checkbox(lock_min_id, &axis.lock_min);
    ImGui::SameLine();
    field(max_id, &axis.maximum, axis.minimum + RANGE_EPSILON, FLT_MAX, axis.lock_max);
    ImGui::SameLine();
    ImGui::Checkbox(lock_max_id, &axis.lock_max);
}

void context_popup(PlotWidget& p) {
    ImGui::PushItemWidth(75.0f);
    // The last checkbox of the row locks the maximum, and its visible text also serves as the
    // caption of the whole row.
    drag_range_row(p.x_axis, "##Xmin", "##LockXMin", "##Xmax", "X-Axis");
    // The part after ## is not shown but keeps the ids of the x and y boxes apart, as both read
    // "Grid".
    ImGui::Checkbox("Grid##X", &p.x_axis.show_grid);
    ImGui::SameLine();
    ImGui::Checkbox("Flip##X", &p.x_axis.flip);
    ImGui::Separator();
    drag_range_row(p.y_axis, "##Ymin", "##LockYMin", "##Ymax", "Y-Axis");
    ImGui::Checkbox("Grid##Y", &p.y_axis.show_grid);
    ImGui::SameLine();
    ImGui::Checkbox("Flip##Y", &p.y_axis.flip);
    ImGui::Separator();
    ImGui::Checkbox("Legend", &p.show_legend);
    ImGui::Checkbox("Crosshairs", &p.show_crosshairs);
    ImGui::PopItemWidth();
}

void fit(PlotWidget& p) {
    // Starting from reversed extremes lets the first finite point set all four bounds.
    float lo[2] = {FLT_MAX, FLT_MAX}, hi[2] = {-FLT_MAX, -FLT_MAX};
    bool any = false;
    for (const PlotWidgetItem& item : p.items) {
        // Hidden items do not count, so turning one off in the legend and fitting again closes in
        // on the rest.
        if (!item.show) continue;
        for (const PlotWidgetPoint& pt : item.data) {
            if (!std::isfinite(pt.x) || !std::isfinite(pt.y)) continue;
            any = true;
            lo[0] = std::min(lo[0], pt.x);
            hi[0] = std::max(hi[0], pt.x);
            lo[1] = std::min(lo[1], pt.y);
            hi[1] = std::max(hi[1], pt.y);
        }
    }
    // Without a finite point the bounds are still reversed, and writing them would ruin the
    // ranges.
    if (!any) return;
    PlotWidgetAxis* axes[2] = {&p.x_axis, &p.y_axis};
    for (int i = 0; i < 2; ++i) {
        // A single point gives equal ends. They are left so here, and range_repair widens them
        // when the next draw begins.
        if (!axes[i]->lock_min) axes[i]->minimum = lo[i];
        if (!axes[i]->lock_max) axes[i]->maximum = hi[i];
    }
}

} // namespace

bool PlotWidget::draw_frame(const char* label, float width, float height) {
    // Dear ImGui's own state, not the binding's: the widget also draws in a
    // context the host made itself.
    const ImGuiContext* context = ImGui::GetCurrentContext();
    // NewFrame opens a fallback window of its own, so a stack of one means that the caller has not
    // begun a window.
    if (context == nullptr || !context->WithinFrameScope || context->CurrentWindowStack.Size < 2) {
        detail::warn("PlotWidget::draw_frame", "called outside a window");
        return false;
    }
    if (label == nullptr) {
        detail::warn("PlotWidget::draw_frame", "a null label");
        return false;
    }
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    ImGuiContext& g = *GImGui;
    ImGuiIO& io = g.IO;
    const ImGuiStyle& style = g.Style;
    // The label only serves as the identity of the item and its popup and is never drawn; two
    // plots in one window need different labels.
    const ImGuiID gui_id = window->GetID(label);

    // --- colours
    const ImU32 col_frame = ImGui::GetColorU32(style_default(frame_colour, ImGuiCol_FrameBg, 1.0f));
    const ImU32 col_background =
        ImGui::GetColorU32(style_default(background_colour, ImGuiCol_WindowBg, 1.0f));
    const ImU32 col_border = ImGui::GetColorU32(style_default(border_colour, ImGuiCol_Text, 0.5f));
    const AxisColours col_x = axis_colours(x_axis);
    const AxisColours col_y = axis_colours(y_axis);
    const ImU32 col_text = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 col_disabled = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    const ImVec4 sel = vec4_of(selection_colour);
    const ImU32 col_selection = ImGui::GetColorU32(sel);
    const ImU32 col_selection_border = ImGui::GetColorU32(with_alpha(sel, 1.0f));

    // --- frame
    const ImVec2 size = ImGui::CalcItemSize(ImVec2(width, height), 100.0f, 100.0f);
    const ImRect frame(window->DC.CursorPos, window->DC.CursorPos + size);
    // Space is taken in the layout before the visibility test, so a plot scrolled out of view
    // still holds its place and the window's content does not jump.
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, gui_id)) return false;
    const bool hoverable = ImGui::ItemHoverable(frame, gui_id);
    ImGui::RenderFrame(frame.Min, frame.Max, col_frame, true, style.FrameRounding);
    const ImRect grid(frame.Min + style.WindowPadding, frame.Max - style.WindowPadding);

    // The host, the context menu or a fit may have left the ends equal or reversed since the last
    // draw. Ticks and mapping both need a range above 0.
    range_repair(x_axis);
    range_repair(y_axis);
    // Overwrites divisions on every draw: a grid 1000 pixels wide gives 3, and one of 300 gives
    // round(0.9) = 1, raised to 2, the fewest that compute_ticks accepts.
    if (x_axis.adaptive)
        x_axis.divisions = std::max(2, static_cast<int>(std::round(grid.GetWidth() * 0.003f)));
    if (y_axis.adaptive)
        y_axis.divisions = std::max(2, static_cast<int>(std::round(grid.GetHeight() * 0.003f)));

    std::vector<PlotWidgetTick>& x_ticks = axis_ticks(0);
    std::vector<PlotWidgetTick>& y_ticks = axis_ticks(1);
    // Ticks must come before the canvas, since the widest y label sets the left margin, and the
    // mouse handling needs the canvas. Their values therefore follow the range from before this
    // frame's pan or zoom, while their pixels are placed with the range after it.
    axis_ticks_build(x_axis, x_ticks);
    const float y_widest = axis_ticks_build(y_axis, y_ticks);

    // --- canvas and hover regions
    const float font_size = ImGui::GetFontSize();
    const bool y_labels = axis_rendered(y_axis) && y_axis.show_tick_labels;
    const bool x_labels = axis_rendered(x_axis) && x_axis.show_tick_labels;
    ImRect canvas = grid;
    // Each margin is taken only if its text exists. With a font of 13 and a widest tick label of
    // 20, a labelled y axis moves the canvas 18 + 25 = 43 pixels to the right.
    canvas.Min.x += (y_axis.label.empty() ? 0.0f : font_size + 5.0f) + (y_labels ? y_widest + 5.0f : 0.0f);
    canvas.Min.y += title.empty() ? 0.0f : font_size + 5.0f;
    canvas.Max.y -= (x_axis.label.empty() ? 0.0f : font_size + 5.0f) + (x_labels ? font_size + 5.0f : 0.0f);
    // Panning, zooming and the mouse's plot position divide by the canvas size.
    const bool canvas_usable = canvas.GetWidth() >= 1.0f && canvas.GetHeight() >= 1.0f;

    const ImVec2 m = io.MousePos;
    const bool over_canvas = canvas.Contains(m);
    // The x region is the canvas plus the strip below it, and the y region the canvas plus the
    // strip to its left. Dragging inside moves both axes and dragging on a strip moves one; the 10
    // pixels next to each axis also belong to that axis alone.
    const bool over_x =
        ImRect(ImVec2(canvas.Min.x + 10.0f, canvas.Min.y), ImVec2(canvas.Max.x, frame.Max.y)).Contains(m);
    const bool over_y =
        ImRect(ImVec2(frame.Min.x, canvas.Min.y), ImVec2(canvas.Max.x, canvas.Max.y - 10.0f)).Contains(m);

    float widest_item = 0.0f;
    for (const PlotWidgetItem& item : items)
        widest_item = std::max(widest_item, ImGui::CalcTextSize(item.label.c_str()).x);
    const bool legend_shown = show_legend && !items.empty();
    // Sized from all items, hidden ones included, so the box keeps its size when one is toggled.
    // Two items at a font of 13 make it 36 pixels high.
    const ImVec2 legend_min = canvas.Min + ImVec2(10.0f, 10.0f);
    const ImRect legend(legend_min,
                        legend_min + ImVec2(widest_item + 10.0f + font_size,
                                            static_cast<float>(items.size()) * font_size + 10.0f));
    // The legend lies on the canvas but takes the mouse for itself, so the plot does not count as
    // hovered there and no pan starts.
    const bool over_legend = legend_shown && hoverable && legend.Contains(m);
    const bool hovered = hoverable && over_canvas && !over_legend;

    // --- panning
    if ((x_dragging || y_dragging) && (ImGui::IsMouseReleased(0) || !ImGui::IsMouseDown(0))) {
        x_dragging = y_dragging = false;
        // Dear ImGui keeps the drag distance after the release. Left in place, it would pass the
        // threshold below and start the pan again in this same frame.
        io.MouseDragMaxDistanceSqr[0] = 0.0f;
    }
    if ((x_dragging || y_dragging) && canvas_usable) {
        // A running pan needs no hover, so it goes on when the mouse leaves the plot. Each frame
        // adds just its own movement, scaled to plot units: 10 pixels on a 200 pixel canvas
        // showing 0..100 is a delta of 5.
        const ImVec2 d = io.MouseDelta;
        if (x_dragging && !fully_locked(x_axis))
            pan(x_axis,
                (x_axis.flip ? -1.0f : 1.0f) * d.x * (x_axis.maximum - x_axis.minimum) / canvas.GetWidth());
        if (y_dragging && !fully_locked(y_axis))
            pan(y_axis,
                -(y_axis.flip ? -1.0f : 1.0f) * d.y * (y_axis.maximum - y_axis.minimum) / canvas.GetHeight());
        drag_cursor(*this);
    }
    if (hoverable && canvas_usable) {
        // The distance is squared, so a drag begins after about 2.2 pixels and a plain click does
        // not shift the plot. The flags set here take effect in the pan step of the next frame.
        if (io.MouseDragMaxDistanceSqr[0] > 5.0f && !selecting && !over_legend) {
            if (over_x) x_dragging = true;
            if (over_y) y_dragging = true;
        }
        if (io.MouseWheel != 0.0f) {
            // Inside the canvas both axes zoom, even in the 10 pixel edges where a drag would move
            // one; over a strip, its own axis zooms alone.
            if (over_x || over_canvas) zoom(x_axis, io.MouseWheel);
            if (over_y || over_canvas) zoom(y_axis, io.MouseWheel);
        }
    }
    // Zooming in again and again can bring the ends to the same float, and the mapping below would
    // then divide by zero.
    range_repair(x_axis);
    range_repair(y_axis);

    // --- mapping
    const Mapping map{canvas,         x_axis.minimum, x_axis.maximum, y_axis.minimum,
                      y_axis.maximum, x_axis.flip,    y_axis.flip};
    // One record for all plots: the last one drawn wins. hovered is written on each draw, while
    // the position keeps its old value when the mouse is invalid or the canvas too small.
    PlotWidgetLastDraw& last = plot_widget_last_draw();
    last.hovered = hovered;
    if (canvas_usable && ImGui::IsMousePosValid(&m)) {
        const ImVec2 pm = map.plot(m);
        last.mouse[0] = pm.x;
        last.mouse[1] = pm.y;
    }

    // --- box selection
    if (selecting) {
        // As with panning, the button's state is tested besides its release event, so a release
        // that was missed cannot leave the selection open.
        if (ImGui::IsMouseReleased(1) || !ImGui::IsMouseDown(1)) {
            // The start is kept in pixels, so it is turned into plot units only now, with the same
            // mapping as the end.
            const ImVec2 s(selection_start[0], selection_start[1]);
            // A box must exceed 2 pixels in both directions to count; a smaller one is a plain
            // right click and leaves the ranges alone.
            if (canvas_usable && std::fabs(s.x - m.x) > 2.0f && std::fabs(s.y - m.y) > 2.0f) {
                const ImVec2 p0 = map.plot(s), p1 = map.plot(m);
                if (finite(p0) && finite(p1)) {
                    // The box may be drawn towards any corner and either axis may be flipped, so
                    // the ends are sorted.
                    x_axis.minimum = std::min(p0.x, p1.x);
                    x_axis.maximum = std::max(p0.x, p1.x);
                    y_axis.minimum = std::min(p0.y, p1.y);
                    y_axis.maximum = std::max(p0.y, p1.y);
                }
            }
            selecting = false;
        }
        // Pressing the left button abandons the box without changing the ranges.
        if (ImGui::IsMouseClicked(0) || ImGui::IsMouseDown(0)) selecting = false;
    }
    // Placed after the block above, so a new box is first tested for its end in the next frame.
    if (hoverable && over_canvas && ImGui::IsMouseClicked(1) && enable_selection && canvas_usable) {
        selecting = true;
        selection_start[0] = m.x;
        selection_start[1] = m.y;
    }

    // --- drawing
    ImDrawList* d = window->DrawList;
    d->AddRectFilled(canvas.Min, canvas.Max, col_background);
    // Grid, items, selection, marks and legend are cut at the canvas edge, within the window's own
    // clip region.
    d->PushClipRect(canvas.Min, canvas.Max, true);
    // A finished box selection may have changed the ranges since map was made. The mouse needed
    // the old ranges and the drawing needs the new ones, hence a second mapping.
    const Mapping view{canvas,         x_axis.minimum, x_axis.maximum, y_axis.minimum,
                       y_axis.maximum, x_axis.flip,    y_axis.flip};
    // The pixel is computed once and then serves the grid line, the tick mark and the label.
    for (PlotWidgetTick& t : x_ticks)
        t.pixel = view.pixel(static_cast<float>(t.value), 0.0f).x;
    for (PlotWidgetTick& t : y_ticks)
        t.pixel = view.pixel(0.0f, static_cast<float>(t.value)).y;
    // The grid comes before the items so that it lies behind them; the tick marks follow later and
    // stay visible on top.
    if (x_axis.show_grid)
        for (const PlotWidgetTick& t : x_ticks)
            d->AddLine(ImVec2(t.pixel, canvas.Min.y), ImVec2(t.pixel, canvas.Max.y),
                       t.major ? col_x.axis : col_x.grid);
    if (y_axis.show_grid)
        for (const PlotWidgetTick& t : y_ticks)
            d->AddLine(ImVec2(canvas.Min.x, t.pixel), ImVec2(canvas.Max.x, t.pixel),
                       t.major ? col_y.axis : col_y.grid);
    for (const PlotWidgetItem& item : items)
        if (item.show && !item.data.empty()) draw_item(d, view, item);
    if (selecting) {
        const ImVec2 s(selection_start[0], selection_start[1]);
        // The same threshold as on release, so a box is shown exactly when letting go would apply
        // it.
        if (std::fabs(s.x - m.x) > 2.0f && std::fabs(s.y - m.y) > 2.0f) {
            const ImVec2 lo(std::min(s.x, m.x), std::min(s.y, m.y)),
                hi(std::max(s.x, m.x), std::max(s.y, m.y));
            d->AddRectFilled(lo, hi, col_selection);
            d->AddRect(lo, hi, col_selection_border, 0.0f, 0, 1.0f);
        }
    }
    if (x_axis.show_tick_marks)
        for (const PlotWidgetTick& t : x_ticks)
            d->AddLine(ImVec2(t.pixel, canvas.Max.y),
                       ImVec2(t.pixel, canvas.Max.y - (t.major ? 10.0f : 5.0f)), col_border);
    if (y_axis.show_tick_marks)
        for (const PlotWidgetTick& t : y_ticks)
            d->AddLine(ImVec2(canvas.Min.x, t.pixel),
                       ImVec2(canvas.Min.x + (t.major ? 10.0f : 5.0f), t.pixel), col_border);
    // The lines stop 5 pixels short of the pointer, leaving a gap in place of the hidden cursor.
    // During a drag they are left out, which keeps the shape set by drag_cursor.
    if (show_crosshairs && hovered && !x_dragging && !y_dragging && !selecting) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_None);
        d->AddLine(ImVec2(canvas.Min.x, m.y), ImVec2(m.x - 5.0f, m.y), col_border);
        d->AddLine(ImVec2(m.x + 5.0f, m.y), ImVec2(canvas.Max.x, m.y), col_border);
        d->AddLine(ImVec2(m.x, canvas.Min.y), ImVec2(m.x, m.y - 5.0f), col_border);
        d->AddLine(ImVec2(m.x, m.y + 5.0f), ImVec2(m.x, canvas.Max.y), col_border);
    }
    if (legend_shown) {
        d->AddRectFilled(legend.Min, legend.Max, ImGui::GetColorU32(ImGuiCol_PopupBg));
        d->AddRect(legend.Min, legend.Max, col_border);
        for (size_t i = 0; i < items.size(); ++i) {
            PlotWidgetItem& item = items[i];
            const float fi = static_cast<float>(i);
            // For a font of 13, the first icon spans 7 to 16 in both directions from the legend's
            // corner and the second starts 13 lower, which leaves a gap of 4 between rows.
            const ImRect icon(legend.Min + ImVec2(7.0f, 7.0f + fi * font_size),
                              legend.Min + ImVec2(3.0f + font_size, 3.0f + (fi + 1.0f) * font_size));
            const bool over_icon = over_legend && icon.Contains(m);
            // The items are already drawn at this point, so the plot shows the change from the
            // next frame on; the icon and its text show it at once.
            if (over_icon && ImGui::IsMouseClicked(0)) item.show = !item.show;
            ImVec4 c = item.show ? vec4_of(item.colour) : ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
            if (over_icon) c.w *= 0.5f;
            d->AddRectFilled(icon.Min, icon.Max, ImGui::GetColorU32(c), 1.0f);
            d->AddText(legend.Min + ImVec2(5.0f + font_size, 5.0f + fi * font_size),
                       item.show ? col_text : col_disabled, item.label.c_str());
        }
    }
    if (show_mouse_pos && over_canvas) {
        PlotWidgetLastDraw& l = plot_widget_last_draw();
        static char mouse_text[64];
        // The position comes from the shared record, which this draw filled in above if the canvas
        // was usable.
        std::snprintf(mouse_text, sizeof mouse_text, "%.2f,%.2f", l.mouse[0], l.mouse[1]);
        const ImVec2 ts = ImGui::CalcTextSize(mouse_text);
        d->AddText(canvas.Max - ImVec2(5.0f, 5.0f) - ts, col_text, mouse_text);
    }
    d->PopClipRect();
    // Drawn after the clip region is popped, so the border is not cut along the canvas edge.
    d->AddRect(canvas.Min, canvas.Max, col_border);
    if (!title.empty()) {
        const float tw = ImGui::CalcTextSize(title.c_str()).x;
        d->AddText(ImVec2(grid.Min.x + (grid.GetWidth() - tw) * 0.5f, grid.Min.y), col_text, title.c_str());
    }
    // Tick and axis labels lie outside the canvas, so they get a wider region that ends at the
    // frame.
    d->PushClipRect(frame.Min, frame.Max, true);
    if (x_labels)
        for (const PlotWidgetTick& t : x_ticks)
            d->AddText(ImVec2(t.pixel - t.label_size[0] * 0.5f, canvas.Max.y + 5.0f), col_x.text,
                       t.label.c_str());
    if (!x_axis.label.empty()) {
        const float lw = ImGui::CalcTextSize(x_axis.label.c_str()).x;
        d->AddText(ImVec2(canvas.Min.x + (canvas.GetWidth() - lw) * 0.5f, grid.Max.y - font_size), col_text,
                   x_axis.label.c_str());
    }
    if (y_labels)
        for (const PlotWidgetTick& t : y_ticks)
            d->AddText(ImVec2(canvas.Min.x - 5.0f - t.label_size[0], t.pixel - t.label_size[1] * 0.5f),
                       col_y.text, t.label.c_str());
    d->PopClipRect();
    if (!y_axis.label.empty())
        draw_vertical_text(d, y_axis.label, grid.Min.x, (canvas.Min.y + canvas.Max.y) * 0.5f, col_text);

    // --- fit and context menu
    if (hoverable && over_canvas && ImGui::IsMouseDoubleClicked(0) && !items.empty()) fit(*this);
    // OpenPopup and BeginPopup must see the same id stack to mean the same popup. Using the plot's
    // id keeps the menus of several plots apart, and the early returns all come before this push,
    // so it is always popped.
    ImGui::PushOverrideID(gui_id);
    if (hoverable && over_canvas && ImGui::IsMouseDoubleClicked(1) && enable_controls && !over_legend)
        ImGui::OpenPopup("##Context");
    // Asked on every draw, not just after the double click, so the menu stays open while the mouse
    // is over it or elsewhere.
    if (ImGui::BeginPopup("##Context")) {
        context_popup(*this);
        ImGui::EndPopup();
    }
    ImGui::PopID();
    return true;
}

} // namespace qvk::imgui
