// RendererOpenGL: the operations of the interface that GL has not built yet.
// Every PURE row of qvk/gpu/renderer_operations.h not written
// QVK_RENDERER_OP_GL gets its body here: it does nothing and answers "not
// done" (false, 0 or null), so a caller sees a failure instead of a crash.
// Nothing in this file is written by hand per operation.
#include "qvk/renderer_gl/renderer_opengl.h"

#include <type_traits>

namespace qvk {

namespace {

template <class T> T gl_pending_answer() {
    if constexpr (std::is_void_v<T>)
        return;
    else
        return T{};
}

} // namespace

#define QVK_GL_PENDING(result, name, ...)                                                                    \
    result RendererOpenGL::name(QVK_RENDERER_TYPES(__VA_ARGS__)) {                                           \
        return gl_pending_answer<result>();                                                                  \
    }
#define QVK_RENDERER_OP_GL(...)
#define QVK_RENDERER_OP(position, result, name, body, ...)                                                   \
    QVK_RENDERER_IF_PURE_##body(QVK_GL_PENDING, result, name __VA_OPT__(, ) __VA_ARGS__)
#include "qvk/gpu/renderer_operations.h"
#undef QVK_RENDERER_OP
#undef QVK_RENDERER_OP_GL
#undef QVK_GL_PENDING

} // namespace qvk
