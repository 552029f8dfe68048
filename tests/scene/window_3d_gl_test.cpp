// Window_3D on the OpenGL renderer in a real headless context: a camera
// looking at a plain object's ground grid puts the grid's yellow centre lines
// through the centre pixels of the window's viewport, and nothing outside it.
#include "qvk/scene/window_3d.h"

#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "qvk/renderer_gl/renderer_opengl.h"
#include "qvk/scene/camera.h"
#include "qvk/scene/object.h"
#include "qvk/scene/scene.h"
#include "qvk/scene/scene_renderer.h"

#include <gtest/gtest.h>

namespace {

using namespace qvk;

bool yellow(const test::Rgba& p) {
    return p[0] > 200 && p[1] > 200 && p[2] < 80;
}

bool black(const test::Rgba& p) {
    return p[0] < 20 && p[1] < 20 && p[2] < 20;
}

// Lines two pixels wide land on either side of the centre.
bool yellow_near(int x, int y, bool along_x) {
    for (int d = -1; d <= 1; ++d)
        if (yellow(test::gl_read_pixel(along_x ? x + d : x, along_x ? y : y + d))) return true;
    return false;
}

class Window3DGlTest : public test::GlRendererTest {
protected:
    void SetUp() override {
        GlRendererTest::SetUp();
        if (HasFatalFailure()) return;
        // The grid draws its yellow frame over its grey lines at the same
        // depth: with the depth test on, a LESS test keeps the grey ones.
        renderer.set_depth_test_state(false);
        auto* object = new Object();
        object->set_display_grid_state(true);
        object->set_grid_params(10, 10, 10, 10, true, true);
        scene.add_node(object);
        camera.set_position(vec4(0, 6, 6, 1));
        camera.set_lookat(vec4(0, 0, 0, 1));
        camera.set_aspect(1.0f);
        window.set_renderer(&renderer);
        window.set_scene(&scene);
        window.set_camera(&camera);
        window.set_scene_renderer(&scene_renderer);
    }
    Scene scene;
    Camera camera;
    SceneRenderer scene_renderer;
    Window_3D window;
};

TEST_F(Window3DGlTest, CentreLinesCrossTheViewportsCentre) {
    struct Case {
        int x, y, size;
    };
    for (const Case& c : {Case{0, 0, 64}, Case{24, 8, 32}}) {
        renderer.set_scissor_test_state(false);
        renderer.set_viewport(nullptr, 0, 0, 64, 64);
        renderer.clear_color_depth_buffers_4f(0, 0, 0, 1, 1);
        renderer.set_scissor_test_state(true);
        window.set_viewport(c.x, c.y, c.size, c.size);
        ASSERT_TRUE(window.render());
        const int cx = c.x + c.size / 2, cy = c.y + c.size / 2;
        const int step = c.size / 5;
        for (int d : {-step, step}) {
            EXPECT_TRUE(yellow_near(cx, cy + d, true)) << "the line along z, at " << cx << "," << cy + d;
            EXPECT_TRUE(yellow_near(cx + d, cy, false)) << "the line along x, at " << cx + d << "," << cy;
        }
        EXPECT_FALSE(yellow(test::gl_read_pixel(cx + step / 2 + 1, cy + step / 2 + 1)))
            << "between the lines";
        if (c.x > 0) {
            // The scissor box keeps the draw inside the viewport.
            EXPECT_TRUE(black(test::gl_read_pixel(c.x - 2, cy)));
            EXPECT_TRUE(black(test::gl_read_pixel(cx, c.y + c.size + 2)));
        }
    }
}

} // namespace
