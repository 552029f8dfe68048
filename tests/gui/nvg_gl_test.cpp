// The vector-drawing API in a real headless GL context: the context table's
// life, the frame composited over the host's framebuffer (premultiplied), the
// host's GL state left as found, and the refusals.
#define GL_GLEXT_PROTOTYPES 1
#include "qvk/gui/nvg.h"
#include "qvk/renderer_gl/renderer_opengl.h"

#include "common/driver_override.h"
#include "common/gl_context.h"
#include "common/log_capture.h"
#include "common/gl_error_guard.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace qvk {
namespace {

using test::GlContextOptions;
using test::GlContextTest;
using test::GlErrorGuard;
using test::LogCapture;
using test::Rgba;

// Width and height of the square frames drawn here, in pixels. The pixel helper also uses it to
// flip rows: surface row 0 is framebuffer row 63.
constexpr int SIZE = 64;

// Gives each test a started renderer in a current GL context. The vector-drawing contexts are left
// for the tests to create, since some check what happens without them.
class NvgGlTest : public GlContextTest {
protected:
    void SetUp() override {
        // The GL context has to exist before the renderer starts, so the base class goes first.
        GlContextTest::SetUp();
        ASSERT_TRUE(renderer.start());
    }
    void TearDown() override {
        // Must run before the base class takes the GL context down, because freeing the drawing
        // contexts needs it. Tests may leave their contexts open, even when an assertion ends them
        // early.
        nvg::terminate(&renderer);
        GlContextTest::TearDown();
    }
    // The surface row y as the framebuffer's (origin bottom left).
    static Rgba pixel(int x, int y) { return test::gl_read_pixel(x, SIZE - 1 - y); }
    RendererOpenGL renderer;
};

TEST_F(NvgGlTest, Contexts_InitOnceCreateListsTerminateStartsAfresh) {
    EXPECT_EQ(nvg::create_context(&renderer, false), 0); // before init
    EXPECT_EQ(nvg::get_num_contexts(), 0u);
    ASSERT_TRUE(nvg::init(&renderer, false));
    ASSERT_TRUE(nvg::init(&renderer, true)); // a second init makes nothing
    ASSERT_EQ(nvg::get_num_contexts(), 1u);
    // Kept to compare with the IDs handed out after terminate.
    const int first = nvg::get_context_id(0);
    EXPECT_NE(first, 0);
    const int second = nvg::create_context(&renderer, false);
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    ASSERT_EQ(nvg::get_num_contexts(), 2u);
    EXPECT_EQ(nvg::get_context_id(1), second);
    // With two contexts the valid indices are 0 and 1. An index past the end gives 0, which the
    // test also treats as "no context" elsewhere.
    EXPECT_EQ(nvg::get_context_id(2), 0);

    // Drawing still goes to the first context, onto the framebuffer.
    GlErrorGuard guard;
    test::gl_clear_color(0, 0, 0, 1);
    nvg::begin_frame(SIZE, SIZE, 1);
    nvg::begin_path();
    // Covers 8 to 24 in both directions, so the pixel read at (16, 16) is well away from the
    // antialiased edges.
    nvg::rect(8, 8, 16, 16);
    nvg::fill_color(1, 0, 0, 1);
    nvg::end_frame();
    EXPECT_TRUE(test::near(pixel(16, 16), test::RED));

    nvg::terminate(&renderer);
    EXPECT_EQ(nvg::get_num_contexts(), 0u);
    ASSERT_TRUE(nvg::init(&renderer, false));
    // IDs are not handed out again after terminate, so one kept from before cannot turn into the
    // name of a new context.
    EXPECT_NE(nvg::get_context_id(0), first);
    EXPECT_NE(nvg::get_context_id(0), second);
    EXPECT_TRUE(guard.errors().empty());
}

TEST_F(NvgGlTest, Frame_BlendsPremultipliedOverTheHostsPixels) {
    ASSERT_TRUE(nvg::init(&renderer, false));
    GlErrorGuard guard;
    test::gl_clear_color(0, 0, 1, 1);
    nvg::begin_frame(SIZE, SIZE, 1);
    nvg::begin_path();
    nvg::rect(8, 8, 16, 16);
    nvg::fill_color(1, 0, 0, 1);
    // Starts a new path; without it the first square would be filled again in the second colour.
    nvg::begin_path();
    nvg::rect(40, 40, 16, 16);
    nvg::fill_color(0, 1, 0, 0.5f);
    nvg::end_frame();
    EXPECT_TRUE(test::near(pixel(16, 16), test::RED)) << int(pixel(16, 16)[0]);
    // Half-transparent green over opaque blue: green is 0.5 * 255, about 128, blue keeps the other
    // half, about 127, and alpha adds up to 255. The tolerance of 3 allows for rounding.
    EXPECT_TRUE(test::near(pixel(48, 48), Rgba{0, 128, 127, 255}, 3));
    EXPECT_TRUE(test::near(pixel(40, 10), test::BLUE)); // untouched
    EXPECT_TRUE(guard.errors().empty());
}

// The two colours of this call use different scales: the inner one runs from 0 to 1, the outer one
// from 0 to 255.
TEST_F(NvgGlTest, OneCallGradient_OuterColourIsBytes) {
    ASSERT_TRUE(nvg::init(&renderer, false));
    const float inner[4] = {0, 0, 1, 1};
    struct Case {
        float outer[4];
        bool red;
    };
    // The second row is what a caller would pass if the outer colour ran from 0 to 1. Read as
    // bytes, it is 1/255 red with 1/255 alpha, so almost nothing.
    const Case cases[] = {{{255, 0, 0, 255}, true}, {{1, 0, 0, 1}, false}};
    for (const Case& c : cases) {
        test::gl_clear_color(0, 0, 0, 1);
        nvg::begin_frame(SIZE, SIZE, 1);
        nvg::circle_draw_fill_gradient(30, 32, 32, inner, c.outer);
        nvg::end_frame();
        const Rgba below = pixel(32, 60);                            // almost half way to the outer end
        EXPECT_TRUE(test::near(pixel(32, 10), test::BLUE)) << c.red; // before the start: the inner colour
        if (c.red) {
            // Nearly half way from blue to full red gives a little under 127, so 100 leaves room
            // for rounding and the exact position.
            EXPECT_GT(below[0], 100);
        } else {
            EXPECT_LE(below[0], 2); // an almost black, almost transparent end
            // The end is almost transparent, so the blue fades with it to about half over the
            // black background, and stays under 150.
            EXPECT_LT(below[2], 150);
        }
    }
}

// A snapshot of the GL state that drawing a frame is likely to touch. Two of them are compared
// whole, before and after.
struct HostState {
    GLint program, vao, array_buffer, unpack_buffer, active_texture, texture0, texture3;
    GLint row_length, alignment, src_rgb, dst_rgb, src_alpha, dst_alpha, equation;
    GLint viewport[4], scissor_box[4];
    GLboolean blend, depth, cull, scissor, stencil;

    static HostState read() {
        HostState s{};
        glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.array_buffer);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s.unpack_buffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &s.active_texture);
        // The 2D binding belongs to the active unit, so reading units 0 and 3 means switching to
        // each. The active unit was read first and is put back afterwards; otherwise taking the
        // snapshot would itself change the state being checked.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture0);
        glActiveTexture(GL_TEXTURE3);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture3);
        glActiveTexture(s.active_texture);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &s.row_length);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.alignment);
        glGetIntegerv(GL_BLEND_SRC_RGB, &s.src_rgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &s.dst_rgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.src_alpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &s.dst_alpha);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.equation);
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        glGetIntegerv(GL_SCISSOR_BOX, s.scissor_box);
        s.blend = glIsEnabled(GL_BLEND);
        s.depth = glIsEnabled(GL_DEPTH_TEST);
        s.cull = glIsEnabled(GL_CULL_FACE);
        s.scissor = glIsEnabled(GL_SCISSOR_TEST);
        s.stencil = glIsEnabled(GL_STENCIL_TEST);
        return s;
    }
};

bool operator==(const HostState& a, const HostState& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(NvgGlTest, EndFrame_LeavesTheHostsStateAsItFoundIt) {
    ASSERT_TRUE(nvg::init(&renderer, true));
    ASSERT_TRUE(nvg::load_font("sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    GlErrorGuard guard;
    // Real objects are bound, not 0, so an implementation that simply resets bindings to 0 would
    // show up as a difference.
    GLuint textures[2], vao, buffers[2];
    glGenTextures(2, textures);
    glGenVertexArrays(1, &vao);
    glGenBuffers(2, buffers);
    // Runs with blending off and on, since code that always disables or always enables it at the
    // end would pass one of the two.
    for (const bool blending : {false, true}) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        // Unit 3 is left active, so both the active unit and the bindings of two units have to
        // survive.
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        // While an unpack buffer is bound, GL reads texture uploads from it and treats the pointer
        // as an offset. Drawing has to unbind it for its own uploads and bind it again.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers[1]);
        // A row length other than 0 changes how uploads are read, so glyph uploads need their own
        // value and must bring back the 7.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (blending)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        // Four different factors, so a restore that sets only one pair or swaps colour and alpha
        // is noticed.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_DST_ALPHA);
        glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glEnable(GL_SCISSOR_TEST);
        glScissor(1, 2, 3, 4);
        glEnable(GL_STENCIL_TEST);
        glViewport(0, 0, SIZE, SIZE);
        const HostState before = HostState::read();

        nvg::begin_frame(SIZE, SIZE, 1);
        nvg::circle_draw_fill_color(10, 32, 32, 1, 1, 1, 1);
        // Text makes the frame upload glyphs, which brings the pixel-store settings and the unpack
        // buffer into play; the circle alone would not.
        nvg::text_draw(12, "sans", 0, 1, 1, 1, 1, 5, 50, "state");
        nvg::end_frame();
        EXPECT_TRUE(HostState::read() == before) << "blending " << blending;
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vao);
    glDeleteTextures(2, textures);
    EXPECT_TRUE(guard.errors().empty());
}

TEST_F(NvgGlTest, Text_LoadsFontsAndTextPrepareTakesAlignZeroAsLeft) {
    ASSERT_TRUE(nvg::init(&renderer, false));
    EXPECT_TRUE(nvg::load_font("sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    EXPECT_FALSE(nvg::load_font("broken", "/nonexistent.ttf"));
    EXPECT_FALSE(nvg::load_font(nullptr, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    float left[4], zero[4], centre[4];
    nvg::text_prepare(18, "sans", 1);
    nvg::text_bounds(100, 50, left, "Login");
    nvg::text_prepare(18, "sans", 0);
    nvg::text_bounds(100, 50, zero, "Login");
    nvg::text_prepare(18, "sans", 2);
    nvg::text_bounds(100, 50, centre, "Login");
    EXPECT_FLOAT_EQ(zero[0], left[0]);
    EXPECT_FLOAT_EQ(zero[2], left[2]);
    // Alignment 2 moves the text left by half its width, so its left edge lies well before that of
    // the left-aligned text.
    EXPECT_LT(centre[0], left[0] - 10);
    // A value that the bounds would not have by chance; finding it unchanged shows that null text
    // writes nothing.
    float untouched[4] = {-7, -7, -7, -7};
    nvg::text_bounds(0, 0, untouched, nullptr);
    EXPECT_EQ(untouched[0], -7);
}

TEST_F(NvgGlTest, Demo_DrawsAFrameAndRefusesWithoutAContextOrATooLargeFrame) {
    EXPECT_FALSE(nvg::render_demo(SIZE, SIZE, 0, 0, 0)); // no context yet
    nvg::begin_frame(SIZE, SIZE, 1);                     // nothing, no crash
    nvg::end_frame();
    ASSERT_TRUE(nvg::init(&renderer, true));
    for (const auto& [name, file] :
         {std::pair{"sans", "DejaVuSans.ttf"}, std::pair{"sans-bold", "DejaVuSans-Bold.ttf"}}) {
        const std::string path = std::string("/usr/share/fonts/truetype/dejavu/") + file;
        ASSERT_TRUE(nvg::load_font(name, path.c_str()));
    }
    ASSERT_TRUE(nvg::load_font("icons", "/usr/share/fonts/truetype/fonts-entypo/entypo.ttf"));
    GlErrorGuard guard;
    test::gl_clear_color(0, 0, 0, 1);
    EXPECT_TRUE(nvg::render_demo(SIZE, SIZE, 10, 10, 1.0f));
    // Fails only if both pixels are still black; one of them having been drawn on is enough.
    EXPECT_FALSE(test::near(pixel(55, 55), Rgba{0, 0, 0, 255}) &&
                 test::near(pixel(20, 20), Rgba{0, 0, 0, 255}));

    LogCapture log;
    GLint max_texture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    // One more than the driver's texture limit, whatever that is on this machine, is refused as
    // too large. The zero width after it is refused with the other message.
    EXPECT_FALSE(nvg::render_demo(max_texture + 1, 8, 0, 0, 0));
    EXPECT_FALSE(nvg::render_demo(0, 8, 0, 0, 0));
    EXPECT_TRUE(log.contains("exceed"));
    EXPECT_TRUE(log.contains("bad frame"));
    nvg::begin_path();
    nvg::rect(0, 0, 8, 8);
    nvg::fill_color(1, 1, 1, 1); // no frame: nothing
    EXPECT_TRUE(log.contains("outside a frame"));
    EXPECT_TRUE(guard.errors().empty());
}

// Run with MESA_GL_VERSION_OVERRIDE=2.1 by CTest (driver_overrides.cmake).
TEST(NvgGlDriverOverride21, InitFailsBelowGlThreeWithItsLogLine) {
    QVK_SKIP_UNLESS_GL_VERSION_OVERRIDE("2.1");
    GlContextOptions options;
    options.major = 0;
    test::GlContext gl(options);
    ASSERT_TRUE(gl.ok()) << gl.error();
    RendererOpenGL renderer;
    // The renderer itself starts on the old version, so the failure below comes from the
    // vector-drawing set-up alone.
    ASSERT_TRUE(renderer.start());
    LogCapture log;
    EXPECT_FALSE(nvg::init(&renderer, false));
    EXPECT_TRUE(log.contains("NanoVG - unable to initialize!"));
    // A failed init leaves the table empty, and creating a context afterwards is refused just as
    // it is before any init.
    EXPECT_EQ(nvg::get_num_contexts(), 0u);
    EXPECT_EQ(nvg::create_context(&renderer, false), 0);
}

} // namespace
} // namespace qvk
