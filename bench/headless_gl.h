#pragma once
// A headless OpenGL 4.5 compatibility context with a started OpenGL renderer
// on it, for the benchmarks that measure the renderer against raw GL on the
// same context.
#include <cstdio>
#include <memory>

#include "qvk/platform/egl_context.h"
#include "qvk/renderer_gl/renderer_opengl.h"

namespace qvk::bench {

struct HeadlessGl {
    platform::EglContext* context = nullptr;
    std::unique_ptr<RendererOpenGL> renderer;

    explicit HeadlessGl(const char* program) {
        platform::EglSurfaceRequest surface;
        surface.width = 64;
        surface.height = 64;
        context = platform::egl_context_open(surface);
        platform::EglGlRequest request;
        request.major = 4;
        request.minor = 5;
        request.profile = platform::EGL_GL_PROFILE_COMPATIBILITY;
        if (context == nullptr || !platform::egl_context_create_gl(context, request, nullptr) ||
            !platform::egl_context_make_current(context, true)) {
            std::fprintf(stderr, "%s: no headless OpenGL context\n", program);
            return;
        }
        renderer = std::make_unique<RendererOpenGL>();
        renderer->initialize();
        renderer->start();
    }
    ~HeadlessGl() {
        if (renderer) {
            renderer->stop();
            renderer->terminate();
        }
        renderer.reset();
        platform::egl_context_close(context);
    }
    HeadlessGl(const HeadlessGl&) = delete;
    HeadlessGl& operator=(const HeadlessGl&) = delete;
};

} // namespace qvk::bench
