#pragma once
// OpenGL contexts through EGL, on an X11 window or on an off-screen pbuffer.
//
// The rest of the library sees only the opaque `EglContext`: one drawable
// (window surface or pbuffer, with the framebuffer config chosen for it) and at
// most one GL context on it. Creating the drawable and creating the context are
// separate steps so that a caller can walk context versions on one drawable.
// Errors come back as text; this layer does not log.
#include "qvk/api.h"

#include <cstdint>
#include <string>

namespace qvk::platform {

struct EglContext;

// What the drawable is made on and how it is multisampled.
struct EglSurfaceRequest {
    // X11 `Window` id; 0 asks for an off-screen pbuffer of width x height.
    unsigned long x11_window = 0;
    // X11 `Display*` the window belongs to; null means the layer's own
    // connection to $DISPLAY (window ids are server-wide, so that is fine).
    void* x11_display = nullptr;
    int width = 1;
    int height = 1;
    // Wanted samples per pixel; configs are tried from here down to 2, then
    // without multisampling.
    int samples = 0;
};

enum EGL_GL_PROFILE : std::int32_t {
    EGL_GL_PROFILE_NONE = 0, // no profile attribute (the driver's default)
    EGL_GL_PROFILE_CORE = 1,
    EGL_GL_PROFILE_COMPATIBILITY = 2,
};

// One context creation attempt. major = 0 asks for the driver's default
// context without any version attribute (the "legacy" context).
struct EglGlRequest {
    int major = 0;
    int minor = 0;
    EGL_GL_PROFILE profile = EGL_GL_PROFILE_NONE;
    bool debug = false;
    bool forward_compatible = false;
    bool robust_access = false;
    bool no_error = false;
    bool release_behavior_none = false;
};

// The GL context current on the calling thread, as EGL tracks it.
struct EglCurrentState {
    void* display = nullptr;
    void* draw = nullptr;
    void* read = nullptr;
    void* context = nullptr;
};

// Opens the display and makes the drawable. Null (and `error`) on failure;
// nothing is left behind then.
QVK_API EglContext* egl_context_open(const EglSurfaceRequest& request, std::string* error = nullptr);
// Releases the context when it is current, destroys context and drawable and
// drops the display. Null is accepted.
QVK_API void egl_context_close(EglContext* context);

// Creates the GL context on the drawable, replacing (and destroying) one made
// before. `share` (may be null) must live on the same display. False when the
// driver refuses the request; the previous context is gone either way.
QVK_API bool egl_context_create_gl(EglContext* context, const EglGlRequest& request, EglContext* share,
                                   std::string* error = nullptr);
// Destroys the GL context (released first when current); the drawable stays.
QVK_API void egl_context_destroy_gl(EglContext* context);
QVK_API bool egl_context_has_gl(const EglContext* context);
// The id of the context's GL context (0 without one). Every GL context made
// here gets a new id, never given again, though EGL may give its handle to the
// next context it makes.
QVK_API uint64_t egl_context_id(const EglContext* context);

// Makes the context current on its drawable (true) or releases the calling
// thread's current context (false).
QVK_API bool egl_context_make_current(EglContext* context, bool current);
QVK_API bool egl_context_is_current(const EglContext* context);
QVK_API bool egl_context_swap_buffers(EglContext* context);
// EGL cannot read the interval back, so the layer remembers what it set;
// EGL's initial interval is 1.
QVK_API bool egl_context_set_swap_interval(EglContext* context, int interval);
QVK_API int egl_context_get_swap_interval(const EglContext* context);

QVK_API int egl_context_samples(const EglContext* context);
QVK_API bool egl_context_is_window(const EglContext* context);
QVK_API int egl_context_width(const EglContext* context);
QVK_API int egl_context_height(const EglContext* context);
// Extension text of the context's display (EGL's counterpart of the window
// system's extension string); empty for null.
QVK_API std::string egl_context_display_extensions(const EglContext* context);

// The calling thread's current context.
QVK_API bool egl_has_current_context();
// EGL's handle of the calling thread's current context (null when none): one
// query, for callers that key per-context state on every draw.
QVK_API void* egl_current_context_handle();
// The id of the calling thread's current context (0 when none), for state
// kept per context: what egl_context_id gives for a context made here; a
// context made outside this layer (a host's) gets an id of its own the first
// time it is seen, kept while its handle is not reused by a context made here.
QVK_API uint64_t egl_current_context_id();
// Size in pixels of the surface that GL reads from on the calling thread
// (EGL's current read surface: a render window's, or one the host made
// current itself). False when no context is current or it has no surface.
QVK_API bool egl_current_read_surface_size(int* width, int* height);
QVK_API EglCurrentState egl_current_state_save();
// Makes the saved state current again (releases when nothing was current).
// `fallback` names a context whose display is used to release. The result is
// what EGL answered.
QVK_API bool egl_current_state_restore(const EglCurrentState& state, const EglContext* fallback = nullptr);

// GL or EGL entry point by name. Mesa answers non-null for any "gl" name, so
// callers must gate the result on the context's version and extensions.
QVK_API void* egl_get_proc_address(const char* name);

} // namespace qvk::platform
