#pragma once
// EGL gives a destroyed context's handle to the next context it makes; the
// tests of what is kept per context make that happen on purpose.
#include "qvk/platform/egl_context.h"

namespace qvk::test {

// Replaces the drawable's context by one made from `request` until the new
// context, made current, has `handle`, which EGL's allocator gives out again
// after a few contexts. False when it never does (the sanitizer's allocator
// keeps freed memory out of reach) or a context cannot be made.
inline bool context_replace_at(platform::EglContext* drawable, const platform::EglGlRequest& request,
                               platform::EglContext* share, void* handle) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (!platform::egl_context_create_gl(drawable, request, share, nullptr)) return false;
        if (!platform::egl_context_make_current(drawable, true)) return false;
        if (platform::egl_current_context_handle() == handle) return true;
    }
    return false;
}

} // namespace qvk::test
