// The draw-list API: the selected list is fetched anew on every call (a
// window's list changes with the current window). Clip pushes are recorded
// per list so that a pop never takes a rectangle Dear ImGui pushed itself.
#include "qvk/gui/imgui_draw_list.h"

#include "qvk/gui/imgui_draw_list_private.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_widgets_private.h"

#include <initializer_list>

namespace qvk::imgui {

namespace {

// Has a visible effect only with a rounding above 0; otherwise the corners stay square.
constexpr ImDrawFlags ALL_CORNERS = ImDrawFlags_RoundCornersAll;

// Null means the caller must draw nothing. The background and foreground lists need only a frame,
// while the window list also needs a current window. The default branch serves selector 0, as
// select_draw_list stores nothing outside 0 to 2. The operation name is passed on for the log
// line.
ImDrawList* selected_list(const char* operation) {
    switch (detail::state().draw_list_selector) {
    case 1:
        return detail::frame_context(operation) ? ImGui::GetBackgroundDrawList() : nullptr;
    case 2:
        return detail::frame_context(operation) ? ImGui::GetForegroundDrawList() : nullptr;
    default:
        return detail::frame_window(operation) ? ImGui::GetWindowDrawList() : nullptr;
    }
}

// A given pointer must lead to four floats. For example {255, 128, 0, 255} packs to 0xFF0080FF,
// red in the lowest byte.
ImU32 color_of(const float* rgba) {
    return rgba != nullptr ? detail::pack_color(rgba) : IM_COL32_WHITE;
}

// Reads both floats with no null check, so callers go through list_with_points first.
ImVec2 point(const float* p) {
    return ImVec2(p[0], p[1]);
}

// The selected list when every point is given.
ImDrawList* list_with_points(const char* operation, std::initializer_list<const float*> points) {
    // The list is checked before the points, so a call made in the wrong state is reported as
    // that, whatever its arguments. One missing point then refuses the whole shape instead of
    // drawing part of it.
    ImDrawList* list = selected_list(operation);
    if (list == nullptr) return nullptr;
    for (const float* p : points)
        if (!detail::required(operation, p, "point")) return nullptr;
    return list;
}

} // namespace

// The choice persists across frames until it is changed; init_v2 sets it back to 0.
void select_draw_list(int selector) {
    if (selector >= 0 && selector <= 2) detail::state().draw_list_selector = selector;
}

// The coordinates come by value, so there are no points to check and the list alone decides.
void add_line_to_drawlist(float x0, float y0, float x1, float y1, const float* color, float thickness) {
    if (ImDrawList* list = selected_list("add_line_to_drawlist"))
        list->AddLine(ImVec2(x0, y0), ImVec2(x1, y1), color_of(color), thickness);
}

// Thickness is used only for the outline; a filled rectangle ignores it.
void add_rect_to_drawlist(const float* min, const float* max, const float* color, float rounding,
                          float thickness, bool filled) {
    ImDrawList* list = list_with_points("add_rect_to_drawlist", {min, max});
    if (list == nullptr) return;
    if (filled)
        list->AddRectFilled(point(min), point(max), color_of(color), rounding, ALL_CORNERS);
    else
        list->AddRect(point(min), point(max), color_of(color), rounding, ALL_CORNERS, thickness);
}

void add_rect_filled_multicolor_to_drawlist(const float* min, const float* max, const float* upper_left,
                                            const float* upper_right, const float* lower_right,
                                            const float* lower_left) {
    const char* operation = "add_rect_filled_multicolor_to_drawlist";
    ImDrawList* list = list_with_points(operation, {min, max});
    if (list == nullptr) return;
    // The colours go straight to pack_color rather than through color_of, so the white default for
    // null does not apply and each must be checked here.
    for (const float* c : {upper_left, upper_right, lower_right, lower_left})
        if (!detail::required(operation, c, "colour")) return;
    list->AddRectFilledMultiColor(point(min), point(max), detail::pack_color(upper_left),
                                  detail::pack_color(upper_right), detail::pack_color(lower_right),
                                  detail::pack_color(lower_left));
}

// The corners are joined in the order given and the last is joined to the first, so they must run
// round the outline; a crossed order gives a bow tie. The fill expects a convex shape.
void add_quad_to_drawlist(const float* p1, const float* p2, const float* p3, const float* p4,
                          const float* color, float thickness, bool filled) {
    ImDrawList* list = list_with_points("add_quad_to_drawlist", {p1, p2, p3, p4});
    if (list == nullptr) return;
    if (filled)
        list->AddQuadFilled(point(p1), point(p2), point(p3), point(p4), color_of(color));
    else
        list->AddQuad(point(p1), point(p2), point(p3), point(p4), color_of(color), thickness);
}

// The outline is closed from p3 back to p1; thickness matters only when filled is false.
void add_triangle_to_drawlist(const float* p1, const float* p2, const float* p3, const float* color,
                              float thickness, bool filled) {
    ImDrawList* list = list_with_points("add_triangle_to_drawlist", {p1, p2, p3});
    if (list == nullptr) return;
    if (filled)
        list->AddTriangleFilled(point(p1), point(p2), point(p3), color_of(color));
    else
        list->AddTriangle(point(p1), point(p2), point(p3), color_of(color), thickness);
}

// Dear ImGui takes the segments before the thickness, the reverse of this function's parameters.
// Both convert silently between int and float, so a swap would still compile.
void add_circle_to_drawlist(const float* center, float radius, const float* color, float thickness,
                            int segments, bool filled) {
    ImDrawList* list = list_with_points("add_circle_to_drawlist", {center});
    if (list == nullptr) return;
    if (filled)
        list->AddCircleFilled(point(center), radius, color_of(color), segments);
    else
        list->AddCircle(point(center), radius, color_of(color), segments, thickness);
}

// The curve runs from p1 to p4, with p2 and p3 as control points that it generally does not touch.
void add_bezier_curve_to_drawlist(const float* p1, const float* p2, const float* p3, const float* p4,
                                  const float* color, float thickness, int segments) {
    ImDrawList* list = list_with_points("add_bezier_curve_to_drawlist", {p1, p2, p3, p4});
    if (list == nullptr) return;
    // Dear ImGui clamps circles but not curves: one curve past the 16-bit
    // index range asserts when the frame is rendered.
    if (segments > BEZIER_SEGMENTS_MAX) {
        // At the limit, 16000 segments make 16001 points, and at four vertices each that is 64004,
        // still below the 65536 that a 16-bit index can address.
        detail::warn("add_bezier_curve_to_drawlist", "too many segments for one curve");
        return;
    }
    list->AddBezierCubic(point(p1), point(p2), point(p3), point(p4), color_of(color), thickness, segments);
}

void add_text_to_drawlist(float font_size, const float* pos, const char* text, const float* color,
                          float wrap_width) {
    const char* operation = "add_text_to_drawlist";
    ImDrawList* list = list_with_points(operation, {pos});
    if (list == nullptr || !detail::required(operation, text, "text")) return;
    ImFont* font = ImGui::GetFont();
    // AddText asserts that the font's atlas texture is the one the list currently uses, so a call
    // made while another texture is pushed on the list is refused here before it can abort the
    // host.
    if (font->ContainerAtlas->TexID != list->_CmdHeader.TextureId) {
        detail::warn(operation, "the list draws another texture than the font's just now");
        return;
    }
    // The null end makes Dear ImGui measure the text up to its terminating zero, and a wrap width
    // of 0 leaves lines unwrapped.
    list->AddText(font, font_size, point(pos), color_of(color), text, nullptr, wrap_width, nullptr);
}

void drawlist_push_clip_rect(float x0, float y0, float x1, float y1) {
    ImDrawList* list = selected_list("drawlist_push_clip_rect");
    if (list == nullptr) return;
    list->PushClipRect(ImVec2(x0, y0), ImVec2(x1, y1), false);
    // Recorded against the list that was really pushed to, since the selection or the current
    // window may differ by the time of the pop.
    detail::draw_list_clip_push_record(list);
}

// Works on the list selected now, not the one selected at the push. After a push with selector 1
// and a switch to 2, the pop is refused unless list 2 has a recorded push of its own; select 1
// again to close the first.
void drawlist_pop_clip_rect() {
    ImDrawList* list = selected_list("drawlist_pop_clip_rect");
    if (list == nullptr) return;
    // The record must be taken before PopClipRect, because the list's own stack does not tell the
    // host's rectangles from those of Dear ImGui.
    if (!detail::draw_list_clip_pop_record(list)) {
        detail::warn("drawlist_pop_clip_rect",
                     "no clip rectangle was pushed on the selected list in this frame");
        return;
    }
    list->PopClipRect();
}

} // namespace qvk::imgui
