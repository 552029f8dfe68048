#include "qvk/support/imspinner/imspinner.h"

#include <imgui/imgui_internal.h>

#include <cmath>
#include <initializer_list>

namespace ImSpinner {

namespace {

constexpr float PI = 3.14159265358979f;

// Reserves the spinner's square as an item; false when it is clipped away.
bool spinner_item(const char* label, float radius, float thickness, ImVec2* centre) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiID id = window->GetID(label);
    const ImVec2 pos = window->DC.CursorPos;
    const float side = (radius + thickness) * 2.0f;
    const ImRect bb(pos, ImVec2(pos.x + side, pos.y + side));
    ImGui::ItemSize(bb, ImGui::GetStyle().FramePadding.y);
    if (!ImGui::ItemAdd(bb, id)) return false;
    *centre = bb.GetCenter();
    return true;
}

void arc(ImDrawList* draw, ImVec2 c, float radius, float from, float to, ImU32 color, float thickness) {
    constexpr int SEGMENTS = 12;
    draw->PathClear();
    for (int i = 0; i <= SEGMENTS; ++i) {
        const float a = from + (to - from) * float(i) / SEGMENTS;
        draw->PathLineTo(ImVec2(c.x + std::cos(a) * radius, c.y + std::sin(a) * radius));
    }
    draw->PathStroke(color, 0, thickness);
}

} // namespace

void SpinnerRotateSegmentsPulsar(const char* label, float radius, float thickness, const ImColor& color,
                                 float speed, std::size_t arcs, std::size_t layers) {
    ImVec2 c;
    if (arcs == 0 || layers == 0 || !spinner_item(label, radius, thickness, &c)) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float t = float(ImGui::GetTime()) * speed;
    const float step = 2.0f * PI / float(arcs);
    for (std::size_t layer = 0; layer < layers; ++layer) {
        const float r = radius * float(layers - layer) / float(layers);
        const float turn = (layer % 2 == 0 ? t : -t) + float(layer);
        const float length = step * (0.35f + 0.25f * std::sin(t * 1.7f + float(layer)));
        for (std::size_t i = 0; i < arcs; ++i) {
            const float from = turn + step * float(i);
            arc(draw, c, r, from, from + length, color, thickness);
        }
    }
}

void SpinnerPointsArcBounce(const char* label, float radius, float thickness, const ImColor& color,
                            float speed, std::size_t points, int circles, float rspeed) {
    ImVec2 c;
    if (points == 0 || circles <= 0 || !spinner_item(label, radius, thickness, &c)) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float t = float(ImGui::GetTime());
    const float turn = t * rspeed * 2.0f * PI;
    const float step = 2.0f * PI / float(points);
    for (int circle = 0; circle < circles; ++circle) {
        const float phase = float(circle) * PI / float(circles);
        for (std::size_t i = 0; i < points; ++i) {
            const float a = turn + step * float(i);
            const float bounce = 0.5f + 0.5f * std::sin(t * speed + phase + float(i) * 0.5f);
            const float r = radius * (0.3f + 0.7f * bounce);
            draw->AddCircleFilled(ImVec2(c.x + std::cos(a) * r, c.y + std::sin(a) * r), thickness, color, 8);
        }
    }
}

void SpinnerDnaDots(const char* label, float radius, float thickness, const ImColor& color, float speed,
                    int lt, float delta, bool mode) {
    ImVec2 c;
    if (lt <= 0 || !spinner_item(label, radius, thickness, &c)) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float t = float(ImGui::GetTime()) * speed;
    const float span = radius * 2.0f;
    for (int i = 0; i < lt; ++i) {
        const float along = -radius + span * (lt > 1 ? float(i) / float(lt - 1) : 0.5f);
        const float a = t + float(i) * delta;
        const float across = std::sin(a) * radius * 0.8f;
        const float depth = 0.6f + 0.4f * std::cos(a);
        for (float side : {1.0f, -1.0f}) {
            const ImVec2 p =
                mode ? ImVec2(c.x + across * side, c.y + along) : ImVec2(c.x + along, c.y + across * side);
            ImColor dot = color;
            dot.Value.w *= side > 0 ? depth : 1.6f - depth;
            draw->AddCircleFilled(p, thickness, dot, 8);
        }
    }
}

} // namespace ImSpinner
