// Keys and text characters from the host: KeyCode (DirectInput scan codes)
// translated to GUI keys, and UTF-16 units queued from any thread.
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/support/imgui_compat/imgui_compat.h"

namespace qvk::imgui {

namespace {

namespace compat = imgui_compat;

// Feeds the host's input to the GUI by two routes. Keys are translated through a fixed table of
// these pairs and handed on at once as down or up events, on the caller's thread. Characters are
// only appended to a shared queue under its lock, so that other threads can add them. Both routes
// drop their input while the binding is not initialised, so nothing typed before the start is
// kept.
struct KeyPair {
    KeyCode code;
    compat::Key key;
};

// Every KeyCode not listed has no GUI key.
constexpr KeyPair KEY_TABLE[] = {
    {KEYCODE_ESCAPE, compat::Key_Escape},
    {KEYCODE_1, compat::Key_1},
    {KEYCODE_2, compat::Key_2},
    {KEYCODE_3, compat::Key_3},
    {KEYCODE_4, compat::Key_4},
    {KEYCODE_5, compat::Key_5},
    {KEYCODE_6, compat::Key_6},
    {KEYCODE_7, compat::Key_7},
    {KEYCODE_8, compat::Key_8},
    {KEYCODE_9, compat::Key_9},
    {KEYCODE_0, compat::Key_0},
    {KEYCODE_MINUS, compat::Key_Minus},
    {KEYCODE_EQUALS, compat::Key_Equal},
    {KEYCODE_BACKSPACE, compat::Key_Backspace},
    {KEYCODE_TAB, compat::Key_Tab},
    {KEYCODE_Q, compat::Key_Q},
    {KEYCODE_W, compat::Key_W},
    {KEYCODE_E, compat::Key_E},
    {KEYCODE_R, compat::Key_R},
    {KEYCODE_T, compat::Key_T},
    {KEYCODE_Y, compat::Key_Y},
    {KEYCODE_U, compat::Key_U},
    {KEYCODE_I, compat::Key_I},
    {KEYCODE_O, compat::Key_O},
    {KEYCODE_P, compat::Key_P},
    {KEYCODE_ENTER, compat::Key_Enter},
    {KEYCODE_LEFT_CONTROL, compat::Key_LeftCtrl},
    {KEYCODE_A, compat::Key_A},
    {KEYCODE_S, compat::Key_S},
    {KEYCODE_D, compat::Key_D},
    {KEYCODE_F, compat::Key_F},
    {KEYCODE_G, compat::Key_G},
    {KEYCODE_H, compat::Key_H},
    {KEYCODE_J, compat::Key_J},
    {KEYCODE_K, compat::Key_K},
    {KEYCODE_L, compat::Key_L},
    {KEYCODE_LEFT_SHIFT, compat::Key_LeftShift},
    {KEYCODE_Z, compat::Key_Z},
    {KEYCODE_X, compat::Key_X},
    {KEYCODE_C, compat::Key_C},
    {KEYCODE_V, compat::Key_V},
    {KEYCODE_B, compat::Key_B},
    {KEYCODE_N, compat::Key_N},
    {KEYCODE_M, compat::Key_M},
    {KEYCODE_RIGHT_SHIFT, compat::Key_RightShift},
    {KEYCODE_KEYPAD_MULTIPLY, compat::Key_KeypadMultiply},
    {KEYCODE_CAPS_LOCK, compat::Key_CapsLock},
    {KEYCODE_F1, compat::Key_F1},
    {KEYCODE_F2, compat::Key_F2},
    {KEYCODE_F3, compat::Key_F3},
    {KEYCODE_F4, compat::Key_F4},
    {KEYCODE_F5, compat::Key_F5},
    {KEYCODE_F6, compat::Key_F6},
    {KEYCODE_F7, compat::Key_F7},
    {KEYCODE_F8, compat::Key_F8},
    {KEYCODE_F9, compat::Key_F9},
    {KEYCODE_F10, compat::Key_F10},
    {KEYCODE_KEYPAD_MINUS, compat::Key_KeypadSubtract},
    {KEYCODE_KEYPAD_PLUS, compat::Key_KeypadAdd},
    {KEYCODE_F11, compat::Key_F11},
    {KEYCODE_F12, compat::Key_F12},
    {KEYCODE_F13, compat::Key_F13},
    {KEYCODE_F14, compat::Key_F14},
    {KEYCODE_F15, compat::Key_F15},
    {KEYCODE_RIGHT_CONTROL, compat::Key_RightCtrl},
    {KEYCODE_KEYPAD_DIVIDE, compat::Key_KeypadDivide},
    {KEYCODE_HOME, compat::Key_Home},
    {KEYCODE_UP, compat::Key_UpArrow},
    {KEYCODE_PAGE_UP, compat::Key_PageUp},
    {KEYCODE_LEFT, compat::Key_LeftArrow},
    {KEYCODE_RIGHT, compat::Key_RightArrow},
    {KEYCODE_END, compat::Key_End},
    {KEYCODE_DOWN, compat::Key_DownArrow},
    {KEYCODE_PAGE_DOWN, compat::Key_PageDown},
    {KEYCODE_INSERT, compat::Key_Insert},
    {KEYCODE_DELETE, compat::Key_Delete},
    {KEYCODE_LEFT_WINDOWS, compat::Key_LeftSuper},
    {KEYCODE_RIGHT_WINDOWS, compat::Key_RightSuper},
};

} // namespace

// Scans the table from the top and returns at the first match, so a second entry for the same code
// would never be reached. KEYCODE_ENTER, for example, gives Key_Enter.
int key_code_to_imgui_key(KeyCode key) {
    for (const KeyPair& pair : KEY_TABLE)
        if (pair.code == key) return pair.key;
    return compat::Key_None;
}

void add_input_char(unsigned int c) {
    // Zero and values above 0xFFFF are dropped without a log line. A character beyond 16 bits must
    // come already split: U+1F600 is the two calls 0xD83D and 0xDE00, and each passes this test
    // alone.
    if (!detail::state().initialized || c < 1 || c > 0xFFFF) return;
    detail::CharQueue& q = detail::char_queue();
    // Appending can move the queue's storage, so any other access to units needs this same lock.
    // It is held for one unit only, so the two halves of a surrogate pair stay adjacent only if no
    // other thread adds between the calls.
    ThreadLockScope hold(q.lock);
    q.units.push_back(c);
}

void set_key(KeyCode key, int state) {
    if (!detail::state().initialized) return;
    // A key without a table entry is still sent, as Key_None. Only state 1 is a press: 0, 2 and -1
    // all count as a release.
    compat::AddKeyEvent(key_code_to_imgui_key(key), state == 1);
}

} // namespace qvk::imgui
