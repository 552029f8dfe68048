#pragma once
// The plot binding's part of the GUI binding's start and stop.
namespace qvk::imgui::detail {

// Makes the plot context current and has frame_render end a plot left begun.
void implot_context_create();
void implot_context_destroy();

} // namespace qvk::imgui::detail
