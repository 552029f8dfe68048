// Lines and tripods drawn by the OpenGL renderer on a real Mesa context and
// read back as pixels.
#include "common/gl_context.h"
#include "qvk/gpu/gpu_program_mgr.h"
#include "qvk/objects/polyline.h"
#include "qvk/objects/tripod_visualizers.h"
#include "qvk/renderer_gl/renderer_opengl.h"
#include "qvk/scene/camera.h"

#include <GL/gl.h>
#include <gtest/gtest.h>


namespace qvk {
namespace {

using test::gl_read_pixel;
using test::Rgba;

class LinesGlTest : public test::GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        ASSERT_TRUE(renderer.start());
        glViewport(0, 0, 64, 64);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        renderer.stop();
        GlContextTest::TearDown();
    }
    // Lit anywhere in the 3x3 block around (x, y): line rasterisation may
    // step past a given pixel centre.
    static bool lit_near(int x, int y, Rgba colour) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (test::near(gl_read_pixel(x + dx, y + dy), colour, 8)) return true;
        return false;
    }
    RendererOpenGL renderer;
};

struct LoopCase {
    int mode;
    bool second_edge;
    bool closing_edge;
};
class LineLoopGlTest : public LinesGlTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LineLoopGlTest, OnlyALineLoopClosesItsLastEdge) {
    const LoopCase c = GetParam();
    Polyline* p = new Polyline();
    p->add_ref();
    ASSERT_TRUE(p->initialize(3, c.mode));
    p->set_vertex_position(0, -0.5f, -0.5f, 0.0f);
    p->set_vertex_position(1, 0.5f, -0.5f, 0.0f);
    p->set_vertex_position(2, 0.5f, 0.5f, 0.0f);
    p->set_vertices_color(vec4(0, 1, 0, 1), nullptr);
    p->render(&renderer, nullptr);
    glFinish();
    EXPECT_TRUE(lit_near(32, 16, test::GREEN)); // first edge
    EXPECT_EQ(lit_near(48, 32, test::GREEN), c.second_edge);
    EXPECT_EQ(lit_near(32, 32, test::GREEN), c.closing_edge);
    p->release(&renderer);
}
INSTANTIATE_TEST_SUITE_P(Modes, LineLoopGlTest,
                         ::testing::Values(LoopCase{LINE_RENDER_MODE_LINE_LOOP, true, true},
                                           LoopCase{LINE_RENDER_MODE_LINE_STRIP, true, false},
                                           LoopCase{LINE_RENDER_MODE_LINES, false, false}));

TEST_F(LinesGlTest, CameraTripodDrawsTheXAxisRedInItsInsetAndRestoresTheViewport) {
    aux::TripodVisualizerCamera tripod;
    ASSERT_TRUE(tripod.init(&renderer));
    EXPECT_TRUE(tripod.is_modern_path());
    Camera* scene_camera = new Camera();
    scene_camera->add_ref();
    scene_camera->set_view_params(vec4(0, 0, 5, 1), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0), true);
    tripod.render(&renderer, scene_camera, 0, 0, 32, 32);
    glFinish();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 64);
    // The X axis runs right from the inset's centre, Y up; nothing lands outside the inset.
    EXPECT_TRUE(lit_near(21, 16, test::RED));
    EXPECT_TRUE(lit_near(16, 21, test::GREEN));
    EXPECT_TRUE(test::near(gl_read_pixel(48, 48), Rgba{0, 0, 0, 255}));
    tripod.cleanup(&renderer);
    EXPECT_EQ(tripod.get_program(), nullptr);
    scene_camera->release(&renderer);
}

} // namespace
} // namespace qvk
