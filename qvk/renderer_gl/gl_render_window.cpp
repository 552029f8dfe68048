/*
 * Connects the engine's RenderWindow to the GlWindowContext stored behind its renderer data
 * pointer. A new window gets an empty record; creating the context fills that record and mirrors
 * the outcome into the window's own fields. The other operations fetch the record and forward to
 * the gl_window_context functions, answering false when there is no record. Window fields and
 * record must change together, so contexts are created and deleted through these functions.
 */
#include "qvk/renderer_gl/gl_render_window.h"

#include "qvk/gpu/render_window.h"
#include "qvk/renderer_gl/gl_log.h"

namespace qvk {

GlContextRequest gl_context_request_from(const RenderWindowData& data) {
    GlContextRequest request;
    // A null handle pointer becomes 0, which context creation takes to mean an off-screen window.
    request.native_window = data.native_window ? *data.native_window : 0;
    request.width = data.width;
    request.height = data.height;
    request.major = data.major_version;
    request.minor = data.minor_version;
    request.core_profile = data.core_profile;
    request.debug = data.debug_context;
    request.forward_compatible = data.forward_compatible;
    request.no_error = data.no_error;
    request.robust_access = data.robust_access;
    request.release_behavior_none = data.release_behavior_none;
    // This keeps a pointer into the text field of data, not a copy, so data must outlive the
    // request.
    request.multisampling = data.multisampling;
    return request;
}

RenderWindow* gl_render_window_new() {
    auto* window = new RenderWindow;
    window->setrdata(new GlWindowContext);
    return window;
}

GlWindowContext* gl_render_window_context(RenderWindow* window) {
    // The cast is unchecked: it relies on the renderer data being either null or a
    // GlWindowContext, as gl_render_window_new sets it.
    return window ? static_cast<GlWindowContext*>(window->getrdata()) : nullptr;
}

void gl_render_window_destroy(RenderWindow* window) {
    if (window == nullptr) return;
    // The context goes first because its deletion still reads the record. The pointer is then
    // cleared so that the window does not hold a dangling one while it is deleted.
    gl_render_window_delete_context(window);
    delete gl_render_window_context(window);
    window->setrdata(nullptr);
    delete window;
}

bool gl_render_window_create_context(RenderWindow* window, const RenderWindowData* data,
                                     RenderWindow* share_with) {
    if (window == nullptr || data == nullptr) {
        gl_renderer_error("render window context: no window or no creation data");
        return false;
    }
    // The new creation data is ignored here; changing it takes a delete followed by a create.
    if (window->has_context) return true;
    GlWindowContext* record = gl_render_window_context(window);
    if (record == nullptr) {
        gl_renderer_error("render window %d has no context record", window->getid());
        return false;
    }
    window->data = *data;
    // The multisampling text is the host's fixed-size field: never read past it.
    window->data.multisampling[sizeof(window->data.multisampling) - 1] = '\0';
    window->native_window = data->native_window ? *data->native_window : 0;
    // Built from the window's copy and not from *data, because only the copy has its multisampling
    // text terminated for certain.
    GlContextRequest request = gl_context_request_from(window->data);
    // With handle 0, a size of 800 by 0 is refused; with a real handle the requested size is not
    // checked.
    if (request.native_window == 0 && (request.width <= 0 || request.height <= 0)) {
        gl_renderer_error("render window %d: an off-screen window needs a width and a height",
                          window->getid());
        return false;
    }
    // A null share_with yields a null record, which means no sharing. On failure has_context is
    // still false, so the call can be repeated, though the window keeps the copied data.
    if (!gl_window_context_create(*record, request, gl_render_window_context(share_with))) return false;

    window->has_context = true;
    window->device_context = record->context;
    // The version read back from GL replaces the one asked for, as creation may settle on another.
    window->data.major_version = record->major;
    window->data.minor_version = record->minor;
    // This asks the current context, so it relies on creation having left the new one current.
    window->core_profile = !gl_is_compatibility_context();
    window->meminfo = record->extensions.find("GL_ATI_meminfo");
    window->update_size(platform::egl_context_width(record->context),
                        platform::egl_context_height(record->context));
    return true;
}

bool gl_render_window_delete_context(RenderWindow* window) {
    if (window == nullptr) return false;
    if (!window->has_context) return true;
    // The window's fields are reset before the record is looked up, so the window counts as having
    // no context even when the deletion returns false.
    window->has_context = false;
    window->device_context = nullptr;
    window->saved_device_context = nullptr;
    GlWindowContext* record = gl_render_window_context(window);
    return record != nullptr && gl_window_context_delete(*record);
}

bool gl_render_window_make_current(RenderWindow* window, bool current) {
    GlWindowContext* record = gl_render_window_context(window);
    return record != nullptr && gl_window_context_make_current(*record, current);
}

bool gl_render_window_swap_buffers(RenderWindow* window) {
    GlWindowContext* record = gl_render_window_context(window);
    return record != nullptr && gl_window_context_swap_buffers(*record);
}

bool gl_render_window_share_lists(RenderWindow* a, RenderWindow* b) {
    GlWindowContext* ra = gl_render_window_context(a);
    GlWindowContext* rb = gl_render_window_context(b);
    return ra != nullptr && rb != nullptr && gl_window_context_share_lists(*ra, *rb);
}

bool gl_render_window_save_current_context(RenderWindow* window) {
    GlWindowContext* record = gl_render_window_context(window);
    if (record == nullptr) return false;
    gl_window_context_save_current(*record);
    // The window mirrors only the saved draw surface; restoring works from the full state in the
    // record.
    window->saved_device_context = record->saved_context.draw;
    return true;
}

bool gl_render_window_restore_saved_context(RenderWindow* window) {
    GlWindowContext* record = gl_render_window_context(window);
    return record != nullptr && gl_window_context_restore_saved(*record);
}

} // namespace qvk
