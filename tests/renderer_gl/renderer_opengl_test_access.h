#pragma once
// The tests' one way into the private groups of RendererOpenGL: what the
// context offers, its extension names, the renderer's own state, the objects
// per GPU and window, its life flags and its log buffers.
#include "qvk/renderer_gl/renderer_opengl.h"

namespace qvk {

struct RendererOpenGLTestAccess {
    static auto& limits(RendererOpenGL& r) { return r.limits_; }
    static auto& extensions(RendererOpenGL& r) { return r.extensions_; }
    static auto& state(RendererOpenGL& r) { return r.state_; }
    static auto& context(RendererOpenGL& r) { return r.context_; }
    static auto& life(RendererOpenGL& r) { return r.life_; }
    static auto& logs(RendererOpenGL& r) { return r.logs_; }
};

} // namespace qvk
