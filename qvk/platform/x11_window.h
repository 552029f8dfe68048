#pragma once
// Minimal X11: connections and plain windows, for hosts and tests that need a
// native window to draw into. Handles are opaque (`Display*` as void*, a
// `Window` id as unsigned long).
#include "qvk/api.h"

namespace qvk::platform {

struct X11WindowInfo {
    int width = 0;
    int height = 0;
    unsigned long visual_id = 0;
};

// Opens a connection; null name means $DISPLAY. Null when there is no server.
QVK_API void* x11_display_open(const char* name);
QVK_API void x11_display_close(void* display);

// True and the window's size and visual when the window exists. A destroyed or
// invented id answers false instead of ending the process through Xlib's
// default error handler.
QVK_API bool x11_window_query(void* display, unsigned long window, X11WindowInfo* info);

// Brackets requests that may fail (surface creation on a window another client
// may have destroyed): X errors in between are recorded instead of ending the
// process. end answers true when an error came. Not nestable.
QVK_API void x11_error_trap_begin(void* display);
QVK_API bool x11_error_trap_end(void* display);

// A mapped top-level window of the default visual; 0 on failure.
QVK_API unsigned long x11_window_create(void* display, int width, int height, const char* title);
QVK_API void x11_window_destroy(void* display, unsigned long window);

} // namespace qvk::platform
