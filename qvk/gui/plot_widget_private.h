#pragma once
// The plot registry's teardown, for imgui::terminate.
#include "qvk/api.h"

namespace qvk::imgui::detail {

// Every plot freed; the registry emptied.
QVK_API void plot_widget_kill_all();

} // namespace qvk::imgui::detail
