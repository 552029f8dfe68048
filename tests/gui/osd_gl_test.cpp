// The on-screen display over OpenGL on a real headless context: where the
// text lands (against stb_truetype's own baked quads), what the host's GL
// state looks like afterwards, and the calls out of order.
#define GL_GLEXT_PROTOTYPES
#include "common/gl_context.h"
#include "common/gl_error_guard.h"
#include "common/log_capture.h"
#include "osd_text_reference.h"
#include "qvk/core/plugin_mgr.h"
#include "qvk/gui/osd.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace qvk;

namespace {

// The font is baked with the same file, height and atlas size that stb_quads uses. If one side
// changed alone, glyphs would land outside the reference boxes and the tests would compare two
// different bakes.
const char* const kDejaVu = test::OSD_FONT_FILE;
constexpr float kPixelHeight = test::OSD_PIXEL_HEIGHT;
constexpr int kBakeSize = test::OSD_BAKE_SIZE;
constexpr int kWidth = 128;
constexpr int kHeight = 64;

using test::Box;
using test::stb_quads;

struct LitPixels {
    int inside = 0;
    int outside = 0;
};

// Pixels whose red is lit, counted inside and outside the boxes.
LitPixels lit_pixels(const std::vector<Box>& boxes) {
    // Four bytes a pixel make a row of 512 bytes, a multiple of the default pack alignment of 4,
    // so GL adds no padding and the index below holds.
    std::vector<unsigned char> rgba(kWidth * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    LitPixels lit;
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x) {
            // Text is white on black, so red alone tells them apart; the threshold of 32 out of
            // 255 drops the faint rim of smoothed glyphs.
            if (rgba[std::size_t(row * kWidth + x) * 4] < 32) continue;
            // GL returns the bottom row first while the boxes count from the top: row 0 becomes y
            // 63 and row 63 becomes y 0.
            const int y = kHeight - 1 - row;
            bool in = false;
            // Combining the boxes into one flag counts a pixel once even where two boxes overlap.
            // With an empty list each lit pixel counts as outside, which is how the tests check
            // that nothing was drawn.
            for (const Box& b : boxes)
                in = in || b.contains(x, y);
            ++(in ? lit.inside : lit.outside);
        }
    return lit;
}

// Makes a font before the overlay is initialised, on a surface cleared to black. Tests that need a
// font unknown at initialisation make a second one themselves.
class OsdGlTest : public test::GlContextTest {
protected:
    test::GlContextOptions context_options() const override {
        test::GlContextOptions o;
        o.width = kWidth;
        o.height = kHeight;
        return o;
    }
    void SetUp() override {
        GlContextTest::SetUp();
        font_ = yv_osd_create_font(kDejaVu, kPixelHeight, kBakeSize);
        ASSERT_NE(font_, 0);
        ASSERT_TRUE(yv_osd_gl_init());
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        // Runs before the base class takes the context down, because the overlay's GL objects can
        // be deleted only while their context is alive.
        EXPECT_TRUE(yv_osd_gl_terminate());
        yv_osd_kill_all_fonts();
        GlContextTest::TearDown();
    }
    int font_ = 0;
};

} // namespace

TEST_F(OsdGlTest, TextLandsInsideStbsQuadsAtItsPosition) {
    test::GlErrorGuard guard;
    // With the baseline at row 20 of 64 a vertically flipped text would land in the lower half,
    // outside these boxes.
    const std::vector<Box> boxes = stb_quads("Hg", 10, 20);
    yv_osd_text_2d(font_, 10, 20, 1, 1, 1, 1, "Hg");
    // The text is queued once and drawn by both calls, so the second round also shows that drawing
    // does not use up the queue.
    for (bool all : {true, false}) {
        glClear(GL_COLOR_BUFFER_BIT);
        yv_osd_gl_render_begin(0, 0, kWidth, kHeight, nullptr);
        ASSERT_TRUE(all ? yv_osd_gl_draw_all_fonts(kWidth, kHeight)
                        : yv_osd_gl_draw_font(font_, kWidth, kHeight));
        yv_osd_gl_render_end();
        glFinish();
        const LitPixels lit = lit_pixels(boxes);
        // A blank surface would pass the check for stray pixels, so a minimum of lit ones is asked
        // for as well.
        EXPECT_GT(lit.inside, 40) << (all ? "all fonts" : "one font");
        EXPECT_EQ(lit.outside, 0) << (all ? "all fonts" : "one font");
    }
    // The queue stays until it is reset.
    yv_osd_text_reset(font_);
    glClear(GL_COLOR_BUFFER_BIT);
    yv_osd_gl_render_begin(0, 0, kWidth, kHeight, nullptr);
    ASSERT_TRUE(yv_osd_gl_draw_all_fonts(kWidth, kHeight));
    yv_osd_gl_render_end();
    EXPECT_EQ(lit_pixels({}).outside, 0);
    EXPECT_TRUE(guard.errors().empty());
}

TEST_F(OsdGlTest, AScaledTextLandsInsideStbsQuadsScaledAboutItsPosition) {
    test::GlErrorGuard guard;
    // Baseline 44 leaves room above for letters of twice the height; at 20 the top of the H would
    // be cut off and the lit area would no longer grow with the scale.
    yv_osd_text_2d(font_, 10, 44, 1, 1, 1, 1, "Hg");
    const auto draw = [&](bool all) {
        glClear(GL_COLOR_BUFFER_BIT);
        yv_osd_gl_render_begin(0, 0, kWidth, kHeight, nullptr);
        EXPECT_TRUE(all ? yv_osd_gl_draw_all_fonts(kWidth, kHeight)
                        : yv_osd_gl_draw_font(font_, kWidth, kHeight));
        yv_osd_gl_render_end();
        glFinish();
    };
    draw(true);
    // The unscaled count is the yardstick for the scaled ones below, which saves writing down
    // pixel counts for each scale.
    const LitPixels plain = lit_pixels(stb_quads("Hg", 10, 44));
    ASSERT_GT(plain.inside, 40);
    // Both names set the same scale; 1.5 puts quad edges between pixels.
    const struct {
        void (*set)(int, float);
        float scale;
    } cases[] = {{yv_osd_text_set_scale, 2.0f}, {yv_osd_font_set_scale, 1.5f}};
    for (const auto& c : cases)
        for (bool all : {true, false}) {
            // The text was queued before the scale is set, so the scale has to apply to text
            // already waiting.
            c.set(font_, c.scale);
            draw(all);
            const LitPixels scaled = lit_pixels(stb_quads("Hg", 10, 44, c.scale));
            // Lit area grows with the square of the scale, less a quarter for edge effects: scale
            // 2 must give more than 3 times the plain count, scale 1.5 more than 1.6875 times.
            EXPECT_GT(scaled.inside, plain.inside * c.scale * c.scale * 0.75f)
                << c.scale << (all ? " all" : " one");
            EXPECT_EQ(scaled.outside, 0) << c.scale << (all ? " all" : " one");
            // Guards against a scale that is ignored: unscaled text would fit in the scaled boxes
            // to a large extent, but here some pixels must leave the plain ones.
            EXPECT_GT(lit_pixels(stb_quads("Hg", 10, 44)).outside, 0) << c.scale << (all ? " all" : " one");
        }
    EXPECT_TRUE(guard.errors().empty());
}

TEST_F(OsdGlTest, AFontMadeAfterInitGetsItsTextureAtTheNextDraw) {
    test::GlErrorGuard guard;
    const int late = yv_osd_create_font(kDejaVu, kPixelHeight, kBakeSize);
    ASSERT_NE(late, 0);
    yv_osd_text_2d(late, 10, 20, 1, 1, 1, 1, "Hg");
    yv_osd_gl_render_begin(0, 0, kWidth, kHeight, nullptr);
    // No call between creating the font and drawing it hands over its bitmap, so this draw has to
    // make the texture itself.
    ASSERT_TRUE(yv_osd_gl_draw_font(late, kWidth, kHeight));
    yv_osd_gl_render_end();
    glFinish();
    const LitPixels lit = lit_pixels(stb_quads("Hg", 10, 20));
    EXPECT_GT(lit.inside, 40);
    EXPECT_EQ(lit.outside, 0);
    EXPECT_TRUE(guard.errors().empty());
}

TEST_F(OsdGlTest, TheHostsStateIsGivenBackWithBlendingOnAndOff) {
    test::GlErrorGuard guard;
    // The host binds objects of its own and picks values away from GL's defaults, so an overlay
    // that merely reset the state to defaults would be caught.
    GLuint texture = 0, vao = 0, buffers[2] = {};
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    // The built-in gl_Vertex and a program without a fragment shader need the compatibility
    // profile; glUseProgram takes a program only once it has linked.
    const char* vs = "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n";
    GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(shader, 1, &vs, nullptr);
    glCompileShader(shader);
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glUseProgram(program);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glViewport(5, 6, 50, 40);
    glScissor(1, 2, 3, 4);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    yv_osd_text_2d(font_, 10, 20, 1, 1, 1, 1, "state");

    const GLenum enables[] = {GL_CULL_FACE, GL_DEPTH_TEST, GL_BLEND, GL_SCISSOR_TEST};
    // Read in the same order before and after, so an index in a failure names the state: 0 to 3
    // are the enables, 4 to 14 these values. Index 2, for example, is GL_BLEND.
    const GLenum integers[] = {
        GL_TEXTURE_BINDING_2D,   GL_ARRAY_BUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER_BINDING,
        GL_VERTEX_ARRAY_BINDING, GL_CURRENT_PROGRAM,      GL_BLEND_SRC_RGB,
        GL_BLEND_DST_RGB,        GL_BLEND_SRC_ALPHA,      GL_BLEND_DST_ALPHA,
        GL_ACTIVE_TEXTURE,       GL_MATRIX_MODE};
    for (bool blend : {false, true}) {
        if (blend)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        std::vector<GLint> before;
        for (GLenum e : enables)
            before.push_back(glIsEnabled(e));
        for (GLenum e : integers) {
            GLint v = 0;
            glGetIntegerv(e, &v);
            before.push_back(v);
        }
        GLint viewport[4], scissor[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissor);

        // A colour makes the begin call clear as well, so whatever state the clear touches is part
        // of the comparison.
        const float clear[4] = {0, 0, 1, 1};
        yv_osd_gl_render_begin(0, 0, kWidth, kHeight, clear);
        ASSERT_TRUE(yv_osd_gl_draw_all_fonts(kWidth, kHeight));
        ASSERT_TRUE(yv_osd_gl_draw_font(font_, kWidth, kHeight));
        yv_osd_gl_render_end();

        std::vector<GLint> after;
        for (GLenum e : enables)
            after.push_back(glIsEnabled(e));
        for (GLenum e : integers) {
            GLint v = 0;
            glGetIntegerv(e, &v);
            after.push_back(v);
        }
        EXPECT_EQ(after, before) << "blending " << (blend ? "on" : "off");
        GLint viewport_after[4], scissor_after[4];
        glGetIntegerv(GL_VIEWPORT, viewport_after);
        glGetIntegerv(GL_SCISSOR_BOX, scissor_after);
        // Arrays would compare as pointers, hence the copies into vectors.
        EXPECT_EQ(std::vector<GLint>(viewport_after, viewport_after + 4),
                  std::vector<GLint>(viewport, viewport + 4));
        EXPECT_EQ(std::vector<GLint>(scissor_after, scissor_after + 4),
                  std::vector<GLint>(scissor, scissor + 4));
    }
    // A program in use is merely marked for deletion, so it is released first.
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(shader);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(2, buffers);
    glDeleteTextures(1, &texture);
    EXPECT_TRUE(guard.errors().empty());
}

TEST_F(OsdGlTest, TheClearColourFillsTheBoxOnlyAndNullClearsNothing) {
    const float red[4] = {1, 0, 0, 1};
    yv_osd_gl_render_begin(0, 0, 16, 16, red);
    yv_osd_gl_render_end();
    EXPECT_TRUE(test::near(test::gl_read_pixel(5, 5), test::RED));
    EXPECT_TRUE(test::near(test::gl_read_pixel(40, 40), test::Rgba{0, 0, 0, 255}));
    // Wipes the red box so that the null case starts from black. It also relies on the clear
    // colour still being the black of SetUp: had the red leaked into GL's state, this would paint
    // everything red and the last check would fail.
    glClear(GL_COLOR_BUFFER_BIT);
    yv_osd_gl_render_begin(0, 0, 16, 16, nullptr);
    yv_osd_gl_render_end();
    EXPECT_TRUE(test::near(test::gl_read_pixel(5, 5), test::Rgba{0, 0, 0, 255}));
}

TEST_F(OsdGlTest, CallsOutOfOrderAndUnknownIdsDoNothing) {
    test::GlErrorGuard guard;
    const int renderers = PluginMgr::get().get_num_plugins_by_type(PLUGIN_TYPE_RENDERER);
    EXPECT_TRUE(yv_osd_gl_init());
    // A repeated init succeeds without registering a second renderer.
    EXPECT_EQ(PluginMgr::get().get_num_plugins_by_type(PLUGIN_TYPE_RENDERER), renderers);
    // An end without a begin gives back nothing it never saved.
    glEnable(GL_BLEND);
    yv_osd_gl_render_end();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glDisable(GL_BLEND);
    EXPECT_FALSE(yv_osd_gl_draw_font(font_ + 1000, kWidth, kHeight));
    EXPECT_EQ(yv_osd_create_font("", kPixelHeight, kBakeSize), 0);
    EXPECT_EQ(yv_osd_create_font(nullptr, kPixelHeight, kBakeSize), 0);
    EXPECT_EQ(yv_osd_create_font("/nonexistent/font.ttf", kPixelHeight, kBakeSize), 0);
    // Text for an unknown id must not end up in another font's queue; the draw of all fonts below
    // would show it.
    yv_osd_text_2d(font_ + 1000, 10, 20, 1, 1, 1, 1, "nowhere");
    yv_osd_gl_render_begin(0, 0, kWidth, kHeight, nullptr);
    // Drawing with nothing queued still counts as success.
    ASSERT_TRUE(yv_osd_gl_draw_all_fonts(kWidth, kHeight));
    yv_osd_gl_render_end();
    EXPECT_EQ(lit_pixels({}).outside, 0);
    EXPECT_TRUE(guard.errors().empty());
}

TEST_F(OsdGlTest, TraceWritesToTheDefaultLog) {
    test::LogCapture log;
    yv_osd_trace("osd trace line");
    // A null message must neither crash nor add a line, so the count stays at 1.
    yv_osd_trace(nullptr);
    EXPECT_EQ(log.count_containing("osd trace line"), 1u);
}

TEST_F(OsdGlTest, TerminateForgetsTheFontsAndInitStartsAgain) {
    EXPECT_TRUE(yv_osd_gl_terminate());
    // Terminating twice succeeds here, unlike the Vulkan path, where the second call returns
    // false.
    EXPECT_TRUE(yv_osd_gl_terminate());
    EXPECT_FALSE(yv_osd_gl_draw_all_fonts(kWidth, kHeight));
    EXPECT_FALSE(yv_osd_gl_draw_font(font_, kWidth, kHeight));
    ASSERT_TRUE(yv_osd_gl_init());
    // The renderer is back but the old id stays unknown, so a host has to create its fonts again
    // after terminating.
    EXPECT_FALSE(yv_osd_gl_draw_font(font_, kWidth, kHeight));
}

namespace {

// Leaves the overlay uninitialised, since the refusal of init is what its test looks at.
class OsdGlCoreTest : public test::GlContextTest {
protected:
    test::GlContextOptions context_options() const override {
        test::GlContextOptions o;
        o.core = true;
        return o;
    }
};

} // namespace

TEST_F(OsdGlCoreTest, ACoreProfileIsRefusedAndLeavesNoRenderer) {
    const int renderers = PluginMgr::get().get_num_plugins_by_type(PLUGIN_TYPE_RENDERER);
    EXPECT_FALSE(yv_osd_gl_init());
    EXPECT_EQ(PluginMgr::get().get_num_plugins_by_type(PLUGIN_TYPE_RENDERER), renderers);
    EXPECT_FALSE(yv_osd_gl_draw_all_fonts(64, 64));
    // After a refused init the begin and end calls must still be harmless, and terminate still
    // reports success.
    yv_osd_gl_render_begin(0, 0, 64, 64, nullptr);
    yv_osd_gl_render_end();
    EXPECT_TRUE(yv_osd_gl_terminate());
}
