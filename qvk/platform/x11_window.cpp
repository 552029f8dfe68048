/*
 * Thin wrappers open connections and create, query and destroy windows, while an error trap lets a
 * request fail without ending the process. The trap holds a process-wide mutex from begin to end,
 * so each begin needs its end on the same thread, and other threads wait meanwhile.
 */
#include "qvk/platform/x11_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

namespace qvk::platform {

namespace {

// Xlib's error handler is process-wide; the trap swaps it in only around the
// requests that may fail and waits for the server's answer before restoring.
std::mutex& trap_lock() {
    static std::mutex lock;
    return lock;
}

bool g_trapped_error = false;

// The display is not looked at, so an error on another connection during the trap counts as a
// failure too.
int trap_handler(Display*, XErrorEvent*) {
    g_trapped_error = true;
    return 0;
}

XErrorHandler g_previous_handler = nullptr;

} // namespace

void x11_error_trap_begin(void* display) {
    trap_lock().lock();
    // Errors of requests sent before the trap are brought in now and go to the previous handler.
    if (display != nullptr) XSync(static_cast<Display*>(display), False);
    g_trapped_error = false;
    g_previous_handler = XSetErrorHandler(trap_handler);
}

bool x11_error_trap_end(void* display) {
    // Requests are buffered and their errors arrive late; this waits for them while the trap is
    // still installed.
    if (display != nullptr) XSync(static_cast<Display*>(display), False);
    XSetErrorHandler(g_previous_handler);
    // The flag is copied before unlocking, because the next begin resets it.
    const bool failed = g_trapped_error;
    trap_lock().unlock();
    return failed;
}

void* x11_display_open(const char* name) {
    return XOpenDisplay(name);
}

void x11_display_close(void* display) {
    if (display != nullptr) XCloseDisplay(static_cast<Display*>(display));
}

bool x11_window_query(void* display, unsigned long window, X11WindowInfo* info) {
    if (display == nullptr || window == 0) return false;
    auto* dpy = static_cast<Display*>(display);
    XWindowAttributes attributes{};
    x11_error_trap_begin(display);
    const Status status = XGetWindowAttributes(dpy, static_cast<Window>(window), &attributes);
    // The trap is ended first in this condition, so it is closed whatever the status says. A null
    // info makes this a plain check that the window exists.
    if (x11_error_trap_end(display) || status == 0) return false;
    if (info != nullptr) {
        info->width = attributes.width;
        info->height = attributes.height;
        info->visual_id = attributes.visual ? XVisualIDFromVisual(attributes.visual) : 0;
    }
    return true;
}

unsigned long x11_window_create(void* display, int width, int height, const char* title) {
    if (display == nullptr || width <= 0 || height <= 0) return 0;
    auto* dpy = static_cast<Display*>(display);
    const int screen = DefaultScreen(dpy);
    const Window window = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0,
                                              static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                              BlackPixel(dpy, screen), BlackPixel(dpy, screen));
    if (window == 0) return 0;
    if (title != nullptr) XStoreName(dpy, window, title);
    XMapWindow(dpy, window);
    // Waiting for the server means the window has been created there before its id is handed out,
    // so another connection can use it at once.
    XSync(dpy, False);
    return window;
}

// The window must still exist: this request runs outside the trap, so an X error goes to whichever
// handler is installed.
void x11_window_destroy(void* display, unsigned long window) {
    if (display == nullptr || window == 0) return;
    auto* dpy = static_cast<Display*>(display);
    XDestroyWindow(dpy, static_cast<Window>(window));
    XSync(dpy, False);
}

} // namespace qvk::platform
