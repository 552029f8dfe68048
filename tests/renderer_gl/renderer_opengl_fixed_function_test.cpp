// Fixed-function lights, materials and matrix stacks, and the shadow-map
// passes, on a real compatibility context: GL's own read-backs compared with
// glm, and a shadow drawn end to end.
#define GL_GLEXT_PROTOTYPES 1
#include "qvk/renderer_gl/renderer_opengl.h"

#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "common/log_capture.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/gpu_program_data.h"
#include "qvk/gpu/gpu_program_mgr.h"
#include "qvk/gpu/gpu_render_target.h"
#include "qvk/math/mat4.h"
#include "renderer_opengl_test_access.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qvk {
namespace {

using test::gl_read_pixel;
using test::LogCapture;

// Both sides are column-major, so element i is column i / 4, row i % 4, and a failure at element
// 12 means the x translation. The tolerance absorbs float rounding in products formed separately
// by GL and glm.
void expect_matrix_near(const float* got, const glm::mat4& want, const char* what) {
    const float* w = glm::value_ptr(want);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], w[i], 1e-4f) << what << " element " << i;
}

// The rotation applies to a point first and the move second. The slanted axis fills the matrix
// with unequal values, so a transposed or swapped product does not pass by accident.
glm::mat4 sample_glm(float angle, glm::vec3 move) {
    return glm::translate(glm::mat4(1.0f), move) * glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0.3f, 1, 0.2f));
}

class FixedFunctionTest : public test::GlRendererTest {
protected:
    // GL writes sixteen floats in column-major order, which is glm's own layout, so they can go
    // straight into the matrix.
    static glm::mat4 gl_matrix(GLenum name) {
        glm::mat4 m;
        glGetFloatv(name, glm::value_ptr(m));
        return m;
    }
};

TEST_F(FixedFunctionTest, MatricesLoadAndAModelAloneMultipliesOntoTheCurrentOne) {
    const glm::mat4 projection = glm::perspective(0.9f, 1.3f, 0.1f, 50.0f);
    const glm::mat4 view = sample_glm(0.4f, {1, -2, -6});
    const glm::mat4 model = sample_glm(-1.1f, {0.5f, 0.25f, 2});
    const glm::mat4 texture = glm::scale(glm::mat4(1.0f), glm::vec3(2, 3, 1));

    // With a view and a model both given, the modelview becomes view * model instead of building
    // on what was there before.
    ASSERT_TRUE(renderer.fixed_pipeline_set_matrices(glm::value_ptr(projection), glm::value_ptr(view),
                                                     glm::value_ptr(model), glm::value_ptr(texture)));
    expect_matrix_near(glm::value_ptr(gl_matrix(GL_PROJECTION_MATRIX)), projection, "projection");
    expect_matrix_near(glm::value_ptr(gl_matrix(GL_MODELVIEW_MATRIX)), view * model, "view x model");
    expect_matrix_near(glm::value_ptr(gl_matrix(GL_TEXTURE_MATRIX)), texture, "texture");
    GLint mode = 0;
    // The call leaves the matrix mode on the texture stack, so raw matrix calls that follow must
    // choose their own mode.
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_TEXTURE);

    // Without a view there is nothing to load first, so the model is multiplied onto the current
    // modelview, which already holds view * model.
    renderer.fixed_pipeline_set_matrices(nullptr, nullptr, glm::value_ptr(model), nullptr);
    expect_matrix_near(glm::value_ptr(gl_matrix(GL_MODELVIEW_MATRIX)), view * model * model, "model again");

    // The flags stand for projection, modelview and texture in that order. The false in the middle
    // must leave the product built above untouched.
    renderer.fixed_pipeline_reset_matrices(true, false, true);
    expect_matrix_near(glm::value_ptr(gl_matrix(GL_PROJECTION_MATRIX)), glm::mat4(1.0f), "reset projection");
    expect_matrix_near(glm::value_ptr(gl_matrix(GL_MODELVIEW_MATRIX)), view * model * model, "kept modelview");
    expect_matrix_near(glm::value_ptr(gl_matrix(GL_TEXTURE_MATRIX)), glm::mat4(1.0f), "reset texture");
}

TEST_F(FixedFunctionTest, LightsAndMaterialsReadBack) {
    const float ambient[4] = {0.1f, 0.2f, 0.3f, 1}, diffuse[4] = {0.4f, 0.5f, 0.6f, 1},
                specular[4] = {0.7f, 0.8f, 0.9f, 1}, position[4] = {1, 2, 3, 0};
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity(); // the position is stored in eye space
    ASSERT_TRUE(renderer.fixed_pipeline_set_light_colors(2, ambient, diffuse, specular));
    // GL multiplies the position by the modelview current at this call, so it reads back unchanged
    // only under the identity loaded above.
    ASSERT_TRUE(renderer.fixed_pipeline_set_light_position(2, position));
    // Shared by both tables below: for materials the light member holds the face instead.
    struct Row {
        GLenum light, parameter;
        const float* want;
    };
    const Row lights[] = {{GL_LIGHT2, GL_AMBIENT, ambient},
                          {GL_LIGHT2, GL_DIFFUSE, diffuse},
                          {GL_LIGHT2, GL_SPECULAR, specular},
                          {GL_LIGHT2, GL_POSITION, position}};
    for (const Row& row : lights) {
        float got[4] = {};
        glGetLightfv(row.light, row.parameter, got);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(got[i], row.want[i]) << "light parameter " << row.parameter;
    }

    // Sets both faces. The next call then replaces the diffuse colour of the back only, so the
    // table expects the front to keep diffuse while the back reads specular's numbers.
    renderer.fixed_pipeline_set_material(ambient, diffuse, specular, 17.0f);
    renderer.fixed_pipeline_set_material_diffuse(specular, 1); // back only
    const Row materials[] = {{GL_FRONT, GL_AMBIENT, ambient},
                             {GL_FRONT, GL_DIFFUSE, diffuse},
                             {GL_BACK, GL_DIFFUSE, specular},
                             {GL_BACK, GL_SPECULAR, specular}};
    for (const Row& row : materials) {
        float got[4] = {};
        glGetMaterialfv(row.light, row.parameter, got);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(got[i], row.want[i]) << "material face " << row.light << " parameter " << row.parameter;
    }
    // Read from the back face, to show that shininess was not set on the front alone.
    float shininess = 0;
    glGetMaterialfv(GL_BACK, GL_SHININESS, &shininess);
    EXPECT_FLOAT_EQ(shininess, 17.0f);

    renderer.fixed_pipeline_set_light_model_two_side(true);
    GLint two_side = 0;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &two_side);
    EXPECT_EQ(two_side, GL_TRUE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FixedFunctionTest, LightIndicesOutsideTheContextAreRefused) {
    LogCapture log;
    GLint max_lights = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &max_lights);
    const float colour[4] = {1, 1, 1, 1};
    // One below the range, the first index past it, and one far beyond. Valid lights run from 0 to
    // max_lights - 1.
    for (int light : {-1, max_lights, 1 << 20}) {
        EXPECT_FALSE(renderer.fixed_pipeline_set_light_diffuse(light, colour)) << light;
        EXPECT_FALSE(renderer.fixed_pipeline_set_light_colors(light, colour, colour, colour)) << light;
    }
    EXPECT_FALSE(renderer.fixed_pipeline_set_light_position(0, nullptr));
    EXPECT_TRUE(log.contains("outside"));
    // GL would answer a light outside its range with GL_INVALID_ENUM, so no error here means the
    // refused indices were not passed on to it.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// One directional light and a white diffuse material leave N dot L as the whole colour. The light
// direction (0.6, 0, 0.8) has length 1 and the normal is (0, 0, 1), so the result is 0.8 and the
// expected byte 204.
TEST_F(FixedFunctionTest, LitQuadShowsNDotL) {
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    const glm::vec3 to_light = glm::normalize(glm::vec3(0.6f, 0, 0.8f));
    const float position[4] = {to_light.x, to_light.y, to_light.z, 0};
    // Identity matrices let the corners at -1 and 1 fill the viewport and keep both the normal and
    // the light direction as given.
    renderer.fixed_pipeline_reset_matrices(true, true, true);
    glMatrixMode(GL_MODELVIEW);
    renderer.fixed_pipeline_set_light_colors(0, black, white, black);
    renderer.fixed_pipeline_set_light_position(0, position);
    renderer.fixed_pipeline_set_material(black, white, black, 1.0f);
    const float no_ambient[4] = {0, 0, 0, 1};
    // GL starts with a scene ambient of 0.2 grey. Setting it to zero leaves the diffuse term as
    // the only source of light.
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, no_ambient);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glDisable(GL_DEPTH_TEST);
    test::gl_clear_color(0, 0, 0, 1);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_LIGHTING);
    const int want = static_cast<int>(std::lround(glm::dot(to_light, glm::vec3(0, 0, 1)) * 255.0f));
    const test::Rgba got = gl_read_pixel(32, 32);
    // A margin of 2 allows for rounding in the lighting and in the conversion to bytes.
    EXPECT_NEAR(got[0], want, 2);
    EXPECT_NEAR(got[1], want, 2);
}

// --- shadow maps ------------------------------------------------------------------------------

constexpr const char* SHADOW_PROGRAM = R"([Vertex_Shader]
#version 330 compatibility
uniform mat4 u_projection;
uniform mat4 u_view;
uniform vec4 u_rect;
uniform float u_z;
uniform mat4 qvn3d_TextureMatrix;
out vec4 v_shadow;
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    vec4 world = vec4(mix(u_rect.xy, u_rect.zw, corner), u_z, 1.0);
    vec4 eye = u_view * world;
    v_shadow = qvn3d_TextureMatrix * eye;
    gl_Position = u_projection * eye;
}
[Pixel_Shader]
#version 330 compatibility
uniform sampler2DShadow u_depth;
in vec4 v_shadow;
out vec4 frag;
void main() {
    float lit = textureProj(u_depth, v_shadow);
    frag = vec4(vec3(0.2 + 0.8 * lit), 1.0);
}
)";

// Adds a depth-only target and a helper that draws rectangles with the shadow program. Programs
// and targets are made through the renderer, so TearDown releases them before the base class takes
// the renderer down.
class ShadowMapTest : public FixedFunctionTest {
protected:
    void TearDown() override {
        GpuProgramMgr::get().kill_all_resources(&renderer, nullptr);
        renderer.gpu_render_target_killall(nullptr);
        FixedFunctionTest::TearDown();
    }
    // The renderer's own depth-only target, nearest filtering, clamped.
    void make_depth_target() {
        target = renderer.gpu_render_target_create_depth_2d(nullptr, 64, 64, false, true);
        // ASSERT macros return from the function they stand in without a value, so this helper and
        // quad() have to be void.
        ASSERT_NE(target, nullptr);
        depth_ = target->gl_get_depth_texture();
        ASSERT_NE(depth_, 0u);
    }
    // Needs the shadow program bound. The shader builds corners from gl_VertexID: 0 to 3 give
    // (0,0), (1,0), (0,1) and (1,1), the order a triangle strip needs, so no vertex buffer is
    // involved.
    void quad(GpuProgram* program, float x0, float y0, float x1, float y1, float z) {
        program->set_uniform_4f(nullptr, "u_rect", x0, y0, x1, y1);
        program->set_uniform_1f(nullptr, "u_z", z);
        // Comes after both values are set and before the draw, so that the draw uses this
        // rectangle and depth.
        ASSERT_TRUE(program->bind_uniforms(&renderer));
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    GpuRenderTarget* target = nullptr;
    // GL name of the target's depth texture, kept for comparing with bindings and for raw GL
    // queries.
    GLuint depth_ = 0;
};

TEST_F(ShadowMapTest, OccluderDarkensTheGroundAndTheTextureMatrixEqualsGlm) {
    make_depth_target();
    // Near 0.5 and far 5 hold both surfaces. Seen from the light, the ground is 3 away and the
    // occluder 2, giving depths of (3 - 0.5) / 4.5 = 0.56 and (2 - 0.5) / 4.5 = 0.33.
    const glm::mat4 light_projection = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 0.5f, 5.0f);
    const glm::mat4 light_view = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -1));
    const glm::mat4 camera_view = glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, 0, -1)); // moved: inverse matters
    GpuProgram* program =
        GpuProgramMgr::get().create_gpu_program_from_memory(&renderer, SHADOW_PROGRAM, std::strlen(SHADOW_PROGRAM), "shadow");
    ASSERT_TRUE(program->is_valid()) << program->get_shaders_info_log();
    ASSERT_TRUE(program->bind(&renderer));
    // Must be the same unit that is passed to shadow_map_lighting_pass_begin() below, or the
    // shader samples another texture.
    program->set_uniform_1i(nullptr, "u_depth", 1);
    mat4 identity;
    program->set_uniform_4x4fv(nullptr, "qvn3d_TextureMatrix", identity.ptr(), 1);

    // Depth pass from the light: a small occluder over the left half of the ground.
    ASSERT_TRUE(renderer.gpu_render_target_bind(target));
    glViewport(0, 0, 64, 64);
    // Mode 0 turns face culling off, so the winding of the rectangles does not matter here.
    ASSERT_TRUE(renderer.shadow_map_pass_begin_v2(0));
    program->set_uniform_4x4fv(nullptr, "u_projection", glm::value_ptr(light_projection), 1);
    program->set_uniform_4x4fv(nullptr, "u_view", glm::value_ptr(light_view), 1);
    quad(program, -1, -1, 1, 1, -2.0f);   // ground
    quad(program, -1, -1, -0.2f, 1, -1.0f); // occluder
    ASSERT_TRUE(renderer.shadow_map_pass_end_v2(0));
    ASSERT_TRUE(renderer.gpu_render_target_unbind(target));

    // Camera pass: depth first, then the lighting pass draws where depth is equal.
    renderer.set_view_matrix(mat4(glm::value_ptr(camera_view)), false);
    program->set_uniform_4x4fv(nullptr, "u_projection", glm::value_ptr(light_projection), 1);
    // The shader's view must equal the one just given to the renderer: the renderer uses the
    // inverse of its own copy for the texture matrix, and a mismatch would shift the shadow.
    program->set_uniform_4x4fv(nullptr, "u_view", glm::value_ptr(camera_view), 1);
    test::gl_clear_color(0, 0, 0, 1);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // The same rectangle and matrices are drawn again in the lighting pass, so the depths come out
    // identical and the equal test can pass.
    quad(program, -1, -1, 1, 1, -2.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    ASSERT_TRUE(renderer.shadow_map_lighting_pass_begin(target, 1, mat4(glm::value_ptr(light_projection)),
                                                        mat4(glm::value_ptr(light_view)), program->get_data_ptr()));
    // The bind went through the renderer's unit bookkeeping.
    EXPECT_EQ(renderer.state_cache.active_texture_unit(), 1u);
    EXPECT_EQ(renderer.state_cache.bound_texture(1), static_cast<int32_t>(depth_));
    quad(program, -1, -1, 1, 1, -2.0f);

    // Maps clip coordinates from -1..1 to the texture's 0..1: -1 becomes -0.5 + 0.5 = 0 and 1
    // becomes 1.
    const glm::mat4 bias = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    // Read from right to left: camera eye space back to world, into the light's eye space, through
    // its projection, then into texture coordinates. The shader multiplies an eye-space position
    // by this matrix, hence the inverse.
    const glm::mat4 want = bias * light_projection * light_view * glm::inverse(camera_view);
    float sent[16] = {};
    const GLuint handle = program->get_data_ptr()->get_program_handle();
    // Read after quad() has bound the uniforms again, so it also shows that the matrix set at the
    // start does not overwrite the one from the lighting pass.
    glGetUniformfv(handle, glGetUniformLocation(handle, "qvn3d_TextureMatrix"), sent);
    expect_matrix_near(sent, want, "qvn3d_TextureMatrix");

    // The camera is moved 0.1 right of the light: x = 10 is under the occluder, 54 is not.
    const test::Rgba shadowed = gl_read_pixel(10, 32), lit = gl_read_pixel(54, 32);
    // The shader gives 0.2 in shadow and 1.0 in light, about 51 against 255, so a gap of 100 tells
    // them apart with room to spare.
    EXPECT_LT(shadowed[0] + 100, lit[0]) << int(shadowed[0]) << " vs " << int(lit[0]);
    EXPECT_NEAR(lit[0], 255, 2);

    ASSERT_TRUE(renderer.shadow_map_lighting_pass_end(target, 1));
    GLint compare = -1, depth_mask = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compare);
    // Depth writes must be on again after the pass: with the mask off, a later glClear would leave
    // the depth buffer unchanged.
    glGetIntegerv(GL_DEPTH_WRITEMASK, &depth_mask);
    EXPECT_EQ(compare, GL_NONE);
    EXPECT_EQ(depth_mask, GL_TRUE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShadowMapTest, CompareModeSwitchRestoresTheUnitsBinding) {
    make_depth_target();
    GLuint other = 0;
    // This only reserves a name. The texture object comes into being when it is first bound, on
    // the next line.
    glGenTextures(1, &other);
    ASSERT_TRUE(renderer.texture_2d_bind_id(other, 2));
    ASSERT_TRUE(renderer.shadow_map_enable_compare_mode(target, 2));
    // GL and the renderer's cache are both asked, since a binding restored in only one of them
    // would make later cached binds go wrong.
    EXPECT_EQ(gl_texture_get_bound_2d_id(renderer.gl_functions, 2), static_cast<int>(other));
    EXPECT_EQ(renderer.state_cache.bound_texture(2), static_cast<int32_t>(other));
    // A raw bind that bypasses the cache, needed to query the depth texture. The bind of other
    // further down brings GL back in line with the cache before the renderer is used again.
    glBindTexture(GL_TEXTURE_2D, depth_);
    GLint compare = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compare);
    EXPECT_EQ(compare, GL_COMPARE_R_TO_TEXTURE);
    glBindTexture(GL_TEXTURE_2D, other);
    EXPECT_TRUE(renderer.shadow_map_disable_compare_mode(target, 2));
    EXPECT_FALSE(renderer.shadow_map_enable_compare_mode(nullptr, 2));
    // A unit far beyond the range must be refused before it reaches GL, which the error check at
    // the end confirms.
    EXPECT_FALSE(renderer.shadow_map_enable_compare_mode(target, 100000));
    glDeleteTextures(1, &other);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShadowMapTest, PassCullModes) {
    struct Row {
        int mode;
        bool culling_before;
        bool culling_after;
        GLenum face_after;
    };
    // Mode 0 switches culling off, 1 culls back faces and 2 front faces. Mode 3 leaves culling as
    // it was, so it has one row for each starting state.
    const Row rows[] = {{0, true, false, GL_BACK}, {1, false, true, GL_BACK}, {2, false, true, GL_FRONT},
                        {3, true, true, GL_BACK},  {3, false, false, GL_BACK}};
    for (const Row& row : rows) {
        // Set afresh for each row, because the row with mode 2 selects front faces and the next
        // one expects to start from back.
        glCullFace(GL_BACK);
        row.culling_before ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        renderer.shadow_map_pass_begin_v2(row.mode);
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, row.culling_after) << "mode " << row.mode;
        // The starting state is set with raw GL calls that the renderer's record does not see.
        // Mode 3 changes nothing, so its record need not match GL and is not compared.
        if (row.mode != 3) {
            EXPECT_EQ(RendererOpenGLTestAccess::state(renderer).current_rasterizer_state.culling_enabled,
                      row.culling_after)
                << "mode " << row.mode;
        }
        GLint face = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &face);
        EXPECT_EQ(static_cast<GLenum>(face), row.face_after) << "mode " << row.mode;
        GLboolean mask[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        // Colour writes are off during a shadow pass, whatever the cull mode.
        EXPECT_FALSE(mask[0]);
        renderer.shadow_map_pass_end();
        // Ending the pass leaves culling off in each row, even where it was on beforehand. Code
        // that needs culling afterwards has to enable it again.
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    }
}

// On a core profile GL_DEPTH_TEXTURE_MODE does not exist: the passes must not
// send it.
class ShadowMapCoreTest : public test::CoreProfile<ShadowMapTest> {};

TEST_F(ShadowMapCoreTest, CompareModeRaisesNoErrorOnCore) {
    make_depth_target();
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    // Passing no program data is accepted: the pass still begins and returns true.
    ASSERT_TRUE(renderer.shadow_map_lighting_pass_begin(target, 0, mat4(), mat4(), nullptr));
    // Checked after each call, because GL keeps an error until it is read and a single check at
    // the end would not tell which call raised it.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(renderer.shadow_map_enable_compare_mode(target, 0));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteVertexArrays(1, &vao);
}

} // namespace
} // namespace qvk
