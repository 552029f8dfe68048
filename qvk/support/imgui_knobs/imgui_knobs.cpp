// The knob: an invisible button takes the drag, the drawing follows the
// value's place in the range, a Dear ImGui drag field shows and edits it.
#include "qvk/support/imgui_knobs/imgui_knobs.h"

#include <imgui/imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace ImGuiKnobs {

namespace {

// Turns a mouse drag into a new value and draws the value as an angle. Range converts between the
// value and its place from 0 to 1, and both the drag and the drawing go through that place, so
// linear and logarithmic knobs share the rest of the code. Knob checks its input first, then
// submits the button, applies the drag, fills a Face with geometry and colours for draw_face, and
// ends with the optional tooltip and drag field. Nothing is kept between frames here; the value
// lives with the caller.
constexpr float PI = 3.14159265358979f;
// Screen y grows downwards, so 0.75 pi points to the lower left and 2.25 pi to the lower right, a
// sweep of 270 degrees over the top.
constexpr float ANGLE_MIN = PI * 0.75f;
constexpr float ANGLE_MAX = PI * 2.25f;

// NaN fails the first comparison and becomes 0.
float unit(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The value's place in the range, 0..1 (NaN at 0); logarithmic ranges are
// on one side of 0, so the ratios are positive.
struct Range {
    float minimum;
    float maximum;
    bool logarithmic;

    // On a logarithmic range from 1 to 100 the value 10 sits at 0.5. A value of the wrong sign
    // makes the logarithm NaN and lands at 0.
    float to_unit(float v) const {
        const float u = logarithmic ? std::log(v / minimum) / std::log(maximum / minimum)
                                    : (v - minimum) / (maximum - minimum);
        return std::isnan(u) ? 0.0f : u;
    }
    float from_unit(float u) const {
        const float v =
            logarithmic ? minimum * std::pow(maximum / minimum, u) : minimum + (maximum - minimum) * u;
        // Rounding in the power or the product may step just past an end.
        return std::clamp(v, minimum, maximum);
    }
};

// The difference is tested too, since two finite ends such as -3e38 and 3e38 overflow when
// subtracted.
bool range_usable(float v_min, float v_max) {
    return std::isfinite(v_min) && std::isfinite(v_max) && v_min < v_max && std::isfinite(v_max - v_min);
}

// NaN fails both comparisons, so it takes the fallback as negative and huge angles do.
float angle_or(float angle, float fallback) {
    return angle >= 0.0f && angle <= 1.0e6f ? angle : fallback;
}

// Lengths and angles are final here: radius is in pixels and angle is already the value's angle.
// tick and disc take fractions of the radius, whereas arc takes pixels.
struct Face {
    ImDrawList* draw;
    ImVec2 centre;
    float radius;
    float angle_min;
    float angle_max;
    float angle;
    ImU32 base;
    ImU32 mark;
    ImU32 track;
};

ImVec2 polar(ImVec2 c, float r, float a) {
    return ImVec2(c.x + std::cos(a) * r, c.y + std::sin(a) * r);
}

// More than a turn would fold the stroke over itself in sharp corners.
void arc(const Face& f, float r, float from, float to, ImU32 color, float thickness) {
    to = std::clamp(to, from - 2.0f * PI, from + 2.0f * PI);
    // Segments follow the length of the arc: half a turn gets 17, and a full one is capped at 32.
    const int segments = std::clamp(static_cast<int>(std::fabs(to - from) / (2.0f * PI) * 32.0f) + 1, 2, 32);
    f.draw->PathClear();
    f.draw->PathArcTo(f.centre, r, from, to, segments);
    f.draw->PathStroke(color, 0, thickness);
}

void tick(const Face& f, float from, float to, float a, ImU32 color, float thickness) {
    f.draw->AddLine(polar(f.centre, f.radius * from, a), polar(f.centre, f.radius * to, a), color, thickness);
}

void disc(const Face& f, float r, ImU32 color) {
    f.draw->AddCircleFilled(f.centre, f.radius * r, color, 32);
}

void wiper(const Face& f, bool value_arc) {
    arc(f, f.radius * 0.8f, f.angle_min, f.angle_max, f.track, f.radius * 0.2f);
    // At the minimum the value arc has no length, so it is left out.
    if (value_arc && f.angle != f.angle_min)
        arc(f, f.radius * 0.8f, f.angle_min, f.angle, f.mark, f.radius * 0.2f);
}

void draw_face(const Face& f, ImGuiKnobVariant variant, int steps) {
    switch (variant) {
    case ImGuiKnobVariant_Dot:
        disc(f, 0.85f, f.base);
        f.draw->AddCircleFilled(polar(f.centre, f.radius * 0.6f, f.angle), f.radius * 0.15f, f.mark, 12);
        break;
    case ImGuiKnobVariant_Wiper:
        disc(f, 0.6f, f.base);
        wiper(f, true);
        break;
    case ImGuiKnobVariant_WiperOnly:
        wiper(f, true);
        break;
    case ImGuiKnobVariant_WiperDot:
        disc(f, 0.6f, f.base);
        wiper(f, false);
        f.draw->AddCircleFilled(polar(f.centre, f.radius * 0.8f, f.angle), f.radius * 0.12f, f.mark, 12);
        break;
    case ImGuiKnobVariant_Stepped:
        for (int i = 0; i < steps; ++i) {
            // Five steps fall at 0, 0.25, 0.5, 0.75 and 1 of the sweep. A single step sits at the
            // start, which also avoids dividing by zero.
            const float s = steps > 1 ? static_cast<float>(i) / static_cast<float>(steps - 1) : 0.0f;
            tick(f, 0.85f, 0.98f, f.angle_min + (f.angle_max - f.angle_min) * s, f.track, f.radius * 0.04f);
        }
        disc(f, 0.7f, f.base);
        tick(f, 0.3f, 0.65f, f.angle, f.mark, f.radius * 0.1f);
        break;
    case ImGuiKnobVariant_Space:
        disc(f, 0.3f, f.base);
        arc(f, f.radius * 0.8f, f.angle_min, f.angle_max, f.track, f.radius * 0.05f);
        if (f.angle != f.angle_min) arc(f, f.radius * 0.8f, f.angle_min, f.angle, f.mark, f.radius * 0.25f);
        break;
    default:
        disc(f, 0.85f, f.base);
        tick(f, 0.45f, 0.8f, f.angle, f.mark, f.radius * 0.1f);
        break;
    }
}

// Pixels the mouse moved this frame towards a larger value.
float drag_pixels(ImGuiKnobFlags flags) {
    const ImVec2 d = ImGui::GetIO().MouseDelta;
    const bool horizontal = (flags & ImGuiKnobFlags_DragHorizontal) != 0;
    const bool vertical = (flags & ImGuiKnobFlags_DragVertical) != 0;
    const bool both = horizontal == vertical;
    // Moving up gives a negative y, hence the subtraction: a move of (3, -2) counts as 5 pixels
    // with neither flag and as 2 with the vertical one alone.
    return (horizontal || both ? d.x : 0.0f) - (vertical || both ? d.y : 0.0f);
}

} // namespace

bool Knob(const char* label, float* p_value, float v_min, float v_max, float speed, const char* format,
          ImGuiKnobVariant variant, float size, ImGuiKnobFlags flags, int steps, float angle_min,
          float angle_max) {
    // All refusals come before PushID and BeginGroup, so an early return leaves ImGui's stacks
    // balanced.
    if (label == nullptr || p_value == nullptr || GImGui == nullptr || GImGui->CurrentWindow == nullptr ||
        !range_usable(v_min, v_max))
        return false;
    if (ImGui::GetCurrentWindow()->SkipItems) return false;
    const Range range{v_min, v_max,
                      (flags & ImGuiKnobFlags_Logarithmic) != 0 && (v_min > 0.0f || v_max < 0.0f)};
    // Written as a negation so that NaN takes the default too.
    if (!(size > 0.0f && size <= KnobMaxSize)) size = ImGui::GetTextLineHeight() * 4.0f;
    // Pixels to the whole range, the same in both mappings.
    const float per_pixel = speed > 0.0f && std::isfinite(speed) ? speed / (v_max - v_min) : 1.0f / 200.0f;
    if (format == nullptr) format = "%.3f";

    ImGui::PushID(label);
    ImGui::BeginGroup();
    const char* title_end = ImGui::FindRenderedTextEnd(label);
    if ((flags & ImGuiKnobFlags_NoTitle) == 0 && title_end != label) ImGui::TextUnformatted(label, title_end);

    // The fixed ids of the button and the field stay unique because the label was pushed as an id.
    ImGui::InvisibleButton("##knob", ImVec2(size, size));
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    bool changed = false;
    if (active) {
        const float pixels = drag_pixels(flags);
        if (pixels != 0.0f) {
            // On 0 to 100 at the default speed, 10 pixels move 50 to 0.5 + 0.05, which is 55.
            // Pushing on against an end gives the same value and reports no change.
            const float v = range.from_unit(unit(range.to_unit(*p_value) + pixels * per_pixel));
            changed = v != *p_value;
            *p_value = v;
        }
    }

    // Has to be read while the button is still the last item.
    const ImVec2 lo = ImGui::GetItemRectMin();
    // Worked out again after the drag, so the face shows this frame's value; an edit in the field
    // below shows on the next frame.
    const float u = unit(range.to_unit(*p_value));
    const float a_min = angle_or(angle_min, ANGLE_MIN);
    const float a_max = angle_or(angle_max, ANGLE_MAX);
    const Face face{ImGui::GetWindowDrawList(),
                    ImVec2(lo.x + size * 0.5f, lo.y + size * 0.5f),
                    size * 0.5f,
                    a_min,
                    a_max,
                    a_min + (a_max - a_min) * u,
                    ImGui::GetColorU32(active    ? ImGuiCol_ButtonActive
                                       : hovered ? ImGuiCol_ButtonHovered
                                                 : ImGuiCol_Button),
                    ImGui::GetColorU32(active ? ImGuiCol_SliderGrabActive : ImGuiCol_SliderGrab),
                    ImGui::GetColorU32(ImGuiCol_FrameBg)};
    draw_face(face, variant, std::clamp(steps, 0, KnobMaxSteps));

    if ((flags & ImGuiKnobFlags_ValueTooltip) != 0 && (hovered || active)) {
        ImGui::BeginTooltip();
        // The format must take exactly one floating-point value.
        ImGui::Text(format, static_cast<double>(*p_value));
        ImGui::EndTooltip();
    }
    if ((flags & ImGuiKnobFlags_NoInput) == 0) {
        ImGuiSliderFlags drag_flags = range.logarithmic ? ImGuiSliderFlags_Logarithmic : 0;
        if ((flags & ImGuiKnobFlags_AlwaysClamp) != 0) drag_flags |= ImGuiSliderFlags_AlwaysClamp;
        ImGui::SetNextItemWidth(size);
        // Multiplying by the range turns the fraction back into value units per pixel, and |=
        // keeps a change already made by the drag.
        changed |= ImGui::DragFloat("###value", p_value, per_pixel * (v_max - v_min), v_min, v_max, format,
                                    drag_flags);
    }
    ImGui::EndGroup();
    ImGui::PopID();
    return changed;
}

} // namespace ImGuiKnobs
