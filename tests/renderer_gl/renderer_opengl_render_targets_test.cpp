// Render targets on the OpenGL renderer, on a real Mesa context: every init
// kind complete as GL judges it, the bind stack against GL's binding, clears
// and read-back as pixels, multisampling resolved by a blit, and a target's
// colour sampled as a texture.
#define GL_GLEXT_PROTOTYPES 1
#include "qvk/renderer_gl/renderer_opengl.h"

#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "common/log_capture.h"
#include "qvk/gpu/gpu_render_target.h"
#include "qvk/gpu/texture_data.h"
#include "qvk/renderer_gl/gl_mappings.h"
#include "renderer_opengl_test_access.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <memory>
#include <vector>

namespace qvk {
namespace {

using test::LogCapture;

// Asks GL itself, so a test can hold the answer against the renderer's own bind stack.
// GL_FRAMEBUFFER_BINDING is the draw binding, and 0 stands for the default framebuffer.
GLint bound_framebuffer() {
    GLint name = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return name;
}

// Adds a completeness check to the shared renderer fixture. CoreRenderTargetsTest below wraps this
// same class, so helpers added here have to work on a core profile as well as on a compatibility
// one.
class RenderTargetsTest : public test::GlRendererTest {
protected:
    // Whether GL finds the target's framebuffer complete.
    bool complete(GpuRenderTarget& t) {
        // glCheckFramebufferStatus judges whatever framebuffer is bound, so the target is bound
        // first and the answer is stored before the unbind. Asked after the unbind, GL would speak
        // of the framebuffer that was below the target on the stack.
        renderer.gpu_render_target_bind(&t);
        const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        renderer.gpu_render_target_unbind(&t);
        return ok;
    }
};

// Runs a table of init calls through one sequence: init, look at the bind stack and at GL's
// binding, ask GL for completeness, clean up. A new kind of target needs just a new row.
TEST_F(RenderTargetsTest, EveryKindIsComplete) {
    // The init call takes the target as a parameter instead of capturing it, so the loop can hand
    // each row a fresh one.
    struct Case {
        const char* name;
        std::function<bool(GpuRenderTarget*)> init;
    };
    RendererOpenGL& r = renderer;
    // The name of a row is what a failure prints through SCOPED_TRACE. The cast value 15 in the
    // integer row is the format that IntegerTargetsBlitWithoutAGlError calls rgba32ui. The rows
    // capture locals by reference, so they must be run inside this test body.
    const Case cases[] = {
        {"2d", [&](GpuRenderTarget* t) { return r.gpu_render_target_init_2d(nullptr, t, 32, 16, PIXEL_FORMAT_RGBA_U8, 1, false, true, true, 0, false); }},
        {"2d depth rb mipmaps", [&](GpuRenderTarget* t) { return r.gpu_render_target_init_2d(nullptr, t, 32, 16, PIXEL_FORMAT_RGB_U8, 2, true, true, false, 0, true); }},
        {"2d float", [&](GpuRenderTarget* t) { return r.gpu_render_target_init_2d(nullptr, t, 8, 8, PIXEL_FORMAT_RGBA_F32, 1, false, true, true, 0, false); }},
        {"2d integer", [&](GpuRenderTarget* t) { return r.gpu_render_target_init_2d(nullptr, t, 8, 8, static_cast<PIXEL_FORMAT>(15), 1, true, true, true, 0, false); }},
        {"msaa 4x", [&](GpuRenderTarget* t) { return r.gpu_render_target_init_2d(nullptr, t, 32, 32, PIXEL_FORMAT_RGBA_U8, 1, false, true, true, 4, false); }},
        {"rect", [&](GpuRenderTarget* t) { return r.gpu_render_target_init_rect(nullptr, t, 30, 10, PIXEL_FORMAT_RGBA_U8, 1, false, true, false, 0); }},
        {"cube depth cube", [&](GpuRenderTarget* t) { return r.gpu_render_target_init_cube(nullptr, t, 16, PIXEL_FORMAT_RGBA_U8, true, 1, true, true); }},
        {"cube depth 2d", [&](GpuRenderTarget* t) { return r.gpu_render_target_init_cube(nullptr, t, 16, PIXEL_FORMAT_RGBA_U8, true, 3, true, true); }},
        {"cube depth only", [&](GpuRenderTarget* t) { return r.gpu_render_target_init_cube(nullptr, t, 16, PIXEL_FORMAT_RGBA_U8, false, 1, false, true); }},
        {"2d array layers", [&](GpuRenderTarget* t) { return r.gpu_render_target_init_2d_array(nullptr, t, 4, true, 16, 16, PIXEL_FORMAT_RGBA_U8, 2, true, true); }},
        {"2d array one", [&](GpuRenderTarget* t) { return r.gpu_render_target_init_2d_array(nullptr, t, 12, false, 16, 16, PIXEL_FORMAT_RGBA_U8, 3, false, false); }},
        {"depth 2d", [&](GpuRenderTarget* t) { return r.gpu_render_target_init_depth_2d(nullptr, t, 64, 32, true, true); }},
        {"depth rect", [&](GpuRenderTarget* t) { return r.gpu_render_target_init_depth_rect(nullptr, t, 64, 32, false, true); }},
        {"rb", [&](GpuRenderTarget* t) { return r.gpu_render_target_init_rb(nullptr, t, 32, 32, PIXEL_FORMAT_RGBA_U8, true, 2, true, 0); }},
        {"rb bgr msaa", [&](GpuRenderTarget* t) { return r.gpu_render_target_init_rb(nullptr, t, 32, 32, PIXEL_FORMAT_BGR_U8, true, 1, true, 4); }},
        {"rb bgra", [&](GpuRenderTarget* t) { return r.gpu_render_target_init_rb(nullptr, t, 32, 32, PIXEL_FORMAT_BGRA_U8, true, 1, false, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Target and log capture are made anew in each round: handles left by one kind cannot pass
        // for those of the next, and a creation error logged by one row is not counted against
        // another.
        GpuRenderTarget t;
        LogCapture log;
        EXPECT_TRUE(c.init(&t));
        EXPECT_FALSE(log.contains("FBO creation error"));
        // An entry left on the stack would be bound again by a later unbind, as
        // NestedBindsRestoreTheOuterTarget shows, so an init that forgot its unbind would redirect
        // later drawing into this target.
        EXPECT_TRUE(RendererOpenGLTestAccess::state(renderer).render_target_stack.empty())
            << "init binds and unbinds once";
        EXPECT_EQ(bound_framebuffer(), 0);
        EXPECT_TRUE(complete(t));
        EXPECT_TRUE(renderer.gpu_render_target_cleanup(nullptr, &t));
        // The handle must go back to 0. GL may give a deleted name to a new framebuffer, and a
        // target still holding the old number would then bind somebody else's.
        EXPECT_EQ(t.gl.framebuffer, 0u);
    }
}

// Asking for more colours than can be attached is not an error: the count is cut, and both the
// public count and the GL record must show the cut value. Compare the array layers further down,
// where too large a count makes init fail.
TEST_F(RenderTargetsTest, TwelveColoursGiveWhatGlTakes) {
    GLint max = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &max);
    GpuRenderTarget t;
    ASSERT_TRUE(renderer.gpu_render_target_init_2d(nullptr, &t, 8, 8, PIXEL_FORMAT_RGBA_U8, 12, true, false, true, 0,
                                                   false));
    // Two limits apply, 8 colours and what the driver allows. With 12 asked and a driver maximum
    // of 8 or more the result is 8; with a smaller maximum it is that maximum.
    const uint64_t expected = std::min<uint64_t>(8, static_cast<uint64_t>(max));
    EXPECT_EQ(t.num_colors, expected);
    EXPECT_EQ(t.gl.num_color_textures, expected);
    // The draw buffer list belongs to the bound framebuffer, so the target must be bound for the
    // query and for the clears that follow.
    renderer.gpu_render_target_bind(&t);
    GLint draw_buffer = 0;
    // Looks at the last entry of the list: with 8 colours, GL_DRAW_BUFFER7 must name
    // GL_COLOR_ATTACHMENT7. A list set up for the first colour alone would give GL_NONE here.
    glGetIntegerv(static_cast<GLenum>(GL_DRAW_BUFFER0 + expected - 1), &draw_buffer);
    EXPECT_EQ(draw_buffer, static_cast<GLint>(GL_COLOR_ATTACHMENT0 + expected - 1));
    // Each draw buffer cleared apart reads back apart.
    for (uint64_t i = 0; i < expected; ++i)
        EXPECT_TRUE(renderer.gpu_render_target_clear_color_buffer(&t, static_cast<int>(i), i * 0.1f, 0, 0, 1));
    renderer.gpu_render_target_unbind(&t);
    std::vector<uint8_t> pixel(8 * 8 * 4);
    glBindTexture(GL_TEXTURE_2D, t.gl.color_textures[expected - 1]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    // With 8 colours the last one was cleared to red 7 x 0.1 = 0.7, and 0.7 x 255 = 178.5. The
    // tolerance of 1.5 takes either rounding as well as the error of the float product.
    EXPECT_NEAR(pixel[0], (expected - 1) * 0.1f * 255, 1.5);
    renderer.gpu_render_target_cleanup(nullptr, &t);
}

// Follows the stack through its states: a, then a and b, then a again, then empty. After the
// unbinds GL's binding and the renderer's current target are compared, as the two are kept apart
// and could drift.
TEST_F(RenderTargetsTest, NestedBindsRestoreTheOuterTarget) {
    GpuRenderTarget a;
    GpuRenderTarget b;
    ASSERT_TRUE(renderer.gpu_render_target_init_2d(nullptr, &a, 8, 8, PIXEL_FORMAT_RGBA_U8, 1, true, false, true, 0,
                                                   false));
    ASSERT_TRUE(renderer.gpu_render_target_init_2d(nullptr, &b, 8, 8, PIXEL_FORMAT_RGBA_U8, 1, true, false, true, 0,
                                                   false));
    renderer.gpu_render_target_bind(&a);
    renderer.gpu_render_target_bind(&b);
    EXPECT_EQ(bound_framebuffer(), static_cast<GLint>(b.gl.framebuffer));
    renderer.gpu_render_target_unbind(&b);
    EXPECT_EQ(bound_framebuffer(), static_cast<GLint>(a.gl.framebuffer));
    EXPECT_EQ(renderer.gpu_render_target_get_current(), &a);
    renderer.gpu_render_target_unbind(&a);
    EXPECT_EQ(bound_framebuffer(), 0);
    EXPECT_EQ(renderer.gpu_render_target_get_current(), nullptr);
    renderer.gpu_render_target_unbind(&a);
    EXPECT_EQ(bound_framebuffer(), 0) << "an unbind on an empty stack binds the default framebuffer";
    // Both targets are still alive at this point, so the refusal comes from the equal names and
    // not from a framebuffer that is already gone. The cleanups therefore stay below this line.
    EXPECT_FALSE(renderer.framebuffer_blit(a.gl.framebuffer, a.gl.framebuffer, 8, 8)) << "same source and destination";
    renderer.gpu_render_target_cleanup(nullptr, &a);
    renderer.gpu_render_target_cleanup(nullptr, &b);
}

// A row of three RGB pixels is 9 bytes, which is no multiple of 4. Under GL's default pack
// alignment of 4 the second row would start at byte 12 instead of byte 9, which is why this width
// is used.
TEST_F(RenderTargetsTest, RgbReadBackOfWidthThreeHasNoGaps) {
    GpuRenderTarget t;
    ASSERT_TRUE(renderer.gpu_render_target_init_2d(nullptr, &t, 3, 2, PIXEL_FORMAT_RGB_U8, 1, true, false, true, 0,
                                                   false));
    renderer.gpu_render_target_bind(&t);
    renderer.gpu_render_target_clear_color_buffer(&t, 0, 1, 0.5f, 0, 1);
    renderer.gpu_render_target_unbind(&t);
    // 18 bytes of pixels and 4 sentinel bytes. A read with padded rows would put its second row
    // into bytes 12 to 20, overwriting the sentinel at 18 but still staying inside these 22 bytes.
    std::vector<uint8_t> rgb(3 * 2 * 3 + 4, 0xCC);
    ASSERT_TRUE(renderer.gpu_render_target_read_color_rgb_u8(&t, rgb.data()));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rgb[i * 3], 255) << i;
        // 0.5 x 255 is 127.5, so 127 and 128 are both accepted.
        EXPECT_NEAR(rgb[i * 3 + 1], 128, 1) << i;
        EXPECT_EQ(rgb[i * 3 + 2], 0) << i;
    }
    EXPECT_EQ(rgb[18], 0xCC) << "nothing past the 18 bytes";
    // The texture name is taken from the target after the resize, so the width check holds whether
    // the resize kept the texture or made another. The framebuffer must also be complete again
    // with the new storage.
    ASSERT_TRUE(renderer.gpu_render_target_resize(&t, 5, 4));
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, t.gl.main_color_texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 5);
    EXPECT_TRUE(complete(t));
    renderer.gpu_render_target_cleanup(nullptr, &t);
}

// GL does not allow pixels to be read straight from a multisampled framebuffer. The way to its
// colours is a blit into a target with one sample per pixel, followed by a read of that one.
TEST_F(RenderTargetsTest, MultisampledColourIsResolvedByABlit) {
    GpuRenderTarget msaa;
    GpuRenderTarget plain;
    // Size and colour format are the same on both sides, because GL refuses a resolving blit
    // between rectangles of different size or between formats that do not match.
    ASSERT_TRUE(renderer.gpu_render_target_init_rb(nullptr, &msaa, 16, 16, PIXEL_FORMAT_RGBA_U8, true, 1, true, 4));
    ASSERT_TRUE(renderer.gpu_render_target_init_2d(nullptr, &plain, 16, 16, PIXEL_FORMAT_RGBA_U8, 1, true, true,
                                                   true, 0, false));
    renderer.gpu_render_target_bind(&msaa);
    renderer.gpu_render_target_clear_color_buffer(&msaa, 0, 0, 0, 1, 1);
    renderer.gpu_render_target_unbind(&msaa);
    EXPECT_FALSE(renderer.gpu_render_target_read_color_rgba_u8(&msaa, nullptr));
    ASSERT_TRUE(renderer.framebuffer_blit_rect(msaa.gl.framebuffer, 0, 0, 16, 16, plain.gl.framebuffer, 0, 0, 16, 16,
                                               true, false));
    // The blit needs a read and a draw framebuffer bound for its work, and must leave the default
    // one bound afterwards.
    EXPECT_EQ(bound_framebuffer(), 0);
    std::vector<uint8_t> rgba(16 * 16 * 4);
    ASSERT_TRUE(renderer.gpu_render_target_read_color_rgba_u8(&plain, rgba.data()));
    // Bytes 2 and 1022 of the 1024 are the blue values of the first and the last pixel, so both
    // ends of the blitted square are looked at.
    EXPECT_EQ(rgba[2], 255);
    EXPECT_EQ(rgba[rgba.size() - 2], 255);
    EXPECT_EQ(rgba[0], 0);
    renderer.gpu_render_target_cleanup(nullptr, &msaa);
    renderer.gpu_render_target_cleanup(nullptr, &plain);
}

// Neither target is cleared, so the pixels are undefined and just the success of the blit is
// checked. Going from 8 x 8 to 16 x 16 makes it a scaling blit, where the choice of filter
// matters.
TEST_F(RenderTargetsTest, IntegerTargetsBlitWithoutAGlError) {
    GpuRenderTarget a;
    GpuRenderTarget b;
    const PIXEL_FORMAT rgba32ui = static_cast<PIXEL_FORMAT>(15);
    ASSERT_TRUE(renderer.gpu_render_target_init_2d(nullptr, &a, 8, 8, rgba32ui, 1, true, false, true, 0, false));
    ASSERT_TRUE(renderer.gpu_render_target_init_2d(nullptr, &b, 16, 16, rgba32ui, 1, true, false, true, 0, false));
    // Sizes differ, so a linear filter would be asked for: GL refuses it for integers.
    EXPECT_TRUE(renderer.framebuffer_blit_size(a.gl.framebuffer, 8, 8, b.gl.framebuffer, 16, 16, true, false));
    // GL_RGBA8 is stored in bytes but read as normalised values from 0 to 1, so it does not count
    // as an integer format and may be filtered linearly. GL_RGBA32UI keeps whole numbers.
    EXPECT_TRUE(gl_internal_format_is_integer(GL_RGBA32UI));
    EXPECT_FALSE(gl_internal_format_is_integer(GL_RGBA8));
    renderer.gpu_render_target_cleanup(nullptr, &a);
    renderer.gpu_render_target_cleanup(nullptr, &b);
}

// Each face or layer is selected, cleared to a colour of its own and read back through the
// texture. A selection that did not take effect would leave the colours in the wrong place.
TEST_F(RenderTargetsTest, FacesAndLayersTakeTheirOwnClears) {
    GpuRenderTarget cube;
    ASSERT_TRUE(renderer.gpu_render_target_init_cube(nullptr, &cube, 4, PIXEL_FORMAT_RGBA_U8, true, 2, false, true));
    renderer.gpu_render_target_bind(&cube);
    // The six faces get red values of 0, 51, 102, 153, 204 and 255, far enough apart that a swap
    // of two faces cannot hide in the tolerance.
    for (unsigned face = 0; face < 6; ++face) {
        ASSERT_TRUE(renderer.gpu_render_target_set_cube_face(&cube, face));
        renderer.gpu_render_target_clear_color_buffer(&cube, 0, face / 5.0f, 0, 0, 1);
    }
    // Valid faces are 0 to 5, so 6 is the first index to be refused.
    EXPECT_FALSE(renderer.gpu_render_target_set_cube_face(&cube, 6));
    renderer.gpu_render_target_unbind(&cube);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube.gl.color_cube_texture);
    for (unsigned face = 0; face < 6; ++face) {
        std::vector<uint8_t> px(4 * 4 * 4);
        // The six face enums of GL are consecutive, starting at GL_TEXTURE_CUBE_MAP_POSITIVE_X, so
        // the face index can be added to the first.
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        EXPECT_NEAR(px[0], face / 5.0f * 255, 1.5) << "face " << face;
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    renderer.gpu_render_target_cleanup(nullptr, &cube);

    GpuRenderTarget array;
    ASSERT_TRUE(renderer.gpu_render_target_init_2d_array(nullptr, &array, 3, false, 4, 4, PIXEL_FORMAT_RGBA_U8, 0,
                                                         false, true));
    renderer.gpu_render_target_bind(&array);
    // Green goes 0, 0.5 and 1 over the three layers, read back as 0, about 127.5 and 255.
    for (uint64_t layer = 0; layer < 3; ++layer) {
        ASSERT_TRUE(renderer.gpu_render_target_set_array_layer(&array, layer));
        renderer.gpu_render_target_clear_color_buffer(&array, 0, 0, layer / 2.0f, 0, 1);
    }
    EXPECT_FALSE(renderer.gpu_render_target_set_array_layer(&array, 3));
    renderer.gpu_render_target_unbind(&array);
    glBindTexture(GL_TEXTURE_2D_ARRAY, array.gl.main_color_texture);
    // glGetTexImage returns the whole array in one call, layer after layer. A layer is 4 x 4 x 4 =
    // 64 bytes, so byte layer x 64 + 1 is the green value of its first pixel.
    std::vector<uint8_t> layers(4 * 4 * 4 * 3);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, layers.data());
    for (uint64_t layer = 0; layer < 3; ++layer)
        EXPECT_NEAR(layers[layer * 64 + 1], layer / 2.0f * 255, 1.5) << "layer " << layer;
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    renderer.gpu_render_target_cleanup(nullptr, &array);

    // A layer count above the limit fails the init and is logged; no array with fewer layers is
    // made in its place.
    GpuRenderTarget too_many;
    LogCapture log;
    EXPECT_FALSE(renderer.gpu_render_target_init_2d_array(nullptr, &too_many, 100000, false, 4, 4,
                                                          PIXEL_FORMAT_RGBA_U8, 0, false, true));
    EXPECT_TRUE(log.contains("number of layers limited to"));
}

TEST_F(RenderTargetsTest, ATargetIsSampledAsATexture) {
    GpuRenderTarget t;
    ASSERT_TRUE(renderer.gpu_render_target_init_2d(nullptr, &t, 4, 4, PIXEL_FORMAT_RGBA_U8, 1, true, false, true, 0,
                                                   false));
    renderer.gpu_render_target_bind(&t);
    renderer.gpu_render_target_clear_color_buffer(&t, 0, 0, 1, 0, 1);
    renderer.gpu_render_target_unbind(&t);

    TextureData shown;
    // The texture data carries the GL name of the target's own colour texture, not of a copy. The
    // test cleans up the target alone, after the last use of that texture.
    ASSERT_TRUE(renderer.texture_init_color_from_render_target(nullptr, &shown, &t, 9));
    EXPECT_EQ(shown.get_opengl_texture_id(), t.gl.color_textures[0]) << "attachments above 7 show the first";
    EXPECT_EQ(shown.get_width(), 4u);
    EXPECT_EQ(shown.image.depth, 1u);
    // Attachment 0 goes to texture unit 2. The sampler uniform below must be given the same unit
    // number, and the state cache has to know of the binding too.
    ASSERT_TRUE(renderer.gpu_render_target_bind_color_texture(&t, 0, 2));
    EXPECT_EQ(renderer.state_cache.bound_texture(2), static_cast<int32_t>(t.gl.color_textures[0]));

    // Sampled by a full-view draw into the default framebuffer.
    constexpr const char* VS = R"(#version 330 core
void main() {
    const vec2 p[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(p[gl_VertexID], 0.0, 1.0);
})";
    constexpr const char* FS = R"(#version 330 core
uniform sampler2D image;
out vec4 frag;
void main() { frag = texture(image, vec2(0.5)); })";
    const GLuint program = glCreateProgram();
    // A shader deleted while attached is merely marked by GL and lives on until the program goes,
    // so it can be let go inside the loop, before the link.
    for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, VS}, std::pair{GL_FRAGMENT_SHADER, FS}}) {
        const GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        glAttachShader(program, s);
        glDeleteShader(s);
    }
    glLinkProgram(program);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "image"), 2);
    // The vertices come from gl_VertexID and no buffer is used, yet a core profile still refuses
    // to draw without a vertex array bound.
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glViewport(0, 0, 64, 64);
    // This test does not clear the default depth buffer, so its content must not decide whether
    // the triangle shows.
    glDisable(GL_DEPTH_TEST);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // The triangle (-1,-1), (3,-1), (-1,3) covers the whole view, and each fragment samples the
    // middle of a target that is green all over, so any pixel inside would do.
    EXPECT_TRUE(test::near(test::gl_read_pixel(10, 10), test::GREEN));
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glUseProgram(0);
    glDeleteProgram(program);
    renderer.gpu_render_target_cleanup(nullptr, &t);
}

// GoogleTest does not run the tests of a base fixture again for a derived one, so just the tests
// named with this class run on the core profile.
class CoreRenderTargetsTest : public test::CoreProfile<RenderTargetsTest> {};

// Old depth texture settings such as GL_DEPTH_TEXTURE_MODE are gone from core profiles and raise
// an error there, so the depth kinds must be made without them.
TEST_F(CoreRenderTargetsTest, DepthKindsNeedNoCompatibilityParameters) {
    GpuRenderTarget depth;
    EXPECT_TRUE(renderer.gpu_render_target_init_depth_2d(nullptr, &depth, 16, 16, true, true));
    EXPECT_NE(depth.gl.depth_texture, 0u);
    renderer.gpu_render_target_cleanup(nullptr, &depth);
    GpuRenderTarget cube;
    EXPECT_TRUE(renderer.gpu_render_target_init_cube(nullptr, &cube, 8, PIXEL_FORMAT_RGBA_U8, true, 1, true, true));
    EXPECT_NE(cube.gl.depth_cube_texture, 0u) << "desktop GL has depth cube maps without an extension name";
    renderer.gpu_render_target_cleanup(nullptr, &cube);
}

} // namespace
} // namespace qvk
