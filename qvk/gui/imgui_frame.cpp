// The GUI frame cycle: frame_begin feeds the frame's input and starts Dear
// ImGui's frame, frame_end and the counters nest, frame_render closes what
// was left open and hands the draw data to the renderer.
#include "qvk/gpu/renderer.h"
#include "qvk/gui/imgui_addon_registries_private.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_widgets_private.h"
#include "qvk/platform/x11_keyboard.h"
#include "qvk/platform/x11_window.h"
#include "qvk/renderer_gl/gui_imgui.h"
#include "qvk/support/imgui_compat/imgui_compat.h"

#include <imgui/imgui_internal.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace qvk::imgui {

namespace {

using detail::state;
namespace compat = imgui_compat;

// Replaces a dt that is zero, negative or NaN, each of which fails the `dt > 0.0f` test in
// frame_begin. Dear ImGui asserts on a step that is not positive.
constexpr float DEFAULT_DT = 1.0f / 60.0f;
// Windows virtual keys of the side-less modifiers.
constexpr unsigned VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12;
constexpr unsigned char KEY_DOWN_BIT = 0x80;

// The list is built on first use, so a step can be added at whatever point of start-up its owner
// runs.
std::vector<detail::RepairStep>& repair_steps() {
    static std::vector<detail::RepairStep> steps;
    return steps;
}

// A modifier counts as down if the X11 keyboard state or the last key event of either side says
// so. The tried flag is set before the open, so a display that cannot be opened is not tried again
// each frame. Without a display the zeroed array reads as all keys up, and the key events alone
// decide.
void modifiers_read(ImGuiIO& io) {
    detail::BindingState& s = state();
    if (!s.x11_display_tried) {
        s.x11_display_tried = true;
        s.x11_display = platform::x11_display_open(nullptr);
    }
    unsigned char keys[platform::VIRTUAL_KEY_COUNT] = {};
    if (s.x11_display != nullptr) platform::x11_keyboard_read_state(s.x11_display, keys);
    auto down = [&](unsigned vk, compat::Key left, compat::Key right) {
        return (keys[vk] & KEY_DOWN_BIT) != 0 || compat::KeyLastDown(left) || compat::KeyLastDown(right);
    };
    io.KeyCtrl = down(VK_CONTROL, compat::Key_LeftCtrl, compat::Key_RightCtrl);
    io.KeyShift = down(VK_SHIFT, compat::Key_LeftShift, compat::Key_RightShift);
    io.KeyAlt = down(VK_MENU, compat::Key_LeftAlt, compat::Key_RightAlt);
    io.KeySuper = false;
}

// The lock is held from the first read to the clear. Released in between, a character queued by
// another thread would be cleared without ever being fed. Units go in one by one in queue order
// because Dear ImGui joins the two halves of a surrogate pair itself.
void chars_feed(ImGuiIO& io) {
    detail::CharQueue& q = detail::char_queue();
    ThreadLockScope hold(q.lock);
    for (std::uint32_t unit : q.units)
        io.AddInputCharacterUTF16(static_cast<ImWchar16>(unit));
    q.units.clear();
}

// Checks of what the next NewFrame asserts on.
bool frame_can_start(int width, int height) {
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* why = nullptr;
    if (width < 0 || height < 0)
        why = "negative display size";
    else if (io.Fonts->Fonts.Size == 0 || !io.Fonts->IsBuilt())
        why = "no built font (rebuild_all_fonts first)";
    else if (!(style.Alpha >= 0.0f && style.Alpha <= 1.0f))
        why = "style Alpha outside 0..1";
    else if (!(style.WindowMinSize.x >= 1.0f && style.WindowMinSize.y >= 1.0f))
        why = "style WindowMinSize below 1";
    if (why == nullptr) return true;
    detail::warn("frame_begin", why);
    return false;
}

// Has the shape of Dear ImGui's error-log callback, so it serves both the recovery call and the
// direct calls below. Text beyond 511 characters is cut.
void recovery_line(void*, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    detail::warn("frame_render", text);
}

// Dear ImGui's ErrorCheckEndFrameRecover, window by window, with the stacks
// its 1.86 recovery leaves (fonts, item flags, disabled blocks) popped before
// each End: End asserts on any of them.
void frame_repair() {
    ImGuiContext& g = *GImGui;
    // Clippers left begun are the innermost things open; then the binding's
    // own scopes, since 1.86's recovery would end a parent's tab bar or table
    // from inside a child still open in it.
    detail::list_clippers_end_open();
    detail::frame_scopes_close("frame_render");
    // Each pass ends the innermost window. With the implicit window, A and a child of A open, the
    // first pass ends the child, the second ends A, and the third cleans the implicit window's
    // stacks and leaves the loop.
    while (g.CurrentWindowStack.Size > 0) {
        detail::window_stacks_unwind("frame_render");
        ImGui::ErrorCheckEndWindowRecover(recovery_line, nullptr);
        if (g.CurrentWindowStack.Size == 1) break; // the implicit window, ended by Render
        ImGuiWindow* window = g.CurrentWindow;
        // The flag picks the matching call: Dear ImGui asserts when a child window is closed with
        // End or a plain one with EndChild.
        if (window->Flags & ImGuiWindowFlags_ChildWindow) {
            recovery_line(nullptr, "Recovered from missing EndChild() for '%s'", window->Name);
            ImGui::EndChild();
        } else {
            recovery_line(nullptr, "Recovered from missing End() for '%s'", window->Name);
            ImGui::End();
        }
    }
    while (compat::ShadowColorStackSize() > 0) {
        detail::warn("frame_render", "popped a style colour left pushed");
        compat::PopShadowColor();
    }
    detail::color_pushes_forget("frame_render");
    // Added steps run last, once the windows left open have been ended.
    for (detail::RepairStep step : repair_steps())
        step("frame_render");
}

} // namespace

namespace detail {

// Null and already known steps are dropped, so an owner that registers again at every start, as
// imnodes_context_create does, still runs once per frame.
void frame_repair_step_add(RepairStep step) {
    if (step == nullptr) return;
    for (RepairStep known : repair_steps())
        if (known == step) return;
    repair_steps().push_back(step);
}

} // namespace detail

// Only the first call after a render takes its arguments and starts a Dear ImGui frame. Nested
// calls ignore theirs and just raise both counters: begin, begin, end, end moves frame_counter 1,
// 2, 1, 0 while begin_counter stays at 2 until frame_render. When the frame cannot start, neither
// counter moves.
void frame_begin(int width, int height, int mouse_x, int mouse_y, bool left, bool right, float wheel,
                 float dt) {
    detail::BindingState& s = state();
    if (!s.initialized) return;
    if (s.begin_counter == 0) {
        if (!frame_can_start(width, height)) return;
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
        io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
        io.DeltaTime = dt > 0.0f ? dt : DEFAULT_DT;
        modifiers_read(io);
        io.MousePos = ImVec2(static_cast<float>(mouse_x), static_cast<float>(mouse_y));
        io.MouseDown[0] = left;
        io.MouseDown[1] = right;
        // Added, not assigned, so wheel movement already gathered in io is kept.
        io.MouseWheel += wheel;
        chars_feed(io);
        // Must come before NewFrame, which works out presses and releases from the key state it
        // finds.
        compat::KeyEventsApply();
        ImGui::NewFrame();
        s.in_frame = true;
        s.window_counter = 0;
    }
    ++s.frame_counter;
    ++s.begin_counter;
}

// A surplus call leaves the counter at 0, so it cannot unbalance a later frame.
void frame_end() {
    detail::BindingState& s = state();
    if (s.initialized && s.frame_counter > 0) --s.frame_counter;
}

// True only when draw data went to the renderer. While a begin or a frame_counter_inc is still
// unmatched it returns false without a log line, and the frame stays open for the outer caller.
bool frame_render(Renderer* renderer) {
    detail::BindingState& s = state();
    if (!s.initialized || s.frame_counter != 0) return false;
    if (!s.in_frame) {
        detail::warn("frame_render", "no GUI frame was begun");
        s.begin_counter = 0;
        return false;
    }
    // Drawn before the repair and Render, because its window needs a frame that is still open.
    if (s.notice_armed)
        show_new_version_window(&s.notice_armed, s.notice_title.c_str(), s.notice_message.c_str(),
                                s.notice_link.c_str());
    frame_repair();
    ImGui::Render();
    // Both are reset before the draw data and renderer are checked, so a render that fails there
    // still lets the next frame_begin start a new frame.
    s.in_frame = false;
    s.begin_counter = 0;
    ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return false;
    if (renderer == nullptr) {
        detail::warn("frame_render", "no renderer");
        return false;
    }
    renderer->imgui_render_draw_data(data);
    return true;
}

int frame_begin_counter_get() {
    return state().begin_counter;
}

// Moves only frame_counter: it starts no frame, but holds frame_render back until a matching
// decrement.
int frame_counter_inc() {
    return ++state().frame_counter;
}

int frame_counter_dec() {
    detail::BindingState& s = state();
    if (s.frame_counter > 0) --s.frame_counter;
    return s.frame_counter;
}

} // namespace qvk::imgui
