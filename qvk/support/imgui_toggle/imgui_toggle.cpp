// The switch: one item over the frame and its label, a button behaviour that
// flips the value, and the knob's place kept in the window's state storage
// under the item's id while it slides.
#include "qvk/support/imgui_toggle/imgui_toggle.h"

#include <imgui/imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace ImGui {

namespace {

constexpr float MAX_SIZE = 65536.0f;

float unit(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

float size_or(float value, float fallback) {
    return value > 0.0f && value <= MAX_SIZE ? value : fallback;
}

// Where the knob is, 0 off to 1 on.
float knob_place(ImGuiID id, bool on, ImGuiToggleFlags flags, float duration) {
    const float target = on ? 1.0f : 0.0f;
    if ((flags & ImGuiToggleFlags_Animated) == 0 || !(duration > 0.0f) || !std::isfinite(duration))
        return target;
    float* place = GetStateStorage()->GetFloatRef(id, target);
    const float step = GetIO().DeltaTime / duration;
    *place = target > *place ? std::min(target, *place + step) : std::max(target, *place - step);
    return *place;
}

ImU32 mix(ImGuiCol off, ImGuiCol on, float t) {
    return GetColorU32(ImLerp(GetStyleColorVec4(off), GetStyleColorVec4(on), t));
}

// A shape drawn `drop` pixels lower in a darker tone under the shape itself.
void rounded(ImDrawList* draw, ImRect r, float rounding, ImU32 color, bool shadowed, float drop) {
    if (shadowed) {
        draw->AddRectFilled(ImVec2(r.Min.x, r.Min.y + drop), ImVec2(r.Max.x, r.Max.y + drop),
                            IM_COL32(0, 0, 0, 96), rounding);
    }
    draw->AddRectFilled(r.Min, r.Max, color, rounding);
}

// Inset a pixel, so that the line stays on the shape; shapes too small for
// that get none.
void border(ImDrawList* draw, ImRect r, float rounding) {
    if (r.GetWidth() <= 2.0f || r.GetHeight() <= 2.0f) return;
    draw->AddRect(ImVec2(r.Min.x + 1.0f, r.Min.y + 1.0f), ImVec2(r.Max.x - 1.0f, r.Max.y - 1.0f),
                  GetColorU32(ImGuiCol_Border), rounding, 0, 1.0f);
}

void marks(ImDrawList* draw, const ImRect& frame, float pad) {
    const float h = frame.GetHeight();
    // Each mark keeps to its half of a narrow frame.
    const float m = std::min(h, frame.GetWidth() * 0.5f);
    const ImU32 color = GetColorU32(ImGuiCol_Text);
    const float mid = frame.GetCenter().y;
    const float on_x = frame.Min.x + pad + m * 0.35f;
    draw->AddLine(ImVec2(on_x, mid - h * 0.2f), ImVec2(on_x, mid + h * 0.2f), color, 1.0f);
    draw->AddCircle(ImVec2(frame.Max.x - pad - m * 0.35f, mid), m * 0.15f, color, 12, 1.0f);
}

} // namespace

bool Toggle(const char* label, bool* v, ImGuiToggleFlags flags, float animation_duration,
            float frame_rounding, float knob_rounding, const ImVec2& size) {
    if (label == nullptr || v == nullptr || GImGui == nullptr || GImGui->CurrentWindow == nullptr)
        return false;
    ImGuiWindow* window = GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = GetStyle();
    const ImGuiID id = window->GetID(label);
    const float height = size_or(size.y, GetFrameHeight());
    const float width = size_or(size.x, height * 1.55f);
    // A hidden label ("##...") measures a line high: it takes no room.
    ImVec2 label_size = CalcTextSize(label, nullptr, true);
    if (label_size.x <= 0.0f) label_size = ImVec2(0.0f, 0.0f);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect frame_bb(pos, ImVec2(pos.x + width, pos.y + height));
    const float label_width = label_size.x > 0.0f ? style.ItemInnerSpacing.x + label_size.x : 0.0f;
    const ImRect total_bb(pos, ImVec2(frame_bb.Max.x + label_width, pos.y + std::max(height, label_size.y)));
    ItemSize(total_bb, style.FramePadding.y);
    if (!ItemAdd(total_bb, id)) return false;

    bool hovered = false, held = false;
    const bool pressed = ButtonBehavior(total_bb, id, &hovered, &held);
    if (pressed) {
        *v = !*v;
        MarkItemEdited(id);
    }
    const float place = knob_place(id, *v, flags, animation_duration);

    // Shadows fall inside the size: the shapes above them are that much
    // shorter.
    ImDrawList* draw = window->DrawList;
    const bool frame_shadow = (flags & ImGuiToggleFlags_ShadowedFrame) != 0;
    const float frame_drop = frame_shadow ? std::max(1.0f, height * 0.06f) : 0.0f;
    const ImRect frame(frame_bb.Min, ImVec2(frame_bb.Max.x, frame_bb.Max.y - frame_drop));
    const float frame_r = unit(frame_rounding) * frame.GetHeight() * 0.5f;
    rounded(draw, frame, frame_r,
            hovered ? mix(ImGuiCol_FrameBgHovered, ImGuiCol_ButtonHovered, place)
                    : mix(ImGuiCol_FrameBg, ImGuiCol_Button, place),
            frame_shadow, frame_drop);
    if ((flags & ImGuiToggleFlags_BorderedFrame) != 0) border(draw, frame, frame_r);

    const float pad = std::max(1.0f, frame.GetHeight() * 0.1f);
    if ((flags & ImGuiToggleFlags_A11y) != 0) marks(draw, frame, pad);
    const bool knob_shadow = (flags & ImGuiToggleFlags_ShadowedKnob) != 0;
    const float knob_drop = knob_shadow ? pad * 0.5f : 0.0f;
    const float knob_side =
        std::max(0.0f, std::min(frame.GetHeight() - 2.0f * pad - knob_drop, frame.GetWidth() - 2.0f * pad));
    const float travel = std::max(0.0f, frame.GetWidth() - 2.0f * pad - knob_side);
    const ImVec2 knob_min(frame.Min.x + pad + travel * place, frame.Min.y + pad);
    const ImRect knob(knob_min, ImVec2(knob_min.x + knob_side, knob_min.y + knob_side));
    const float knob_r = unit(knob_rounding) * knob_side * 0.5f;
    rounded(draw, knob, knob_r, GetColorU32(held ? ImGuiCol_SliderGrabActive : ImGuiCol_Text), knob_shadow,
            knob_drop);
    if ((flags & ImGuiToggleFlags_BorderedKnob) != 0) border(draw, knob, knob_r);

    if (label_width > 0.0f)
        RenderText(ImVec2(frame_bb.Max.x + style.ItemInnerSpacing.x, pos.y + (height - label_size.y) * 0.5f),
                   label);
    return pressed;
}

} // namespace ImGui
