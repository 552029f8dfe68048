// Render states, clears, read-back, matrices and the rasterizer state of the
// OpenGL renderer, checked on a real context: pixels drawn and read back, and
// GL's own answers to glGet.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "common/log_capture.h"
#include "qvk/gpu/render_window.h"
#include "qvk/math/mat4.h"
#include "qvk/math/vec.h"
#include "renderer_opengl_test_access.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qvk {
namespace {

using test::gl_read_pixel;
using test::GlContextTest;
using test::LogCapture;

using test::BLUE;
using test::GREEN;
using test::near;
using test::RED;
using test::Rgba;

// Fits queries that answer with one number. GL writes as many values as the state has, for example
// four for GL_VIEWPORT, so such queries need an array of their own and must not go through here.
GLint gl_int(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Rows are taken as tightly packed, with no padding. For width 6, pixel (5, 1) starts at byte (1 x
// 6 + 5) x 4 = 44. Nothing is checked here, so x, y and width must fit the buffer.
Rgba pixel_at(const std::vector<uint8_t>& pixels, int width, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

// A quad over the whole viewport at depth z (identity matrices), immediate mode.
void draw_quad(float z, float r, float g, float b, float a = 1.0f) {
    // Needs a compatibility profile, as glBegin is gone from core. The corners run
    // counter-clockwise, which is GL's default front face. With the default depth range a given z
    // lands in the depth buffer as (z + 1) / 2, so -0.5 becomes 0.25 and 0.5 becomes 0.75.
    glBegin(GL_QUADS);
    glColor4f(r, g, b, a);
    glVertex3f(-1, -1, z);
    glVertex3f(1, -1, z);
    glVertex3f(1, 1, z);
    glVertex3f(-1, 1, z);
    glEnd();
}

mat4 sample_matrix(float base) {
    mat4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = base + static_cast<float>(i) * 0.25f;
    return m;
}

// Starts each test with identity matrices in GL, so the coordinates of draw_quad are clip
// coordinates, and offers a read of the whole viewport through the renderer.
class RendererStatesTest : public test::GlRendererTest {
protected:
    void SetUp() override {
        GlRendererTest::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function. Without this check the
        // matrix calls below would run on a fixture that was not set up.
        if (HasFatalFailure()) return;
        renderer.set_projection_matrix(mat4(), true);
        renderer.set_view_matrix(mat4(), true);
    }
    // Whole viewport read through the renderer.
    std::vector<uint8_t> read_all(int* width = nullptr, int* height = nullptr) {
        // The size follows the current viewport, so a test that has narrowed the viewport gets
        // that part alone. EXPECT is used because ASSERT needs a function that returns void, and
        // this one returns the pixels.
        unsigned bytes = 0;
        int w = 0, h = 0;
        EXPECT_GT(renderer.read_pixels_get_buffer_size(&bytes, &w, &h), 0u);
        std::vector<uint8_t> pixels(bytes);
        EXPECT_TRUE(renderer.read_pixels_rgba_u8(pixels.data()));
        if (width) *width = w;
        if (height) *height = h;
        return pixels;
    }
};

// --- clears and read-back ------------------------------------------------------------------------

TEST_F(RendererStatesTest, ClearColourFillsEveryPixelReadBack) {
    ASSERT_TRUE(renderer.clear_color_buffer_4f(1, 0, 0, 1));
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = read_all(&width, &height);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 64);
    // Steps of 7 end at 63 = 9 x 7, so the samples include the first and the last row and column
    // of the 64 x 64 surface.
    for (int y = 0; y < height; y += 7)
        for (int x = 0; x < width; x += 7)
            ASSERT_EQ(pixel_at(pixels, width, x, y), RED) << x << "," << y;

    EXPECT_TRUE(renderer.clear_color_buffer(vec4(0, 0, 1, 1)));
    EXPECT_EQ(gl_read_pixel(5, 60), BLUE);
    EXPECT_TRUE(renderer.clear_color_depth_stencil_buffers_4f(0, 1, 0, 1, 0.25f, 3));
    EXPECT_EQ(gl_read_pixel(63, 0), GREEN);
    float depth = 0;
    // Depth and stencil are read with GL directly, as the renderer's own reads return colour. The
    // tolerance covers the rounding of a fixed-point depth buffer.
    glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.25f, 1e-4);
    GLint stencil = 0;
    glReadPixels(10, 10, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
    EXPECT_EQ(stencil, 3);
}

// Blue goes over everything first, so any pixel that the green clear should have left alone can be
// told apart.
TEST_F(RendererStatesTest, ScissoredClearChangesOnlyTheBox) {
    renderer.clear_color_buffer_4f(0, 0, 1, 1);
    renderer.set_scissor_test_state(true);
    renderer.set_scissor(nullptr, 8, 16, 10, 20);
    renderer.clear_color_buffer_4f(0, 1, 0, 1);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    // The box starts at (8, 16) and is 10 x 20, so it covers columns 8 to 17 and rows 16 to 35.
    // The checks take its two opposite corners and then neighbours just outside: column 7, column
    // 18 and row 36.
    EXPECT_EQ(gl_read_pixel(8, 16), GREEN);
    EXPECT_EQ(gl_read_pixel(17, 35), GREEN);
    EXPECT_EQ(gl_read_pixel(7, 16), BLUE);
    EXPECT_EQ(gl_read_pixel(18, 20), BLUE);
    EXPECT_EQ(gl_read_pixel(10, 36), BLUE);

    // With the test off again the box must no longer limit a clear: pixel (0, 0) lies outside it
    // and turns red.
    renderer.set_scissor_test_state(false);
    renderer.clear_color_buffer_4f(1, 0, 0, 1);
    EXPECT_EQ(gl_read_pixel(0, 0), RED);
}

TEST_F(RendererStatesTest, RectangleReadBackGivesTheRowsBottomUp) {
    renderer.clear_color_buffer_4f(0, 0, 1, 1);
    renderer.set_scissor_test_state(true);
    renderer.set_scissor(nullptr, 4, 4, 6, 3); // rows 4..6
    renderer.clear_color_buffer_4f(1, 0, 0, 1);
    renderer.set_scissor_test_state(false);

    // Six columns and five rows from (4, 3): surface rows 3 to 7, that is the three red rows with
    // one blue row on either side. Row n of the buffer is row 3 + n of the surface.
    std::vector<uint8_t> pixels(6 * 5 * 4, 0xCD);
    ASSERT_TRUE(renderer.read_pixels_rgba_u8_rect(pixels.data(), 4, 3, 6, 5));
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(pixel_at(pixels, 6, x, 0), BLUE); // row 3
        EXPECT_EQ(pixel_at(pixels, 6, x, 1), RED);  // row 4
        EXPECT_EQ(pixel_at(pixels, 6, x, 3), RED);  // row 6
        EXPECT_EQ(pixel_at(pixels, 6, x, 4), BLUE); // row 7
    }
}

// The host's pack settings belong to the host. The read has to replace them for its own work and
// put them back afterwards, and has no reason to touch the unpack side.
TEST_F(RendererStatesTest, ReadBackPutsBackThePackStateAndLeavesUnpackAlone) {
    // Used as they stand, these settings would ruin the read: with a row length of 100 and 3
    // skipped pixels the second row would begin at byte 4 x (100 + 3) = 412, far beyond the 48
    // bytes of the destination.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 100);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 3);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint buffer = 0;
    renderer.gl_functions.glGenBuffers(1, &buffer);
    // While a pack buffer is bound, GL takes the pointer given to glReadPixels as an offset into
    // that buffer. The renderer must unbind it for the read, or nothing would arrive in client
    // memory.
    renderer.gl_functions.glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    renderer.gl_functions.glBufferData(GL_PIXEL_PACK_BUFFER, 4096, nullptr, GL_STREAM_READ);

    renderer.clear_color_buffer_4f(0, 1, 0, 1);
    std::vector<uint8_t> pixels(6 * 2 * 4, 0);
    ASSERT_TRUE(renderer.read_pixels_rgba_u8_rect(pixels.data(), 0, 0, 6, 2));
    // Into client memory despite the bound pack buffer, tightly packed.
    EXPECT_EQ(pixel_at(pixels, 6, 5, 1), GREEN);

    // Each value is the one set above and none is GL's default apart from the pack alignment, so a
    // read that merely reset the state to defaults would fail here.
    EXPECT_EQ(gl_int(GL_PACK_ALIGNMENT), 4);
    EXPECT_EQ(gl_int(GL_PACK_ROW_LENGTH), 100);
    EXPECT_EQ(gl_int(GL_PACK_SKIP_PIXELS), 3);
    EXPECT_EQ(gl_int(GL_UNPACK_ALIGNMENT), 1);
    EXPECT_EQ(gl_int(GL_PIXEL_PACK_BUFFER_BINDING), static_cast<GLint>(buffer));
    renderer.gl_functions.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    renderer.gl_functions.glDeleteBuffers(1, &buffer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The size is width x height x 4, here 30 x 20 x 4 = 2400; the viewport's offset of (2, 3) plays
// no part.
TEST_F(RendererStatesTest, BufferSizeFollowsTheViewport) {
    renderer.set_viewport(nullptr, 2, 3, 30, 20);
    unsigned bytes = 0;
    int width = 0, height = 0;
    EXPECT_EQ(renderer.read_pixels_get_buffer_size(&bytes, &width, &height), 30u * 20u * 4u);
    EXPECT_EQ(bytes, 30u * 20u * 4u);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 20);
    // Width and height are optional outputs, the byte count is not: without a place for it the
    // call returns 0 and logs one line.
    EXPECT_EQ(renderer.read_pixels_get_buffer_size(&bytes, nullptr, nullptr), 2400u);

    LogCapture log;
    EXPECT_EQ(renderer.read_pixels_get_buffer_size(nullptr, &width, &height), 0u);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(RendererStatesTest, InvalidRectanglesAreRefusedWithALogLine) {
    struct Case {
        int x, y, width, height;
    };
    // An empty width, a negative height, a negative x, a negative y, and a size whose product
    // wraps: 65536 x 65536 is 2 to the power of 32, which is 0 in 32-bit arithmetic. A size check
    // done in 32 bits would let that last one through.
    const Case cases[] = {{0, 0, 0, 4}, {0, 0, 4, -1}, {-1, 0, 4, 4}, {0, -3, 4, 4}, {0, 0, 65536, 65536}};
    std::vector<uint8_t> buffer(64, 0xAB);
    for (const Case& c : cases) {
        // A new capture for each case, so the count of exactly one line holds for that call alone.
        LogCapture log;
        EXPECT_FALSE(renderer.read_pixels_rgba_u8_rect(buffer.data(), c.x, c.y, c.width, c.height))
            << c.x << "," << c.y << " " << c.width << "x" << c.height;
        EXPECT_EQ(log.count_containing("read_pixels_rgba_u8_rect()"), 1u);
    }
    // The rectangle is a valid one here, so the null destination is what gets refused.
    EXPECT_FALSE(renderer.read_pixels_rgba_u8_rect(nullptr, 0, 0, 1, 1));
    for (uint8_t byte : buffer)
        ASSERT_EQ(byte, 0xAB);
}

// Uses a window made by the renderer instead of the fixture's context, so the bounds of a read
// must come from the 24 x 16 surface of that window.
TEST(RendererStatesWindow, RectanglesOutsideTheWindowSurfaceAreRefused) {
    RendererOpenGL renderer;
    RenderWindow* window = renderer.render_window_create();
    RenderWindowData data;
    data.width = 24;
    data.height = 16;
    data.major_version = 4;
    data.minor_version = 5;
    ASSERT_TRUE(renderer.render_window_create_context(window, &data, nullptr));
    renderer.set_current_render_window(window);
    ASSERT_TRUE(renderer.start());
    renderer.clear_color_buffer_4f(0, 1, 0, 1);

    std::vector<uint8_t> pixels(24 * 16 * 4, 0);
    EXPECT_TRUE(renderer.read_pixels_rgba_u8_rect(pixels.data(), 0, 0, 24, 16));
    EXPECT_EQ(pixel_at(pixels, 24, 23, 15), GREEN);
    // 20 + 4 = 24 and 12 + 4 = 16: a rectangle that ends exactly on the edge of the surface is
    // still inside.
    EXPECT_TRUE(renderer.read_pixels_rgba_u8_rect(pixels.data(), 20, 12, 4, 4));

    // The buffer has room for each rectangle below, so the refusals are due to the surface and not
    // to the destination.
    std::vector<uint8_t> large(40 * 40 * 4, 0xAB);
    LogCapture log;
    // One pixel too far in each case: a width of 25 against 24, then 21 + 4 = 25 columns, then 13
    // + 4 = 17 rows against 16.
    EXPECT_FALSE(renderer.read_pixels_rgba_u8_rect(large.data(), 0, 0, 25, 16));
    EXPECT_FALSE(renderer.read_pixels_rgba_u8_rect(large.data(), 21, 0, 4, 4));
    EXPECT_FALSE(renderer.read_pixels_rgba_u8_rect(large.data(), 0, 13, 4, 4));
    EXPECT_EQ(log.count_containing("outside the 24 x 16 surface"), 3u);
    EXPECT_EQ(large[0], 0xAB);
    renderer.set_current_render_window(nullptr);
    renderer.stop();
    renderer.render_window_killall();
}

// Two 8x8 windows with their own contexts on one started renderer; the
// second context was made first, so the first one is current.
class RendererTwoWindows : public ::testing::Test {
protected:
    void SetUp() override {
        RenderWindowData data;
        data.width = 8;
        data.height = 8;
        data.major_version = 4;
        data.minor_version = 5;
        first = renderer.render_window_create();
        second = renderer.render_window_create();
        // The order of these two calls counts. Swapped, `second` would be current at the start,
        // and the first switch made by the tests would change nothing.
        ASSERT_TRUE(renderer.render_window_create_context(second, &data, nullptr));
        ASSERT_TRUE(renderer.render_window_create_context(first, &data, nullptr));
        ASSERT_TRUE(renderer.start());
    }
    // The renderer is stopped while the windows and their contexts are still there; the windows go
    // last.
    void TearDown() override {
        renderer.stop();
        renderer.render_window_killall();
    }
    RendererOpenGL renderer;
    // Plain pointers to windows created by the renderer. The tests do not delete them;
    // render_window_killall() deals with them in TearDown.
    RenderWindow* first = nullptr;
    RenderWindow* second = nullptr;
};

// A setter right after a switch, with no clear or viewport in between, must
// still reach the context that is now current.
TEST_F(RendererTwoWindows, FirstSetterAfterASwitchReachesTheNewContext) {
    // After this the renderer's record says that blending is on, which is true of the first
    // context alone.
    renderer.set_blending_state(true);
    ASSERT_TRUE(glIsEnabled(GL_BLEND));

    ASSERT_TRUE(renderer.render_window_make_current(second, true));
    // Enable states belong to a context, so the second one still has blending off. This makes the
    // check below meaningful: if the setter trusted its record and skipped the call, blending
    // would stay off.
    ASSERT_FALSE(glIsEnabled(GL_BLEND));
    renderer.set_blending_state(true);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

// The first clear or viewport after a switch makes the mirror drop what it
// knew of the other context.
TEST_F(RendererTwoWindows, SwitchingWindowsNeverSkipsAChangeOnTheNewContext) {
    renderer.set_blending_state(true);
    renderer.set_depth_func(2);

    ASSERT_TRUE(renderer.render_window_make_current(second, true));
    // Setting the viewport is the first call after this switch; the second half of the test uses a
    // clear for the same purpose.
    EXPECT_TRUE(renderer.set_viewport(nullptr, 0, 0, 8, 8));
    renderer.set_blending_state(true);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // A new context starts with GL_LESS, so GL_LEQUAL can have come from this call alone, although
    // the record already held code 2 from the first window.
    renderer.set_depth_func(2);
    EXPECT_EQ(gl_int(GL_DEPTH_FUNC), GL_LEQUAL);

    ASSERT_TRUE(renderer.render_window_make_current(first, true));
    // Changes the first context directly, so the renderer's record still says that blending is on.
    // Going to the other window and back must make the renderer forget that, or the setter below
    // would be skipped.
    glDisable(GL_BLEND);
    ASSERT_TRUE(renderer.render_window_make_current(second, true));
    ASSERT_TRUE(renderer.render_window_make_current(first, true));
    EXPECT_TRUE(renderer.clear_color_buffer_4f(0, 0, 0, 1));
    renderer.set_blending_state(true);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

// --- blending and depth --------------------------------------------------------------------------

TEST_F(RendererStatesTest, AlphaBlendingMixesTheDrawnQuadWithTheClearColour) {
    // Depth testing is turned off so that the depth buffer cannot hide the quad and just the
    // blending decides the colour.
    renderer.set_depth_test_state(false);
    renderer.clear_color_buffer_4f(0, 0, 1, 1);
    renderer.set_blending_state(true);
    renderer.set_blending_factors(2, 5); // source alpha, one minus source alpha
    EXPECT_EQ(gl_int(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(gl_int(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    draw_quad(0, 1, 0, 0, 0.5f);
    // Half red over full blue: red 1 x 0.5 = 128, blue 1 x 0.5 = 127, alpha 0.5 x 0.5 + 1 x 0.5 =
    // 0.75 = 191. The tolerance of 2 takes differences in rounding.
    EXPECT_TRUE(near(gl_read_pixel(32, 32), Rgba{128, 0, 127, 191}, 2)) << int(gl_read_pixel(32, 32)[0]);

    // Without blending the quad replaces what is there, and its alpha of 0.5 no longer weakens the
    // green.
    renderer.set_blending_state(false);
    draw_quad(0, 0, 1, 0, 0.5f);
    EXPECT_EQ(gl_read_pixel(32, 32)[1], 255);
    EXPECT_EQ(gl_read_pixel(32, 32)[2], 0);
}

TEST_F(RendererStatesTest, BlendFactorAndEquationCodesMapToGl) {
    // Serves both tables below; in the second one the field `factor` holds a blend equation.
    struct Case {
        int code;
        GLenum factor;
    };
    // Codes 2 and 5 are missing because the alpha blending test above checks them. The last two
    // rows lie outside the known range on either side and fall back to GL_ONE.
    const Case factors[] = {{0, GL_ZERO},
                            {1, GL_ONE},
                            {3, GL_ONE_MINUS_DST_ALPHA},
                            {4, GL_ONE_MINUS_DST_COLOR},
                            {6, GL_DST_COLOR},
                            {7, GL_DST_ALPHA},
                            {8, GL_SRC_COLOR},
                            {9, GL_ONE_MINUS_SRC_COLOR},
                            {10, GL_CONSTANT_COLOR},
                            {11, GL_ONE_MINUS_CONSTANT_COLOR},
                            {12, GL_CONSTANT_ALPHA},
                            {13, GL_ONE_MINUS_CONSTANT_ALPHA},
                            {14, GL_SRC_ALPHA_SATURATE},
                            {15, GL_ONE},
                            {-1, GL_ONE}};
    for (const Case& c : factors) {
        renderer.set_blending_factors(c.code, 0);
        EXPECT_EQ(gl_int(GL_BLEND_SRC_RGB), static_cast<GLint>(c.factor)) << c.code;
        // The record keeps the code as it was passed, even -1 or 15, and not the fallback that GL
        // received.
        EXPECT_EQ(renderer.state_cache.blend_src_factor(), c.code);
    }
    // Code 5 lies past the last equation and falls back to addition.
    const Case equations[] = {{0, GL_FUNC_ADD}, {1, GL_FUNC_SUBTRACT}, {2, GL_FUNC_REVERSE_SUBTRACT},
                              {3, GL_MIN},      {4, GL_MAX},           {5, GL_FUNC_ADD}};
    for (const Case& c : equations) {
        EXPECT_TRUE(renderer.set_blending_equation(c.code));
        EXPECT_EQ(gl_int(GL_BLEND_EQUATION_RGB), static_cast<GLint>(c.factor)) << c.code;
    }
    EXPECT_TRUE(renderer.set_blending_color(vec4(0.25f, 0.5f, 0.75f, 1.0f)));
    float color[4] = {};
    glGetFloatv(GL_BLEND_COLOR, color);
    EXPECT_FLOAT_EQ(color[1], 0.5f);
}

// With the mapping (z + 1) / 2 the quads lie at these depths: -0.5 at 0.25, 0.5 at 0.75, 0.7 at
// 0.85 and 0.9 at 0.95. Each step builds on the depth that the step before left behind.
TEST_F(RendererStatesTest, DepthTestKeepsTheNearerOfTwoOverlappingQuads) {
    renderer.clear_color_depth_buffers_4f(0, 0, 0, 1, 1.0f);
    renderer.set_depth_test_state(true);
    renderer.set_depth_func(1); // less
    draw_quad(-0.5f, 1, 0, 0);  // near, red
    draw_quad(0.5f, 0, 1, 0);   // far, green: hidden
    EXPECT_EQ(gl_read_pixel(20, 20), RED);

    // The buffer holds 0.25 from the red quad, and 0.75 is greater, so green is drawn and 0.75 is
    // stored.
    renderer.set_depth_func(3); // greater: the far one wins now
    draw_quad(0.5f, 0, 1, 0);
    EXPECT_EQ(gl_read_pixel(20, 20), GREEN);

    // The blue quad passes and colours the pixel, but the depth stays 0.75 since writes are off.
    renderer.set_depth_mask_state(false);
    renderer.set_depth_func(7); // always, but no depth writes
    draw_quad(0.9f, 0, 0, 1);
    EXPECT_EQ(gl_read_pixel(20, 20), BLUE);
    renderer.set_depth_mask_state(true);
    renderer.set_depth_func(1);
    // 0.85 is not less than the stored 0.75, so red is rejected. Had the blue quad written its
    // 0.95, red would have passed, so this also proves the depth mask.
    draw_quad(0.7f, 1, 0, 0); // behind the 0.5 quad still in the depth buffer
    EXPECT_EQ(gl_read_pixel(20, 20), BLUE);

    // With the test off, depth is neither compared nor written, and the farthest quad still shows.
    renderer.set_depth_test_state(false);
    draw_quad(0.99f, 1, 0, 0);
    EXPECT_EQ(gl_read_pixel(20, 20), RED);
}

TEST_F(RendererStatesTest, DepthFunctionCodesMapToGlAndTheCodeIsRecorded) {
    // Indexed by the renderer's code. The order is not that of GL's enum values, where GL_EQUAL
    // comes before GL_LEQUAL, so a code cannot be turned into a function by adding it to GL_NEVER.
    const GLenum funcs[] = {GL_NEVER,  GL_LESS,  GL_LEQUAL,   GL_GREATER,
                            GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS};
    for (int code = 0; code < 8; ++code) {
        renderer.set_depth_func(code);
        EXPECT_EQ(gl_int(GL_DEPTH_FUNC), static_cast<GLint>(funcs[code]));
    }
    // An unknown code gives GL_LESS, while the record keeps the 9 it was given. Code that reads
    // the cache must be ready for values outside 0 to 7.
    renderer.set_depth_func(9);
    EXPECT_EQ(gl_int(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_EQ(renderer.state_cache.depth_func(), 9);
}

TEST_F(RendererStatesTest, ColourMaskDepthRangeClipControlAndLinesReachGl) {
    // The pattern on, off, on, off tells neighbouring channels apart, so a swap of two of them
    // would show. The single switch afterwards sets all four together.
    renderer.set_color_mask(true, false, true, false);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && !mask[1] && mask[2] && !mask[3]);
    renderer.set_color_mask_state(true);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);

    EXPECT_TRUE(renderer.set_depth_range(0.25f, 0.75f));
    float range[2] = {};
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_FLOAT_EQ(range[0], 0.25f);
    EXPECT_FLOAT_EQ(range[1], 0.75f);
    EXPECT_TRUE(renderer.set_clear_depth(0.5f));
    float clear_depth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clear_depth);
    EXPECT_FLOAT_EQ(clear_depth, 0.5f);

    // In the first argument 1 means an upper left origin, in the second a depth from 0 to 1. The
    // second call brings GL's defaults back, and its 5, a code not known, counts as the default
    // depth mode.
    EXPECT_TRUE(renderer.set_clip_control(1, 1));
    EXPECT_EQ(gl_int(GL_CLIP_ORIGIN), GL_UPPER_LEFT);
    EXPECT_EQ(gl_int(GL_CLIP_DEPTH_MODE), GL_ZERO_TO_ONE);
    EXPECT_TRUE(renderer.set_clip_control(0, 5));
    EXPECT_EQ(gl_int(GL_CLIP_ORIGIN), GL_LOWER_LEFT);
    EXPECT_EQ(gl_int(GL_CLIP_DEPTH_MODE), GL_NEGATIVE_ONE_TO_ONE);

    EXPECT_TRUE(renderer.set_line_width(3.0f));
    float width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, 3.0f);
    // GL raises an error for a line width of 0. The renderer refuses it beforehand, keeps 3.0 in
    // its record and leaves no GL error behind, as the end of the test checks.
    EXPECT_FALSE(renderer.set_line_width(0.0f));
    EXPECT_FLOAT_EQ(renderer.state_cache.line_width(), 3.0f);
    EXPECT_TRUE(renderer.set_line_stipple(2, 0xAAAA));
    EXPECT_EQ(gl_int(GL_LINE_STIPPLE_REPEAT), 2);
    EXPECT_EQ(gl_int(GL_LINE_STIPPLE_PATTERN), 0xAAAA);
    EXPECT_EQ(renderer.state_cache.line_stipple_pattern(), 0xAAAA);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererStatesTest, VendorStatesWithoutTheirExtensionDoNothingAndLeaveNoGlError) {
    // The values start at 7 so that zeros show the call wrote them. Without the extension it
    // returns false but still fills in its outputs.
    int bits[3] = {7, 7, 7};
    EXPECT_EQ(renderer.get_subpixel_precision_bias_bits_nv(&bits[0], &bits[1], &bits[2]),
              renderer.is_extension_supported("GL_NV_conservative_raster"));
    if (!renderer.is_extension_supported("GL_NV_conservative_raster")) {
        EXPECT_EQ(bits[0] + bits[1] + bits[2], 0);
        EXPECT_FALSE(renderer.set_subpixel_precision_bias_nv(1, 1));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- render states by name -----------------------------------------------------------------------------

TEST_F(RendererStatesTest, NamedStatesSwitchTheirGlEnumAndUnknownNamesDoNothing) {
    // Pairs the text a caller passes with the GL enum it must reach, so each name is checked
    // through glIsEnabled and not through the renderer's own records.
    const struct {
        const char* name;
        GLenum state;
    } rows[] = {{"GL_CULL_FACE", GL_CULL_FACE},
                {"GL_BLEND", GL_BLEND},
                {"GL_DEPTH_TEST", GL_DEPTH_TEST},
                {"GL_SCISSOR_TEST", GL_SCISSOR_TEST},
                {"GL_DITHER", GL_DITHER},
                {"GL_STENCIL_TEST", GL_STENCIL_TEST},
                {"GL_TEXTURE_2D", GL_TEXTURE_2D},
                {"GL_MULTISAMPLE", GL_MULTISAMPLE},
                {"GL_CLIP_DISTANCE2", GL_CLIP_DISTANCE2},
                {"GL_POLYGON_OFFSET_FILL", GL_POLYGON_OFFSET_FILL},
                {"GL_LIGHTING", GL_LIGHTING},
                {"GL_LIGHT2", GL_LIGHT2},
                {"GL_LIGHT3", GL_LIGHT3},
                {"GL_TEXTURE_CUBE_MAP_SEAMLESS", GL_TEXTURE_CUBE_MAP_SEAMLESS},
                {"GL_PROGRAM_POINT_SIZE", GL_PROGRAM_POINT_SIZE},
                {"GL_SAMPLE_ALPHA_TO_ONE", GL_SAMPLE_ALPHA_TO_ONE}};
    // Enable, then disable. GL_DITHER and GL_MULTISAMPLE are on from the start in GL, so for those
    // two it is the second step that shows the name works.
    for (const auto& row : rows) {
        renderer.enable_render_state(row.name);
        EXPECT_TRUE(glIsEnabled(row.state)) << row.name;
        renderer.disable_render_state(row.name);
        EXPECT_FALSE(glIsEnabled(row.state)) << row.name;
    }
    LogCapture log;
    // Names are matched with their case, so the lower-case one is as unknown as the made-up one.
    // Null is accepted and treated the same way. Each of the three calls logs one line.
    renderer.enable_render_state("gl_blend");
    renderer.enable_render_state(nullptr);
    renderer.disable_render_state("GL_NOT_A_STATE");
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(log.count_containing("unknown render state"), 3u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- setters reach GL whatever happened behind the renderer ---------------------------------------------

// Each mirrored state switched by name, then by its own setter: the setter must
// see through the name operation.
TEST_F(RendererStatesTest, SettersSeeStatesSwitchedByName) {
    // The setter is a pointer to a member function, which lets one loop run the same steps for
    // four different methods.
    const struct {
        const char* name;
        GLenum state;
        bool (RendererOpenGL::*setter)(bool);
    } rows[] = {
        {"GL_BLEND", GL_BLEND, &RendererOpenGL::set_blending_state},
        {"GL_DEPTH_TEST", GL_DEPTH_TEST, &RendererOpenGL::set_depth_test_state},
        {"GL_SCISSOR_TEST", GL_SCISSOR_TEST, &RendererOpenGL::set_scissor_test_state},
        {"GL_POLYGON_OFFSET_FILL", GL_POLYGON_OFFSET_FILL, &RendererOpenGL::set_polygon_offset_fill_state}};
    for (const auto& row : rows) {
        (renderer.*row.setter)(false);
        // The record now says off from the setter, while the call by name has turned the state on.
        // The repeated setter call must not be dropped as a change to the same value.
        renderer.enable_render_state(row.name);
        (renderer.*row.setter)(false);
        EXPECT_FALSE(glIsEnabled(row.state)) << row.name;
        renderer.enable_render_state(row.name);
        EXPECT_TRUE(glIsEnabled(row.state)) << row.name;
    }
    // Culling switched by name, then the rasterizer state applied.
    renderer.rasterizer_state_set_cull_face_state(false);
    // The first apply settles culling as off. After it is turned on by name the pending state is
    // still unchanged, and the second apply must send it all the same.
    renderer.rasterizer_state_apply();
    renderer.enable_render_state("GL_CULL_FACE");
    renderer.rasterizer_state_apply();
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

// The pop changes GL without going through the setters, so afterwards the renderer's record and GL
// disagree until the next setter call.
TEST_F(RendererStatesTest, PopStatesRestoresGlAndTheMirrorFollows) {
    renderer.set_blending_state(false);
    renderer.set_depth_func(1);
    ASSERT_TRUE(renderer.push_states());
    renderer.set_blending_state(true);
    renderer.set_depth_func(7);
    ASSERT_TRUE(renderer.pop_states());
    // Both are back at the values from before the push.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(gl_int(GL_DEPTH_FUNC), GL_LESS);
    // The renderer's record still says "on" and "always" from before the pop:
    // the same calls must reach GL again.
    renderer.set_blending_state(true);
    renderer.set_depth_func(7);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(gl_int(GL_DEPTH_FUNC), GL_ALWAYS);
}

TEST_F(RendererStatesTest, PushAndPopSaveBothMatrixStacksAndTheMatrixMode) {
    // Each matrix has a base of its own, so a pop that put a matrix back on the wrong stack would
    // be caught by the comparison.
    const mat4 projection = sample_matrix(1.0f);
    const mat4 view = sample_matrix(-3.0f);
    renderer.set_projection_matrix(projection, true);
    renderer.set_view_matrix(view, true); // leaves GL_MODELVIEW current
    ASSERT_TRUE(renderer.push_states());
    // Saving the stacks means changing the matrix mode for a while; the push must return to the
    // mode it found, or the host's next matrix call would hit the wrong stack.
    EXPECT_EQ(gl_int(GL_MATRIX_MODE), GL_MODELVIEW);
    renderer.set_projection_matrix(sample_matrix(100.0f), true);
    renderer.set_view_matrix(sample_matrix(200.0f), true);
    // Leaves the texture mode current and the texture matrix changed, so the pop has to deal with
    // a mode that is different from the one at the push.
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(sample_matrix(300.0f).ptr());
    ASSERT_TRUE(renderer.pop_states());

    float gl_matrix[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, gl_matrix);
    EXPECT_EQ(std::memcmp(gl_matrix, projection.m, sizeof gl_matrix), 0);
    glGetFloatv(GL_MODELVIEW_MATRIX, gl_matrix);
    EXPECT_EQ(std::memcmp(gl_matrix, view.m, sizeof gl_matrix), 0);
    // The texture matrix is expected back at identity, GL's initial value.
    glGetFloatv(GL_TEXTURE_MATRIX, gl_matrix);
    EXPECT_EQ(std::memcmp(gl_matrix, mat4().m, sizeof gl_matrix), 0);
    EXPECT_EQ(gl_int(GL_MATRIX_MODE), GL_MODELVIEW);
    // An empty attribute stack has depth 0, but a matrix stack counts its current matrix, so its
    // resting depth is 1. Both numbers together show that the pushes and pops were balanced.
    EXPECT_EQ(gl_int(GL_ATTRIB_STACK_DEPTH), 0);
    EXPECT_EQ(gl_int(GL_PROJECTION_STACK_DEPTH), 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererStatesTest, UnbalancedPopAndFullStacksAreRefused) {
    LogCapture log;
    // Nothing has been pushed, and GL would raise a stack underflow. The renderer refuses the call
    // before GL sees it.
    EXPECT_FALSE(renderer.pop_states());
    EXPECT_TRUE(log.contains("pop_states() - nothing was pushed"));

    // The limit counts the current matrix as well, which leaves room for at most limit - 1 pushes.
    // The attribute stack may run out sooner, hence the comparison with "less or equal" below.
    const GLint limit = gl_int(GL_MAX_PROJECTION_STACK_DEPTH);
    int pushes = 0;
    // The bound of 200 ends the loop should the renderer fail to refuse; the check that follows
    // turns that into a failure.
    while (pushes < 200 && renderer.push_states())
        ++pushes;
    EXPECT_LT(pushes, 200);
    EXPECT_LE(pushes, limit - 1);
    EXPECT_TRUE(log.contains("stack is full"));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // One pop for each push that succeeded must empty the stacks. A refused push that had already
    // saved a part of the state would leave a rest behind.
    for (int i = 0; i < pushes; ++i)
        EXPECT_TRUE(renderer.pop_states());
    EXPECT_EQ(gl_int(GL_ATTRIB_STACK_DEPTH), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The host's own GL calls undo what a setter sent; the same setter called
// again must reach GL, and the record must still follow the last call.
TEST_F(RendererStatesTest, SettersReachGlAfterTheHostChangedItBehindTheRenderer) {
    // Each row holds the setter call, a direct GL call that undoes it and a question to GL. The
    // lambdas capture nothing and so convert to plain function pointers.
    const struct {
        const char* what;
        void (*set)(RendererOpenGL&);
        void (*host_undo)();
        bool (*in_gl)();
    } rows[] = {
        {"blending", [](RendererOpenGL& r) { r.set_blending_state(true); }, [] { glDisable(GL_BLEND); },
         [] { return glIsEnabled(GL_BLEND) == GL_TRUE; }},
        {"depth test", [](RendererOpenGL& r) { r.set_depth_test_state(false); },
         [] { glEnable(GL_DEPTH_TEST); }, [] { return glIsEnabled(GL_DEPTH_TEST) == GL_FALSE; }},
        {"depth function", [](RendererOpenGL& r) { r.set_depth_func(3); }, [] { glDepthFunc(GL_LESS); },
         [] { return gl_int(GL_DEPTH_FUNC) == GL_GREATER; }},
        {"depth mask", [](RendererOpenGL& r) { r.set_depth_mask_state(false); },
         [] { glDepthMask(GL_TRUE); }, [] { return gl_int(GL_DEPTH_WRITEMASK) == GL_FALSE; }},
        {"blend factors", [](RendererOpenGL& r) { r.set_blending_factors(2, 5); },
         [] { glBlendFunc(GL_ONE, GL_ZERO); }, [] { return gl_int(GL_BLEND_DST_RGB) == GL_ONE_MINUS_SRC_ALPHA; }},
        {"scissor test", [](RendererOpenGL& r) { r.set_scissor_test_state(true); },
         [] { glDisable(GL_SCISSOR_TEST); }, [] { return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE; }},
        {"line width", [](RendererOpenGL& r) { r.set_line_width(3.0f); }, [] { glLineWidth(1.0f); },
         [] {
             // The width is a float, and an integer query would round it, so this row asks with
             // glGetFloatv.
             float width = 0;
             glGetFloatv(GL_LINE_WIDTH, &width);
             return width == 3.0f;
         }},
        {"culling", [](RendererOpenGL& r) {
             // The cull setter changes the pending state alone; the apply is what sends it, so the
             // two together count as the setter here.
             r.rasterizer_state_set_cull_face_state(true);
             r.rasterizer_state_apply();
         },
         [] { glDisable(GL_CULL_FACE); }, [] { return glIsEnabled(GL_CULL_FACE) == GL_TRUE; }},
    };
    for (const auto& row : rows) {
        row.set(renderer);
        ASSERT_TRUE(row.in_gl()) << row.what;
        row.host_undo();
        // Makes sure the undo took effect. Without this, the last check of the round could pass
        // although the second setter call did nothing.
        ASSERT_FALSE(row.in_gl()) << row.what;
        row.set(renderer);
        EXPECT_TRUE(row.in_gl()) << row.what;
    }
    // The rows do not restore anything, so the record now holds the last call of each row side by
    // side.
    EXPECT_TRUE(renderer.state_cache.blend());
    EXPECT_EQ(renderer.state_cache.depth_func(), 3);
    EXPECT_FALSE(renderer.state_cache.depth_mask());
    EXPECT_EQ(renderer.state_cache.blend_src_factor(), 2);
    EXPECT_TRUE(renderer.state_cache.scissor_test());
    EXPECT_FLOAT_EQ(renderer.state_cache.line_width(), 3.0f);
}

// The same case seen in the pixels: a half-transparent red quad over blue
// blends only if the second set_blending_state reached GL.
TEST_F(RendererStatesTest, BlendingDisabledByTheHostIsEnabledAgainByTheSetter) {
    renderer.set_depth_test_state(false);
    renderer.set_blending_factors(2, 5);
    renderer.set_blending_state(true);
    glDisable(GL_BLEND);
    renderer.set_blending_state(true);
    renderer.clear_color_buffer_4f(0, 0, 1, 1);
    draw_quad(0, 1, 0, 0, 0.5f);
    // The same sum as in the alpha blending test. If the second call had been skipped, the pixel
    // would be plain red, with 255 for red and 0 for blue.
    EXPECT_TRUE(near(gl_read_pixel(32, 32), Rgba{128, 0, 127, 191}, 2)) << int(gl_read_pixel(32, 32)[2]);
}

// A host that makes another context current through EGL, behind the
// renderer, then calls a setter: the call reaches that context.
TEST_F(RendererStatesTest, SetterAfterTheHostMadeAnotherContextCurrentReachesIt) {
    renderer.set_blending_state(true);
    renderer.set_depth_func(2);
    test::GlContext other; // made current by its construction, through EGL
    ASSERT_TRUE(other.ok()) << other.error();
    // The new context has blending off by default, whereas the renderer's record says on. The two
    // setter calls that follow repeat the recorded values and must be sent even so.
    ASSERT_FALSE(glIsEnabled(GL_BLEND));
    renderer.set_blending_state(true);
    renderer.set_depth_func(2);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(gl_int(GL_DEPTH_FUNC), GL_LEQUAL);
    // Back to the fixture's context, where blending is still on from the first line of the test.
    // `other` stays alive until the test ends.
    ASSERT_TRUE(gl()->make_current());
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

// A setter called while no context is current reaches nothing; the same call
// once a context is current must not be taken for a repeat.
TEST_F(RendererStatesTest, SetterWithoutAContextDoesNotHideTheNextOne) {
    // Puts the record at off first, so that the call made without a context is a real change and
    // not a repeat.
    renderer.set_blending_state(false);
    ASSERT_TRUE(platform::egl_context_make_current(nullptr, false));
    renderer.set_blending_state(true);
    ASSERT_TRUE(gl()->make_current());
    // Confirms that the call in between did not reach this context. If it had been recorded as
    // done, the next identical call could be dropped and blending would stay off.
    ASSERT_FALSE(glIsEnabled(GL_BLEND));
    renderer.set_blending_state(true);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

// Each renderer keeps a record of its own, and neither is told what the other sends to the context
// they share. The switching goes back and forth so that each one has to repeat a value that it set
// before.
TEST_F(RendererStatesTest, TwoRenderersOnOneContextNeverSkipEachOthersChanges) {
    RendererOpenGL other;
    ASSERT_TRUE(other.start());
    renderer.set_blending_state(true);
    renderer.set_depth_test_state(true);
    other.set_blending_state(false);
    other.set_depth_test_state(false);
    // The first renderer's record still says on for both states although the other has turned them
    // off in GL.
    renderer.set_blending_state(true);
    renderer.set_depth_test_state(true);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    other.set_blending_state(false);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(RendererStatesTest, LineWidthAndStippleReachGlEvenWhenTheRecordHoldsThem) {
    glLineWidth(4.0f); // the defaults do not set the width: the record's 1.0 is not GL's
    renderer.set_default_render_states();
    // The value equals the recorded one while GL holds 4.0, so a setter that compared with its
    // record would leave the wide lines in place.
    renderer.set_line_width(1.0f);
    float width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, 1.0f);
    // GL starts with a pattern of all ones, so 0xF0F0 shows that the call arrived.
    renderer.set_line_stipple(1, 0xF0F0);
    EXPECT_EQ(gl_int(GL_LINE_STIPPLE_PATTERN), 0xF0F0);
}

// --- rasterizer state ------------------------------------------------------------------------------------

TEST_F(RendererStatesTest, RasterizerStateReachesGlOnlyAtApply) {
    // The five setters fill the pending state alone. GL is asked right after them and must still
    // show its defaults, and again after the apply, when it must show the new values.
    renderer.rasterizer_state_set_cull_face_state(true);
    renderer.rasterizer_state_set_cull_face(2);
    renderer.rasterizer_state_set_front_face(false);
    renderer.rasterizer_state_set_polygon_mode(3, 1);
    renderer.rasterizer_state_set_polygon_offset_state(true);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(gl_int(GL_CULL_FACE_MODE), GL_BACK);

    EXPECT_TRUE(renderer.rasterizer_state_apply());
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(gl_int(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_EQ(gl_int(GL_FRONT_FACE), GL_CW);
    // GL_POLYGON_MODE answers with two values, the front face and then the back face. Face code 3
    // sets both, and mode code 1 means lines.
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_EQ(modes[1], GL_LINE);
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    // An apply copies the pending state to the current one, so the two are equal once it is done.
    EXPECT_TRUE(RendererOpenGLTestAccess::state(renderer).current_rasterizer_state ==
                RendererOpenGLTestAccess::state(renderer).pending_rasterizer_state);

    // Codes outside the tables: both faces, fill.
    renderer.rasterizer_state_set_cull_face(7);
    // Face code 1 selects the back face alone, so just the second of the two answers is looked at;
    // the unknown mode 9 becomes fill.
    renderer.rasterizer_state_set_polygon_mode(1, 9);
    renderer.rasterizer_state_apply();
    EXPECT_EQ(gl_int(GL_CULL_FACE_MODE), GL_FRONT_AND_BACK);
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[1], GL_FILL); // the back face
}

TEST_F(RendererStatesTest, ApplyRightAfterConstructionSetsTheDefaults) {
    // Moves GL away from each default the new renderer is expected to set, so a result that looks
    // like a default cannot be left over from the context's start.
    glEnable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glFrontFace(GL_CW);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(3, 4);
    // The renderer has had no setter called and pending equals current from the start. The first
    // apply must send the defaults all the same and must not depend on start().
    RendererOpenGL fresh; // never started
    EXPECT_TRUE(fresh.rasterizer_state_apply());
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(gl_int(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(gl_int(GL_FRONT_FACE), GL_CCW);
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    // Starts at 1, so the 0 that is expected can come from GL alone.
    float factor = 1;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    EXPECT_EQ(factor, 0.0f);
}

TEST_F(RendererStatesTest, PolygonOffsetOutsideTheRecordsIsUndoneByApply) {
    // Unlike the other rasterizer setters in the previous test, this one reaches GL without
    // waiting for an apply, which is why GL is asked straight away.
    renderer.rasterizer_state_set_polygon_offset(2.0f, 5.0f); // at once
    float value = 0;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &value);
    EXPECT_FLOAT_EQ(value, 2.0f);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &value);
    EXPECT_FLOAT_EQ(value, 5.0f);
    // Brings the records back to zero, so that the next part can tell a value from the records
    // from one that went to GL beside them.
    renderer.rasterizer_state_set_polygon_offset(0.0f, 0.0f);
    renderer.rasterizer_state_apply();

    renderer.set_polygon_offset(7.0f, 8.0f); // leaves the records alone
    EXPECT_FLOAT_EQ(RendererOpenGLTestAccess::state(renderer).pending_rasterizer_state.polygon_offset_factor,
                    0.0f);
    renderer.rasterizer_state_apply(); // pending equals current, yet GL differs: sent anyway
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &value);
    EXPECT_FLOAT_EQ(value, 0.0f);

    // Offset fill switched off by name comes back at the next apply.
    renderer.rasterizer_state_set_polygon_offset_state(true);
    renderer.rasterizer_state_apply();
    renderer.disable_render_state("GL_POLYGON_OFFSET_FILL");
    // Shows that the switch by name really turned the state off. The apply below then has to turn
    // it on again, though no rasterizer setter was called in between.
    ASSERT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    renderer.rasterizer_state_apply();
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
}

// --- matrices and viewport -------------------------------------------------------------------------------

TEST_F(RendererStatesTest, MatricesRoundTripThroughGl) {
    const mat4 projection = sample_matrix(0.5f);
    const mat4 view = sample_matrix(-2.0f);
    EXPECT_TRUE(renderer.set_projection_matrix(projection, true));
    EXPECT_TRUE(renderer.set_view_matrix(view, true));
    // Compared byte for byte with GL's copy and then with the renderer's getters, so a transpose
    // on either way would show.
    float gl_matrix[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, gl_matrix);
    EXPECT_EQ(std::memcmp(gl_matrix, projection.m, sizeof gl_matrix), 0);
    glGetFloatv(GL_MODELVIEW_MATRIX, gl_matrix);
    EXPECT_EQ(std::memcmp(gl_matrix, view.m, sizeof gl_matrix), 0);
    EXPECT_EQ(std::memcmp(renderer.get_projection_matrix(), projection.m, sizeof gl_matrix), 0);
    EXPECT_EQ(std::memcmp(renderer.get_view_matrix(), view.m, sizeof gl_matrix), 0);

    // Without loading, only the renderer's copy changes.
    const mat4 other = sample_matrix(9.0f);
    // With false as second argument GL keeps the matrices of the first part while the getters
    // return the new one. The two may therefore differ on purpose, and a getter does not tell what
    // GL holds.
    renderer.set_projection_matrix(other, false);
    renderer.set_view_matrix(other, false);
    glGetFloatv(GL_PROJECTION_MATRIX, gl_matrix);
    EXPECT_EQ(std::memcmp(gl_matrix, projection.m, sizeof gl_matrix), 0);
    glGetFloatv(GL_MODELVIEW_MATRIX, gl_matrix);
    EXPECT_EQ(std::memcmp(gl_matrix, view.m, sizeof gl_matrix), 0);
    EXPECT_EQ(std::memcmp(renderer.get_projection_matrix(), other.m, sizeof gl_matrix), 0);
    EXPECT_EQ(std::memcmp(renderer.get_view_matrix(), other.m, sizeof gl_matrix), 0);
}

TEST_F(RendererStatesTest, ViewportLimitsDrawingAndReadsBack) {
    // The clear comes before the viewport is set and covers the whole surface in blue, which gives
    // the pixels outside the viewport a known colour.
    renderer.clear_color_buffer_4f(0, 0, 1, 1);
    renderer.set_depth_test_state(false);
    EXPECT_TRUE(renderer.set_viewport(nullptr, 0, 0, 32, 16));
    draw_quad(0, 1, 0, 0);
    // A viewport of 32 x 16 at the origin covers columns 0 to 31 and rows 0 to 15. The pixel in
    // its far corner is red, and the next column and the next row are still blue.
    EXPECT_EQ(gl_read_pixel(31, 15), RED);
    EXPECT_EQ(gl_read_pixel(32, 15), BLUE);
    EXPECT_EQ(gl_read_pixel(31, 16), BLUE);

    int x = -1, y = -1, width = -1, height = -1;
    EXPECT_TRUE(renderer.get_viewport(nullptr, &x, &y, &width, &height));
    EXPECT_EQ((std::array<int, 4>{x, y, width, height}), (std::array<int, 4>{0, 0, 32, 16}));
    // Each output may be null; the caller asks for just what it needs.
    EXPECT_TRUE(renderer.get_viewport(nullptr, nullptr, nullptr, &width, nullptr));

    EXPECT_TRUE(renderer.set_viewport_and_scissor(nullptr, 4, 5, 6, 7));
    // This is a pointer to the renderer's own array, not a copy, so the values change when the
    // renderer updates its viewport and the pointer must not outlive the renderer.
    const int* cached = renderer.get_viewport_ptr();
    EXPECT_EQ(cached, RendererOpenGLTestAccess::state(renderer).viewport_cache);
    EXPECT_EQ((std::array<int, 4>{cached[0], cached[1], cached[2], cached[3]}),
              (std::array<int, 4>{4, 5, 6, 7}));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 6);

    LogCapture log;
    // Negative sizes are refused before they reach GL, with one log line each, so no error is left
    // in GL for the host to find.
    EXPECT_FALSE(renderer.set_viewport(nullptr, 0, 0, -1, 4));
    EXPECT_FALSE(renderer.set_scissor(nullptr, 0, 0, 4, -1));
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- GL2 test draws ---------------------------------------------------------------------------------------

TEST_F(RendererStatesTest, TriangleTestDrawPaintsABandAndLeavesTheStateAsFound) {
    // The triangle runs from (-3, -3) and (3, -3) up to (0, 3). Its half width at height y is (3 -
    // y) / 2, that is 1.5 in the middle and 1 at the top edge, so it covers the whole view under
    // identity matrices.
    renderer.clear_color_buffer_4f(0, 0, 0, 1);
    renderer.set_blending_state(true);
    renderer.set_viewport(nullptr, 0, 0, 64, 64);
    // Drawn with this matrix the triangle would land somewhere else. The green pixel shows that
    // the draw uses matrices of its own, and the comparison at the end that it puts this one back.
    const mat4 projection = sample_matrix(2.0f);
    renderer.set_projection_matrix(projection, true);
    renderer.set_view_matrix(mat4(), true);

    // A triangle over the whole band: its colour fills the middle rows.
    renderer.render_triangle_gl2(vec4(-3, -3, 0), vec4(0, 1, 0), vec4(3, -3, 0), vec4(0, 1, 0), vec4(0, 3, 0),
                                 vec4(0, 1, 0));
    // h/2 - 100 is below the surface here: the band covers every row.
    EXPECT_EQ(gl_read_pixel(32, 32), GREEN);

    // Blending, the scissor test, the viewport and the projection must be as they were before the
    // draw, since the host goes on with them.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[3], 64);
    float gl_matrix[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, gl_matrix);
    EXPECT_EQ(std::memcmp(gl_matrix, projection.m, sizeof gl_matrix), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererStatesTest, TestTriangleAndLineDrawWithIdentityMatrices) {
    renderer.clear_color_buffer_4f(0, 0, 0, 1);
    renderer.set_depth_test_state(false);
    // Unlike render_triangle_gl2 above, the test triangle does not restore the projection:
    // identity is loaded for the draw and is still there afterwards. A caller has to set its
    // matrices again.
    renderer.set_projection_matrix(sample_matrix(5.0f), true);
    EXPECT_TRUE(renderer.render_test_triangle_gl2());
    const Rgba centre = gl_read_pixel(32, 24);
    // Asks whether the pixel is lit and leaves open which mix of the corner colours it has.
    EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 200);
    EXPECT_EQ(gl_read_pixel(1, 62), (Rgba{0, 0, 0, 255})); // outside the triangle
    float gl_matrix[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, gl_matrix);
    EXPECT_EQ(std::memcmp(gl_matrix, mat4().m, sizeof gl_matrix), 0);

    renderer.clear_color_buffer_4f(0, 0, 0, 1);
    // A height of 0.01 maps to 32 x 1.01 = 32.32, inside pixel row 32. At exactly 0 the line would
    // lie on the border between rows 31 and 32, and the rounding would decide which one is drawn.
    EXPECT_TRUE(
        renderer.render_line_gl2(vec4(-1, 0.01f, 0), vec4(1, 1, 0), vec4(1, 0.01f, 0), vec4(1, 1, 0)));
    EXPECT_EQ(gl_read_pixel(40, 32), (Rgba{255, 255, 0, 255}));
}

// --- without a context, on a core profile
// --------------------------------------------------------------------

TEST_F(RendererStatesTest, WithoutACurrentContextOperationsFailWithALogLine) {
    // Releases the context behind the renderer. The operations below must notice this by
    // themselves and fail instead of calling into GL.
    ASSERT_TRUE(platform::egl_context_make_current(nullptr, false));
    LogCapture log;
    EXPECT_FALSE(renderer.clear_color_buffer_4f(1, 0, 0, 1));
    EXPECT_FALSE(renderer.clear_depth_buffer(1));
    EXPECT_FALSE(renderer.finish());
    // Starts at a value that is plainly wrong, so the 0 shows that the output is written on
    // failure too. A host that ignores the return value then allocates nothing. The width further
    // down is treated the same way.
    unsigned bytes = 99;
    EXPECT_EQ(renderer.read_pixels_get_buffer_size(&bytes, nullptr, nullptr), 0u);
    EXPECT_EQ(bytes, 0u);
    std::vector<uint8_t> buffer(16, 0xAB);
    EXPECT_FALSE(renderer.read_pixels_rgba_u8(buffer.data()));
    EXPECT_FALSE(renderer.read_pixels_rgba_u8_rect(buffer.data(), 0, 0, 2, 2));
    EXPECT_EQ(buffer[0], 0xAB);
    int width = 5;
    EXPECT_FALSE(renderer.get_viewport(nullptr, nullptr, nullptr, &width, nullptr));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(renderer.get_viewport_ptr()[2], 0);
    EXPECT_FALSE(renderer.push_states());
    EXPECT_FALSE(renderer.render_test_triangle_gl2());
    // Nine calls above report failure through their return value: two clears, finish, the size
    // query, two reads, the viewport query, the push and the test triangle. Each is expected to
    // log, and more lines than nine are accepted.
    EXPECT_GE(log.count_containing("no current OpenGL context"), 9u);
    // The context is made current again before the fixture's teardown runs.
    ASSERT_TRUE(gl()->make_current());
}

// Built on the plain context fixture, because the SetUp of RendererStatesTest loads matrices into
// GL and a core profile has no matrix stacks.
class RendererStatesCoreTest : public test::CoreProfile<GlContextTest> {};

TEST_F(RendererStatesCoreTest, StacksAndImmediateModeAreRefusedOnACoreProfile) {
    RendererOpenGL renderer;
    ASSERT_TRUE(renderer.start());
    LogCapture log;
    // Attribute stacks, matrix stacks and glBegin are gone from core profiles, and using them
    // raises a GL error. The renderer must refuse before that; the error check at the end would
    // show a call that slipped through.
    EXPECT_FALSE(renderer.push_states());
    EXPECT_FALSE(renderer.pop_states());
    EXPECT_FALSE(renderer.render_line_gl2(vec4(), vec4(), vec4(), vec4()));
    EXPECT_FALSE(renderer.render_test_triangle_gl2());
    // This draw returns nothing, so the log line and the absence of a GL error are what can be
    // checked.
    renderer.render_triangle_gl2(vec4(), vec4(), vec4(), vec4(), vec4(), vec4());
    EXPECT_TRUE(log.contains("core profile"));
    // Clears and read-back need no fixed-function pipeline.
    EXPECT_TRUE(renderer.clear_color_buffer_4f(0, 1, 0, 1));
    int width = 0;
    std::vector<uint8_t> pixels(64 * 64 * 4);
    unsigned bytes = 0;
    // No viewport was set in this test. GL starts with one as large as the surface, so the size
    // must be 64 x 64 x 4 = 16384. The width filled in here is used to find the pixel below.
    ASSERT_EQ(renderer.read_pixels_get_buffer_size(&bytes, &width, nullptr), pixels.size());
    EXPECT_TRUE(renderer.read_pixels_rgba_u8(pixels.data()));
    EXPECT_EQ(pixel_at(pixels, width, 10, 10), GREEN);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace qvk
