#include "qvk/gui/imgui_state_private.h"

namespace qvk::imgui::detail {

BindingState& state_local() {
    static BindingState binding;
    return binding;
}

BindingState& state() {
    return state_local();
}

CharQueue& char_queue() {
    static CharQueue queue;
    return queue;
}

// Made when the library is loaded, before any thread can queue a character.
static const bool g_char_queue_made = (char_queue(), true);

} // namespace qvk::imgui::detail
