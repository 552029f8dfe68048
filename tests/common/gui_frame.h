#pragma once
// The GUI binding on a real headless context: a started RendererOpenGL, an
// off-screen render window and imgui::init_v2 with no settings file. One call
// runs a whole GUI frame (synthetic input, the widgets of a lambda, render)
// and gives its draw data; pixels come back through gl_read_pixel.
//
//   TEST_F(GuiFrameTest, ...) {
//       ImDrawData* data = run_frame([] { ImGui::Begin("w"); ImGui::End(); });
//       ASSERT_NE(data, nullptr);
//   }
#include "common/gl_context.h"
#include "qvk/renderer_gl/gui_imgui.h"
#include "qvk/renderer_gl/renderer_opengl.h"

#include <functional>

namespace qvk::test {

struct GuiInput {
    int mouse_x = -1;
    int mouse_y = -1;
    bool left = false;
    bool right = false;
    float wheel = 0.0f;
    float dt = 1.0f / 60.0f;
    // Dear ImGui's button 2, which frame_begin leaves as it is (last, so the
    // aggregate initialisers above it keep their meaning).
    bool middle = false;
};

class GuiFrameTest : public GlContextTest {
protected:
    static constexpr int WIDTH = 256;
    static constexpr int HEIGHT = 256;

    GlContextOptions context_options() const override;
    void SetUp() override;
    void TearDown() override;

    // frame_begin (WIDTH x HEIGHT, the input), the widgets, frame_end, a clear
    // of the colour buffer to clear_color, frame_render. The draw data of the
    // frame, or null when frame_render drew nothing.
    ImDrawData* run_frame(const std::function<void()>& widgets, const GuiInput& input = {});
    // Frames with the same input until `frames` have run; the last one's data.
    ImDrawData* run_frames(int frames, const std::function<void()>& widgets, const GuiInput& input = {});

    RendererOpenGL renderer;
    RenderWindow* window = nullptr;
    float clear_color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// Brings the binding's counters back to rest (after a test that left a frame
// unbalanced) and stops it.
void gui_binding_reset(Renderer* renderer);

} // namespace qvk::test
