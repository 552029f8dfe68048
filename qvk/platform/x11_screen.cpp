/*
 * Opens a short-lived connection of its own, reads the default screen's size from it and closes it
 * again before returning.
 */
#include "qvk/platform/x11_screen.h"

#include <X11/Xlib.h>

namespace qvk::platform {

bool x11_screen_size(int* width, int* height) {
    if (width == nullptr || height == nullptr) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const int screen = DefaultScreen(display);
    *width = DisplayWidth(display, screen);
    *height = DisplayHeight(display, screen);
    XCloseDisplay(display);
    return true;
}

} // namespace qvk::platform
