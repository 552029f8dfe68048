#pragma once
// Every renderer operation that the OpenGL renderer has not built yet answers
// here as "not done": false, 0 or null, and does nothing. RendererOpenGL
// derives from this layer and overrides what it has built; the layer adds no
// virtual operation, so the interface's slots stay where they are. It goes
// away once every family is built.
#include "qvk/gpu/renderer.h"

#include <type_traits>

namespace qvk {

template <class T> T gl_pending_answer() {
    if constexpr (std::is_void_v<T>)
        return;
    else
        return T{};
}

class QVK_API RendererGlPending : public Renderer {
public:
#define QVK_GL_PENDING_PURE(result, name, ...)                                                               \
    result name(QVK_RENDERER_TYPES(__VA_ARGS__)) override {                                                  \
        return gl_pending_answer<result>();                                                                  \
    }
#define QVK_GL_PENDING_BASE(...)
#define QVK_GL_PENDING_ANSWER_FALSE(...)
#define QVK_GL_PENDING_ANSWER_TRUE(...)
#define QVK_GL_PENDING_ANSWER_0(...)
#define QVK_GL_PENDING_ANSWER_MINUS_1(...)
#define QVK_GL_PENDING_ANSWER_1(...)
#define QVK_GL_PENDING_ANSWER_0F(...)
#define QVK_GL_PENDING_NOTHING(...)
#define QVK_RENDERER_OP(position, result, name, body, ...)                                                   \
    QVK_GL_PENDING_##body(result, name __VA_OPT__(, ) __VA_ARGS__)
#include "qvk/gpu/renderer_operations.h"
#undef QVK_RENDERER_OP
#undef QVK_GL_PENDING_PURE
#undef QVK_GL_PENDING_BASE
#undef QVK_GL_PENDING_ANSWER_FALSE
#undef QVK_GL_PENDING_ANSWER_TRUE
#undef QVK_GL_PENDING_ANSWER_0
#undef QVK_GL_PENDING_ANSWER_MINUS_1
#undef QVK_GL_PENDING_ANSWER_1
#undef QVK_GL_PENDING_ANSWER_0F
#undef QVK_GL_PENDING_NOTHING
};

} // namespace qvk
