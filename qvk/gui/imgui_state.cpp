#include "qvk/gui/imgui_state_private.h"

namespace qvk::imgui::detail {

BindingState& state() {
    static BindingState binding;
    return binding;
}

} // namespace qvk::imgui::detail
