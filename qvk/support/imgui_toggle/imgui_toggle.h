#pragma once
// An on/off switch drawn with Dear ImGui 1.86: a rounded frame with a knob
// that sits left when off and right when on, the label beside it. Only what
// the GUI binding calls is here.
//
// The size defaults (0 or less, or not finite) to the frame height and 1.55
// times that width. The roundings are fractions of half the frame's (and the
// knob's) height, 0 square to 1 round, clamped to that. With Animated and a
// duration above 0 the knob slides over that many seconds; the switch draws
// only inside its size, shadows included.
#include <imgui/imgui.h>

typedef int ImGuiToggleFlags;

enum ImGuiToggleFlags_ {
    ImGuiToggleFlags_None = 0,
    ImGuiToggleFlags_Animated = 1 << 0,
    ImGuiToggleFlags_BorderedFrame = 1 << 3,
    ImGuiToggleFlags_BorderedKnob = 1 << 4,
    ImGuiToggleFlags_ShadowedFrame = 1 << 5,
    ImGuiToggleFlags_ShadowedKnob = 1 << 6,
    // An on mark ("|") and an off mark ("O") inside the frame.
    ImGuiToggleFlags_A11y = 1 << 8,
};

namespace ImGui {

// Flips *v when clicked; true when it did.
bool Toggle(const char* label, bool* v, ImGuiToggleFlags flags, float animation_duration,
            float frame_rounding, float knob_rounding, const ImVec2& size = ImVec2(0.0f, 0.0f));

} // namespace ImGui
