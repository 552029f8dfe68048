#pragma once
// Input from an X11 window for hosts that run their own loop: pointer,
// buttons (the wheel as buttons 4 and 5), keys as Windows virtual keys with
// the character they type, and the window manager's close request.
#include "qvk/api.h"

namespace qvk::platform {

enum X11InputKind {
    X11_INPUT_NONE = 0,
    X11_INPUT_MOTION,
    X11_INPUT_BUTTON_DOWN,
    X11_INPUT_BUTTON_UP,
    X11_INPUT_KEY_DOWN,
    X11_INPUT_KEY_UP,
    // The window manager asks to close the window (or the window is gone).
    X11_INPUT_CLOSE,
};

struct X11InputEvent {
    X11InputKind kind = X11_INPUT_NONE;
    // Pointer position in the window, for every kind but the close.
    int x = 0;
    int y = 0;
    // 1 left, 2 middle, 3 right, 4 and 5 the wheel up and down.
    int button = 0;
    // Keys: the virtual key (0 when the table has none) and the Unicode code
    // point the key types (0 for none).
    unsigned virtual_key = 0;
    unsigned codepoint = 0;
};

// Asks the server for the window's pointer, button and key events and for
// the close request; false for a null display or window.
QVK_API bool x11_input_select(void* display, unsigned long window);
// The next pending event of the window, without waiting; false when none is
// pending. Events of other kinds are skipped.
QVK_API bool x11_input_next(void* display, unsigned long window, X11InputEvent* event);

} // namespace qvk::platform
