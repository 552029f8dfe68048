// The binding's ImPlot3D context and its demo window.
#include "qvk/gui/imgui_implot3d.h"

#include "qvk/gui/imgui_implot3d_private.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/support/implot3d/implot3d.h"

namespace qvk::imgui {

namespace {

// Holds the one context pointer that create, destroy and the demo window share; returning a
// reference lets create and destroy assign through it.
ImPlot3DContext*& context() {
    static ImPlot3DContext* made = nullptr;
    return made;
}

} // namespace

namespace detail {

void implot3d_context_create() {
    context() = ImPlot3D::CreateContext();
    ImPlot3D::SetCurrentContext(context());
}

void implot3d_context_destroy() {
    if (context() != nullptr) ImPlot3D::DestroyContext(context());
    // Forgetting the pointer makes a second destroy do nothing and a later demo call return false
    // instead of using a freed context.
    context() = nullptr;
}

} // namespace detail

bool implot3d_show_demo_window(bool* open) {
    constexpr const char* operation = "implot3d_show_demo_window";
    if (!detail::check_frame(operation)) return false;
    if (context() == nullptr) {
        detail::warn(operation, "there is no 3D-plot context");
        return false;
    }
    // With a null open the copy stays unused, since null is passed on below.
    bool shown = open != nullptr ? *open : true;
    ImPlot3D::ShowDemoWindow(open != nullptr ? &shown : nullptr);
    if (open != nullptr) *open = shown;
    return true;
}

} // namespace qvk::imgui
