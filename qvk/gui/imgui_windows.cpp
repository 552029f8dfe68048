// Windows and child windows. A window the host begins is recorded as a scope
// so that its end can first close what was left open inside it; a begin the
// binding refuses is recorded too, so the host's matching end is taken
// without ending the window around it.
#include "qvk/gui/imgui_windows.h"

#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_widgets_private.h"
#include "qvk/support/imgui_compat/imgui_compat.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace qvk::imgui {

namespace {

using detail::Scope;

// Counted in bytes without the terminator. Two titles alike in their first 255 bytes name the same
// window.
constexpr std::size_t TITLE_MAX_CHARS = 255;

// Flags Dear ImGui keeps for its own child, tooltip, pop-up and menu windows:
// Begin misreads its stacks when a host passes them.
constexpr int INTERNAL_WINDOW_FLAGS = ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip |
                                      ImGuiWindowFlags_Popup | ImGuiWindowFlags_Modal |
                                      ImGuiWindowFlags_ChildMenu;

// One internal bit refuses the whole call; the bit is not stripped. The caller must then record
// the refusal so that the host's end still has a match.
bool window_flags_usable(const char* operation, int flags) {
    if ((flags & INTERNAL_WINDOW_FLAGS) == 0) return true;
    detail::warn(operation, "window flags of Dear ImGui's own windows (1 << 24 .. 1 << 28) are refused");
    return false;
}

// Both 0 and -1 become Always. Positive values pass unchanged and are left for condition_usable to
// judge.
int condition_or_always(int condition) {
    return condition <= 0 ? ImGuiCond_Always : condition;
}

// The window an end may close: a window of the host's, not one Dear ImGui
// made for a child, pop-up, menu or tooltip.
bool ends_as(const char* operation, ImGuiWindow* window, bool child) {
    // Modal and child-menu windows need no bit of their own here, since Dear ImGui also gives them
    // the pop-up bit.
    constexpr int not_plain =
        ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip;
    const bool is_child = (window->Flags & ImGuiWindowFlags_ChildWindow) != 0;
    // For end_child the child bit must be set; for end none of the three bits may be set.
    if (child ? is_child : (window->Flags & not_plain) == 0) return true;
    detail::warn(operation, child ? "the current window is not a child window"
                                  : "the current window is not a window begun by begin");
    return false;
}

// A window the binding made for a list box, pop-up, menu or the main menu
// bar ends with them, and a scrolling table's child window with its table.
bool ends_here(const char* operation, ImGuiWindow* window, Scope own_kind) {
    const ImGuiTable* table = GImGui->CurrentTable;
    // A scrolling table has an inner window distinct from its outer one. A table without scrolling
    // uses the same window for both, so it does not stop the end here.
    if (table != nullptr && table->InnerWindow == window && table->OuterWindow != window) {
        detail::warn(operation, "the current window is a table's own; end_table closes it");
        return false;
    }
    Scope kind = own_kind;
    // A window with no recorded scope is accepted, as is one recorded with the caller's own kind.
    // Any other kind is refused with its name in the log line.
    if (!detail::window_scope_of(window, &kind) || kind == own_kind) return true;
    const std::string why =
        std::string("the current window is ") + detail::scope_name(kind) + "; its own end closes it";
    detail::warn(operation, why.c_str());
    return false;
}

// Appending to a window is for a window already ended: begun again inside
// itself it would share one layout state between two open begins.
bool window_open(const char* name) {
    // Dear ImGui keeps windows between frames, so finding the name does not show that the window
    // is open. The stack of begun windows decides that.
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (window == nullptr) return false;
    for (const ImGuiWindowStackData& entry : GImGui->CurrentWindowStack)
        if (entry.Window == window) return true;
    return false;
}

// The host's end of a begin that the binding refused.
bool refused_end(Scope kind) {
    // The marker counts only when it is on top and belongs to the current window. With A begun and
    // a second begin refused inside it, the first end takes the marker and the next one closes A.
    // No line is logged when there is no marker, since the caller then goes on with a normal end.
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g == nullptr || !g->WithinFrameScope || !detail::scope_top_is(kind, g->CurrentWindow)) return false;
    detail::scope_pop();
    return true;
}

void refused_begin(Scope kind) {
    ImGuiContext* g = ImGui::GetCurrentContext();
    // The marker is tied to the window around the refused begin, which is still the current one.
    // Outside a frame nothing is recorded, and refused_end looks for nothing there either.
    if (g != nullptr && g->WithinFrameScope) detail::scope_push(kind, g->CurrentWindow);
}

void child_begin(const char* operation, const char* label, float width, float height, int child_flags,
                 int window_flags) {
    // The parent adds the child as an item of the label's id at its end.
    ImGuiWindow* parent = detail::frame_window(operation);
    // The child bit is masked out of the test because the window is to be a child anyway. The
    // other internal bits are still refused.
    if (parent == nullptr || !detail::required(operation, label, "label") ||
        !detail::item_id_usable(operation, parent, label) ||
        !window_flags_usable(operation, window_flags & ~ImGuiWindowFlags_ChildWindow)) {
        refused_begin(Scope::RefusedChild);
        return;
    }
    // The answer of BeginChild is not used: the scope is pushed, and end_child is due, whether or
    // not the child is visible.
    imgui_compat::BeginChild(label, ImVec2(width, height), child_flags, window_flags);
    // CurrentWindow is the child by now, so the scope belongs to it and not to the parent.
    detail::scope_push(Scope::Child, GImGui->CurrentWindow);
}

// Applies `apply` to the window named `name`, when one has that name.
template <typename Apply>
void named_window(const char* operation, const char* name, int condition, Apply apply) {
    // The name is checked before the lookup. Callers pass a condition that condition_or_always has
    // already mapped.
    if (!detail::frame_context(operation) || !detail::required(operation, name, "window name") ||
        !detail::condition_usable(operation, condition))
        return;
    // An unknown name is passed over without a log line. The window need not have been begun in
    // this frame.
    if (ImGuiWindow* window = ImGui::FindWindowByName(name)) apply(window);
}

} // namespace

// --- windows -------------------------------------------------------------------

bool begin(const char* title, int x, int y, int width, int height, int window_flags, int position_condition,
           int size_condition, bool* open) {
    // A failed check drops both position and size but still goes on to begin_v2, which counts the
    // call and records a refusal if needed. The conditions go in as given, without
    // condition_or_always.
    if (detail::frame_context("begin") && detail::condition_usable("begin", position_condition) &&
        detail::condition_usable("begin", size_condition)) {
        // Dear ImGui applies these to the next window begun, so they must be set before begin_v2.
        ImGui::SetNextWindowPos(ImVec2(static_cast<float>(x), static_cast<float>(y)), position_condition);
        ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width), static_cast<float>(height)),
                                 size_condition);
    }
    return begin_v2(title, window_flags, open);
}

bool begin_v2(const char* title, int window_flags, bool* open) {
    detail::BindingState& s = detail::state();
    // No marker is recorded here. end makes the same test and returns, so the pair stays balanced.
    if (!s.initialized) return false;
    // Counted before anything can be refused, so a refused begin uses up a number too: if the
    // second call of a frame is refused, an untitled third one is still "window(3)".
    const int number = ++s.window_counter;
    if (!detail::frame_context("begin_v2") || !window_flags_usable("begin_v2", window_flags)) {
        refused_begin(Scope::RefusedWindow);
        return false;
    }
    // The buffer starts zeroed and strncpy writes at most 255 bytes, so the last byte stays 0 and
    // ends even a cut title.
    char name[TITLE_MAX_CHARS + 1] = {};
    if (title != nullptr && title[0] != '\0')
        std::strncpy(name, title, TITLE_MAX_CHARS);
    else
        std::snprintf(name, sizeof name, "window(%d)", number);
    // Tested with the finished name, the same one Begin receives, so cut and generated titles are
    // covered as well.
    if (window_open(name)) {
        detail::warn("begin_v2",
                     "a window of this title is begun and not ended; it may be begun again after its end");
        refused_begin(Scope::RefusedWindow);
        return false;
    }
    bool shown = false;
    if (open != nullptr) {
        // Begin works on a local copy that is written back afterwards. A false value on entry does
        // not skip Begin; leaving out a closed window is up to the host.
        bool still_open = *open;
        shown = ImGui::Begin(name, &still_open, window_flags);
        *open = still_open;
    } else {
        shown = ImGui::Begin(name, nullptr, window_flags);
    }
    // Pushed after Begin, when CurrentWindow is the new window, and also when shown is false,
    // because Dear ImGui wants an End for each Begin.
    detail::scope_push(Scope::Window, GImGui->CurrentWindow);
    return shown;
}

void end() {
    // A refusal marker must be taken first; otherwise this end would close the window around the
    // refused one.
    if (!detail::state().initialized || refused_end(Scope::RefusedWindow)) return;
    ImGuiWindow* window = detail::frame_window("end");
    if (window == nullptr || !ends_as("end", window, false) || !ends_here("end", window, Scope::Window))
        return;
    // What is still open inside is closed first, so that the window's own scope can be on top for
    // the next step.
    detail::window_recover("end", window);
    // The pop is conditional because ends_here also lets through a window with no recorded scope.
    if (detail::scope_top_is(Scope::Window, window)) detail::scope_pop();
    ImGui::End();
}

void begin_child(const char* label, float width, float height, bool border, int window_flags) {
    child_begin("begin_child", label, width, height, border ? imgui_compat::ChildFlags_Borders : 0,
                window_flags);
}

void begin_child_v2(const char* label, float width, float height, int child_flags, int window_flags) {
    // Negative child flags are treated as none, so -1 does not set every bit.
    child_begin("begin_child_v2", label, width, height, child_flags <= 0 ? 0 : child_flags, window_flags);
}

void end_child() {
    // Unlike end, this does not test the initialized flag; refused_end and frame_window check the
    // context themselves.
    if (refused_end(Scope::RefusedChild)) return;
    ImGuiWindow* window = detail::frame_window("end_child");
    if (window == nullptr || !ends_as("end_child", window, true) ||
        !ends_here("end_child", window, Scope::Child))
        return;
    // Same order as in end: recover the contents, drop the scope, then close the window.
    detail::window_recover("end_child", window);
    if (detail::scope_top_is(Scope::Child, window)) detail::scope_pop();
    ImGui::EndChild();
}

// --- the next window -------------------------------------------------------------

void set_next_window_pos(int x, int y, int condition) {
    // Mapped before the check, so condition_usable sees Always rather than a 0 or a negative
    // value.
    const int cond = condition_or_always(condition);
    if (!detail::frame_context("set_next_window_pos") ||
        !detail::condition_usable("set_next_window_pos", cond))
        return;
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(x), static_cast<float>(y)), cond);
}

void set_next_window_size(int width, int height, int condition) {
    const int cond = condition_or_always(condition);
    if (!detail::frame_context("set_next_window_size") ||
        !detail::condition_usable("set_next_window_size", cond))
        return;
    // A size of 0 on an axis makes Dear ImGui fit that axis to the content.
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width), static_cast<float>(height)), cond);
}

void set_next_window_size_constraints(float min_width, float min_height, float max_width, float max_height) {
    if (!detail::frame_context("set_next_window_size_constraints")) return;
    // A negative minimum or maximum on an axis leaves that axis at its current size.
    ImGui::SetNextWindowSizeConstraints(ImVec2(min_width, min_height), ImVec2(max_width, max_height));
}

void set_next_window_content_size(float x, float y) {
    // A value of 0 leaves the axis to be measured automatically.
    if (detail::frame_context("set_next_window_content_size")) ImGui::SetNextWindowContentSize(ImVec2(x, y));
}

void set_next_window_scroll(float x, float y) {
    // A negative value leaves the scroll of that axis alone.
    if (detail::frame_context("set_next_window_scroll")) ImGui::SetNextWindowScroll(ImVec2(x, y));
}

void set_next_window_collapsed(bool collapsed, int condition) {
    const int cond = condition_or_always(condition);
    if (!detail::frame_context("set_next_window_collapsed") ||
        !detail::condition_usable("set_next_window_collapsed", cond))
        return;
    ImGui::SetNextWindowCollapsed(collapsed, cond);
}

void set_next_window_bg_alpha(float alpha) {
    // Replaces the alpha of the background colour for the next window; the style itself stays
    // unchanged.
    if (detail::frame_context("set_next_window_bg_alpha")) ImGui::SetNextWindowBgAlpha(alpha);
}

void set_next_window_focus() {
    if (detail::frame_context("set_next_window_focus")) ImGui::SetNextWindowFocus();
}

// --- named windows ---------------------------------------------------------------

void set_window_pos(const char* name, float x, float y, int condition) {
    const int cond = condition_or_always(condition);
    // The lambda may capture by reference because named_window runs it before returning.
    named_window("set_window_pos", name, cond,
                 [&](ImGuiWindow* w) { ImGui::SetWindowPos(w, ImVec2(x, y), cond); });
}

void set_window_size(const char* name, float width, float height, int condition) {
    const int cond = condition_or_always(condition);
    named_window("set_window_size", name, cond,
                 [&](ImGuiWindow* w) { ImGui::SetWindowSize(w, ImVec2(width, height), cond); });
}

void set_window_collapsed(const char* name, bool collapsed, int condition) {
    const int cond = condition_or_always(condition);
    named_window("set_window_collapsed", name, cond,
                 [&](ImGuiWindow* w) { ImGui::SetWindowCollapsed(w, collapsed, cond); });
}

void set_window_focus(const char* name) {
    // Null has a meaning here, so the name does not go through named_window, which requires one.
    if (detail::frame_context("set_window_focus")) ImGui::SetWindowFocus(name);
}

// --- the current window -----------------------------------------------------------

float get_window_width() {
    return detail::frame_window("get_window_width") ? ImGui::GetWindowWidth() : 0.0f;
}

float get_window_height() {
    return detail::frame_window("get_window_height") ? ImGui::GetWindowHeight() : 0.0f;
}

void get_window_pos_size(float* x, float* y, float* width, float* height) {
    // Without a window the outputs keep their old values rather than becoming 0, so the host
    // should set them beforehand.
    if (!detail::frame_window("get_window_pos_size")) return;
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    if (x != nullptr) *x = pos.x;
    if (y != nullptr) *y = pos.y;
    if (width != nullptr) *width = size.x;
    if (height != nullptr) *height = size.y;
}

bool is_window_hovered() {
    // With no flags set, the current window itself is meant and not its children.
    return detail::frame_window("is_window_hovered") && ImGui::IsWindowHovered(0);
}

bool is_any_window_hovered() {
    // The question is not about the current window, so a running frame is enough and frame_window
    // is not asked.
    return detail::frame_context("is_any_window_hovered") &&
           ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow);
}

} // namespace qvk::imgui
