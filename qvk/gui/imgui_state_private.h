#pragma once
// The GUI binding's process-wide state, shared by the files of qvk/gui/. The
// context, frame cycle and input files own it; the window, widget and
// draw-list files read the counters and the selector through it.
#include <cstdint>

struct ImGuiContext;

namespace qvk::imgui::detail {

struct BindingState {
    bool initialized = false;
    ImGuiContext* context = nullptr;
    // frame_begin calls since the last frame_render; only the first starts a frame.
    std::int32_t begin_counter = 0;
    // Raised by frame_begin, lowered by frame_end; frame_render works only at 0.
    std::int32_t frame_counter = 0;
    // Windows begun in the current frame; gives default window titles.
    std::int32_t window_counter = 0;
    // Which draw list the draw-list calls target.
    std::int32_t draw_list_selector = 0;
    // True between the Dear ImGui frame's start and its render.
    bool in_frame = false;
};

BindingState& state();

} // namespace qvk::imgui::detail
