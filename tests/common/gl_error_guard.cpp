#define GL_GLEXT_PROTOTYPES 1
#include "common/gl_error_guard.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace qvk::test {

GlErrorGuard::GlErrorGuard() {
    while (glGetError() != GL_NO_ERROR) {
    }
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(reinterpret_cast<GLDEBUGPROC>(&GlErrorGuard::callback), this);
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
}

GlErrorGuard::~GlErrorGuard() {
    errors();
    glDebugMessageCallback(nullptr, nullptr);
    glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDisable(GL_DEBUG_OUTPUT);
    for (const std::string& e : errors_) ADD_FAILURE() << "GL error: " << e;
}

const std::vector<std::string>& GlErrorGuard::errors() {
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
        errors_.push_back("glGetError 0x" + [&] {
            char text[16];
            std::snprintf(text, sizeof text, "%04X", e);
            return std::string(text);
        }());
    return errors_;
}

void GlErrorGuard::clear() {
    while (glGetError() != GL_NO_ERROR) {
    }
    errors_.clear();
}

// Mesa reports a shader that does not compile as an error from the compiler:
// that is an answer the caller reads from the info log, not a GL error
// (glGetError stays clean), and tests of failing shaders provoke it.
void GlErrorGuard::callback(unsigned source, unsigned type, unsigned, unsigned, int length,
                            const char* message, const void* user) {
    if (type != GL_DEBUG_TYPE_ERROR || source == GL_DEBUG_SOURCE_SHADER_COMPILER) return;
    auto* self = const_cast<GlErrorGuard*>(static_cast<const GlErrorGuard*>(user));
    self->errors_.emplace_back(message, length > 0 ? static_cast<size_t>(length) : std::string(message).size());
}

} // namespace qvk::test
