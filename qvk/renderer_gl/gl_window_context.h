#pragma once
// The GL context of one render window: created on the window's X11 window or
// on an off-screen pbuffer, with the version walk that finds the best context
// the driver gives for what the window asks.
#include "qvk/api.h"
#include "qvk/platform/egl_context.h"
#include "qvk/renderer_gl/gl_info.h"

namespace qvk {

// What a window asks of its context.
struct GlContextRequest {
    unsigned long native_window = 0; // X11 Window id; 0 = off-screen
    void* x11_display = nullptr;     // the window's Display*; null = $DISPLAY
    int width = 640;                 // off-screen size
    int height = 480;
    int major = 2;
    int minor = 1;
    bool core_profile = false;
    bool debug = false;
    bool forward_compatible = false;
    bool no_error = false;
    bool robust_access = false;
    bool release_behavior_none = false;
    const char* multisampling = "Off";
};

// One render window's context record.
struct QVK_API GlWindowContext {
    platform::EglContext* context = nullptr; // drawable and GL context; null when none
    void* reserved = nullptr;
    platform::EglCurrentState saved_context;
    bool has_saved_context = false;
    int share_group = 0; // contexts made with one another as share share a group
    int major = 0;       // version found at creation
    int minor = 0;
    GlExtensionList extensions; // names of this context only

    GlWindowContext() = default;
    GlWindowContext(const GlWindowContext&) = delete;
    GlWindowContext& operator=(const GlWindowContext&) = delete;
    ~GlWindowContext();
};

// "Off" 0, "2X MSAA" 2, "4X MSAA" 4, "8X MSAA" 8, anything else 0.
QVK_API int gl_msaa_samples_from_text(const char* text);

// Versions tried from the top, down to the first the driver accepts.
inline constexpr int GL_CONTEXT_VERSIONS[][2] = {{4, 6}, {4, 5}, {4, 4}, {4, 3}, {4, 2}, {4, 1},
                                                 {4, 0}, {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 1}};

// Makes the drawable and the context and leaves it current; fills the version
// found and the extension names. On failure nothing is left behind. A record
// that already has a context answers true.
QVK_API bool gl_window_context_create(GlWindowContext& record, const GlContextRequest& request,
                                      const GlWindowContext* share);
// Releases, destroys context and drawable, forgets the names; false when there
// was nothing to delete.
QVK_API bool gl_window_context_delete(GlWindowContext& record);
QVK_API bool gl_window_context_make_current(GlWindowContext& record, bool current);
QVK_API bool gl_window_context_swap_buffers(GlWindowContext& record);
QVK_API bool gl_window_context_set_vsync(GlWindowContext& record, bool on);
QVK_API bool gl_window_context_get_vsync(const GlWindowContext& record, int* interval);
// Shares only what was shared at creation: EGL cannot join two existing
// contexts, so this answers whether they already share their objects.
QVK_API bool gl_window_context_share_lists(const GlWindowContext& a, const GlWindowContext& b);
QVK_API bool gl_window_context_save_current(GlWindowContext& record);
// The result is whether the saved context is current again.
QVK_API bool gl_window_context_restore_saved(GlWindowContext& record);

} // namespace qvk
