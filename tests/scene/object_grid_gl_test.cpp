// A plain object's grid and tripod drawn by the OpenGL renderer into a
// headless compatibility context and read back.
#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "qvk/renderer_gl/renderer_opengl.h"
#include "qvk/scene/object.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

using namespace qvk;
using test::gl_read_pixel;
using test::Rgba;

namespace {

constexpr Rgba YELLOW{255, 255, 0, 255};
constexpr Rgba GREY{179, 179, 179, 255};

class ObjectGridGlTest : public test::GlRendererTest {
protected:
    void SetUp() override {
        GlRendererTest::SetUp();
        if (HasFatalFailure()) return;
        renderer.set_viewport(nullptr, 0, 0, 64, 64);
        renderer.set_depth_test_state(false);
        // 12 units across 64 pixels: world x maps to pixel 32 + 5.33 x.
        renderer.set_projection_matrix(
            mat4(glm::value_ptr(glm::ortho(-6.0f, 6.0f, -6.0f, 6.0f, 0.1f, 100.0f))), true);
        object = new Object();
        object->set_display_grid_state(true);
        object->set_display_tripod_state(true);
    }
    void TearDown() override {
        object->release(nullptr);
        GlRendererTest::TearDown();
    }
    void draw_from(glm::vec3 eye, glm::vec3 up) {
        renderer.set_view_matrix(mat4(glm::value_ptr(glm::lookAt(eye, glm::vec3(0), up))), true);
        renderer.clear_color_buffer_4f(0, 0, 0, 1);
        object->_render(&renderer);
        renderer.finish();
    }
    // Lines land on either side of their ideal pixel: look one pixel around.
    static bool seen_near(int x, int y, const Rgba& colour) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (test::near(gl_read_pixel(x + dx, y + dy), colour, 3)) return true;
        return false;
    }

    Object* object = nullptr;
};

} // namespace

TEST_F(ObjectGridGlTest, SeenFromAboveTheCentreLinesAreYellowAndTheAxesRedAndBlue) {
    // Looking down with -z up: world (x, z) lands at pixel (32 + 5.33 x, 32 - 5.33 z).
    draw_from({0, 10, 0}, {0, 0, -1});
    EXPECT_TRUE(seen_near(37, 32, test::RED)) << "x axis at x = 1";
    EXPECT_TRUE(seen_near(32, 27, test::BLUE)) << "z axis at z = 1";
    EXPECT_TRUE(seen_near(27, 32, YELLOW)) << "centre line at x = -1";
    EXPECT_TRUE(seen_near(32, 37, YELLOW)) << "centre line at z = -1";
    EXPECT_TRUE(seen_near(16, 48, GREY)) << "grid line x = -3";
    EXPECT_TRUE(seen_near(5, 5, YELLOW)) << "frame corner (-5, 5)";
    EXPECT_EQ(gl_read_pixel(2, 40), (Rgba{0, 0, 0, 255})) << "outside the grid";
    EXPECT_EQ(gl_read_pixel(35, 40), (Rgba{0, 0, 0, 255})) << "inside a cell";
}

TEST_F(ObjectGridGlTest, SeenFromTheFrontTheYAxisIsGreen) {
    draw_from({0, 0, 10}, {0, 1, 0});
    EXPECT_TRUE(seen_near(32, 37, test::GREEN)) << "y axis at y = 1";
    EXPECT_TRUE(seen_near(37, 32, test::RED));
    EXPECT_EQ(gl_read_pixel(32, 50), (Rgba{0, 0, 0, 255})) << "beyond the y axis";
}
