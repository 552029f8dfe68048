// GPU programs on the OpenGL renderer, on a real Mesa context: stages compiled
// and linked by GL, attribute and uniform locations asked of GL, uniform
// values read back with glGetUniform*, logs compared with GL's own, and
// pixels drawn and read back.
#define GL_GLEXT_PROTOTYPES 1
#include "qvk/renderer_gl/renderer_opengl.h"

#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "common/log_capture.h"
#include "qvk/gpu/gpu_program_data.h"
#include "renderer_gl/programs_fixture.h"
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

using test::FS_COLOUR;
using test::gl_read_pixel;
using test::LogCapture;
using test::ProgramsTest;
using test::VS_FULLSCREEN;

using test::BLUE;
using test::GREEN;
using test::near;
using test::RED;
using test::Rgba;

// Takes GpuProgramData records through load, bind, update, relink and unload, and after these
// steps asks GL itself what became of the objects. Loading compiles a stage and attaches it to the
// record's program; the first bind links, and attribute and uniform locations can be asked from
// then on. Attribute names reach GL before a link, so a changed location shows after the next
// bind. The fixture's load, build, draw and uniform_4f shorten the steps. FS_GREEN reads no
// uniform, so its pixel does not depend on values set before.
constexpr const char* FS_GREEN = R"(#version 330 core
out vec4 frag;
void main() { frag = vec4(0.0, 1.0, 0.0, 1.0); }
)";

// Fails on an undeclared name, so the driver's log is expected to quote undefined_thing.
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

// Reads v_mix, which keeps the vertex inputs active through to the link.
constexpr const char* FS_MIX = R"(#version 330 core
in vec4 v_mix;
out vec4 frag;
void main() { frag = v_mix; }
)";

// Compiles the text outside the renderer to get the driver's own log as the expected value; the
// same source is expected to give the same log.
std::string gl_shader_log_of(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminator in the length and answers 0 when there is no log, so the string
    // gets at least one zero byte. For "abcd" the length is 5, and the resize below brings it back
    // to 4.
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    glDeleteShader(shader);
    log.resize(std::strlen(log.c_str()));
    return log;
}

// --- stages ---------------------------------------------------------------------------------

TEST_F(ProgramsTest, Stage_EachStageCompilesAsItsGlShaderType) {
    struct Case {
        int stage;
        GLenum type;
        const char* text;
    };
    // The stage number selects the shader in the record and the type in gl_shader_type. The later
    // stages need the higher #version lines: tessellation came into core with GLSL 4.00 and
    // compute with 4.30.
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
        // A fresh record for each stage: nothing is linked here, so a stage that could not link by
        // itself can still be tested.
        GpuProgramData p;
        ASSERT_TRUE(load(p, c.stage, c.text)) << c.stage;
        const GLuint shader = p.get_shader_handle(c.stage);
        ASSERT_NE(shader, 0u) << c.stage;
        GLint type = 0;
        glGetShaderiv(shader, GL_SHADER_TYPE, &type);
        EXPECT_EQ(static_cast<GLenum>(type), c.type) << c.stage;
        EXPECT_EQ(RendererOpenGL::gl_shader_type(c.stage), c.type) << c.stage;
        // The program object exists as soon as a stage is loaded, before there is a link.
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
    // glCreateShader raises GL_INVALID_ENUM for a type it does not know, so the refusal has to
    // come before that call for the error check below to hold.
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
    // Taken before the junk is added, so that the size ends the vertex text exactly; a load that
    // went on to the terminator would not compile.
    const size_t size = text.size();
    text += "this is not GLSL";
    GpuProgramData p;
    EXPECT_TRUE(renderer.gpu_program_shader_load_from_memory(&p, GPU_SHADER_TYPE_VERTEX, text.c_str(), size));
    // An empty text and a null text are refused, the second even with a size given.
    EXPECT_FALSE(renderer.gpu_program_shader_load_from_memory(&p, GPU_SHADER_TYPE_PIXEL, FS_GREEN, 0));
    EXPECT_FALSE(renderer.gpu_program_shader_load_from_memory(&p, GPU_SHADER_TYPE_PIXEL, nullptr, 10));
    renderer.gpu_program_unload(&p);
}

TEST_F(ProgramsTest, Stage_CompileErrorKeepsTheLogAndLeavesNoShader) {
    GpuProgramData p;
    // The good vertex stage stays attached when the fragment stage fails, which is why GL counts 1
    // attached shader at the end.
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
    // Each line uses another undeclared name, so the driver's log grows with the number of lines.
    for (int i = 0; i < 400; ++i)
        big += "  frag += missing_value_" + std::to_string(i) + ";\n";
    big += "}\n";
    const std::string small_log = gl_shader_log_of(GL_FRAGMENT_SHADER, small.c_str());
    const std::string big_log = gl_shader_log_of(GL_FRAGMENT_SHADER, big.c_str());
    // If the long log were not much longer, or the driver cut it before its last error, the growth
    // would not be tested.
    ASSERT_GT(big_log.size(), 4 * small_log.size());
    ASSERT_NE(big_log.find("missing_value_399"), std::string::npos);

    // The order matters: big makes the buffer grow from what small left, and the second small must
    // not show the rest of the longer text.
    for (const std::string* text : {&small, &big, &small}) {
        const std::string& expected = text == &big ? big_log : small_log;
        EXPECT_FALSE(load(p, 1, text->c_str()));
        const char* log = renderer.gpu_program_get_shader_info_log(&p, GPU_SHADER_TYPE_PIXEL);
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(std::string(log), expected);
        EXPECT_EQ(std::string(p.get_shader_info_log(1)), expected);
        // The capacity has to hold the terminator as well as the text.
        EXPECT_GE(RendererOpenGLTestAccess::logs(renderer).shader_info_log_capacity,
                  static_cast<int32_t>(expected.size() + 1));
    }
    renderer.gpu_program_unload(&p);
}

TEST_F(ProgramsTest, Stage_CompileCheckCopiesAtMostTheBufferAndCleansUp) {
    EXPECT_TRUE(renderer.gpu_program_shader_compile_check(GPU_SHADER_TYPE_PIXEL, FS_GREEN, nullptr, 0));
    const std::string full = gl_shader_log_of(GL_FRAGMENT_SHADER, FS_BROKEN);
    ASSERT_GT(full.size(), 16u);

    // 16 bytes exist but 10 are offered: 9 characters of the log and the terminator fill log[0] to
    // log[9], so log[10] must still hold x.
    char log[16];
    std::memset(log, 'x', sizeof log);
    EXPECT_FALSE(renderer.gpu_program_shader_compile_check(GPU_SHADER_TYPE_PIXEL, FS_BROKEN, log, 10));
    EXPECT_EQ(std::string(log), full.substr(0, 9));
    EXPECT_EQ(log[10], 'x'); // nothing written past the size given

    char one[2] = {'x', 'x'};
    // With room for one byte just the terminator fits.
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
    // Covers the probe's own name and the 15 above it, which the two compile checks could have
    // used.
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
    // GL keeps a deleted shader alive while it is attached, so a false answer shows that it was
    // detached too.
    EXPECT_FALSE(glIsShader(first));
    GLint attached = 0;
    glGetProgramiv(p.get_program_handle(), GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 2);
    // The new stage counts from the next bind on.
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    EXPECT_TRUE(near(draw(), Rgba{0, 255, 0, 255}));
    renderer.gpu_program_unload(&p);
}

// An update that fails must leave a program that still draws; one that succeeds moves the record
// to a new program object.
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
    // Still red: the old program kept its link and its uniform value.
    EXPECT_TRUE(near(draw(), Rgba{255, 0, 0, 255}));

    EXPECT_TRUE(renderer.gpu_program_shader_update_from_memory(&p, GPU_SHADER_TYPE_PIXEL, FS_GREEN,
                                                               std::strlen(FS_GREEN)));
    EXPECT_NE(p.get_program_handle(), old_name);
    EXPECT_FALSE(glIsShader(old_shader));
    // The failed attempt's log is gone once the stage compiles.
    EXPECT_EQ(p.get_shader_info_log(1), nullptr);
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    // The old program was current until this bind, and GL keeps a program that is in use; the
    // check therefore comes after the bind.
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
    // Building attaches the stages and leaves the link to the first bind.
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
    // The value was given to GL and not to the record, so the record could not have put it back
    // after a link.
    EXPECT_EQ(uniform_4f(p, "u_colour"), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));

    EXPECT_TRUE(renderer.gpu_program_unbind(&p));
    EXPECT_EQ(renderer.gpu_program_get_current(), nullptr);
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    ASSERT_TRUE(renderer.gpu_program_bind_v2(&p));
    EXPECT_TRUE(p.is_bound());
    // Binding null works as an unbind: it answers true and leaves the record unbound.
    EXPECT_TRUE(renderer.gpu_program_bind(nullptr));
    EXPECT_FALSE(p.is_bound());
    EXPECT_EQ(renderer.gpu_program_get_current(), nullptr);
    renderer.gpu_program_unload(&p);
}

TEST_F(ProgramsTest, Bind_ByIdForgetsARecordThatIsNoLongerInUse) {
    GpuProgramData p;
    ASSERT_TRUE(build(p, VS_FULLSCREEN, FS_GREEN));
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    // The name belongs to the record in use, so the record stays current; binding 0 below drops
    // it.
    EXPECT_TRUE(renderer.gpu_program_bind_by_id(p.get_program_handle()));
    EXPECT_EQ(renderer.gpu_program_get_current(), &p);
    EXPECT_TRUE(renderer.gpu_program_bind_by_id(0));
    EXPECT_EQ(renderer.gpu_program_get_current(), nullptr);
    EXPECT_EQ(renderer.gpu_program_get_current_id(), 0u);
    renderer.gpu_program_unload(&p);
}

// Gives the driver's log of the last link, sized and trimmed as in gl_shader_log_of.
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
        // Succeeds because a stage is checked alone when it compiles; the two types of the uniform
        // meet at the link.
        ASSERT_TRUE(build(p, vs.c_str(), fs.c_str()));
        LogCapture capture;
        EXPECT_FALSE(renderer.gpu_program_bind(&p));
        // Tries again since the record is still not linked; the log count below must stay at 1 all
        // the same.
        EXPECT_FALSE(renderer.gpu_program_bind_v2(&p));
        EXPECT_FALSE(p.is_linked());
        EXPECT_EQ(renderer.gpu_program_get_current(), nullptr);

        const std::string expected = gl_program_log_of(p.get_program_handle());
        // Makes sure the driver's log quotes the uniform, so that the long name really gives a
        // long log.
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
    // Entered before the build: GL uses attribute locations when it links.
    ASSERT_TRUE(p.set_vertex_attrib("my_weight", 7));
    ASSERT_TRUE(build(p, VS_ATTRIBS, FS_MIX));
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    const GLuint name = p.get_program_handle();
    struct Case {
        const char* attrib;
        int location;
    };
    // The first three locations come from the record's default table; 7 was asked for above.
    const Case cases[] = {{"qvn3d_Position", 0}, {"qvn3d_Normal", 2}, {"qvn3d_Color", 3}, {"my_weight", 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(glGetAttribLocation(name, c.attrib), c.location) << c.attrib;
        EXPECT_EQ(renderer.gpu_program_get_vertex_attrib_location(&p, c.attrib), c.location) << c.attrib;
    }
    // A name that the shader does not declare has no location, and a null name gets the same -1.
    EXPECT_EQ(renderer.gpu_program_get_vertex_attrib_location(&p, "qvn3d_TexCoord0"), -1);
    EXPECT_EQ(renderer.gpu_program_get_vertex_attrib_location(&p, nullptr), -1);
    EXPECT_TRUE(p.get_use_generic_vertex_attribs_state());

    // The default binding puts entry i's name at location i whatever the entry says.
    ASSERT_TRUE(p.set_vertex_attrib_location(3, 11));
    // GL applies a changed location at a link, so this bind has to link again for qvn3d_Color to
    // move from 3 to 11.
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    EXPECT_EQ(glGetAttribLocation(p.get_program_handle(), "qvn3d_Color"), 11);
    // Ignores the 11 in the entry and puts the name back at its index. The change waits for a
    // link, which the next bind makes.
    ASSERT_TRUE(renderer.gpu_program_bind_default_vertex_attribs(&p));
    EXPECT_FALSE(p.is_default_attribs_pending());
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    EXPECT_EQ(glGetAttribLocation(p.get_program_handle(), "qvn3d_Color"), 3);
    EXPECT_FALSE(renderer.gpu_program_bind_vertex_attrib_location(&p, "not_an_attribute", 5));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    renderer.gpu_program_unload(&p);
}

TEST_F(ProgramsTest, Attribs_GenericNamesAreBoundByTheirNumberInBindV2) {
    // 12 is declared before 9, and neither number follows from the order of declaration, so the
    // locations must come from the digits. The two digits of 12 also show that the number is read
    // whole.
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
    // gl_Vertex belongs to the old built-in inputs, which GLSL 1.20 still has. A program that
    // reads it takes its data from the fixed arrays and not from generic attributes.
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
    // Noted before the unload, which sets the record's handles to 0.
    const GLuint name = p.get_program_handle();
    const GLuint vs = p.get_shader_handle(0);
    const GLuint fs = p.get_shader_handle(1);
    LogCapture capture;
    ASSERT_TRUE(renderer.gpu_program_unload(&p));
    // GL keeps a deleted program while it is current, so this shows that the unload also took it
    // out of use.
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
    // These values go into the record; gpu_program_bind_uniforms then sends them to GL.
    p.set_uniform_4f("u_colour", 1, 1, 1, 1);
    p.set_uniform_4f("u_aaa", 1, 1, 1, 1);
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&p));
    ASSERT_TRUE(renderer.gpu_program_unload(&p));

    const char* fs_one = "#version 330 core\nin vec4 v_mix;\nuniform vec4 u_colour;\nout vec4 frag;\n"
                         "void main() { frag = v_mix * u_colour; }\n";
    ASSERT_TRUE(build(p, VS_ATTRIBS, fs_one));
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    // The unload must have marked the attribute names as not yet bound; otherwise the new program
    // object would get locations of the linker's choosing.
    EXPECT_EQ(glGetAttribLocation(p.get_program_handle(), "qvn3d_Color"), 3);
    p.set_uniform_4f("u_colour", 0.5f, 0.25f, 0.125f, 1.0f);
    ASSERT_TRUE(renderer.gpu_program_bind_uniforms(&p));
    // A location kept from the first life could send the colour to the wrong place.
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
    // The new object is not linked yet and its attribute bindings count as pending, since
    // attribute locations belong to a program object and do not move with the record.
    EXPECT_NE(p.get_program_handle(), old_name);
    EXPECT_FALSE(p.is_linked());
    EXPECT_TRUE(p.is_attrib_binding_pending());
    EXPECT_TRUE(p.is_default_attribs_pending());
    EXPECT_TRUE(p.is_instancing_attribs_pending());
    ASSERT_TRUE(renderer.gpu_program_bind(&p));
    // The old object may outlive the relink while it is in use, so it is checked after the new one
    // is bound.
    EXPECT_FALSE(glIsProgram(old_name));
    EXPECT_EQ(glGetAttribLocation(p.get_program_handle(), "qvn3d_Color"), 3);
    // my_weight was given no location in this test, so the linker picks one and its number is left
    // open.
    EXPECT_EQ(glGetAttribLocation(p.get_program_handle(), "my_weight") >= 0, true);
    renderer.gpu_program_unload(&p);
    // With no program left there is nothing to relink.
    EXPECT_FALSE(renderer.gpu_program_relink(&p));
}

TEST_F(ProgramsTest, NullRecord_EveryOperationRefusesIt) {
    const char* names[1] = {"x"};
    // Holds 5 so that the check at the end shows that no refused call wrote through the pointer.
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
    // The answer for a null record follows the kind of result: null for a log, -1 for a location
    // or an index, 0 for a size and false for the rest.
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

// --- blocks -----------------------------------------------------------------------------------------

TEST_F(ProgramsTest, Blocks_Std140LayoutAnswersFromGl) {
    // std140 keeps unread members active too, so names can be asked whether or not main uses them.
    // Params carries no binding and Store starts at 0, so that the bindings 5 and 3 set below are
    // seen to change.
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
    // A block is found by name, or by index when the name is null. An unknown name and an index
    // past the blocks give 0.
    EXPECT_EQ(renderer.gpu_program_get_uniform_block_size(&p, nullptr, index), 144);
    EXPECT_EQ(renderer.gpu_program_get_uniform_block_size(&p, nullptr, other), 16);
    EXPECT_EQ(renderer.gpu_program_get_uniform_block_size(&p, "Nothing", -1), 0);
    EXPECT_EQ(renderer.gpu_program_get_uniform_block_size(&p, nullptr, 99), 0);

    const char* names[4] = {"a", "b", "c", "m"};
    int sizes[4] = {}, offsets[4] = {}, strides[4] = {};
    ASSERT_TRUE(renderer.gpu_program_get_uniform_size_and_offset(&p, names, 4, sizes, offsets));
    // a takes 16 bytes, b sits at 16 and c, a vec3 array, starts at the next multiple of 16. Its 3
    // elements take 48 bytes, so m is at 32 + 48 = 80.
    EXPECT_EQ(std::vector<int>(offsets, offsets + 4), (std::vector<int>{0, 16, 32, 80}));
    // Sizes count array elements and not bytes: 3 for c, 1 for the others.
    EXPECT_EQ(std::vector<int>(sizes, sizes + 4), (std::vector<int>{1, 1, 3, 1}));
    ASSERT_TRUE(renderer.gpu_program_get_uniform_array_stride(&p, names, 4, strides));
    EXPECT_EQ(strides[2], 16);
    // A null array means that this answer is not wanted; the call still succeeds with the offsets
    // alone.
    EXPECT_TRUE(renderer.gpu_program_get_uniform_size_and_offset(&p, names, 4, nullptr, offsets));

    const char* with_unknown[3] = {"b", "no_such_member", "m"};
    int got[3] = {7, 7, 7};
    // One unknown name makes the call answer false, yet its neighbours are filled: b gets 16, m
    // gets 80 and the unknown one -1.
    EXPECT_FALSE(renderer.gpu_program_get_uniform_size_and_offset(&p, with_unknown, 3, nullptr, got));
    EXPECT_EQ(std::vector<int>(got, got + 3), (std::vector<int>{16, -1, 80}));
    const char* null_name[1] = {nullptr};
    EXPECT_FALSE(renderer.gpu_program_get_uniform_array_stride(&p, null_name, 1, got));

    ASSERT_TRUE(renderer.gpu_program_set_uniform_block_binding(&p, index, 5));
    GLint binding = -1;
    glGetActiveUniformBlockiv(name, static_cast<GLuint>(index), GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(binding, 5);
    // A bad index or binding would raise a GL error, and the check at the end expects none, so
    // these three have to be refused before GL is called.
    EXPECT_FALSE(renderer.gpu_program_set_uniform_block_binding(&p, -1, 1));
    EXPECT_FALSE(renderer.gpu_program_set_uniform_block_binding(&p, 50, 1));
    EXPECT_FALSE(renderer.gpu_program_set_uniform_block_binding(&p, index, 100000));

    const int store = renderer.gpu_program_get_shader_storage_block_index(&p, "Store");
    ASSERT_GE(store, 0);
    // Params exists, but as a uniform block; storage blocks are a separate list in GL.
    EXPECT_EQ(renderer.gpu_program_get_shader_storage_block_index(&p, "Params"), -1);
    EXPECT_EQ(renderer.gpu_program_get_shader_storage_block_index(&p, nullptr), -1);
    ASSERT_TRUE(renderer.gpu_program_set_shader_storage_block_binding(&p, store, 3));
    const GLenum prop = GL_BUFFER_BINDING;
    GLint store_binding = -1;
    // Storage blocks have no query like glGetActiveUniformBlockiv, so the binding is read through
    // the program resource interface. It was 0 in the text and is now 3.
    glGetProgramResourceiv(name, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(store), 1, &prop, 1, nullptr,
                           &store_binding);
    EXPECT_EQ(store_binding, 3);
    EXPECT_FALSE(renderer.gpu_program_set_shader_storage_block_binding(&p, -1, 3));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    renderer.gpu_program_unload(&p);
}

// --- compiler and compute ---------------------------------------------------------------------------

TEST_F(ProgramsTest, Compute_DispatchesOnlyWithItsEntryPoints) {
    // Whether the call can work depends on the driver, so the result is compared with the presence
    // of the entry point instead of a fixed answer.
    EXPECT_EQ(renderer.set_max_shader_compiler_threads(2),
              renderer.gl_functions.glMaxShaderCompilerThreadsARB != nullptr);
    GpuProgramData p;
    // A compute stage links into a program by itself, with no vertex or fragment stage.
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
