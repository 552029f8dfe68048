/*
 * Runs whole GUI frames on a real GL context and stops the binding again even after a failed or
 * unbalanced test. SetUp brings up context, renderer, render window and GUI binding in that order,
 * and TearDown undoes them in reverse. In between, run_frame does one frame and run_frames repeats
 * it, keeping only the last draw data.
 */
#include "common/gui_frame.h"

#include "qvk/gui/imgui_context.h"

#include <GL/gl.h>

namespace qvk::test {

GlContextOptions GuiFrameTest::context_options() const {
    GlContextOptions options;
    options.width = WIDTH;
    options.height = HEIGHT;
    return options;
}

void GuiFrameTest::SetUp() {
    GlContextTest::SetUp();
    // An ASSERT in the base SetUp returns only from that function, so its failure has to be
    // checked before the context is used.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(renderer.initialize());
    ASSERT_TRUE(renderer.start());
    window = renderer.render_window_create();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(imgui::init_v2(&renderer, window, nullptr));
}

void GuiFrameTest::TearDown() {
    gui_binding_reset(&renderer);
    renderer.imgui_shutdown();
    // GoogleTest runs TearDown even after SetUp failed, so the window may still be null here.
    if (window != nullptr) renderer.render_window_kill(window);
    renderer.stop();
    renderer.terminate();
    GlContextTest::TearDown();
}

ImDrawData* GuiFrameTest::run_frame(const std::function<void()>& widgets, const GuiInput& input) {
    // Only where frame_begin starts a Dear ImGui frame, as for its own buttons.
    if (ImGui::GetCurrentContext() != nullptr && imgui::frame_begin_counter_get() == 0)
        ImGui::GetIO().MouseDown[ImGuiMouseButton_Middle] = input.middle;
    imgui::frame_begin(WIDTH, HEIGHT, input.mouse_x, input.mouse_y, input.left, input.right, input.wheel,
                       input.dt);
    if (widgets) widgets();
    imgui::frame_end();
    glViewport(0, 0, WIDTH, HEIGHT);
    gl_clear_color(clear_color[0], clear_color[1], clear_color[2], clear_color[3]);
    if (!imgui::frame_render(&renderer)) return nullptr;
    glFinish();
    return ImGui::GetDrawData();
}

ImDrawData* GuiFrameTest::run_frames(int frames, const std::function<void()>& widgets,
                                     const GuiInput& input) {
    // Stays null when frames is zero or negative; the widgets then never run.
    ImDrawData* data = nullptr;
    for (int i = 0; i < frames; ++i)
        data = run_frame(widgets, input);
    return data;
}

void gui_binding_reset(Renderer* renderer) {
    while (imgui::frame_counter_dec() > 0) {
    }
    if (imgui::frame_begin_counter_get() != 0) imgui::frame_render(renderer);
    imgui::terminate(renderer);
}

} // namespace qvk::test
