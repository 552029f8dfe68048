#pragma once
// The fixture of the GPU-program and uniform tests: a started renderer with a
// vertex array bound (a draw from gl_VertexID alone needs one on a core
// profile), and the triangle over the whole viewport that their programs draw.
#define GL_GLEXT_PROTOTYPES 1
#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "qvk/gpu/gpu_program_data.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstring>

namespace qvk::test {

// A triangle that covers the viewport, from gl_VertexID alone.
inline constexpr const char* VS_FULLSCREEN = R"(#version 330 core
void main() {
    const vec2 p[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(p[gl_VertexID], 0.0, 1.0);
}
)";

inline constexpr const char* FS_COLOUR = R"(#version 330 core
uniform vec4 u_colour;
out vec4 frag;
void main() { frag = u_colour; }
)";

class ProgramsTest : public GlRendererTest {
protected:
    void SetUp() override {
        GlRendererTest::SetUp();
        if (HasFatalFailure()) return;
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vao_);
        GlRendererTest::TearDown();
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
    GLuint vao_ = 0;
};

} // namespace qvk::test
