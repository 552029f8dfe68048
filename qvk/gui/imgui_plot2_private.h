#pragma once
// The plot configurations of imgui_plot2.h as the in-tree tests see them.
#include "qvk/api.h"
#include "qvk/support/imgui_plot/imgui_plot.h"

namespace qvk::imgui::detail {

// The configuration handed to the plot for the record with the id; null
// for none. Its arrays hold the record's value count each.
QVK_API ImGui::PlotConfig* plot2_configuration(int id);

} // namespace qvk::imgui::detail
