// RendererOpenGL: clears and colour read-back.
//
// Read-back writes into memory the caller owns: width x height x 4 bytes of
// the rectangle asked for (the viewport's for the whole-viewport read, which
// is how read_pixels_get_buffer_size tells the caller to size it). Every read
// is also bounded by the surface it reads from, the one current on this
// thread (a render window made current, or a surface the host made current
// through EGL) or the bound render target: pixels outside it are undefined,
// so such a read is refused instead of answering garbage as success. The pack
// state it needs is set for the read and put back afterwards, so later reads
// and uploads see what they had.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "qvk/gpu/gpu_render_target.h"
#include "qvk/math/vec.h"
#include "qvk/platform/egl_context.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <limits>

namespace qvk {

namespace {

constexpr uint64_t BYTES_PER_PIXEL = 4;

GLint gl_integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// 8 when the width is a multiple of 8, else 4, 2 or 1: RGBA rows are then
// tightly packed whatever the width.
GLint pack_alignment_for(int width) {
    if (width % 8 == 0) return 8;
    if (width % 4 == 0) return 4;
    if (width % 2 == 0) return 2;
    return 1;
}

// The pixel-pack state that a read changes, saved and put back.
struct PackState {
    static constexpr GLenum PARAMETERS[] = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                                            GL_PACK_SKIP_PIXELS};
    GLint values[4] = {};

    void save() {
        for (size_t i = 0; i < 4; ++i)
            values[i] = gl_integer(PARAMETERS[i]);
    }
    void restore() const {
        for (size_t i = 0; i < 4; ++i)
            glPixelStorei(PARAMETERS[i], values[i]);
    }
};

} // namespace

// --- clears -----------------------------------------------------------------------------------

bool RendererOpenGL::clear_color_buffer(const vec4& color) {
    return clear_color_buffer_4f(color.x, color.y, color.z, color.w);
}

bool RendererOpenGL::clear_color_buffer_4f(float r, float g, float b, float a) {
    if (!gl_context_required("clear_color_buffer")) return false;
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

bool RendererOpenGL::clear_depth_buffer(float depth) {
    if (!gl_context_required("clear_depth_buffer")) return false;
    glClearDepth(depth);
    glClear(GL_DEPTH_BUFFER_BIT);
    return true;
}

bool RendererOpenGL::clear_stencil_buffer(int stencil) {
    if (!gl_context_required("clear_stencil_buffer")) return false;
    glClearStencil(stencil);
    glClear(GL_STENCIL_BUFFER_BIT);
    return true;
}

bool RendererOpenGL::clear_color_depth_buffers(const vec4& color, float depth) {
    return clear_color_depth_buffers_4f(color.x, color.y, color.z, color.w, depth);
}

bool RendererOpenGL::clear_color_depth_buffers_4f(float r, float g, float b, float a, float depth) {
    if (!gl_context_required("clear_color_depth_buffers")) return false;
    glClearColor(r, g, b, a);
    glClearDepth(depth);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

bool RendererOpenGL::clear_color_depth_stencil_buffers_4f(float r, float g, float b, float a, float depth,
                                                          int stencil) {
    if (!gl_context_required("clear_color_depth_stencil_buffers")) return false;
    glClearColor(r, g, b, a);
    glClearDepth(depth);
    glClearStencil(stencil);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return true;
}

// --- read-back -------------------------------------------------------------------------------

unsigned RendererOpenGL::read_pixels_get_buffer_size(unsigned* bytes, int* width, int* height) {
    if (bytes == nullptr) {
        renderer_tracef_warning("read_pixels_get_buffer_size() - no place for the byte count");
        return 0;
    }
    *bytes = 0;
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    if (!gl_context_required("read_pixels_get_buffer_size")) return 0;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0) return 0;
    const uint64_t count =
        static_cast<uint64_t>(viewport[2]) * static_cast<uint64_t>(viewport[3]) * BYTES_PER_PIXEL;
    if (count > std::numeric_limits<unsigned>::max()) {
        renderer_tracef_warning("read_pixels_get_buffer_size() - a %d x %d viewport needs more than 4 GiB",
                                viewport[2], viewport[3]);
        return 0;
    }
    *bytes = static_cast<unsigned>(count);
    if (width != nullptr) *width = viewport[2];
    if (height != nullptr) *height = viewport[3];
    return *bytes;
}

bool RendererOpenGL::read_pixels_rgba_u8(void* dst) {
    if (dst == nullptr) {
        renderer_tracef_warning("read_pixels_rgba_u8() - no destination");
        return false;
    }
    if (!gl_context_required("read_pixels_rgba_u8")) return false;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    return read_pixels_checked("read_pixels_rgba_u8", dst, viewport[0], viewport[1], viewport[2],
                               viewport[3]);
}

bool RendererOpenGL::read_pixels_rgba_u8_rect(void* dst, int x, int y, int width, int height) {
    if (dst == nullptr) {
        renderer_tracef_warning("read_pixels_rgba_u8_rect() - no destination");
        return false;
    }
    if (!gl_context_required("read_pixels_rgba_u8_rect")) return false;
    return read_pixels_checked("read_pixels_rgba_u8_rect", dst, x, y, width, height);
}

bool RendererOpenGL::read_pixels_checked(const char* operation, void* dst, int x, int y, int width,
                                         int height) {
    if (x < 0 || y < 0 || width <= 0 || height <= 0) {
        renderer_tracef_warning("%s() - invalid rectangle (%d, %d, %d x %d)", operation, x, y, width, height);
        return false;
    }
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * BYTES_PER_PIXEL >
        static_cast<uint64_t>(std::numeric_limits<GLsizei>::max())) {
        renderer_tracef_warning("%s() - a %d x %d rectangle is too large", operation, width, height);
        return false;
    }
    int surface_width = 0;
    int surface_height = 0;
    switch (read_surface_size(&surface_width, &surface_height)) {
    case READ_SURFACE_NONE:
        renderer_tracef_warning("%s() - no surface to read from", operation);
        return false;
    case READ_SURFACE_KNOWN:
        if (static_cast<int64_t>(x) + width > surface_width ||
            static_cast<int64_t>(y) + height > surface_height) {
            renderer_tracef_warning("%s() - rectangle (%d, %d, %d x %d) outside the %d x %d surface",
                                    operation, x, y, width, height, surface_width, surface_height);
            return false;
        }
        break;
    case READ_SURFACE_UNTRACKED:
        break;
    }
    return read_pixels_into(dst, x, y, width, height);
}

RendererOpenGL::READ_SURFACE RendererOpenGL::read_surface_size(int* width, int* height) {
    const bool has_framebuffers = gl_functions.glBindFramebuffer != nullptr;
    const GLint framebuffer = has_framebuffers ? gl_integer(GL_READ_FRAMEBUFFER_BINDING) : 0;
    if (framebuffer != 0) {
        for (const GpuRenderTarget* target : state_.render_target_stack) {
            if (target != nullptr && static_cast<GLint>(target->gl.framebuffer) == framebuffer) {
                *width = target->width;
                *height = target->height;
                return READ_SURFACE_KNOWN;
            }
        }
        // A framebuffer object of the host's own: GL clips the read to it.
        return READ_SURFACE_UNTRACKED;
    }
    // The window-system framebuffer is the current surface's, whoever made it
    // current; without one there is nothing to read.
    return platform::egl_current_read_surface_size(width, height) ? READ_SURFACE_KNOWN : READ_SURFACE_NONE;
}

bool RendererOpenGL::read_pixels_into(void* dst, int x, int y, int width, int height) {
    PackState pack;
    pack.save();
    // A bound pixel-pack buffer would turn `dst` into an offset into it.
    const bool has_buffers = gl_functions.glBindBuffer != nullptr;
    const GLint pack_buffer = has_buffers ? gl_integer(GL_PIXEL_PACK_BUFFER_BINDING) : 0;
    if (pack_buffer != 0) gl_functions.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // GL_BACK names a buffer of the window's framebuffer only; a bound
    // framebuffer object reads from its own read buffer.
    const bool window_framebuffer =
        gl_functions.glBindFramebuffer == nullptr || gl_integer(GL_READ_FRAMEBUFFER_BINDING) == 0;
    const GLint read_buffer = window_framebuffer ? gl_integer(GL_READ_BUFFER) : 0;

    glPixelStorei(GL_PACK_ALIGNMENT, pack_alignment_for(width));
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    if (window_framebuffer) glReadBuffer(GL_BACK);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, dst);

    if (window_framebuffer) glReadBuffer(static_cast<GLenum>(read_buffer));
    if (pack_buffer != 0) gl_functions.glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_buffer));
    pack.restore();
    return true;
}

} // namespace qvk
