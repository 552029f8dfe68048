// Lines and tripods drawn by the OpenGL renderer on a real Mesa context and
// read back as pixels.
#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/gpu_program_mgr.h"
#include "qvk/objects/particle_system.h"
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

// The tests here share a cleared 64 by 64 target. With positions used as clip coordinates, pixel =
// (value + 1) * 32, so -0.5, 0 and 0.5 map to 16, 32 and 48.
class LinesGlTest : public test::GlRendererTest {
protected:
    void SetUp() override {
        GlRendererTest::SetUp();
        // A fatal assertion leaves only the function it is in, so the base setup may have failed
        // and still returned here. The GL calls below need its context.
        if (HasFatalFailure()) return;
        glViewport(0, 0, 64, 64);
        glClearColor(0, 0, 0, 1);
        // Depth is cleared along with colour, or values left from earlier drawing could hide the
        // new lines.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Lit anywhere in the 3x3 block around (x, y): line rasterisation may
    // step past a given pixel centre.
    static bool lit_near(int x, int y, Rgba colour) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (test::near(gl_read_pixel(x + dx, y + dy), colour, 8)) return true;
        return false;
    }
};

// The mode decides how three vertices are joined: second_edge is the line from vertex 1 to 2,
// closing_edge the one from 2 back to 0.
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
    // The vertices must exist before positions can be set, so initialize comes first and also
    // fixes the mode.
    ASSERT_TRUE(p->initialize(3, c.mode));
    p->set_vertex_position(0, -0.5f, -0.5f, 0.0f);
    p->set_vertex_position(1, 0.5f, -0.5f, 0.0f);
    p->set_vertex_position(2, 0.5f, 0.5f, 0.0f);
    p->set_vertices_color(vec4(0, 1, 0, 1), nullptr);
    p->render(&renderer, nullptr);
    glFinish();
    EXPECT_TRUE(lit_near(32, 16, test::GREEN)); // first edge
    // The corners fall on pixels (16, 16), (48, 16) and (48, 48). The probes are the edge
    // midpoints: (48, 32) for the second edge and (32, 32) for the closing diagonal.
    EXPECT_EQ(lit_near(48, 32, test::GREEN), c.second_edge);
    EXPECT_EQ(lit_near(32, 32, test::GREEN), c.closing_edge);
    p->release(&renderer);
}
// Separate lines use vertices in pairs, so with three of them only 0-1 is drawn and the last is
// left over.
INSTANTIATE_TEST_SUITE_P(Modes, LineLoopGlTest,
                         ::testing::Values(LoopCase{LINE_RENDER_MODE_LINE_LOOP, true, true},
                                           LoopCase{LINE_RENDER_MODE_LINE_STRIP, true, false},
                                           LoopCase{LINE_RENDER_MODE_LINES, false, false}));

// Positions pass through with no matrix, so the coordinates a test sets are already clip
// coordinates.
constexpr const char* kPassVs = R"(#version 150
in vec4 qvn3d_Position;
in vec4 qvn3d_Color;
out vec4 v_color;
void main() {
  gl_Position = qvn3d_Position;
  v_color = qvn3d_Color;
}
)";
// An adjacency line arrives as four vertices. Only 1 and 2, the segment itself, are emitted; 0 and
// 3 are the neighbours.
constexpr const char* kPassGs = R"(#version 150
layout(lines_adjacency) in;
layout(line_strip, max_vertices = 2) out;
in vec4 v_color[];
out vec4 g_color;
void main() {
  for (int i = 1; i <= 2; ++i) {
    gl_Position = gl_in[i].gl_Position;
    g_color = v_color[i];
    EmitVertex();
  }
  EndPrimitive();
}
)";
// The input is g_color, which the geometry shader writes, so this shader needs that stage in
// between. kColourPs below reads v_color straight from the vertex shader instead.
constexpr const char* kPassPs = R"(#version 150
in vec4 g_color;
out vec4 Out_Color;
void main() {
  Out_Color = g_color;
}
)";

TEST_F(LinesGlTest, AdjacencyLinesReachAGeometryShaderWithTheirNeighbours) {
    // The pixel shader comes before the geometry shader in the argument list.
    GpuProgram* program = GpuProgramMgr::get().create_gpu_program_from_shaders(&renderer, kPassVs, kPassPs,
                                                                                kPassGs, nullptr, nullptr,
                                                                                nullptr, nullptr);
    ASSERT_TRUE(program && program->is_valid()) << (program ? program->get_shaders_info_log() : "");
    Polyline* p = new Polyline();
    p->add_ref();
    ASSERT_TRUE(p->initialize(4, LINE_RENDER_MODE_LINES_ADJACENCY));
    // Neighbour, segment start, segment end, neighbour: only the middle segment is drawn.
    const float xs[4] = {-0.9f, -0.5f, 0.5f, 0.9f};
    for (int i = 0; i < 4; ++i) p->set_vertex_position(uint64_t(i), xs[i], 0.0f, 0.0f);
    p->set_vertices_color(vec4(0, 0, 1, 1), nullptr);
    // The program has to be active during render, since it is what turns the four vertices into
    // one visible segment.
    ASSERT_TRUE(program->activate(&renderer));
    p->render(&renderer, nullptr);
    program->deactivate(&renderer);
    glFinish();
    EXPECT_TRUE(lit_near(32, 32, test::BLUE));
    EXPECT_TRUE(lit_near(20, 32, test::BLUE));
    // Pixel 6 lies between the left neighbour near 3 and the segment start at 16, and 58 lies
    // between the end at 48 and the right neighbour near 61. Either would be lit if the neighbours
    // were joined to the segment.
    EXPECT_FALSE(lit_near(6, 32, test::BLUE));
    EXPECT_FALSE(lit_near(58, 32, test::BLUE));
    p->release(&renderer);
    // The program was created through the manager and is given back there, whereas the polyline is
    // released directly.
    GpuProgramMgr::get().release_resource(&renderer, program, nullptr);
}

constexpr const char* kColourPs = R"(#version 150
in vec4 v_color;
out vec4 Out_Color;
void main() {
  Out_Color = v_color;
}
)";

// The attribute mode the store takes from a program must not outlive it: the
// next draw without a program feeds the fixed-function arrays again, whether
// of another line or of the same one.
TEST_F(LinesGlTest, LinesWithoutAProgramAreDrawnAfterOneWithAProgram) {
    GpuProgram* program = GpuProgramMgr::get().create_gpu_program_from_shaders(
        &renderer, kPassVs, kColourPs, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(program && program->is_valid()) << (program ? program->get_shaders_info_log() : "");
    // The three draws use different heights and colours, so each probe tells which draw reached
    // the screen: y = 0.5, -0.5 and 0 land on rows 48, 16 and 32.
    auto place = [](Polyline* p, float y, vec4 colour) {
        p->set_vertex_position(0, -0.5f, y, 0.0f);
        p->set_vertex_position(1, 0.5f, y, 0.0f);
        p->set_vertices_color(colour, nullptr);
    };
    Polyline* shaded = new Polyline();
    Polyline* plain = new Polyline();
    for (Polyline* p : {shaded, plain}) {
        p->add_ref();
        ASSERT_TRUE(p->initialize(2, LINE_RENDER_MODE_LINES));
    }
    place(shaded, 0.5f, vec4(0, 0, 1, 1));
    place(plain, -0.5f, vec4(0, 1, 0, 1));
    ASSERT_TRUE(program->activate(&renderer));
    shaded->render(&renderer, nullptr);
    program->deactivate(&renderer);
    // This is the first draw after the program is off, from a line that never used it. The later
    // red draw repeats the check with the line that did.
    plain->render(&renderer, nullptr);
    // Moved off its first pixels, so the depth test cannot hide a redraw.
    place(shaded, 0.0f, vec4(1, 0, 0, 1));
    shaded->render(&renderer, nullptr);
    glFinish();
    EXPECT_TRUE(lit_near(32, 48, test::BLUE));
    EXPECT_TRUE(lit_near(32, 16, test::GREEN));
    EXPECT_TRUE(lit_near(32, 32, test::RED));
    shaded->release(&renderer);
    plain->release(&renderer);
    GpuProgramMgr::get().release_resource(&renderer, program, nullptr);
}

TEST_F(LinesGlTest, LivingParticlesAreDrawnAsPoints) {
    ParticleSystem* s = new ParticleSystem();
    s->add_ref();
    ASSERT_TRUE(s->initialize(3));
    ParticlePool& pool = *s->get_particle_pool();
    // Both lists need one entry for each of the 3 particles given to initialize, as position and
    // life are matched by index.
    pool.position3 = {vec3(-0.5f, 0, 0), vec3(0, 0, 0), vec3(0.5f, 0, 0)};
    pool.life = {0.5f, 0.0f, 0.5f};
    // The update refreshes what is drawn from the life values without ageing the particles. A life
    // of 0.5 gives alpha 0.5, about 128 of 255, and the middle particle with life 0 is left out.
    s->update_particles_lifetime(0.0f);
    // Larger points cover more than one pixel, so the probes do not depend on exact point
    // placement.
    glPointSize(3.0f);
    s->render(&renderer, nullptr);
    glFinish();
    EXPECT_TRUE(lit_near(16, 32, test::Rgba{255, 255, 255, 128}));
    EXPECT_TRUE(lit_near(48, 32, test::Rgba{255, 255, 255, 128}));
    EXPECT_FALSE(lit_near(32, 32, test::Rgba{255, 255, 255, 128})); // the dead one
    // Half their life gone: white at half alpha.
    s->release(&renderer);
}

TEST_F(LinesGlTest, CameraTripodDrawsTheXAxisRedInItsInsetAndRestoresTheViewport) {
    aux::TripodVisualizerCamera tripod;
    ASSERT_TRUE(tripod.init(&renderer));
    EXPECT_TRUE(tripod.is_modern_path());
    Camera* scene_camera = new Camera();
    scene_camera->add_ref();
    // Looking from +Z at the origin with Y up puts +X to the right on screen, which the red and
    // green probes depend on.
    scene_camera->set_view_params(vec4(0, 0, 5, 1), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0), true);
    // The inset is 32 by 32 at the lower left corner, so its centre is pixel (16, 16) and the
    // probes sit 5 pixels along each axis.
    tripod.render(&renderer, scene_camera, 0, 0, 32, 32);
    glFinish();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Entries 2 and 3 are the width and height; 32 here would mean the inset's viewport was left
    // in place.
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 64);
    // The X axis runs right from the inset's centre, Y up; nothing lands outside the inset.
    EXPECT_TRUE(lit_near(21, 16, test::RED));
    EXPECT_TRUE(lit_near(16, 21, test::GREEN));
    // This pixel is outside the inset and must still hold the black, opaque clear colour.
    EXPECT_TRUE(test::near(gl_read_pixel(48, 48), Rgba{0, 0, 0, 255}));
    tripod.cleanup(&renderer);
    EXPECT_EQ(tripod.get_program(), nullptr);
    scene_camera->release(&renderer);
}

} // namespace
} // namespace qvk
