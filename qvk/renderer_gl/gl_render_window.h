#pragma once
// Render windows as the OpenGL renderer keeps them: a `RenderWindow` whose
// renderer data is its `GlWindowContext`. These are the bodies of the
// renderer's render-window operations, kept apart from the renderer object.
#include "qvk/api.h"
#include "qvk/renderer_gl/gl_window_context.h"

namespace qvk {

class RenderWindow;
struct RenderWindowData;

// What the window's creation data asks of its context.
QVK_API GlContextRequest gl_context_request_from(const RenderWindowData& data);

// A new window with a new, empty context record as its renderer data.
QVK_API RenderWindow* gl_render_window_new();
// Deletes the context (when there is one), the record and the window.
QVK_API void gl_render_window_destroy(RenderWindow* window);
// The window's context record; null for null.
QVK_API GlWindowContext* gl_render_window_context(RenderWindow* window);

// Copies the data into the window, takes the native handle from it, makes the
// context and leaves it current. The window's copy then holds the version
// found and the drawable's size. False (logged) for a null window or data, a
// window without a context record, an off-screen window without a size and
// any creation failure; true at once when the window already has a context.
QVK_API bool gl_render_window_create_context(RenderWindow* window, const RenderWindowData* data,
                                             RenderWindow* share_with);
// Without a context: true and nothing done. Otherwise clears the flag and
// deletes context, drawable and extension names.
QVK_API bool gl_render_window_delete_context(RenderWindow* window);
QVK_API bool gl_render_window_make_current(RenderWindow* window, bool current);
QVK_API bool gl_render_window_swap_buffers(RenderWindow* window);
QVK_API bool gl_render_window_share_lists(RenderWindow* a, RenderWindow* b);
QVK_API bool gl_render_window_save_current_context(RenderWindow* window);
QVK_API bool gl_render_window_restore_saved_context(RenderWindow* window);

} // namespace qvk
