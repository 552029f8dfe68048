// Tripod and HUD programs chosen by the context version, and a HUD program
// that fails to build, on the recording renderer.
#include "common/log_capture.h"
#include "common/recording_renderer.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/texture.h"
#include "qvk/objects/hud_quad.h"
#include "qvk/objects/polyline.h"
#include "qvk/objects/tripod_visualizers.h"

#include <gtest/gtest.h>

#include <string>

using namespace qvk;

namespace {

// Reports a context version fixed at construction, so that one test can walk through many versions
// without a real context.
class VersionedRenderer : public test::RecordingRenderer {
public:
    VersionedRenderer(int major, int minor) : major_(major), minor_(minor) {}
    bool get_version(int* major, int* minor) override {
        // The base may write its own version to the outputs, so it has to run before the
        // overrides. Either pointer may be null.
        RecordingRendererBase::get_version(major, minor);
        if (major) *major = major_;
        if (minor) *minor = minor_;
        return true;
    }

private:
    int major_, minor_;
};

// The table covers both sides of the two borders: 2.1 against 3.0, and 3.1 against 3.2. The vertex
// array style changes at the first border only.
TEST(TripodVisualizer, ProgramGenerationFollowsTheContextVersion) {
    const struct {
        int major, minor;
        aux::GLSL_GENERATION generation;
    } cases[] = {{1, 5, aux::GLSL_GENERATION_120}, {2, 1, aux::GLSL_GENERATION_120},
                 {3, 0, aux::GLSL_GENERATION_130}, {3, 1, aux::GLSL_GENERATION_130},
                 {3, 2, aux::GLSL_GENERATION_150}, {3, 3, aux::GLSL_GENERATION_150},
                 {4, 0, aux::GLSL_GENERATION_150}, {4, 6, aux::GLSL_GENERATION_150}};
    for (const auto& c : cases) {
        EXPECT_EQ(aux::glsl_generation_for(c.major, c.minor), c.generation) << c.major << "." << c.minor;
        VersionedRenderer r(c.major, c.minor);
        aux::TripodVisualizerObject tripod;
        tripod.set_scale(2.0f); // nothing to scale yet
        ASSERT_TRUE(tripod.init(&r));
        EXPECT_EQ(tripod.is_modern_path(), c.major >= 3);
        EXPECT_EQ(tripod.get_tripod()->get_use_gl2_vertex_array_state(), c.major < 3);
        GpuProgram* program = tripod.get_program();
        // A second init must succeed and keep the program already built.
        EXPECT_TRUE(tripod.init(&r));
        EXPECT_EQ(tripod.get_program(), program);
        tripod.set_scale(2.0f);
        EXPECT_FLOAT_EQ(tripod.get_tripod()->get_vertex_position(3).y, 2.0f);
        EXPECT_FLOAT_EQ(tripod.get_tripod()->get_vertex_color(1).x, 1.0f);
        tripod.cleanup(&r);
        EXPECT_EQ(tripod.get_tripod(), nullptr);
    }
}

TEST(Hud, FailedProgramIsLoggedOnceUntilCleanup) {
    qvk::test::LogCapture log;
    VersionedRenderer r(3, 1);
    // Makes the shader loads answer false, so the program cannot be built.
    r.set_answer("gpu_program_shader_load_from_memory", false);
    Texture* texture = new Texture();
    texture->add_ref();
    aux::Hud hud;
    auto failures = [&] {
        int n = 0;
        for (const auto& line : log.lines()) n += line.find("QVK_hud_tex_ortho_proj_XXXX GPU program") != std::string::npos;
        return n;
    };
    // Three frames but one log line: the failure is remembered, not retried on the next frame.
    for (int frame = 0; frame < 3; ++frame) hud.render(&r, texture, 0, 0, 10, 10, false, 0, 0);
    EXPECT_EQ(failures(), 1);
    EXPECT_EQ(hud.program, nullptr);
    EXPECT_EQ(r.count("geometry_draw"), 0u);
    // Cleanup forgets the failure, so the next render tries the build again and logs a second
    // line.
    hud.cleanup(&r);
    hud.render(&r, texture, 0, 0, 10, 10, false, 0, 0);
    EXPECT_EQ(failures(), 2);
    hud.cleanup(&r);
    // Without a texture nothing is drawn or built.
    hud.render(&r, 0, 0, 10, 10, false, 0, 0);
    // A build by the call without a texture would raise this to 6. Two loads per failed build also
    // show that the second stage is tried after the first has failed.
    EXPECT_EQ(r.count("gpu_program_shader_load_from_memory"), 4u); // two builds of two stages
    texture->release(nullptr);
}

} // namespace
