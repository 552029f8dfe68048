// GpuProgram and GpuProgramMgr on a started OpenGL renderer over a real Mesa
// context: program texts compiled, linked and drawn with, deferred uniforms
// and subroutine selections flushed and seen in the pixels, a compute
// program writing a storage buffer, and SPIR-V made by glslangValidator.
#define GL_GLEXT_PROTOTYPES 1
#include "qvk/renderer_gl/renderer_opengl.h"

#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "common/log_capture.h"
#include "common/reference_tools.h"
#include "common/temp_dir.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/gpu_program_mgr.h"
#include "renderer_opengl_test_access.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qvk {
namespace {

using test::gl_read_pixel;
using test::LogCapture;

using test::BLUE;
using test::GREEN;
using test::near;
using test::RED;
using test::Rgba;

// One text holds both stages, split by the bracketed section tags. The corners come from
// gl_VertexID, so no vertex buffer is needed, and the triangle (-1,-1), (3,-1), (-1,3) covers the
// whole clip square from -1 to 1: every pixel gets the colour.
constexpr const char* COLOUR_PROGRAM = R"([Vertex_Shader]
#version 330 core
void main() {
    const vec2 p[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(p[gl_VertexID], 0.0, 1.0);
}
[Pixel_Shader]
#version 330 core
uniform vec4 u_colour;
out vec4 frag;
void main() { frag = u_colour; }
)";

// Runs each test on a started renderer with the process-wide GpuProgramMgr. Programs and version
// headers set in that manager outlive a test, so TearDown has to take them out again.
class GpuProgramGlTest : public test::GlRendererTest {
protected:
    void SetUp() override {
        GlRendererTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the GL calls below would run with no context.
        if (HasFatalFailure()) return;
        glGenVertexArrays(1, &vao_);
        // A core profile refuses to draw with no vertex array bound, even when the shaders read no
        // attributes.
        glBindVertexArray(vao_);
    }
    void TearDown() override {
        // The programs must go while the renderer and its context still exist, because deleting
        // them takes GL calls. The base TearDown therefore comes last.
        mgr().kill_all_resources(&renderer, nullptr);
        // Version headers belong to the manager too. Resetting stages 0 to 7 keeps those set in
        // SeparateStages away from later tests.
        for (int stage = 0; stage < 8; ++stage)
            mgr().gpu_program_set_glsl_version("", stage);
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vao_);
        GlRendererTest::TearDown();
    }
    static GpuProgramMgr& mgr() { return GpuProgramMgr::get(); }
    GpuProgram* from_text(const char* text, const char* name) {
        // The length leaves out the terminating zero.
        return mgr().create_gpu_program_from_memory(&renderer, text, std::strlen(text), name);
    }
    Rgba draw() {
        glClearColor(0, 0, 0, 1);
        // The clear to black makes a draw that did nothing show up as black, not as the colour of
        // the draw before. Depth is cleared as well, since repeated triangles at the same depth
        // could otherwise be rejected by a depth test.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        return gl_read_pixel(32, 32);
    }
    GLuint vao_ = 0;
};

TEST_F(GpuProgramGlTest, ProgramText_CompilesLinksAndDrawsWithADeferredColour) {
    GpuProgram* program = from_text(COLOUR_PROGRAM, "colour");
    ASSERT_TRUE(program->is_valid()) << program->get_shaders_info_log();
    GpuProgramData* data = program->get_data_ptr();
    // The first bind also links the program, so uniform locations can be asked for only after it.
    ASSERT_TRUE(program->bind(&renderer));
    EXPECT_EQ(renderer.gpu_program_get_current(), data);
    EXPECT_EQ(program->get_renderer_id(), renderer.get_id());

    // A null renderer means that the value is only recorded in the program; bind_uniforms sends it
    // to GL later.
    program->set_uniform_4f(nullptr, "u_colour", 1, 0, 0, 1);
    ASSERT_TRUE(program->bind_uniforms(&renderer));
    EXPECT_TRUE(near(draw(), RED));
    program->set_uniform_4f(nullptr, "u_colour", 0, 0, 1, 1);
    ASSERT_TRUE(program->bind_uniforms(&renderer));
    EXPECT_TRUE(near(draw(), BLUE));

    // Same value again: nothing is sent, so a value set behind the record's
    // back stays.
    const GLint location = glGetUniformLocation(data->get_program_handle(), "u_colour");
    glUniform4f(location, 0, 1, 0, 1);
    // The record last sent blue and gets blue again, so it sees no change. Had it sent the value,
    // the green set directly through GL would be overwritten and the pixel would be blue.
    program->set_uniform_4f(nullptr, "u_colour", 0, 0, 1, 1);
    ASSERT_TRUE(program->bind_uniforms(&renderer));
    EXPECT_TRUE(near(draw(), GREEN));
    // Three flushes but two sends: red, then blue, and nothing for the repeated blue.
    EXPECT_EQ(data->find_uniform("u_colour")->applied_count, 2);

    // Sent at once through the renderer, to the program in use.
    program->set_uniform_4f(&renderer, "u_colour", 1, 0, 0, 1);
    // No bind_uniforms call comes before this draw; giving the renderer to the setter is what sent
    // the value.
    EXPECT_TRUE(near(draw(), RED));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GpuProgramGlTest, ProgramText_LoadedAgainReplacesTheOldProgramObject) {
    GpuProgram* program = from_text(COLOUR_PROGRAM, "reloaded");
    ASSERT_TRUE(program->bind(&renderer));
    const GLuint old_name = program->get_data_ptr()->get_program_handle();
    // "frag = u_colour" is 15 characters long, the length replaced here. The new text writes a
    // constant green, so the pixel tells which of the two texts was drawn with.
    const std::string green = std::string(COLOUR_PROGRAM)
                                  .replace(std::string(COLOUR_PROGRAM).find("frag = u_colour"), 15,
                                           "frag = vec4(0.0, 1.0, 0.0, 1.0)");
    ASSERT_TRUE(program->load_from_memory(&renderer, green.c_str(), green.size()));
    // GL keeps a deleted program alive while it is in use. A name that is already gone shows that
    // loading also took the old program out of use.
    EXPECT_FALSE(glIsProgram(old_name));
    ASSERT_TRUE(program->bind(&renderer));
    EXPECT_TRUE(near(draw(), GREEN));
}

TEST_F(GpuProgramGlTest, SeparateStages_CompileUnderTheManagersVersionHeaders) {
    // Neither text has a #version line; the headers are longer than 14
    // characters and must reach GL whole.
    const char* vs = "void main() {\n"
                     "    const vec2 p[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));\n"
                     "    gl_Position = vec4(p[gl_VertexID], 0.0, 1.0);\n}\n";
    const char* fs = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    // Stage 0 is the vertex stage and stage 1 the pixel stage. Without its header the vertex text
    // would be read as GLSL 1.10, which has neither gl_VertexID nor array constructors. Cut at 14
    // characters the header would read "#version 330 c", which names no profile.
    ASSERT_TRUE(mgr().gpu_program_set_glsl_version("#version 330 core", 0));
    // gl_FragColor is not part of the 4.50 core language, so the profile word at the end of this
    // header matters: losing it would make the pixel shader fail.
    ASSERT_TRUE(mgr().gpu_program_set_glsl_version("#version 450 compatibility", 1));
    GpuProgram* program = mgr().create_gpu_program_from_shaders(&renderer, vs, fs, nullptr, nullptr, nullptr,
                                                                nullptr, "headers");
    ASSERT_TRUE(program->is_valid()) << program->get_shaders_info_log();
    ASSERT_TRUE(program->bind(&renderer));
    EXPECT_TRUE(near(draw(), GREEN));
}

TEST_F(GpuProgramGlTest, CompileError_IsFalseAndItsGlLogIsLoggedAndReachable) {
    const char* broken = "[Vertex_Shader]\n#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n"
                         "[Pixel_Shader]\n#version 330 core\nvoid main() { not_declared = 1.0; }\n";
    LogCapture capture;
    GpuProgram* program = from_text(broken, "broken");
    // The vertex stage compiles; one failing stage is enough to make the whole program invalid.
    // The manager still returns the program object, so its logs can be read.
    EXPECT_FALSE(program->is_valid());
    const char* log =
        renderer.gpu_program_get_shader_info_log(program->get_data_ptr(), GPU_SHADER_TYPE_PIXEL);
    ASSERT_NE(log, nullptr);
    EXPECT_NE(std::string(log).find("not_declared"), std::string::npos);
    EXPECT_TRUE(capture.contains("GPU program broken - Pixel shader info log:"));
    // The GL text must be logged once only, although it can also be reached through two different
    // getters.
    EXPECT_EQ(capture.count_containing(log), 1u);
    EXPECT_NE(std::string(program->get_shaders_info_log()).find("not_declared"), std::string::npos);
}

TEST_F(GpuProgramGlTest, LinkError_BindFailsAndTheLinkLogIsReachable) {
    // Each stage compiles by itself, but the uniform clash is a vec4 in one and a vec2 in the
    // other. Only the linker sees both, so the fault cannot show before linking.
    const char* clash = "[Vertex_Shader]\n#version 330 core\nuniform vec4 clash;\n"
                        "void main() { gl_Position = clash; }\n"
                        "[Pixel_Shader]\n#version 330 core\nuniform vec2 clash;\nout vec4 frag;\n"
                        "void main() { frag = vec4(clash, 0.0, 1.0); }\n";
    GpuProgram* program = from_text(clash, "clash");
    // Validity covers compilation alone at this point, so a valid program can still fail at its
    // first bind.
    ASSERT_TRUE(program->is_valid());
    // Capturing starts after the program is made, so the lines counted below come from the bind
    // and its link.
    LogCapture capture;
    EXPECT_FALSE(program->bind(&renderer));
    const char* log = renderer.gpu_program_get_info_log(program->get_data_ptr());
    ASSERT_NE(log, nullptr);
    EXPECT_NE(std::string(log).find("clash"), std::string::npos);
    EXPECT_TRUE(capture.contains("GPU program (clash) linking info log:"));
    EXPECT_EQ(capture.count_containing(log), 1u);
}

TEST_F(GpuProgramGlTest, Release_DeletesTheGlObjects) {
    GpuProgram* program = from_text(COLOUR_PROGRAM, "released");
    ASSERT_TRUE(program->bind(&renderer));
    // Both names are taken before the release, because the program and its data may not be used
    // after it.
    const GLuint name = program->get_data_ptr()->get_program_handle();
    const GLuint vs = program->get_data_ptr()->get_shader_handle(0);
    EXPECT_EQ(mgr().release_resource(&renderer, program, nullptr), 0);
    EXPECT_FALSE(glIsProgram(name));
    EXPECT_FALSE(glIsShader(vs));
    // The released program was the current one. The renderer has to forget it, or it would keep a
    // pointer to data that no longer exists.
    EXPECT_EQ(renderer.gpu_program_get_current(), nullptr);
}

TEST_F(GpuProgramGlTest, Subroutines_DeferredSelectionsPickTheColour) {
    ASSERT_TRUE(RendererOpenGLTestAccess::limits(renderer).shader_subroutines_support);
    const char* text = R"([Vertex_Shader]
#version 450 core
void main() {
    const vec2 p[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(p[gl_VertexID], 0.0, 1.0);
}
[Pixel_Shader]
#version 450 core
subroutine vec4 colour_t();
subroutine uniform colour_t pick;
subroutine uniform colour_t tint;
subroutine(colour_t) vec4 red() { return vec4(1.0, 0.0, 0.0, 1.0); }
subroutine(colour_t) vec4 green() { return vec4(0.0, 1.0, 0.0, 1.0); }
subroutine(colour_t) vec4 blue() { return vec4(0.0, 0.0, 1.0, 1.0); }
out vec4 frag;
void main() { frag = vec4(pick().rg, tint().b, 1.0); }
)";
    GpuProgram* program = from_text(text, "subroutines");
    ASSERT_TRUE(program->is_valid()) << program->get_shaders_info_log();
    // Selections are recorded by name before the program is linked, when GL has no subroutine
    // indices yet; they are looked up at the flush.
    program->set_uniform_subroutine(nullptr, GPU_SHADER_TYPE_PIXEL, "pick", "green");
    program->set_uniform_subroutine(nullptr, GPU_SHADER_TYPE_PIXEL, "tint", "blue");
    ASSERT_TRUE(program->bind(&renderer));
    // The flush has to follow the bind, because GL drops the subroutine selections of a stage
    // whenever a program is put in use.
    ASSERT_TRUE(program->bind_uniforms(&renderer));
    // pick gives red and green, tint gives blue: green() yields (0, 1) and blue() yields 1, so the
    // pixel is 0, 255, 255.
    EXPECT_TRUE(near(draw(), Rgba{0, 255, 255, 255}));
    // Only pick changes here. GL sets all selections of a stage in one call, so the flush has to
    // send the stored blue for tint again; otherwise the last channel could be lost.
    program->set_uniform_subroutine(nullptr, GPU_SHADER_TYPE_PIXEL, "pick", "red");
    ASSERT_TRUE(program->bind_uniforms(&renderer));
    EXPECT_TRUE(near(draw(), Rgba{255, 0, 255, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // One selection for a stage with two subroutine uniforms: GL needs one
    // index per uniform, and the recorded one still takes effect.
    GpuProgram* partial = from_text(text, "partial");
    partial->set_uniform_subroutine(nullptr, GPU_SHADER_TYPE_PIXEL, "pick", "green");
    ASSERT_TRUE(partial->bind(&renderer));
    ASSERT_TRUE(partial->bind_uniforms(&renderer));
    const Rgba pixel = draw();
    // Blue is left out of the checks because tint was not selected and no particular function is
    // promised for it.
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    // An index list shorter than the stage's number of subroutine uniform locations would leave
    // GL_INVALID_VALUE here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GpuProgramGlTest, Compute_WritesAStorageBufferWithADeferredUniform) {
    const char* text = R"([Compute_Shader]
#version 430 core
layout(local_size_x = 4) in;
layout(std430) buffer Out { uint values[]; };
uniform uint u_base;
void main() { values[gl_GlobalInvocationID.x] = u_base + gl_GlobalInvocationID.x * 2u; }
)";
    GpuProgram* program = from_text(text, "compute");
    ASSERT_TRUE(program->is_valid()) << program->get_shaders_info_log();
    ASSERT_TRUE(program->bind(&renderer));
    const uint32_t block = program->get_interface_block_index(&renderer, "GL_SHADER_STORAGE_BLOCK", "Out");
    ASSERT_NE(block, UINT32_MAX);
    // The shader gives the block no binding, so it is tied to point 2 here. The buffer is attached
    // to the same number below; if the two differed, the writes would not reach it.
    ASSERT_TRUE(program->set_shader_storage_block_binding(&renderer, static_cast<int>(block), 2));

    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    // Eight values of 4 bytes make the 32 bytes of the buffer. Zeros make an element that was not
    // written stand out.
    const std::vector<uint32_t> zeros(8, 0);
    glBufferData(GL_SHADER_STORAGE_BUFFER, 32, zeros.data(), GL_DYNAMIC_READ);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, buffer);

    program->set_uniform_1ui(nullptr, "u_base", 100);
    // Two groups of 4 invocations make 8, one per element. There is no bind_uniforms call before
    // this, so run_compute has to flush u_base itself.
    ASSERT_TRUE(program->run_compute(&renderer, 2, 1, 1));
    // Shader writes to a storage buffer are not ordered with later reads by themselves. This bit
    // is the one that covers glGetBufferSubData.
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    std::vector<uint32_t> values(8);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, 32, values.data());
    // Each element is 100 + 2 * index: index 0 gives 100 and index 7 gives 114. A lost uniform
    // would give 0 to 14.
    EXPECT_EQ(values, (std::vector<uint32_t>{100, 102, 104, 106, 108, 110, 112, 114}));
    glDeleteBuffers(1, &buffer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- SPIR-V ---------------------------------------------------------------------------------------

std::vector<unsigned char> spirv_from(const std::filesystem::path& dir, const char* stage, const char* text) {
    // The compiler picks the shader stage from the file extension, so the stage name has to be one
    // it knows, such as vert or frag.
    const std::filesystem::path source = dir / (std::string("shader.") + stage);
    const std::filesystem::path binary = dir / (std::string(stage) + ".spv");
    // The temporary stream closes at the end of this statement, so the text is fully on disk
    // before the compiler opens it.
    std::ofstream(source) << text;
    // -G asks for SPIR-V with OpenGL semantics, the form glSpecializeShader accepts.
    const ::testing::AssertionResult compiled = test::glslang_compile(source, binary, "-G");
    // A fatal assertion cannot be used in a function that returns a value. The failure is recorded
    // here, and the empty result lets the caller stop.
    EXPECT_TRUE(compiled);
    if (!compiled) return {};
    std::ifstream in(binary, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A shader module of the other API is nothing GL has to make: the load
// succeeds and logs no shader error.
TEST_F(GpuProgramGlTest, SpirvModule_LoadSucceedsWithoutAnErrorLine) {
    GpuProgram* program = mgr().create_gpu_program("module");
    const unsigned char code[8] = {0x03, 0x02, 0x23, 0x07, 0, 0, 1, 0};
    test::LogCapture log;
    EXPECT_TRUE(program->spirv_shader_module_load_from_memory(&renderer, 0, code, sizeof code, "main"));
    EXPECT_FALSE(log.contains("shader error"))
        << "logged: " << (log.lines().empty() ? "" : log.lines().back());
}

TEST_F(GpuProgramGlTest, Spirv_PairFromGlslangLinksAndDraws) {
    // The entry point is null when the context offers no SPIR-V support; the test is then skipped
    // and not failed.
    if (renderer.gl_functions.glSpecializeShader == nullptr)
        GTEST_SKIP() << "the context offers no GL_ARB_gl_spirv (GL " << renderer.get_version_major() << "."
                     << renderer.get_version_minor() << ")";
    const std::filesystem::path dir = test::make_temp_dir("gl_spirv");
    // Adding the input times 0.0 leaves the triangle where it is but keeps the attribute in use,
    // so that it is still listed among the active inputs of the linked program.
    const std::vector<unsigned char> vs = spirv_from(dir, "vert", R"(#version 450
layout(location = 0) in vec4 qvn3d_Position;
void main() {
    const vec2 p[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(p[gl_VertexID], 0.0, 1.0) + qvn3d_Position * 0.0;
}
)");
    // The explicit location of u_colour is what lets the second half of the test set it by number,
    // without a lookup by name.
    const std::vector<unsigned char> fs = spirv_from(dir, "frag", R"(#version 450
layout(location = 0) uniform vec4 u_colour;
layout(location = 0) out vec4 frag;
void main() { frag = u_colour; }
)");
    ASSERT_FALSE(vs.empty());
    ASSERT_FALSE(fs.empty());
    GpuProgram* program = mgr().create_gpu_program("spirv");
    // The null and zero pairs stand for the six stages that this program does not have.
    ASSERT_TRUE(mgr().init_gpu_program_from_gl_spirv_shaders(
        &renderer, program, vs.data(), vs.size(), fs.data(), fs.size(), nullptr, 0, nullptr, 0, nullptr, 0,
        nullptr, 0, nullptr, 0, nullptr, 0, "spirv"))
        << program->get_shaders_info_log();
    GpuProgramData* data = program->get_data_ptr();
    EXPECT_TRUE(data->is_spirv());
    // A name binding would move the attribute; the compiled location holds.
    ASSERT_TRUE(data->set_vertex_attrib_location(0, 5));
    ASSERT_TRUE(program->bind(&renderer));
    // Walks the active inputs through the program interface query. Built-in inputs such as the
    // vertex index report location -1 and are left out, so only the declared attribute remains.
    GLint inputs = 0;
    glGetProgramInterfaceiv(data->get_program_handle(), GL_PROGRAM_INPUT, GL_ACTIVE_RESOURCES, &inputs);
    std::vector<GLint> locations; // of the inputs that are not built-ins
    for (GLint i = 0; i < inputs; ++i) {
        const GLenum prop = GL_LOCATION;
        GLint location = -1;
        glGetProgramResourceiv(data->get_program_handle(), GL_PROGRAM_INPUT, static_cast<GLuint>(i), 1, &prop,
                               1, nullptr, &location);
        if (location >= 0) locations.push_back(location);
    }
    // 0 is the location compiled into the module. Had the recorded binding been applied, the list
    // would hold 5.
    EXPECT_EQ(locations, std::vector<GLint>{0});
    EXPECT_TRUE(data->is_linked());
    EXPECT_FALSE(data->is_attrib_binding_pending());
    // Nor was it linked again at the first bind: a link would have reset the
    // value set on the program linked by hand.
    GpuProgram* again = mgr().create_gpu_program("spirv_again");
    ASSERT_TRUE(mgr().init_gpu_program_from_gl_spirv_shaders(
        &renderer, again, vs.data(), vs.size(), fs.data(), fs.size(), nullptr, 0, nullptr, 0, nullptr, 0,
        nullptr, 0, nullptr, 0, nullptr, 0, "spirv_again"));
    // Linking by hand comes before the first bind through the program object, so that this bind
    // meets a program that is already linked.
    ASSERT_TRUE(renderer.gpu_program_link(again->get_data_ptr()));
    ASSERT_TRUE(renderer.gpu_program_bind_by_id(again->get_data_ptr()->get_program_handle()));
    // Sets green directly in GL at location 0, without a record in the program. Linking resets
    // uniforms to zero, so a second link at the bind below would lose the green and the pixel
    // check would fail.
    ASSERT_TRUE(renderer.gpu_program_set_uniform_4f_by_location(0, 0, 1, 0, 1));
    ASSERT_TRUE(again->bind(&renderer));
    EXPECT_TRUE(near(draw(), GREEN));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace qvk
