#pragma once
// Floor: gui. The 3D-plot add-on (ImPlot3D) of the GUI binding; its context
// is made by imgui::init_v2 and destroyed by imgui::terminate.
#include "qvk/api.h"

namespace qvk::imgui {

// The demo window inside a frame: a 3D scatter turned by dragging. `open`
// (may be null: no close button) is copied for the call and the copy written
// back, so the close button clears it. True; false with a log line outside a
// frame.
QVK_API bool implot3d_show_demo_window(bool* open);

} // namespace qvk::imgui
