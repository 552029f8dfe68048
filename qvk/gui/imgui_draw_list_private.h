#pragma once
// The draw-list calls' hook into the frame's render.

namespace qvk::imgui::detail {

// Pops the clip rectangles pushed through drawlist_push_clip_rect in this
// frame and never popped, with a line. frame_render calls it before the
// frame is rendered.
void repair_draw_list_clips();

} // namespace qvk::imgui::detail
