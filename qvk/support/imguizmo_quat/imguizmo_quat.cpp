// The orientation gizmo: an invisible button of the given size, a Shoemake
// arcball over the mouse's movement of each frame (so no state is kept
// between frames), and the rotated axes or arrow drawn back to front.
#include "qvk/support/imguizmo_quat/imguizmo_quat.h"

#include "qvk/math/vec.h"

#include <imgui/imgui.h>
#include <imgui/imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

using qvk::quat;
using qvk::vec3;
using qvk::vec4;

// Indexed by axis in x, y, z order; the arrow borrows the first entry because it shows the rotated
// +x.
const ImU32 AXIS_COLORS[3] = {IM_COL32(230, 60, 60, 255), IM_COL32(70, 200, 70, 255),
                              IM_COL32(70, 110, 240, 255)};
// The drawing stays inside this share of the half side.
constexpr float REACH = 0.8f;

// A zero quaternion has no direction to normalize to, so it is refused along with NaN and
// infinity. gizmo3D applies this to its input and to each new result.
bool usable(const quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) &&
           q.magnitude_squared() > 0.0f;
}

// A screen point on the arcball's sphere: inside the circle on the front
// half, outside it on the rim.
vec4 sphere_point(ImVec2 p, ImVec2 centre, float radius) {
    // Screen y grows downward and view y upward, hence the swapped subtraction. With radius 40, a
    // point 20 pixels right of the centre gives x = 0.5 and z = sqrt(0.75), about 0.87; one 80
    // pixels right gives x = 2 and lands on the rim at (1, 0, 0).
    float x = (p.x - centre.x) / radius, y = (centre.y - p.y) / radius;
    const float d2 = x * x + y * y;
    if (d2 <= 1.0f) return {x, y, std::sqrt(1.0f - d2), 0.0f};
    const float d = std::sqrt(d2);
    return {x / d, y / d, 0.0f, 0.0f};
}

ImVec2 on_screen(ImVec2 centre, float radius, const vec3& v) {
    return ImVec2(centre.x + v.x * radius, centre.y - v.y * radius);
}

void axes_draw(ImDrawList* list, const quat& q, ImVec2 centre, float radius) {
    struct Axis {
        int index;
        vec3 v;
    } axes[3];
    for (int i = 0; i < 3; ++i)
        axes[i] = {i, q * vec3(i == 0, i == 1, i == 2)};
    // z points towards the viewer, so ascending z paints the farthest axis first and lets nearer
    // ones cover it. The index travels with the vector because sorting loses the original order.
    std::sort(std::begin(axes), std::end(axes), [](const Axis& a, const Axis& b) { return a.v.z < b.v.z; });
    const float dot = ImMax(2.0f, radius * 0.08f);
    for (const Axis& a : axes) {
        const ImVec2 end = on_screen(centre, radius, a.v);
        list->AddLine(centre, end, AXIS_COLORS[a.index], ImMax(1.5f, radius * 0.04f));
        list->AddCircleFilled(end, dot, AXIS_COLORS[a.index]);
    }
}

void arrow_draw(ImDrawList* list, const quat& q, ImVec2 centre, float radius) {
    const vec3 v = q * vec3(1.0f, 0.0f, 0.0f);
    const ImVec2 tip = on_screen(centre, radius, v);
    const ImVec2 tail = on_screen(centre, radius, v * -0.6f);
    const ImU32 color = AXIS_COLORS[0];
    const float len = std::hypot(tip.x - tail.x, tip.y - tail.y);
    const float width = ImMax(2.0f, radius * 0.06f);
    // Seen head-on the arrow is only its head's outline.
    if (len < radius * 0.2f) {
        list->AddCircle(centre, radius * 0.25f, color, 0, width);
        // The centre dot marks an arrow pointing at the viewer; one pointing away keeps an empty
        // ring.
        if (v.z > 0.0f) list->AddCircleFilled(centre, width, color);
        return;
    }
    const ImVec2 d((tip.x - tail.x) / len, (tip.y - tail.y) / len);
    // The head shrinks with a foreshortened shaft: at radius 40 it is 14 pixels for len 64 but 7
    // for len 20, so it stays shorter than the arrow.
    const float head = radius * 0.35f * ImMin(1.0f, len / radius);
    const ImVec2 base(tip.x - d.x * head, tip.y - d.y * head);
    list->AddLine(tail, base, color, width);
    list->AddTriangleFilled(tip, ImVec2(base.x - d.y * head * 0.5f, base.y + d.x * head * 0.5f),
                            ImVec2(base.x + d.y * head * 0.5f, base.y - d.x * head * 0.5f), color);
}

} // namespace

namespace ImGui {

bool gizmo3D(const char* label, quat& q, float size, int mode) {
    ImGuiWindow* window = GetCurrentWindow();
    if (window->SkipItems || label == nullptr || !usable(q)) return false;
    const ImGuiStyle& style = GetStyle();
    // Written as a negated comparison so that NaN also takes the default size.
    if (!(size > 0.0f) || !std::isfinite(size))
        size = 4.0f * GetFrameHeightWithSpacing() - 2.0f * style.ItemSpacing.y;
    // Read before InvisibleButton, which moves the layout cursor past the widget.
    const ImVec2 min = window->DC.CursorPos;
    InvisibleButton(label, ImVec2(size, size));
    const ImRect box(min, ImVec2(min.x + size, min.y + size));
    const ImVec2 centre = box.GetCenter();
    const float radius = size * 0.5f * REACH;

    bool changed = false;
    const ImGuiIO& io = GetIO();
    if (IsItemActive() && (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f)) {
        // Subtracting the delta recovers last frame's mouse position, which stands in for stored
        // drag state.
        const ImVec2 before(io.MousePos.x - io.MouseDelta.x, io.MousePos.y - io.MouseDelta.y);
        quat turn;
        turn.from_vector_rotation(sphere_point(before, centre, radius),
                                  sphere_point(io.MousePos, centre, radius));
        // Multiplying on the left applies the turn after q, so it acts about the view's axes and
        // not the object's own. Normalizing afterwards stops rounding errors from building up over
        // a long drag.
        quat next = turn * q;
        next.normalize();
        // A movement need not turn anything: outside the circle, sliding straight away from the
        // centre gives the same rim point twice. Comparing components keeps such frames from being
        // reported as changes.
        if (usable(next) && (next.x != q.x || next.y != q.y || next.z != q.z || next.w != q.w)) {
            q = next;
            changed = true;
        }
    }

    ImDrawList* list = window->DrawList;
    const ImU32 frame = GetColorU32(IsItemActive()    ? ImGuiCol_FrameBgActive
                                    : IsItemHovered() ? ImGuiCol_FrameBgHovered
                                                      : ImGuiCol_FrameBg);
    list->AddRectFilled(box.Min, box.Max, frame, style.FrameRounding);
    const char* label_end = FindRenderedTextEnd(label);
    if (label_end != label)
        list->AddText(ImVec2(box.Min.x + style.FramePadding.x, box.Min.y + style.FramePadding.y),
                      GetColorU32(ImGuiCol_Text), label, label_end);
    // A normalized copy keeps the drawing at the right size for a caller's non-unit quaternion
    // without altering it.
    quat shown = q;
    shown.normalize();
    const bool arrow = (mode & imguiGizmo::modeDirection) != 0 && (mode & imguiGizmo::mode3Axes) == 0;
    if (arrow)
        arrow_draw(list, shown, centre, radius);
    else
        axes_draw(list, shown, centre, radius);
    return changed;
}

} // namespace ImGui
