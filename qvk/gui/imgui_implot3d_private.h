#pragma once
// The binding's start and stop steps for ImPlot3D and the imgui-plot
// configurations.
namespace qvk::imgui::detail {

// Makes the 3D-plot context and makes it current.
void implot3d_context_create();
// Every plot configuration freed, then the 3D-plot context destroyed and
// forgotten.
void plot2_and_implot3d_stop();

} // namespace qvk::imgui::detail
