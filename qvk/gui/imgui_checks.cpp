// Dear ImGui 1.86 asserts (and so aborts the host) on calls made in the wrong
// state: these checks read its state first and turn such calls into a log
// line and a refusal.
#include "qvk/core/log_mgr.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/renderer_gl/gui_imgui.h"
#include "qvk/support/imgui_compat/imgui_compat.h"

#include <imgui/imgui_internal.h>

namespace qvk::imgui::detail {

void warn(const char* caller, const char* why) {
    LogMgr::get().tracef_warning("imgui::%s() - %s", caller, why);
}

bool check_context(const char* caller) {
    if (state().initialized && ImGui::GetCurrentContext() != nullptr) return true;
    warn(caller, "the GUI is not initialised");
    return false;
}

bool check_frame(const char* caller) {
    if (!check_context(caller)) return false;
    if (state().in_frame && GImGui->WithinFrameScope) return true;
    warn(caller, "called outside a GUI frame");
    return false;
}

bool check_window(const char* caller) {
    if (!check_frame(caller)) return false;
    // The implicit "Debug##Default" window is always at the bottom of the stack.
    if (GImGui->CurrentWindowStack.Size > 1) return true;
    warn(caller, "called outside a window");
    return false;
}

bool check_atlas_unlocked(const char* caller) {
    if (!check_context(caller)) return false;
    if (!ImGui::GetIO().Fonts->Locked) return true;
    warn(caller, "the font atlas is locked inside a GUI frame");
    return false;
}

void window_stacks_unwind(const char* caller) {
    ImGuiContext& g = *GImGui;
    if (g.CurrentWindowStack.Size == 0) return;
    const ImGuiStackSizes& begun = g.CurrentWindowStack.back().StackSizesOnBegin;
    while (g.DisabledStackSize > begun.SizeOfDisabledStack) {
        warn(caller, "closed a disabled block left open");
        ImGui::EndDisabled();
    }
    while (g.ItemFlagsStack.Size > begun.SizeOfItemFlagsStack) {
        warn(caller, "popped an item flag left pushed");
        ImGui::PopItemFlag();
    }
    while (g.FontStack.Size > begun.SizeOfFontStack) {
        warn(caller, "popped a font left pushed");
        imgui_compat::PopFont();
    }
}

} // namespace qvk::imgui::detail
