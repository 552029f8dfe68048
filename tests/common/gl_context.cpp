#include "common/gl_context.h"

#include <GL/gl.h>

#include <cstdlib>

// Mesa's driver keeps a few allocations for the life of the process. They are
// reported only when the driver is still mapped at exit, which the keeper
// below makes sure of; unmapped, their frames could not be named at all.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:libEGL_mesa.so\n"
           "leak:libglapi.so\n"
           // fontconfig loads its configuration once and keeps it for the
           // process (the bitmap-font faces are found through it).
           "leak:libfontconfig.so\n";
}

namespace qvk::test {

namespace {

// One headless drawable held until exit, so that EGL never unloads the driver
// between tests (and the leak report above can name its frames).
void keep_driver_loaded() {
    static platform::EglContext* keeper = [] {
        platform::EglSurfaceRequest request;
        return platform::egl_context_open(request, nullptr);
    }();
    (void)keeper;
}

// Before any test, also for suites that make their contexts through the
// library rather than through GlContext.
const bool g_driver_kept = (keep_driver_loaded(), true);

} // namespace

GlContext::GlContext(const GlContextOptions& options) {
    keep_driver_loaded();
    platform::EglSurfaceRequest surface;
    surface.width = options.width;
    surface.height = options.height;
    surface.samples = options.samples;
    context_ = platform::egl_context_open(surface, &error_);
    if (context_ == nullptr) return;
    platform::EglGlRequest request;
    request.major = options.major;
    request.minor = options.minor;
    if (options.major > 3 || (options.major == 3 && options.minor >= 2))
        request.profile =
            options.core ? platform::EGL_GL_PROFILE_CORE : platform::EGL_GL_PROFILE_COMPATIBILITY;
    request.debug = options.debug;
    if (!platform::egl_context_create_gl(context_, request, nullptr, &error_) ||
        !platform::egl_context_make_current(context_, true)) {
        if (error_.empty()) error_ = "cannot make the context current";
        platform::egl_context_close(context_);
        context_ = nullptr;
    }
}

GlContext::~GlContext() {
    platform::egl_context_close(context_);
}

bool GlContext::make_current() const {
    return platform::egl_context_make_current(context_, true);
}
int GlContext::width() const {
    return platform::egl_context_width(context_);
}
int GlContext::height() const {
    return platform::egl_context_height(context_);
}

std::array<uint8_t, 4> gl_read_pixel(int x, int y) {
    std::array<uint8_t, 4> pixel{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

bool near(const Rgba& a, const Rgba& b, int tolerance) {
    for (size_t i = 0; i < 4; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
    return true;
}

void gl_clear_color(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
}

void GlContextTest::SetUp() {
    context_ = std::make_unique<GlContext>(context_options());
    ASSERT_TRUE(context_->ok()) << "no headless GL context: " << context_->error();
}

void GlContextTest::TearDown() {
    context_.reset();
}

} // namespace qvk::test
