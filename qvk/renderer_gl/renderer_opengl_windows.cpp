// RendererOpenGL: render windows, their contexts and the extension lists.
#include "qvk/gpu/render_window.h"
#include "qvk/renderer_gl/gl_render_window.h"
#include "qvk/renderer_gl/renderer_opengl.h"

#include <algorithm>

namespace qvk {

// --- render windows ---------------------------------------------------------------------

RenderWindow* RendererOpenGL::render_window_create() {
    // The new window becomes the current one at once, so calls that fall back to the current
    // window, such as the extension queries, refer to it from here on. Its place in render_windows
    // is what render_window_kill later looks for.
    RenderWindow* window = gl_render_window_new();
    context_.render_windows.push_back(window);
    set_current_render_window(window);
    return window;
}

// Shared by both kill paths; taking the window out of render_windows is left to the caller. The
// extension lists belong to the renderer and not to one window, so losing a context empties them
// until render_window_create_context fills them again. The flag is read before the destroy call,
// the last use of the window here.
void RendererOpenGL::destroy_window(RenderWindow* window) {
    if (window->has_context) clear_extensions_lists();
    gl_render_window_destroy(window);
}

bool RendererOpenGL::render_window_kill(RenderWindow* window) {
    // Being in the list is the test for a live window. Only pointers are compared, so killing the
    // same window twice returns false the second time without reading through the old pointer.
    auto it = std::find(context_.render_windows.begin(), context_.render_windows.end(), window);
    if (window == nullptr || it == context_.render_windows.end()) return false;
    context_.render_windows.erase(it);
    // Dropped before the window is destroyed, so the renderer does not go on naming a dead window
    // as current.
    if (get_current_render_window() == window) set_current_render_window(nullptr);
    destroy_window(window);
    return true;
}

bool RendererOpenGL::render_window_killall() {
    // Nothing is erased inside the loop, which keeps its iterators valid; the list is emptied in
    // one go afterwards.
    for (RenderWindow* window : context_.render_windows)
        destroy_window(window);
    context_.render_windows.clear();
    set_current_render_window(nullptr);
    return true;
}

bool RendererOpenGL::render_window_delete_context(RenderWindow* window) {
    if (window == nullptr) return false;
    // Having no context to delete counts as success, whereas a null window is a failure.
    if (!window->has_context) return true;
    clear_extensions_lists();
    return gl_render_window_delete_context(window);
}

bool RendererOpenGL::render_window_create_context(RenderWindow* window, const RenderWindowData* data,
                                                  RenderWindow* share_with) {
    // With a context already flagged, data and share_with are ignored and the lists stay as they
    // are.
    if (window != nullptr && window->has_context) return true;
    if (!gl_render_window_create_context(window, data, share_with)) return false;
    render_window_make_current(window, true);
    // The clearing has to come before the init, because init_extensions_list returns early while
    // made_last still holds entries from an earlier context.
    clear_extensions_lists();
    init_extensions_list(window);
    return true;
}

bool RendererOpenGL::render_window_make_current(RenderWindow* window, bool current) {
    return gl_render_window_make_current(window, current);
}

bool RendererOpenGL::render_window_set_vsync(RenderWindow* window, bool enabled) {
    // The swap interval belongs to a context; without a window, the one the
    // renderer draws into.
    GlWindowContext* record = gl_render_window_context(window ? window : get_current_render_window());
    return record != nullptr && gl_window_context_set_vsync(*record, enabled);
}

bool RendererOpenGL::render_window_get_vsync(RenderWindow* window, int* interval) {
    GlWindowContext* record = gl_render_window_context(window ? window : get_current_render_window());
    // Without a record the call returns false and leaves *interval unwritten.
    return record != nullptr && gl_window_context_get_vsync(*record, interval);
}

bool RendererOpenGL::render_window_swap_buffers(RenderWindow* window) {
    return gl_render_window_swap_buffers(window);
}

bool RendererOpenGL::render_window_swap_layer_buffers(RenderWindow* window) {
    // Layers get no path of their own: this is the same call as in render_window_swap_buffers.
    return gl_render_window_swap_buffers(window);
}

// Sets the flag and nothing else: no context is made and no list is filled. Afterwards
// render_window_create_context returns true at once for this window.
bool RendererOpenGL::render_window_mark_context_created(RenderWindow* window) {
    if (window == nullptr) return false;
    window->has_context = true;
    return true;
}

bool RendererOpenGL::render_window_share_lists(RenderWindow* a, RenderWindow* b) {
    return gl_render_window_share_lists(a, b);
}

// EGL has no counterpart of a delay before the swap.
bool RendererOpenGL::render_window_delay_before_swap(RenderWindow*, float) {
    return false;
}

bool RendererOpenGL::render_window_save_current_context(RenderWindow* window) {
    return gl_render_window_save_current_context(window);
}

bool RendererOpenGL::render_window_restore_saved_context(RenderWindow* window) {
    return gl_render_window_restore_saved_context(window);
}

void* RendererOpenGL::render_window_get_context_data(RenderWindow* window) {
    // The untyped pointer is the window's GlWindowContext record, not the underlying context,
    // which is the record's context field.
    return gl_render_window_context(window);
}

// --- extension lists ------------------------------------------------------------------------

const GlExtensionList& RendererOpenGL::active_extensions() {
    // The current window's own list wins while it has a context. Otherwise the answer comes from
    // made_last, which is empty after clear_extensions_lists.
    GlWindowContext* record = gl_render_window_context(get_current_render_window());
    if (record != nullptr && record->context != nullptr) return record->extensions;
    return extensions_.made_last;
}

void RendererOpenGL::sync_extension_counters() {
    extensions_.num_gl = extensions_.made_last.num_gl();
    extensions_.num_wgl = extensions_.made_last.num_window_system();
    extensions_.num_other = 0;
}

bool RendererOpenGL::init_extensions_list(RenderWindow* window) {
    // Fills the list once: a non-empty list is kept whatever window is passed, so a refill needs
    // clear_extensions_lists first.
    if (extensions_.made_last.size() > 0) return true;
    GlWindowContext* record = gl_render_window_context(window);
    std::string window_system;
    if (record != nullptr && record->context != nullptr)
        window_system = platform::egl_context_display_extensions(record->context);
    // Without a context the window system string passed here is empty. On failure the counters
    // keep their former values.
    if (!extensions_.made_last.init(window_system.c_str())) return false;
    sync_extension_counters();
    return true;
}

bool RendererOpenGL::clear_extensions_lists() {
    extensions_.made_last.clear();
    extensions_.list2.clear();
    extensions_.list3.clear();
    return true;
}

uint64_t RendererOpenGL::get_num_extensions() {
    // This count and the indices of get_extension_item refer to the same list only as long as the
    // current window and its context stay the same.
    return active_extensions().size();
}
uint64_t RendererOpenGL::get_num_gl_extensions() {
    return active_extensions().num_gl();
}
uint64_t RendererOpenGL::get_num_wgl_extensions() {
    return active_extensions().num_window_system();
}
uint64_t RendererOpenGL::get_num_extensions_other() {
    return 0;
}

const char* RendererOpenGL::get_extension_item(uint64_t index) {
    return active_extensions().item(index);
}

bool RendererOpenGL::find_extension(RenderWindow* window, const char* name) {
    // A window with a context answers for its own context; others for the
    // context in use.
    GlWindowContext* record = gl_render_window_context(window);
    if (record != nullptr && record->context != nullptr) return record->extensions.find(name);
    return active_extensions().find(name);
}

uint64_t RendererOpenGL::get_num_extensions_list2() {
    return extensions_.list2.size();
}
uint64_t RendererOpenGL::get_num_extensions_list3() {
    return extensions_.list3.size();
}

// An index past the end gives nullptr: with three entries, 2 is the last valid index. The returned
// text belongs to the stored string, so it must not be used after the lists are cleared.
const char* RendererOpenGL::get_extension_item_list2(RendererGpu*, uint64_t index) {
    return index < extensions_.list2.size() ? extensions_.list2[index].c_str() : nullptr;
}

const char* RendererOpenGL::get_extension_item_list3(RendererGpu*, uint64_t index) {
    return index < extensions_.list3.size() ? extensions_.list3[index].c_str() : nullptr;
}

} // namespace qvk
