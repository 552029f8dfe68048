#pragma once
// Puts a vector-drawing surface on the host's framebuffer: the rectangle the
// frame drew on goes into one texture, and one quad blends it (premultiplied:
// ONE, ONE_MINUS_SRC_ALPHA) over the host's viewport. Every GL state it
// changes is put back.
#include "qvk/support/vg/vg.h"

namespace qvk::nvg {

class NvgGlCompositor {
public:
    NvgGlCompositor() = default;
    ~NvgGlCompositor();
    NvgGlCompositor(const NvgGlCompositor&) = delete;
    NvgGlCompositor& operator=(const NvgGlCompositor&) = delete;

    // Needs a current GL 3 context and the shared entry points; false
    // (nothing made) otherwise.
    bool create();
    void destroy();
    // Largest surface side the texture can take.
    int max_side() const { return max_side_; }
    void draw(const vg::Context& context);

private:
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, texture_ = 0;
    int texture_width_ = 0, texture_height_ = 0;
    int max_side_ = 0;
};

// The GL major version of the current context; 0 without one.
int gl_current_major_version();

} // namespace qvk::nvg
