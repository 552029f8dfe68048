/*
 * Selecting tells the server which events to send for a window and registers for its close
 * request; polling then takes queued events one by one and turns them into plain structs. Events
 * with no counterpart are consumed and skipped. A host selects once and afterwards polls until it
 * gets false.
 */
#include "qvk/platform/x11_input.h"

#include "qvk/platform/x11_keyboard.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qvk::platform {

namespace {

Atom delete_atom(Display* display) {
    return XInternAtom(display, "WM_DELETE_WINDOW", False);
}

// Latin-1 keysyms are their code points; keysyms from 0x01000000 carry the
// code point in their low bits.
unsigned keysym_codepoint(KeySym keysym) {
    // The letter A (0x41) gives 65, the euro sign's keysym 0x010020AC gives 0x20AC, and Return
    // (0xFF0D) lies in neither range and gives 0.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return unsigned(keysym);
    if (keysym >= 0x01000100 && keysym <= 0x0110FFFF) return unsigned(keysym - 0x01000000);
    return 0;
}

bool translate(Display* display, const XEvent& e, X11InputEvent* out) {
    switch (e.type) {
    case MotionNotify:
        *out = {X11_INPUT_MOTION, e.xmotion.x, e.xmotion.y};
        return true;
    case ButtonPress:
    case ButtonRelease:
        *out = {e.type == ButtonPress ? X11_INPUT_BUTTON_DOWN : X11_INPUT_BUTTON_UP, e.xbutton.x, e.xbutton.y,
                int(e.xbutton.button)};
        return true;
    case KeyPress:
    case KeyRelease: {
        // XLookupString and XLookupKeysym take a pointer to a mutable event, hence the copy.
        XKeyEvent key = e.xkey;
        char text[8];
        KeySym typed = 0;
        XLookupString(&key, text, sizeof text, &typed, nullptr);
        // Index 0 ignores the modifiers, so the virtual key names the physical key while the code
        // point follows what is typed: Shift with 1 on a US layout gives virtual key 49 and code
        // point 33. Releases type nothing and carry 0.
        const KeySym plain = XLookupKeysym(&key, 0);
        *out = {e.type == KeyPress ? X11_INPUT_KEY_DOWN : X11_INPUT_KEY_UP,
                key.x,
                key.y,
                0,
                x11_keysym_to_virtual_key(plain),
                e.type == KeyPress ? keysym_codepoint(typed) : 0u};
        return true;
    }
    case ClientMessage:
        if (static_cast<Atom>(e.xclient.data.l[0]) != delete_atom(display)) return false;
        *out = {X11_INPUT_CLOSE};
        return true;
    case DestroyNotify:
        *out = {X11_INPUT_CLOSE};
        return true;
    default:
        return false;
    }
}

} // namespace

bool x11_input_select(void* display, unsigned long window) {
    if (display == nullptr || window == 0) return false;
    auto* dpy = static_cast<Display*>(display);
    XSelectInput(dpy, window,
                 PointerMotionMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask |
                     StructureNotifyMask);
    // Without this registration a window manager has no message to send and usually cuts the
    // client's connection on close.
    Atom protocol = delete_atom(dpy);
    XSetWMProtocols(dpy, window, &protocol, 1);
    XFlush(dpy);
    return true;
}

bool x11_input_next(void* display, unsigned long window, X11InputEvent* event) {
    if (display == nullptr || window == 0 || event == nullptr) return false;
    auto* dpy = static_cast<Display*>(display);
    XEvent e;
    // Client messages belong to no event mask, so the first call cannot find them and the second
    // looks for them by type. A close request is therefore seen only once the masked events are
    // used up. The mask has to match the one in x11_input_select, or selected events would stay in
    // the queue.
    while (XCheckWindowEvent(dpy, window,
                             PointerMotionMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask |
                                 KeyReleaseMask | StructureNotifyMask,
                             &e) ||
           XCheckTypedWindowEvent(dpy, window, ClientMessage, &e)) {
        if (translate(dpy, e, event)) return true;
    }
    return false;
}

} // namespace qvk::platform
