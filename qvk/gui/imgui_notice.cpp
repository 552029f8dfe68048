// The update-notice window (what is shown, and when, is the host's choice)
// and Dear ImGui's own debug windows.
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_style.h"
#include "qvk/renderer_gl/gui_imgui.h"
#include "qvk/support/imgui_compat/imgui_compat.h"
#include "qvk/support/imspinner/imspinner.h"

#include <cstdio>
#include <string>

namespace qvk::imgui {

namespace {

using detail::state;

// Codes of WindowBg, TitleBg, TitleBgActive, Button, ButtonHovered and Text.
constexpr int SAVED_CODES[] = {1, 2, 5, 9, 14, 24};
// Entry i names the same colour as SAVED_CODES[i]: colours are saved through this list and
// restored through the codes. Both need the same order and length, and a colour the notice changes
// must stand in both, or it would leak into the host's other windows.
constexpr ImGuiCol SAVED_COLORS[] = {ImGuiCol_WindowBg, ImGuiCol_TitleBg,       ImGuiCol_TitleBgActive,
                                     ImGuiCol_Button,   ImGuiCol_ButtonHovered, ImGuiCol_Text};
constexpr int SAVED_COUNT = sizeof SAVED_CODES / sizeof SAVED_CODES[0];

// Null keeps the text held before, while an empty string replaces it, so a host can switch the
// notice on or off without sending its texts again.
void text_keep(std::string& kept, const char* given) {
    if (given != nullptr) kept = given;
}

void spacings(int count) {
    for (int i = 0; i < count; ++i)
        ImGui::Spacing();
}

// SameLine with a spacing of 10 puts the three spinners in one row; none follows the last, so the
// next item starts on a new line.
void notice_spinners() {
    const ImColor green(0.4f, 0.8f, 0.4f, 1.0f);
    ImSpinner::SpinnerRotateSegmentsPulsar("pulsar", 16, 2, green, 1.1f, 3, 3);
    ImGui::SameLine(0, 10);
    ImSpinner::SpinnerPointsArcBounce("ArcBounce", 16, 2, green, 3, 12, 3, 0.3f);
    ImGui::SameLine(0, 10);
    ImSpinner::SpinnerDnaDots("DnaDots", 16, 3, green, 2, 8, 0.5f, true);
}

} // namespace

// Nothing is drawn here: the flag and the texts are only stored in the shared binding state.
void set_new_version_window_data(bool show, const char* title, const char* message, const char* link) {
    detail::BindingState& s = state();
    s.notice_armed = show;
    text_keep(s.notice_title, title);
    text_keep(s.notice_message, message);
    text_keep(s.notice_link, link);
}

// The colours are written straight into the shared style rather than pushed, so every early return
// must come before the first write; after it, control has to reach the restoring loop.
void show_new_version_window(bool* open, const char* title, const char* message, const char* link) {
    if (open == nullptr) {
        detail::warn("show_new_version_window", "no open flag");
        return;
    }
    if (!detail::check_frame("show_new_version_window")) return;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Begin clears this copy when the close button is clicked, and the host's flag is written
    // once, at the end. The flag is not tested before drawing, so whether to show the window is
    // settled by calling or not.
    bool local_open = *open;
    ImGuiStyle& style = ImGui::GetStyle();
    ImVec4 saved[SAVED_COUNT];
    for (int i = 0; i < SAVED_COUNT; ++i)
        saved[i] = style.Colors[SAVED_COLORS[i]];
    style.Colors[ImGuiCol_WindowBg] = ImVec4(0.1f, 0.1f, 0.1f, 1);
    style.Colors[ImGuiCol_TitleBg] = style.Colors[ImGuiCol_TitleBgActive] = ImVec4(1, 0.7f, 0, 1);
    style.Colors[ImGuiCol_Button] = ImVec4(0.3f, 0.3f, 0.3f, 1);
    style.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.4f, 0.4f, 0.4f, 1);
    // Begin draws the title with the text colour of that moment: black on the orange bar. The
    // body's orange text is set only after it.
    style.Colors[ImGuiCol_Text] = ImVec4(0, 0, 0, 1);

    // The counter advances for titled windows too. A counter of 2 before an untitled call names
    // the window "window(3)", since Dear ImGui does not accept an empty name.
    ++state().window_counter;
    char fallback[32];
    if (title == nullptr || title[0] == '\0') {
        std::snprintf(fallback, sizeof fallback, "window(%d)", state().window_counter);
        title = fallback;
    }
    // A display of 1280 x 720 gives halves of 640 and 360 and a window corner at (490, 280).
    const int half_w = static_cast<int>(display.x) / 2, half_h = static_cast<int>(display.y) / 2;
    // Once places the window the first time only, so the user can drag it afterwards; the size is
    // forced at every call.
    ImGui::SetNextWindowPos(ImVec2(float(half_w - 150), float(half_h - 80)), ImGuiCond_Once);
    ImGui::SetNextWindowSize(ImVec2(280, 160), ImGuiCond_Always);
    ImGui::Begin(title, &local_open, ImGuiWindowFlags_NoResize);
    style.Colors[ImGuiCol_Text] = ImVec4(1, 0.7f, 0, 1);
    spacings(2);
    // The message is not a format string: a percent sign in it is shown as it stands.
    if (message != nullptr) ImGui::TextUnformatted(message);
    spacings(2);
    notice_spinners();
    spacings(4);
    // Dear ImGui shows only what precedes "##"; the rest just makes the button's id distinct.
    if (ImGui::Button("> DOWNLOAD <##_qvn_new_version_", ImVec2(140, 24))) detail::url_open_async(link);
    ImGui::End();
    // The colours go back only after End, when nothing of this window is left to draw.
    for (int i = 0; i < SAVED_COUNT; ++i)
        set_color(SAVED_CODES[i], saved[i].x, saved[i].y, saved[i].z, saved[i].w);
    *open = local_open;
}

void show_new_version_frame(Renderer* renderer, RenderWindow* window, int width, int height, int mouse_x,
                            int mouse_y, bool left, bool right, float wheel, float dt, bool* open,
                            const char* title, const char* message, const char* link) {
    // GetIO below needs a current Dear ImGui context, so setup has to succeed first.
    if (!init(renderer, window)) return;
    // The display size the GUI already holds; a fresh context holds none
    // (-1, which no frame may start with), and then the two sizes given.
    ImVec2 display = ImGui::GetIO().DisplaySize;
    if (display.x < 0.0f || display.y < 0.0f) display = ImVec2(float(width), float(height));
    frame_begin(static_cast<int>(display.x), static_cast<int>(display.y), mouse_x, mouse_y, left, right,
                wheel, dt);
    // This call may return early, for example on a null open flag; frame_end still runs and closes
    // the frame begun above.
    show_new_version_window(open, title, message, link);
    frame_end();
}

void frame_show_test_window() {
    if (!state().initialized) return;
    if (!detail::check_frame("frame_show_test_window")) return;
    // The flags are fresh at every call, so a click on a close button is forgotten and the window
    // is back at the next call. The other debug windows below do the same.
    bool metrics = true, demo = true;
    ImGui::ShowMetricsWindow(&metrics);
    ImGui::ShowDemoWindow(&demo);
}

void show_metrics_window() {
    if (!detail::check_frame("show_metrics_window")) return;
    bool open = true;
    ImGui::ShowMetricsWindow(&open);
}

void show_debug_log_window() {
    if (!detail::check_frame("show_debug_log_window")) return;
    bool open = true;
    imgui_compat::ShowDebugLogWindow(&open);
}

void show_stack_tool_window() {
    if (!detail::check_frame("show_stack_tool_window")) return;
    bool open = true;
    ImGui::ShowStackToolWindow(&open);
}

} // namespace qvk::imgui
