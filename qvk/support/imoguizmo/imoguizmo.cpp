// The axis gizmo: each world axis carried into view space by the view
// matrix's rotation, drawn far ends first, and the square handled as one
// button so that a click on it never starts a window move.
#include "qvk/support/imoguizmo/imoguizmo.h"

#include "qvk/math/mat4.h"
#include "qvk/math/vec.h"

#include <imgui/imgui.h>
#include <imgui/imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ImOGuizmo {

namespace {

using qvk::mat4;
using qvk::vec3;
using qvk::vec4;

struct Placement {
    float x = 0.0f, y = 0.0f, size = 100.0f;
};

Placement& placement() {
    static Placement p;
    return p;
}

// Ends sit at this share of the half side; their dots' radius is a share of
// the side.
constexpr float END_SHARE = 0.75f;
constexpr float DOT_SHARE = 0.09f;

const ImU32 AXIS_COLORS[3] = {IM_COL32(230, 60, 60, 255), IM_COL32(70, 200, 70, 255),
                              IM_COL32(70, 110, 240, 255)};
const char* const AXIS_LABELS[3] = {"X", "Y", "Z"};

struct End {
    int axis = 0;
    float sign = 1.0f;
    ImVec2 pos;
    float depth = 0.0f;
};

bool all_finite(const float* m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i])) return false;
    return true;
}

// False for a singular matrix or one whose inverse is not finite.
bool inverse_checked(const float* values, mat4& out) {
    return all_finite(values) && mat4(values).inverse_checked(out);
}

// The six ends, far ones first.
void ends_make(const float* view, const float* projection, ImVec2 centre, float reach, End (&ends)[6]) {
    const float sx = projection[0] < 0.0f ? -1.0f : 1.0f;
    const float sy = projection[5] < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 3; ++i) {
        vec3 v(view[i * 4], view[i * 4 + 1], view[i * 4 + 2]);
        v.normalize();
        for (int k = 0; k < 2; ++k) {
            End& e = ends[i * 2 + k];
            e.axis = i, e.sign = k == 0 ? 1.0f : -1.0f;
            e.pos = ImVec2(centre.x + e.sign * sx * v.x * reach, centre.y - e.sign * sy * v.y * reach);
            e.depth = e.sign * v.z;
        }
    }
    std::stable_sort(std::begin(ends), std::end(ends),
                     [](const End& a, const End& b) { return a.depth < b.depth; });
}

// The front-most end under the mouse, or -1.
int end_hovered(const End (&ends)[6], ImVec2 mouse, float dot) {
    int hit = -1;
    for (int k = 0; k < 6; ++k)
        if (std::hypot(mouse.x - ends[k].pos.x, mouse.y - ends[k].pos.y) <= dot) hit = k;
    return hit;
}

void ends_draw(ImDrawList* list, const End (&ends)[6], ImVec2 centre, float dot, int lit) {
    for (int k = 0; k < 6; ++k) {
        const End& e = ends[k];
        const ImU32 color = AXIS_COLORS[e.axis];
        const ImU32 outline = k == lit ? IM_COL32_WHITE : color;
        if (e.sign > 0.0f) {
            list->AddLine(centre, e.pos, color, 2.0f);
            list->AddCircleFilled(e.pos, dot, color);
            const ImVec2 text = ImGui::CalcTextSize(AXIS_LABELS[e.axis]);
            list->AddText(ImVec2(e.pos.x - text.x * 0.5f, e.pos.y - text.y * 0.5f), IM_COL32_BLACK,
                          AXIS_LABELS[e.axis]);
        } else {
            list->AddCircleFilled(e.pos, dot, (color & ~IM_COL32_A_MASK) | (ImU32(110) << IM_COL32_A_SHIFT));
        }
        if (k == lit || e.sign < 0.0f) list->AddCircle(e.pos, dot, outline, 0, 1.5f);
    }
}

// The view looking along -axis at the pivot, from pivot + axis x distance.
mat4 view_turned(const mat4& camera, float distance, int axis, float sign) {
    const vec4 eye(camera.m[12], camera.m[13], camera.m[14]);
    vec4 forward(-camera.m[8], -camera.m[9], -camera.m[10], 0.0f);
    forward.normalize();
    const vec4 pivot = eye + forward * distance;
    vec4 a(0.0f, 0.0f, 0.0f, 0.0f);
    (axis == 0 ? a.x : axis == 1 ? a.y : a.z) = sign;
    // Looking straight down or up, screen-up is the -z (top) or +z (bottom) axis.
    const vec4 up = axis == 1 ? vec4(0.0f, 0.0f, -sign, 0.0f) : vec4(0.0f, 1.0f, 0.0f, 0.0f);
    const vec4 from = pivot + a * distance;
    return mat4::lookat_rh(from, from - a, up);
}

} // namespace

void SetRect(float x, float y, float size) {
    placement() = Placement{x, y, size};
}

bool DrawGizmo(float* viewMatrix, const float* projectionMatrix, float pivotDistance) {
    if (viewMatrix == nullptr || projectionMatrix == nullptr) return false;
    if (ImGui::GetCurrentContext() == nullptr || !GImGui->WithinFrameScope) return false;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const Placement p = placement();
    mat4 camera, unused;
    if (window->SkipItems || !(p.size > 0.0f) || !std::isfinite(p.x + p.y + p.size)) return false;
    if (!inverse_checked(viewMatrix, camera) || !inverse_checked(projectionMatrix, unused)) return false;

    const ImRect square(p.x, p.y, p.x + p.size, p.y + p.size);
    const ImGuiID id = window->GetID("##ImOGuizmo");
    if (!ImGui::ItemAdd(square, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(square, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);

    const ImVec2 centre = square.GetCenter();
    const float dot = DOT_SHARE * p.size;
    End ends[6];
    ends_make(viewMatrix, projectionMatrix, centre, END_SHARE * p.size * 0.5f, ends);
    const int lit = hovered ? end_hovered(ends, ImGui::GetIO().MousePos, dot) : -1;
    ends_draw(window->DrawList, ends, centre, dot, lit);
    if (!pressed || lit < 0) return false;

    const float distance = std::isfinite(pivotDistance) && pivotDistance > 0.0f ? pivotDistance : 0.0f;
    const mat4 turned = view_turned(camera, distance, ends[lit].axis, ends[lit].sign);
    if (!all_finite(turned.m) || turned == viewMatrix) return false;
    turned.to_float_array(viewMatrix);
    return true;
}

} // namespace ImOGuizmo
