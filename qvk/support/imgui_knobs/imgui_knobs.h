#pragma once
// Rotary knobs drawn with Dear ImGui 1.86: a title, a round control dragged
// with the mouse and, below it, the value as a drag field. Only what the GUI
// binding calls is here.
//
// The value runs from v_min at angle_min to v_max at angle_max (radians,
// clockwise from +x); a negative angle stands for the knob's own range,
// 0.75 pi to 2.25 pi, a gap at the bottom. Dragging moves the value by
// `speed` per pixel (0 or less: a 200th of the range), clamped to the range;
// a range that is not finite, empty or reversed draws nothing. Logarithmic
// moves it in equal ratios and needs a range on one side of 0 (linear
// otherwise). AlwaysClamp keeps typed values in range too.
#include <imgui/imgui.h>

typedef int ImGuiKnobFlags;
typedef int ImGuiKnobVariant;

enum ImGuiKnobFlags_ {
    ImGuiKnobFlags_NoTitle = 1 << 0,
    ImGuiKnobFlags_NoInput = 1 << 1,
    ImGuiKnobFlags_ValueTooltip = 1 << 2,
    // Neither drag flag (or both): either direction counts, right and up
    // raising the value.
    ImGuiKnobFlags_DragHorizontal = 1 << 3,
    ImGuiKnobFlags_DragVertical = 1 << 4,
    ImGuiKnobFlags_Logarithmic = 1 << 5,
    ImGuiKnobFlags_AlwaysClamp = 1 << 6,
};

// Any other value draws as Tick.
enum ImGuiKnobVariant_ {
    ImGuiKnobVariant_Tick = 1 << 0,
    ImGuiKnobVariant_Dot = 1 << 1,
    ImGuiKnobVariant_Wiper = 1 << 2,
    ImGuiKnobVariant_WiperOnly = 1 << 3,
    ImGuiKnobVariant_WiperDot = 1 << 4,
    // `steps` marks round the range.
    ImGuiKnobVariant_Stepped = 1 << 5,
    ImGuiKnobVariant_Space = 1 << 6,
};

namespace ImGuiKnobs {

// Marks of the stepped knob beyond this are not drawn; sizes (pixels) beyond
// KnobMaxSize, not finite or 0 or less take the default, four text lines.
constexpr int KnobMaxSteps = 256;
constexpr float KnobMaxSize = 65536.0f;

// True when the value changed (dragged or typed).
bool Knob(const char* label, float* p_value, float v_min, float v_max, float speed = 0.0f,
          const char* format = "%.3f", ImGuiKnobVariant variant = ImGuiKnobVariant_Tick, float size = 0.0f,
          ImGuiKnobFlags flags = 0, int steps = 10, float angle_min = -1.0f, float angle_max = -1.0f);

} // namespace ImGuiKnobs
