#pragma once
// The binding's start and stop steps for ImPlot3D.
namespace qvk::imgui::detail {

// Makes the 3D-plot context and makes it current.
void implot3d_context_create();
// The 3D-plot context destroyed and forgotten.
void implot3d_context_destroy();

} // namespace qvk::imgui::detail
