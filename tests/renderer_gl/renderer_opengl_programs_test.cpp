// GPU programs on the OpenGL renderer, on a real Mesa context: stages compiled
// and linked by GL, attribute and uniform locations asked of GL, uniform
// values read back with glGetUniform*, logs compared with GL's own, and
// pixels drawn and read back.
#define GL_GLEXT_PROTOTYPES 1
#include "qvk/renderer_gl/renderer_opengl.h"

#include "common/gl_context.h"
#include "qvk/gpu/gpu_program_data.h"
#include "renderer_opengl_test_access.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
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

// A triangle that covers the viewport, from gl_VertexID alone.
constexpr const char* VS_FULLSCREEN = R"(#version 330 core
void main() {
    const vec2 p[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(p[gl_VertexID], 0.0, 1.0);
}
)";

constexpr const char* FS_COLOUR = R"(#version 330 core
uniform vec4 u_colour;
out vec4 frag;
void main() { frag = u_colour; }
)";

constexpr const char* FS_GREEN = R"(#version 330 core
out vec4 frag;
void main() { frag = vec4(0.0, 1.0, 0.0, 1.0); }
)";

constexpr const char* FS_BROKEN = R"(#version 330 core
out vec4 frag;
void main() { frag = undefined_thing; }
)";

// The default attribute names, read so that none is optimised away.
constexpr const char* VS_ATTRIBS = R"(#version 330 core
in vec4 qvn3d_Position;
in vec3 qvn3d_Normal;
in vec4 qvn3d_Color;
in float my_weight;
out vec4 v_mix;
void main() {
    v_mix = qvn3d_Color + vec4(qvn3d_Normal, my_weight);
    gl_Position = qvn3d_Position;
}
)";

constexpr const char* FS_MIX = R"(#version 330 core
in vec4 v_mix;
out vec4 frag;
void main() { frag = v_mix; }
)";

std::string gl_shader_log_of(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    glDeleteShader(shader);
    log.resize(std::strlen(log.c_str()));
    return log;
}

class ProgramsTest : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        ASSERT_TRUE(renderer.start());
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vao_);
        GlContextTest::TearDown();
    }
    bool load(GpuProgramData& p, int stage, const char* text) {
        return renderer.gpu_program_shader_load_from_memory(&p, static_cast<GPU_SHADER_TYPE>(stage), text,
                                                            std::strlen(text));
    }
    bool build(GpuProgramData& p, const char* vs, const char* fs) { return load(p, 0, vs) && load(p, 1, fs); }
    Rgba draw() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        return gl_read_pixel(20, 20);
    }
    std::array<float, 4> uniform_4f(const GpuProgramData& p, const char* name) {
        std::array<float, 4> v{};
        glGetUniformfv(p.get_program_handle(), glGetUniformLocation(p.get_program_handle(), name), v.data());
        return v;
    }
    RendererOpenGL renderer;
    GLuint vao_ = 0;
};

// --- stages ---------------------------------------------------------------------------------

TEST_F(ProgramsTest, Stage_EachStageCompilesAsItsGlShaderType) {
    struct Case {
        int stage;
        GLenum type;
        const char* text;
    };
    const Case cases[] = {
        {0, GL_VERTEX_SHADER, VS_FULLSCREEN},
        {1, GL_FRAGMENT_SHADER, FS_GREEN},
        {2, GL_GEOMETRY_SHADER,
         "#version 330 core\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\n"
         "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n"},
        {3, GL_TESS_CONTROL_SHADER,
         "#version 400 core\nlayout(vertices = 3) out;\nvoid main() { gl_TessLevelOuter[0] = 1.0; }\n"},
        {4, GL_TESS_EVALUATION_SHADER,
         "#version 400 core\nlayout(triangles) in;\nvoid main() { gl_Position = vec4(gl_TessCoord, 1.0); "
         "}\n"},
        {5, GL_COMPUTE_SHADER, "#version 430 core\nlayout(local_size_x = 1) in;\nvoid main() {}\n"},
        // Past the table a stage is made as a fragment shader.
        {9, GL_FRAGMENT_SHADER, FS_GREEN},
    };
    for (const Case& c : cases) {
        GpuProgramData p;
        ASSERT_TRUE(load(p, c.stage, c.text)) << c.stage;
        const GLuint shader = p.get_shader_handle(c.stage);
        ASSERT_NE(shader, 0u) << c.stage;
        GLint type = 0;
        glGetShaderiv(shader, GL_SHADER_TYPE, &type);
        EXPECT_EQ(static_cast<GLenum>(type), c.type) << c.stage;
        EXPECT_EQ(RendererOpenGL::gl_shader_type(c.stage), c.type) << c.stage;
        EXPECT_TRUE(glIsProgram(p.get_program_handle()));
        EXPECT_EQ(p.get_renderer_id(), renderer.get_id());
        EXPECT_TRUE(renderer.gpu_program_unload(&p));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ProgramsTest, Stage_OfAKindTheContextLacksFailsWithoutAGlError) {
    if (renderer.gl_functions.glDrawMeshTasksNV != nullptr)
        GTEST_SKIP() << "this context has mesh shaders: no stage is missing to try";
    const char* text = "#version 450\nvoid main() {}\n";
    GpuProgramData p;
    EXPECT_FALSE(load(p, GPU_SHADER_TYPE_MESH, text));
    EXPECT_FALSE(load(p, GPU_SHADER_TYPE_TASK, text));
    EXPECT_FALSE(renderer.gpu_program_shader_compile_check(GPU_SHADER_TYPE_MESH, text, nullptr, 0));
    EXPECT_EQ(p.get_shader_handle(GPU_SHADER_TYPE_MESH), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    renderer.gpu_program_unload(&p);
}

TEST_F(ProgramsTest, Stage_LoadReadsNoFurtherThanTheGivenSize) {
    // The vertex text followed by junk that a read past the size would compile.
    std::string text = VS_FULLSCREEN;
    const size_t size = text.size();
    text += "this is not GLSL";
    GpuProgramData p;
    EXPECT_TRUE(renderer.gpu_program_shader_load_from_memory(&p, GPU_SHADER_TYPE_VERTEX, text.c_str(), size));
    EXPECT_FALSE(renderer.gpu_program_shader_load_from_memory(&p, GPU_SHADER_TYPE_PIXEL, FS_GREEN, 0));
    EXPECT_FALSE(renderer.gpu_program_shader_load_from_memory(&p, GPU_SHADER_TYPE_PIXEL, nullptr, 10));
    renderer.gpu_program_unload(&p);
}

TEST_F(ProgramsTest, Stage_CompileErrorKeepsTheLogAndLeavesNoShader) {
    GpuProgramData p;
    ASSERT_TRUE(load(p, 0, VS_FULLSCREEN));
    EXPECT_FALSE(load(p, 1, FS_BROKEN));
    EXPECT_EQ(p.get_shader_handle(1), 0u);
    const std::string expected = gl_shader_log_of(GL_FRAGMENT_SHADER, FS_BROKEN);
    ASSERT_FALSE(expected.empty());
    ASSERT_NE(p.get_shader_info_log(1), nullptr);
    EXPECT_EQ(std::string(p.get_shader_info_log(1)), expected);
    // The shader is gone from GL; the renderer still answers its log.
    const char* log = renderer.gpu_program_get_shader_info_log(&p, GPU_SHADER_TYPE_PIXEL);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(std::string(log), expected);
    GLint attached = -1;
    glGetProgramiv(p.get_program_handle(), GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 1);
    renderer.gpu_program_unload(&p);
}

TEST_F(ProgramsTest, Stage_LongLogGrowsTheBufferWithoutCuttingIt) {
    GpuProgramData p;
    std::string small = FS_BROKEN;
    std::string big = "#version 330 core\nout vec4 frag;\nvoid main() {\n";
    for (int i = 0; i < 400; ++i)
        big += "  frag += missing_value_" + std::to_string(i) + ";\n";
    big += "}\n";
    const std::string small_log = gl_shader_log_of(GL_FRAGMENT_SHADER, small.c_str());
    const std::string big_log = gl_shader_log_of(GL_FRAGMENT_SHADER, big.c_str());
    ASSERT_GT(big_log.size(), 4 * small_log.size());
    ASSERT_NE(big_log.find("missing_value_399"), std::string::npos);

    for (const std::string* text : {&small, &big, &small}) {
        const std::string& expected = text == &big ? big_log : small_log;
        EXPECT_FALSE(load(p, 1, text->c_str()));
        const char* log = renderer.gpu_program_get_shader_info_log(&p, GPU_SHADER_TYPE_PIXEL);
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(std::string(log), expected);
        EXPECT_EQ(std::string(p.get_shader_info_log(1)), expected);
        EXPECT_GE(RendererOpenGLTestAccess::logs(renderer).shader_info_log_capacity,
                  static_cast<int32_t>(expected.size() + 1));
    }
    renderer.gpu_program_unload(&p);
}

TEST_F(ProgramsTest, Stage_CompileCheckCopiesAtMostTheBufferAndCleansUp) {
    EXPECT_TRUE(renderer.gpu_program_shader_compile_check(GPU_SHADER_TYPE_PIXEL, FS_GREEN, nullptr, 0));
    const std::string full = gl_shader_log_of(GL_FRAGMENT_SHADER, FS_BROKEN);
    ASSERT_GT(full.size(), 16u);

    char log[16];
    std::memset(log, 'x', sizeof log);
    EXPECT_FALSE(renderer.gpu_program_shader_compile_check(GPU_SHADER_TYPE_PIXEL, FS_BROKEN, log, 10));
    EXPECT_EQ(std::string(log), full.substr(0, 9));
    EXPECT_EQ(log[10], 'x'); // nothing written past the size given

    char one[2] = {'x', 'x'};
    EXPECT_FALSE(renderer.gpu_program_shader_compile_check(GPU_SHADER_TYPE_PIXEL, FS_BROKEN, one, 1));
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(one[1], 'x');

    EXPECT_FALSE(renderer.gpu_program_shader_compile_check(GPU_SHADER_TYPE_PIXEL, nullptr, log, 16));
    EXPECT_FALSE(
        renderer.gpu_program_shader_compile_check(GPU_SHADER_TYPE_RAY_GENERATION, FS_GREEN, log, 16));
    // No throw-away shader is left behind: GL hands out rising names, so one
    // would sit just above the probe's.
    const GLuint probe = glCreateShader(GL_FRAGMENT_SHADER);
    glDeleteShader(probe);
    renderer.gpu_program_shader_compile_check(GPU_SHADER_TYPE_PIXEL, FS_GREEN, nullptr, 0);
    renderer.gpu_program_shader_compile_check(GPU_SHADER_TYPE_PIXEL, FS_BROKEN, log, 16);
    for (GLuint name = probe; name < probe + 16; ++name)
        EXPECT_FALSE(glIsShader(name)) << name;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ProgramsTest, Stage_LoadingAStageAgainReplacesItsShader) {
    GpuProgramData p;
    ASSERT_TRUE(build(p, VS_FULLSCREEN, FS_COLOUR));
    const GLuint first = p.get_shader_handle(1);
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    ASSERT_TRUE(load(p, 1, FS_GREEN));
    EXPECT_FALSE(glIsShader(first));
    GLint attached = 0;
    glGetProgramiv(p.get_program_handle(), GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 2);
    // The new stage counts from the next bind on.
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    EXPECT_TRUE(near(draw(), Rgba{0, 255, 0, 255}));
    renderer.gpu_program_unload(&p);
}

TEST_F(ProgramsTest, Stage_UpdateKeepsTheOldStageOnErrorAndRelinksOnSuccess) {
    GpuProgramData p;
    ASSERT_TRUE(build(p, VS_FULLSCREEN, FS_COLOUR));
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    renderer.gpu_program_set_uniform_4f(&p, "u_colour", 1, 0, 0, 1);
    ASSERT_TRUE(near(draw(), Rgba{255, 0, 0, 255}));
    const GLuint old_name = p.get_program_handle();
    const GLuint old_shader = p.get_shader_handle(1);

    EXPECT_FALSE(renderer.gpu_program_shader_update_from_memory(&p, GPU_SHADER_TYPE_PIXEL, FS_BROKEN,
                                                                std::strlen(FS_BROKEN)));
    EXPECT_EQ(p.get_program_handle(), old_name);
    EXPECT_EQ(p.get_shader_handle(1), old_shader);
    ASSERT_NE(p.get_shader_info_log(1), nullptr);
    EXPECT_NE(std::string(p.get_shader_info_log(1)).find("undefined_thing"), std::string::npos);
    EXPECT_TRUE(near(draw(), Rgba{255, 0, 0, 255}));

    EXPECT_TRUE(renderer.gpu_program_shader_update_from_memory(&p, GPU_SHADER_TYPE_PIXEL, FS_GREEN,
                                                               std::strlen(FS_GREEN)));
    EXPECT_NE(p.get_program_handle(), old_name);
    EXPECT_FALSE(glIsShader(old_shader));
    EXPECT_EQ(p.get_shader_info_log(1), nullptr);
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    EXPECT_FALSE(glIsProgram(old_name));
    EXPECT_TRUE(near(draw(), Rgba{0, 255, 0, 255}));
    EXPECT_FALSE(renderer.gpu_program_shader_update_from_memory(&p, GPU_SHADER_TYPE_RAY_GENERATION, FS_GREEN,
                                                                std::strlen(FS_GREEN)));
    renderer.gpu_program_unload(&p);
}

// --- linking, binding, logs ---------------------------------------------------------------------

TEST_F(ProgramsTest, Bind_LinksOnceAndMakesTheProgramCurrent) {
    GpuProgramData p;
    p.set_gpu_program_name("bind_once");
    ASSERT_TRUE(build(p, VS_FULLSCREEN, FS_COLOUR));
    EXPECT_FALSE(p.is_linked());
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    EXPECT_TRUE(p.is_linked());
    EXPECT_FALSE(p.is_attrib_binding_pending());
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), p.get_program_handle());
    EXPECT_EQ(renderer.gpu_program_get_current(), &p);
    EXPECT_EQ(renderer.gpu_program_get_current_id(), p.get_program_handle());
    EXPECT_TRUE(renderer.gpu_program_validate(&p));

    // A link resets every uniform; a value that survives the second bind shows
    // that it did not link again.
    glUniform4f(glGetUniformLocation(p.get_program_handle(), "u_colour"), 0.25f, 0.5f, 0.75f, 1.0f);
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    EXPECT_EQ(uniform_4f(p, "u_colour"), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));

    EXPECT_TRUE(renderer.gpu_program_unbind(&p));
    EXPECT_EQ(renderer.gpu_program_get_current(), nullptr);
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    ASSERT_TRUE(renderer.gpu_program_bind_v2(&p));
    EXPECT_TRUE(p.is_bound());
    EXPECT_TRUE(renderer.gpu_program_bind(nullptr));
    EXPECT_FALSE(p.is_bound());
    EXPECT_EQ(renderer.gpu_program_get_current(), nullptr);
    renderer.gpu_program_unload(&p);
}

TEST_F(ProgramsTest, Bind_ByIdForgetsARecordThatIsNoLongerInUse) {
    GpuProgramData p;
    ASSERT_TRUE(build(p, VS_FULLSCREEN, FS_GREEN));
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    EXPECT_TRUE(renderer.gpu_program_bind_by_id(p.get_program_handle()));
    EXPECT_EQ(renderer.gpu_program_get_current(), &p);
    EXPECT_TRUE(renderer.gpu_program_bind_by_id(0));
    EXPECT_EQ(renderer.gpu_program_get_current(), nullptr);
    EXPECT_EQ(renderer.gpu_program_get_current_id(), 0u);
    renderer.gpu_program_unload(&p);
}

std::string gl_program_log_of(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    return log;
}

TEST_F(ProgramsTest, Link_ErrorFailsBothBindsAndLogsTheGlLogOnce) {
    // Each stage compiles; the two declare one uniform with two types. The
    // long name makes a log longer than the buffer the short one left.
    const std::string long_name = "clash_" + std::string(600, 'q');
    for (const std::string& uniform : {std::string("clash"), long_name}) {
        const std::string vs = "#version 330 core\nuniform vec4 " + uniform +
                               ";\nvoid main() { gl_Position = " + uniform + "; }\n";
        const std::string fs = "#version 330 core\nuniform vec3 " + uniform +
                               ";\nout vec4 frag;\nvoid main() { frag = vec4(" + uniform + ", 1.0); }\n";
        GpuProgramData p;
        p.set_gpu_program_name("clashing");
        ASSERT_TRUE(build(p, vs.c_str(), fs.c_str()));
        LogCapture capture;
        EXPECT_FALSE(renderer.gpu_program_bind(&p));
        EXPECT_FALSE(renderer.gpu_program_bind_v2(&p));
        EXPECT_FALSE(p.is_linked());
        EXPECT_EQ(renderer.gpu_program_get_current(), nullptr);

        const std::string expected = gl_program_log_of(p.get_program_handle());
        ASSERT_NE(expected.find(uniform), std::string::npos);
        const char* log = renderer.gpu_program_get_info_log(&p);
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(std::string(log), expected);
        EXPECT_GE(RendererOpenGLTestAccess::logs(renderer).program_info_log_capacity, expected.size() + 1);
        ASSERT_NE(p.get_info_log(), nullptr);
        EXPECT_EQ(std::string(p.get_info_log()), expected);
        // Printed once although linked twice, as an error with its frame.
        EXPECT_EQ(capture.count_containing("GPU program (clashing) linking info log:"), 1u);
        EXPECT_EQ(capture.count_containing(expected), 1u);
        EXPECT_EQ(capture.count_containing("***************************************"), 2u);
        renderer.gpu_program_unload(&p);
    }
}

TEST_F(ProgramsTest, Attribs_NamesBoundBeforeLinkingLandAtTheirLocations) {
    GpuProgramData p;
    ASSERT_TRUE(p.set_vertex_attrib("my_weight", 7));
    ASSERT_TRUE(build(p, VS_ATTRIBS, FS_MIX));
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    const GLuint name = p.get_program_handle();
    struct Case {
        const char* attrib;
        int location;
    };
    const Case cases[] = {{"qvn3d_Position", 0}, {"qvn3d_Normal", 2}, {"qvn3d_Color", 3}, {"my_weight", 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(glGetAttribLocation(name, c.attrib), c.location) << c.attrib;
        EXPECT_EQ(renderer.gpu_program_get_vertex_attrib_location(&p, c.attrib), c.location) << c.attrib;
    }
    EXPECT_EQ(renderer.gpu_program_get_vertex_attrib_location(&p, "qvn3d_TexCoord0"), -1);
    EXPECT_EQ(renderer.gpu_program_get_vertex_attrib_location(&p, nullptr), -1);
    EXPECT_TRUE(p.get_use_generic_vertex_attribs_state());

    // The default binding puts entry i's name at location i whatever the entry says.
    ASSERT_TRUE(p.set_vertex_attrib_location(3, 11));
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    EXPECT_EQ(glGetAttribLocation(p.get_program_handle(), "qvn3d_Color"), 11);
    ASSERT_TRUE(renderer.gpu_program_bind_default_vertex_attribs(&p));
    EXPECT_FALSE(p.is_default_attribs_pending());
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    EXPECT_EQ(glGetAttribLocation(p.get_program_handle(), "qvn3d_Color"), 3);
    EXPECT_FALSE(renderer.gpu_program_bind_vertex_attrib_location(&p, "not_an_attribute", 5));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    renderer.gpu_program_unload(&p);
}

TEST_F(ProgramsTest, Attribs_GenericNamesAreBoundByTheirNumberInBindV2) {
    const char* vs = "#version 330 core\nin vec4 qvn3d_Attrib12;\nin vec4 qvn3d_Attrib9;\n"
                     "void main() { gl_Position = qvn3d_Attrib12 + qvn3d_Attrib9; }\n";
    GpuProgramData p;
    ASSERT_TRUE(build(p, vs, FS_GREEN));
    ASSERT_TRUE(renderer.gpu_program_bind_v2(&p));
    EXPECT_FALSE(p.is_generic_name_scan_pending());
    EXPECT_EQ(glGetAttribLocation(p.get_program_handle(), "qvn3d_Attrib12"), 12);
    EXPECT_EQ(glGetAttribLocation(p.get_program_handle(), "qvn3d_Attrib9"), 9);
    renderer.gpu_program_unload(&p);
}

TEST_F(ProgramsTest, Attribs_ProgramReadingGlVertexUsesTheBuiltinArrays) {
    const char* vs = "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n";
    const char* fs = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    GpuProgramData p;
    ASSERT_TRUE(build(p, vs, fs));
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    EXPECT_FALSE(p.get_use_generic_vertex_attribs_state());
    EXPECT_FALSE(p.is_builtin_attrib_check_pending());
    renderer.gpu_program_unload(&p);
}

// --- object life ------------------------------------------------------------------------------------

TEST_F(ProgramsTest, Unload_FreesEveryGlObjectAndForgetsTheCurrentProgram) {
    GpuProgramData p;
    p.set_gpu_program_name("unloaded");
    p.set_gpu_program_id(77);
    ASSERT_TRUE(build(p, VS_FULLSCREEN, FS_GREEN));
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    const GLuint name = p.get_program_handle();
    const GLuint vs = p.get_shader_handle(0);
    const GLuint fs = p.get_shader_handle(1);
    LogCapture capture;
    ASSERT_TRUE(renderer.gpu_program_unload(&p));
    EXPECT_FALSE(glIsProgram(name));
    EXPECT_FALSE(glIsShader(vs));
    EXPECT_FALSE(glIsShader(fs));
    EXPECT_EQ(p.get_program_handle(), 0u);
    EXPECT_EQ(p.get_shader_handle(0), 0u);
    EXPECT_FALSE(p.is_linked());
    EXPECT_EQ(renderer.gpu_program_get_current(), nullptr);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    EXPECT_TRUE(capture.contains("GPU program (unloaded / 77 / " + std::to_string(name) +
                                 ") unloaded from GPU memory"));
    EXPECT_FALSE(renderer.gpu_program_unload(&p));
}

TEST_F(ProgramsTest, Unload_ARebuiltProgramBindsItsAttributesAndLocationsAgain) {
    GpuProgramData p;
    // First life: two uniforms, so that u_colour's location is not the one it
    // gets in the second.
    const char* fs_two = "#version 330 core\nuniform vec4 u_aaa;\nuniform vec4 u_colour;\nout vec4 frag;\n"
                         "void main() { frag = u_aaa * u_colour; }\n";
    ASSERT_TRUE(build(p, VS_ATTRIBS, fs_two));
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    p.set_uniform_4f("u_colour", 1, 1, 1, 1);
    p.set_uniform_4f("u_aaa", 1, 1, 1, 1);
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&p));
    ASSERT_TRUE(renderer.gpu_program_unload(&p));

    const char* fs_one = "#version 330 core\nin vec4 v_mix;\nuniform vec4 u_colour;\nout vec4 frag;\n"
                         "void main() { frag = v_mix * u_colour; }\n";
    ASSERT_TRUE(build(p, VS_ATTRIBS, fs_one));
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    EXPECT_EQ(glGetAttribLocation(p.get_program_handle(), "qvn3d_Color"), 3);
    p.set_uniform_4f("u_colour", 0.5f, 0.25f, 0.125f, 1.0f);
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&p));
    EXPECT_EQ(uniform_4f(p, "u_colour"), (std::array<float, 4>{0.5f, 0.25f, 0.125f, 1.0f}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    renderer.gpu_program_unload(&p);
}

TEST_F(ProgramsTest, Relink_GivesANewObjectThatBindsItsAttributesAgain) {
    GpuProgramData p;
    ASSERT_TRUE(build(p, VS_ATTRIBS, FS_MIX));
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    const GLuint old_name = p.get_program_handle();
    ASSERT_TRUE(renderer.gpu_program_relink(&p));
    EXPECT_NE(p.get_program_handle(), old_name);
    EXPECT_FALSE(p.is_linked());
    EXPECT_TRUE(p.is_attrib_binding_pending());
    EXPECT_TRUE(p.is_default_attribs_pending());
    EXPECT_TRUE(p.is_instancing_attribs_pending());
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    EXPECT_FALSE(glIsProgram(old_name));
    EXPECT_EQ(glGetAttribLocation(p.get_program_handle(), "qvn3d_Color"), 3);
    EXPECT_EQ(glGetAttribLocation(p.get_program_handle(), "my_weight") >= 0, true);
    renderer.gpu_program_unload(&p);
    EXPECT_FALSE(renderer.gpu_program_relink(&p));
}

TEST_F(ProgramsTest, NullRecord_EveryOperationRefusesIt) {
    const char* names[1] = {"x"};
    int out[1] = {5};
    EXPECT_FALSE(renderer.gpu_program_create(nullptr));
    EXPECT_FALSE(renderer.gpu_program_unload(nullptr));
    EXPECT_FALSE(renderer.gpu_program_relink(nullptr));
    EXPECT_FALSE(
        renderer.gpu_program_shader_load_from_memory(nullptr, GPU_SHADER_TYPE_VERTEX, VS_FULLSCREEN, 10));
    EXPECT_FALSE(
        renderer.gpu_program_gl_spirv_shader_load_from_memory(nullptr, GPU_SHADER_TYPE_VERTEX, out, 4));
    EXPECT_FALSE(renderer.gpu_program_shader_update_from_memory(nullptr, GPU_SHADER_TYPE_VERTEX, "x", 1));
    EXPECT_FALSE(renderer.gpu_program_link(nullptr));
    EXPECT_FALSE(renderer.gpu_program_validate(nullptr));
    EXPECT_EQ(renderer.gpu_program_get_info_log(nullptr), nullptr);
    EXPECT_EQ(renderer.gpu_program_get_shader_info_log(nullptr, GPU_SHADER_TYPE_VERTEX), nullptr);
    EXPECT_EQ(renderer.gpu_program_get_vertex_attrib_location(nullptr, "a"), -1);
    EXPECT_FALSE(renderer.gpu_program_bind_vertex_attrib_location(nullptr, "a", 1));
    EXPECT_FALSE(renderer.gpu_program_bind_default_vertex_attribs(nullptr));
    EXPECT_FALSE(renderer.gpu_program_bind_instancing_vertex_attribs(nullptr));
    EXPECT_EQ(renderer.gpu_program_get_uniform_location(nullptr, "a"), -1);
    EXPECT_FALSE(renderer.gpu_program_optimize_uniforms(nullptr));
    EXPECT_FALSE(renderer.gpu_program_bind_uniforms(nullptr));
    EXPECT_FALSE(renderer.gpu_program_set_uniform_1f(nullptr, "a", 1.0f));
    EXPECT_EQ(renderer.gpu_program_get_uniform_block_index(nullptr, "a"), -1);
    EXPECT_EQ(renderer.gpu_program_get_uniform_block_size(nullptr, "a", -1), 0);
    EXPECT_FALSE(renderer.gpu_program_set_uniform_block_binding(nullptr, 0, 0));
    EXPECT_FALSE(renderer.gpu_program_get_uniform_size_and_offset(nullptr, names, 1, out, out));
    EXPECT_FALSE(renderer.gpu_program_get_uniform_array_stride(nullptr, names, 1, out));
    EXPECT_EQ(renderer.gpu_program_get_shader_storage_block_index(nullptr, "a"), -1);
    EXPECT_FALSE(renderer.gpu_program_set_shader_storage_block_binding(nullptr, 0, 0));
    EXPECT_FALSE(renderer.gpu_program_run_compute(nullptr, 1, 1, 1));
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- uniforms ---------------------------------------------------------------------------------------

constexpr const char* LONG_NAME = "u_a_uniform_name_that_is_well_over_sixty_four_characters_long_indeed_yes";

// One uniform of each family, all read by the shader so none is removed.
const std::string FS_FAMILIES = std::string(R"(#version 450 core
uniform int u_i1; uniform ivec2 u_i2; uniform ivec3 u_i3; uniform ivec4 u_i4;
uniform int u_ia[3]; uniform ivec2 u_i2a[2]; uniform ivec3 u_i3a[2]; uniform ivec4 u_i4a[2];
uniform uint u_u1; uniform uvec2 u_u2; uniform uvec3 u_u3; uniform uvec4 u_u4;
uniform float u_f1; uniform vec2 u_f2; uniform vec3 u_f3; uniform vec4 u_f4;
uniform float u_fa[3]; uniform vec2 u_f2a[2]; uniform vec3 u_f3a[2]; uniform vec4 u_f4a[2];
uniform double u_d1; uniform dvec2 u_d2; uniform dvec3 u_d3; uniform dvec4 u_d4;
uniform double u_da[2]; uniform dvec2 u_d2a[2]; uniform dvec3 u_d3a[2]; uniform dvec4 u_d4a[2];
uniform mat3 u_m3; uniform mat4 u_m4; uniform mat4 u_m4a[2];
uniform float )") + LONG_NAME + R"(;
out vec4 frag;
void main() {
    float s = float(u_i1 + u_i2.x + u_i3.x + u_i4.x + u_ia[2] + u_i2a[1].y + u_i3a[1].z + u_i4a[1].w);
    s += float(u_u1 + u_u2.x + u_u3.x + u_u4.x);
    s += u_f1 + u_f2.x + u_f3.x + u_f4.x + u_fa[2] + u_f2a[1].y + u_f3a[1].z + u_f4a[1].w;
    s += float(u_d1 + u_d2.x + u_d3.x + u_d4.x + u_da[1] + u_d2a[1].y + u_d3a[1].z + u_d4a[1].w);
    s += u_m3[2].z + u_m4[3].w + u_m4a[1][3].w + )" +
                                LONG_NAME + R"(;
    frag = vec4(s);
}
)";

class UniformsTest : public ProgramsTest {
protected:
    void SetUp() override {
        ProgramsTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(build(p, VS_FULLSCREEN, FS_FAMILIES.c_str())) << p.get_shader_info_log(1);
        ASSERT_TRUE(renderer.gpu_program_bind(&p));
    }
    void TearDown() override {
        renderer.gpu_program_unload(&p);
        ProgramsTest::TearDown();
    }
    GLint loc(const char* name) { return glGetUniformLocation(p.get_program_handle(), name); }
    // The n components GL holds for the uniform, read with the getter of its type.
    template <class T> std::vector<T> read(void (*get)(GLuint, GLint, T*), const char* name, int n) {
        std::vector<T> v(static_cast<size_t>(n));
        get(p.get_program_handle(), loc(name), v.data());
        return v;
    }
    std::vector<int> ints(const char* name, int n) { return read(glGetUniformiv, name, n); }
    std::vector<unsigned> uints(const char* name, int n) { return read(glGetUniformuiv, name, n); }
    std::vector<float> floats(const char* name, int n) { return read(glGetUniformfv, name, n); }
    std::vector<double> doubles(const char* name, int n) { return read(glGetUniformdv, name, n); }
    GpuProgramData p;
};

TEST_F(UniformsTest, ByName_EveryFamilyReachesGl) {
    using VI = std::vector<int>;
    using VU = std::vector<unsigned>;
    using VF = std::vector<float>;
    using VD = std::vector<double>;
    GpuProgramData* q = &p;
    EXPECT_TRUE(renderer.gpu_program_set_uniform_1i(q, "u_i1", 7));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2i(q, "u_i2", 1, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3i(q, "u_i3", 1, 2, 3));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4i(q, "u_i4", 1, 2, 3, -4));
    EXPECT_EQ(ints("u_i1", 1), (VI{7}));
    EXPECT_EQ(ints("u_i2", 2), (VI{1, 2}));
    EXPECT_EQ(ints("u_i3", 3), (VI{1, 2, 3}));
    EXPECT_EQ(ints("u_i4", 4), (VI{1, 2, 3, -4}));

    const int iv[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    EXPECT_TRUE(renderer.gpu_program_set_uniform_1iv(q, "u_ia", iv, 3));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2iv(q, "u_i2a", iv, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3iv(q, "u_i3a", iv, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4iv(q, "u_i4a", iv, 2));
    EXPECT_EQ(ints("u_ia[2]", 1), (VI{7}));
    EXPECT_EQ(ints("u_i2a[1]", 2), (VI{7, 6}));
    EXPECT_EQ(ints("u_i3a[1]", 3), (VI{6, 5, 4}));
    EXPECT_EQ(ints("u_i4a[1]", 4), (VI{5, 4, 3, 2}));

    EXPECT_TRUE(renderer.gpu_program_set_uniform_1ui(q, "u_u1", 4000000000u));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2ui(q, "u_u2", 1, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3ui(q, "u_u3", 1, 2, 3));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4ui(q, "u_u4", 1, 2, 3, 4));
    EXPECT_EQ(uints("u_u1", 1), (VU{4000000000u}));
    EXPECT_EQ(uints("u_u4", 4), (VU{1, 2, 3, 4}));

    EXPECT_TRUE(renderer.gpu_program_set_uniform_1f(q, "u_f1", 0.5f));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2f(q, "u_f2", 1, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3f(q, "u_f3", 1, 2, 3));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4f(q, "u_f4", 1, 2, 3, 4));
    EXPECT_EQ(floats("u_f1", 1), (VF{0.5f}));
    EXPECT_EQ(floats("u_f3", 3), (VF{1, 2, 3}));
    EXPECT_EQ(floats("u_f4", 4), (VF{1, 2, 3, 4}));
    const float fv[8] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f};
    EXPECT_TRUE(renderer.gpu_program_set_uniform_1fv(q, "u_fa", fv, 3));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2fv(q, "u_f2a", fv, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3fv(q, "u_f3a", fv, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4fv(q, "u_f4a", fv, 2));
    EXPECT_EQ(floats("u_fa[2]", 1), (VF{2.5f}));
    EXPECT_EQ(floats("u_f2a[1]", 2), (VF{2.5f, 3.5f}));
    EXPECT_EQ(floats("u_f3a[1]", 3), (VF{3.5f, 4.5f, 5.5f}));
    EXPECT_EQ(floats("u_f4a[1]", 4), (VF{4.5f, 5.5f, 6.5f, 7.5f}));

    EXPECT_TRUE(renderer.gpu_program_set_uniform_1d(q, "u_d1", 1.0 / 3.0));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2d(q, "u_d2", 1, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3d(q, "u_d3", 1, 2, 3));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4d(q, "u_d4", 1, 2, 3, 4));
    EXPECT_EQ(doubles("u_d1", 1), (VD{1.0 / 3.0}));
    EXPECT_EQ(doubles("u_d4", 4), (VD{1, 2, 3, 4}));
    const double dv[8] = {0.25, 1.25, 2.25, 3.25, 4.25, 5.25, 6.25, 7.25};
    EXPECT_TRUE(renderer.gpu_program_set_uniform_1dv(q, "u_da", dv, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2dv(q, "u_d2a", dv, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3dv(q, "u_d3a", dv, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4dv(q, "u_d4a", dv, 2));
    EXPECT_EQ(doubles("u_da[1]", 1), (VD{1.25}));
    EXPECT_EQ(doubles("u_d3a[1]", 3), (VD{3.25, 4.25, 5.25}));
    EXPECT_EQ(doubles("u_d4a[1]", 4), (VD{4.25, 5.25, 6.25, 7.25}));

    float m[32];
    for (int i = 0; i < 32; ++i)
        m[i] = static_cast<float>(i);
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3x3fv(q, "u_m3", m, 1));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4x4fv(q, "u_m4a", m, 2));
    EXPECT_EQ(floats("u_m3", 9), (VF{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(floats("u_m4a[1]", 16)[3], 19.0f); // column-major, not transposed

    EXPECT_TRUE(renderer.gpu_program_set_uniform_1f(q, LONG_NAME, 42.0f));
    EXPECT_EQ(floats(LONG_NAME, 1), (VF{42.0f}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(UniformsTest, ByName_UnknownNamesAndEmptyArraysSendNothing) {
    const float fv[4] = {1, 2, 3, 4};
    EXPECT_FALSE(renderer.gpu_program_set_uniform_1f(&p, "u_not_there", 1.0f));
    EXPECT_FALSE(renderer.gpu_program_set_uniform_4fv(&p, "u_not_there", fv, 1));
    EXPECT_FALSE(renderer.gpu_program_set_uniform_1f(&p, nullptr, 1.0f));
    EXPECT_FALSE(renderer.gpu_program_set_uniform_4fv(&p, "u_f4a", nullptr, 1));
    EXPECT_FALSE(renderer.gpu_program_set_uniform_4fv(&p, "u_f4a", fv, 0));
    EXPECT_FALSE(renderer.gpu_program_set_uniform_4fv(&p, "u_f4a", fv, -3));
    EXPECT_FALSE(renderer.gpu_program_set_uniform_4x4fv(&p, "u_m4", nullptr, 1));
    EXPECT_EQ(renderer.gpu_program_get_uniform_location(&p, "u_not_there"), -1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Bindless handles exist only with their extension.
    const bool bindless = renderer.gl_functions.glUniformHandleui64ARB != nullptr;
    EXPECT_EQ(renderer.gpu_program_set_uniform_1ui64_by_location(0, 1), bindless);
}

TEST_F(UniformsTest, ByLocation_SendsToTheProgramInUseAndRefusesNegativeLocations) {
    EXPECT_TRUE(renderer.gpu_program_set_uniform_1i_by_location(loc("u_i1"), 3));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2i_by_location(loc("u_i2"), 3, 4));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3i_by_location(loc("u_i3"), 3, 4, 5));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4i_by_location(loc("u_i4"), 3, 4, 5, 6));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_1f_by_location(loc("u_f1"), 3));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_2f_by_location(loc("u_f2"), 3, 4));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3f_by_location(loc("u_f3"), 3, 4, 5));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4f_by_location(loc("u_f4"), 3, 4, 5, 6));
    const float v[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4fv_by_location(loc("u_f4a"), v, 2));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_3x3fv_by_location(loc("u_m3"), v, 1));
    EXPECT_TRUE(renderer.gpu_program_set_uniform_4x4fv_by_location(loc("u_m4"), v, 1));
    EXPECT_EQ(ints("u_i4", 4), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(ints("u_i3", 3), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(floats("u_f2", 2), (std::vector<float>{3, 4}));
    EXPECT_EQ(floats("u_f4a[1]", 4), (std::vector<float>{5, 6, 7, 8}));
    EXPECT_EQ(floats("u_m3", 9)[8], 9.0f);
    EXPECT_EQ(floats("u_m4", 16)[15], 16.0f);

    // -1 GL would take silently, any other negative one is a GL error.
    for (int bad : {-1, -2, -1000}) {
        EXPECT_FALSE(renderer.gpu_program_set_uniform_1i_by_location(bad, 1));
        EXPECT_FALSE(renderer.gpu_program_set_uniform_4f_by_location(bad, 1, 1, 1, 1));
        EXPECT_FALSE(renderer.gpu_program_set_uniform_4x4fv_by_location(bad, v, 1));
    }
    EXPECT_FALSE(renderer.gpu_program_set_uniform_4fv_by_location(loc("u_f4a"), nullptr, 1));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(UniformsTest, Deferred_RecordsOfEveryKindAreSentOnceAndAgainOnlyWhenChanged) {
    const int iv[4] = {4, 3, 2, 1};
    const float fv[4] = {0.5f, 0.25f, 2, 3};
    const double dv[4] = {0.125, 8, 9, 10};
    float m4[16];
    for (int i = 0; i < 16; ++i)
        m4[i] = static_cast<float>(i) + 0.5f;
    const float m3[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    p.set_uniform_1i("u_i1", -5);
    p.set_uniform_4i("u_i4", 1, 2, 3, 4);
    p.set_uniform_2iv("u_i2a", iv, 2);
    p.set_uniform_3ui("u_u3", 7, 8, 9);
    p.set_uniform_2f("u_f2", 6, 7);
    p.set_uniform_1fv("u_fa", fv, 3);
    p.set_uniform_4fv("u_f4a", fv, 1);
    p.set_uniform_3d("u_d3", 1.5, 2.5, 3.5);
    p.set_uniform_2dv("u_d2a", dv, 2);
    p.set_uniform_3x3f("u_m3", m3);
    p.set_uniform_4x4f("u_m4", m4);
    float m4s[32];
    for (int i = 0; i < 32; ++i)
        m4s[i] = static_cast<float>(i) * 2.0f;
    p.set_uniform_4x4fv("u_m4a", m4s, 2);
    p.set_uniform_1f(LONG_NAME, 64.0f);
    p.set_uniform_1f("u_removed_by_the_linker", 1.0f);

    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&p));
    EXPECT_EQ(ints("u_i1", 1), (std::vector<int>{-5}));
    EXPECT_EQ(ints("u_i4", 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ints("u_i2a[1]", 2), (std::vector<int>{2, 1}));
    EXPECT_EQ(uints("u_u3", 3), (std::vector<unsigned>{7, 8, 9}));
    EXPECT_EQ(floats("u_f2", 2), (std::vector<float>{6, 7}));
    EXPECT_EQ(floats("u_fa[2]", 1), (std::vector<float>{2}));
    EXPECT_EQ(floats("u_f4a[0]", 4), (std::vector<float>{0.5f, 0.25f, 2, 3}));
    EXPECT_EQ(doubles("u_d3", 3), (std::vector<double>{1.5, 2.5, 3.5}));
    EXPECT_EQ(doubles("u_d2a[1]", 2), (std::vector<double>{9, 10}));
    EXPECT_EQ(floats("u_m3", 9), (std::vector<float>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(floats("u_m4", 16)[14], 14.5f);
    EXPECT_EQ(floats("u_m4a[1]", 16)[15], 62.0f);
    EXPECT_EQ(floats(LONG_NAME, 1), (std::vector<float>{64.0f}));
    const GpuProgramUniform* removed = p.find_uniform("u_removed_by_the_linker");
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->location, -1);
    EXPECT_EQ(removed->applied_count, 1);
    EXPECT_FALSE(removed->changed);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Overwritten behind the records' back: a flush with no change sends nothing.
    glUniform2f(loc("u_f2"), -1, -1);
    glUniform1i(loc("u_i1"), 99);
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&p));
    EXPECT_EQ(floats("u_f2", 2), (std::vector<float>{-1, -1}));
    EXPECT_EQ(ints("u_i1", 1), (std::vector<int>{99}));
    EXPECT_EQ(removed->applied_count, 1);
    // A changed record goes out again, alone.
    p.set_uniform_2f("u_f2", 8, 9);
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&p));
    EXPECT_EQ(floats("u_f2", 2), (std::vector<float>{8, 9}));
    EXPECT_EQ(ints("u_i1", 1), (std::vector<int>{99}));
}

// Change detection must look at every component: a vector or matrix whose
// only change is past its first component is sent again. Each case runs the
// in-order path (same names, same order as the frame before) and the lookup
// path (the name asked out of order).
TEST_F(UniformsTest, Deferred_AChangeInAnyComponentIsSentAgain) {
    float m4[16];
    for (int i = 0; i < 16; ++i)
        m4[i] = static_cast<float>(i);
    const auto frame = [&](float y, float z, float w, float last) {
        p.set_uniform_2f("u_f2", 1, y);
        p.set_uniform_3f("u_f3", 1, 2, z);
        p.set_uniform_4f("u_f4", 1, y, z, w);
        m4[15] = last;
        p.set_uniform_4x4f("u_m4", m4);
        ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&p));
    };
    frame(2, 3, 4, 15);
    frame(2, 3, 4, 15); // nothing changed: nothing sent
    frame(20, 3, 4, 15);
    EXPECT_EQ(floats("u_f2", 2), (std::vector<float>{1, 20}));
    EXPECT_EQ(floats("u_f4", 4), (std::vector<float>{1, 20, 3, 4}));
    frame(20, 30, 4, 15);
    EXPECT_EQ(floats("u_f3", 3), (std::vector<float>{1, 2, 30}));
    EXPECT_EQ(floats("u_f4", 4)[2], 30.0f);
    frame(20, 30, 40, 150);
    EXPECT_EQ(floats("u_f4", 4)[3], 40.0f);
    EXPECT_EQ(floats("u_m4", 16)[15], 150.0f);

    // Out of order: the y of the vec4 alone, through the name lookup.
    p.set_uniform_4f("u_f4", 1, -2, 30, 40);
    p.set_uniform_2f("u_f2", 1, -3);
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&p));
    EXPECT_EQ(floats("u_f4", 4), (std::vector<float>{1, -2, 30, 40}));
    EXPECT_EQ(floats("u_f2", 2), (std::vector<float>{1, -3}));
}

TEST_F(UniformsTest, Deferred_OptimizeResolvesEachRecordOnce) {
    p.set_uniform_4f("u_f4", 1, 2, 3, 4);
    p.set_uniform_1f("u_nowhere", 1);
    ASSERT_TRUE(renderer.gpu_program_optimize_uniforms(&p));
    EXPECT_TRUE(p._are_uniforms_optimized());
    EXPECT_EQ(p.find_uniform("u_f4")->location, loc("u_f4"));
    EXPECT_TRUE(p.find_uniform("u_f4")->changed);
    EXPECT_EQ(p.find_uniform("u_nowhere")->location, -1);
    EXPECT_FALSE(p.find_uniform("u_nowhere")->changed);
    EXPECT_EQ(p._get_uniform_location_from_cache("u_f4"), loc("u_f4"));
    EXPECT_EQ(renderer.gpu_program_get_uniform_location(&p, "u_f4"), loc("u_f4"));
}

TEST_F(UniformsTest, Deferred_ValuesSurviveTheRelinkOfTheFirstBind) {
    // Linked by hand and flushed; the first bind then binds the attribute
    // names and links again, which resets every value in GL.
    GpuProgramData fresh;
    ASSERT_TRUE(build(fresh, VS_FULLSCREEN, FS_COLOUR));
    ASSERT_TRUE(renderer.gpu_program_link(&fresh));
    ASSERT_TRUE(renderer.gpu_program_bind_by_id(fresh.get_program_handle()));
    fresh.set_uniform_4f("u_colour", 1, 0, 0, 1);
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&fresh));
    ASSERT_TRUE(renderer.gpu_program_bind(&fresh));
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&fresh));
    EXPECT_TRUE(near(draw(), Rgba{255, 0, 0, 255}));
    renderer.gpu_program_unload(&fresh);
}

TEST_F(UniformsTest, Deferred_FlushBeforeAnyLinkKeepsTheRecordsForLater) {
    GpuProgramData fresh;
    ASSERT_TRUE(build(fresh, VS_FULLSCREEN, FS_COLOUR));
    fresh.set_uniform_4f("u_colour", 0, 0, 1, 1);
    EXPECT_FALSE(renderer.gpu_program_bind_uniforms(&fresh));
    ASSERT_TRUE(renderer.gpu_program_bind(&fresh));
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&fresh));
    EXPECT_TRUE(near(draw(), Rgba{0, 0, 255, 255}));
    renderer.gpu_program_unload(&fresh);
}

// --- blocks -----------------------------------------------------------------------------------------

TEST_F(ProgramsTest, Blocks_Std140LayoutAnswersFromGl) {
    const char* fs = R"(#version 430 core
layout(std140) uniform Params { vec4 a; float b; vec3 c[3]; mat4 m; };
layout(std140) uniform Other { vec4 o; };
layout(std430, binding = 0) buffer Store { float values[]; };
out vec4 frag;
void main() { frag = a + vec4(b) + vec4(c[2], 1.0) + m[3] + o + vec4(values[0]); }
)";
    GpuProgramData p;
    ASSERT_TRUE(build(p, VS_FULLSCREEN, fs)) << p.get_shader_info_log(1);
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    const GLuint name = p.get_program_handle();

    const int index = renderer.gpu_program_get_uniform_block_index(&p, "Params");
    ASSERT_GE(index, 0);
    EXPECT_EQ(static_cast<GLuint>(index), glGetUniformBlockIndex(name, "Params"));
    const int other = renderer.gpu_program_get_uniform_block_index(&p, "Other");
    ASSERT_GE(other, 0);
    EXPECT_EQ(renderer.gpu_program_get_uniform_block_index(&p, "Nothing"), -1);
    // std140: a 0, b 16, c[3] from 32 with stride 16, m from 80; 144 bytes.
    EXPECT_EQ(renderer.gpu_program_get_uniform_block_size(&p, "Params", -1), 144);
    EXPECT_EQ(renderer.gpu_program_get_uniform_block_size(&p, nullptr, index), 144);
    EXPECT_EQ(renderer.gpu_program_get_uniform_block_size(&p, nullptr, other), 16);
    EXPECT_EQ(renderer.gpu_program_get_uniform_block_size(&p, "Nothing", -1), 0);
    EXPECT_EQ(renderer.gpu_program_get_uniform_block_size(&p, nullptr, 99), 0);

    const char* names[4] = {"a", "b", "c", "m"};
    int sizes[4] = {}, offsets[4] = {}, strides[4] = {};
    ASSERT_TRUE(renderer.gpu_program_get_uniform_size_and_offset(&p, names, 4, sizes, offsets));
    EXPECT_EQ(std::vector<int>(offsets, offsets + 4), (std::vector<int>{0, 16, 32, 80}));
    EXPECT_EQ(std::vector<int>(sizes, sizes + 4), (std::vector<int>{1, 1, 3, 1}));
    ASSERT_TRUE(renderer.gpu_program_get_uniform_array_stride(&p, names, 4, strides));
    EXPECT_EQ(strides[2], 16);
    EXPECT_TRUE(renderer.gpu_program_get_uniform_size_and_offset(&p, names, 4, nullptr, offsets));

    const char* with_unknown[3] = {"b", "no_such_member", "m"};
    int got[3] = {7, 7, 7};
    EXPECT_FALSE(renderer.gpu_program_get_uniform_size_and_offset(&p, with_unknown, 3, nullptr, got));
    EXPECT_EQ(std::vector<int>(got, got + 3), (std::vector<int>{16, -1, 80}));
    const char* null_name[1] = {nullptr};
    EXPECT_FALSE(renderer.gpu_program_get_uniform_array_stride(&p, null_name, 1, got));

    ASSERT_TRUE(renderer.gpu_program_set_uniform_block_binding(&p, index, 5));
    GLint binding = -1;
    glGetActiveUniformBlockiv(name, static_cast<GLuint>(index), GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(binding, 5);
    EXPECT_FALSE(renderer.gpu_program_set_uniform_block_binding(&p, -1, 1));
    EXPECT_FALSE(renderer.gpu_program_set_uniform_block_binding(&p, 50, 1));
    EXPECT_FALSE(renderer.gpu_program_set_uniform_block_binding(&p, index, 100000));

    const int store = renderer.gpu_program_get_shader_storage_block_index(&p, "Store");
    ASSERT_GE(store, 0);
    EXPECT_EQ(renderer.gpu_program_get_shader_storage_block_index(&p, "Params"), -1);
    EXPECT_EQ(renderer.gpu_program_get_shader_storage_block_index(&p, nullptr), -1);
    ASSERT_TRUE(renderer.gpu_program_set_shader_storage_block_binding(&p, store, 3));
    const GLenum prop = GL_BUFFER_BINDING;
    GLint store_binding = -1;
    glGetProgramResourceiv(name, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(store), 1, &prop, 1, nullptr,
                           &store_binding);
    EXPECT_EQ(store_binding, 3);
    EXPECT_FALSE(renderer.gpu_program_set_shader_storage_block_binding(&p, -1, 3));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    renderer.gpu_program_unload(&p);
}

// --- compiler and compute ---------------------------------------------------------------------------

TEST_F(ProgramsTest, Compute_DispatchesOnlyWithItsEntryPoints) {
    EXPECT_EQ(renderer.set_max_shader_compiler_threads(2),
              renderer.gl_functions.glMaxShaderCompilerThreadsARB != nullptr);
    GpuProgramData p;
    ASSERT_TRUE(load(p, 5, "#version 430 core\nlayout(local_size_x = 1) in;\nvoid main() {}\n"));
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    EXPECT_TRUE(renderer.gpu_program_run_compute(&p, 1, 1, 1));
    EXPECT_EQ(renderer.gpu_program_run_compute_group_size(&p, 1, 1, 1, 1, 1, 1),
              renderer.gl_functions.glDispatchComputeGroupSizeARB != nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    renderer.gpu_program_unload(&p);
}

} // namespace
} // namespace qvk
