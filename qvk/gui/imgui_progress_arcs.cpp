// The circular progress gauges: a background arc in ButtonHovered and the
// progress arc over it in Header, both stroked open.
#include "qvk/gui/imgui_effects.h"
#include "qvk/gui/imgui_state_private.h"

#include <imgui/imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace qvk::imgui {

namespace {

// 1.86 picks an arc's segment count from 2 pi / its length: a zero-length
// arc would turn an infinity into an int, so such an arc is not stroked.
void stroke_arc(ImDrawList* list, ImVec2 centre, float radius, float from, float to, ImU32 colour,
                float thickness) {
    if (!(std::isfinite(from) && std::isfinite(to)) || from == to) return;
    list->PathArcTo(centre, radius, from, to);
    list->PathStroke(colour, 0, thickness);
    list->PathClear();
}

void draw_progress_arc(float size, float degrees, float percent, float thickness, ImVec2 p) {
    const float radius = size / 2.0f;
    const ImVec2 centre(p.x + radius, p.y + radius);
    const float h = (360.0f - degrees) / 360.0f - 1.5f;
    const float start = h * 3.141592f;
    const float end = -(h + 1.0f) * 3.141592f;
    const float fraction = std::clamp(percent, 0.0f, 100.0f) * 0.01f;
    ImDrawList* list = ImGui::GetWindowDrawList();
    stroke_arc(list, centre, radius, start, end, ImGui::GetColorU32(ImGuiCol_ButtonHovered), thickness);
    stroke_arc(list, centre, radius, start, start + (end - start) * fraction,
               ImGui::GetColorU32(ImGuiCol_Header), thickness);
}

bool arc_arguments_usable(const char* caller, float size, float degrees, float percent, float thickness) {
    if (std::isfinite(size) && std::isfinite(degrees) && !std::isnan(percent) && std::isfinite(thickness))
        return true;
    detail::warn(caller, "a non-finite size, span, percent or thickness");
    return false;
}

} // namespace

void progress_bar_arc_v1(float size, float degrees, float percent, float thickness) {
    if (!detail::check_window("progress_bar_arc_v1")) return;
    if (!arc_arguments_usable("progress_bar_arc_v1", size, degrees, percent, thickness)) return;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    draw_progress_arc(size, degrees, percent, thickness, p);
}

void progress_bar_arc_v2(float size, float degrees, float percent, float thickness, float x, float y) {
    if (!detail::check_window("progress_bar_arc_v2")) return;
    if (!arc_arguments_usable("progress_bar_arc_v2", size, degrees, percent, thickness)) return;
    const ImVec2 w = ImGui::GetWindowPos();
    draw_progress_arc(size, degrees, percent, thickness, ImVec2(w.x + x, w.y + y));
}

} // namespace qvk::imgui
