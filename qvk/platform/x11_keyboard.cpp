/*
 * Keysyms are translated to virtual keys by arithmetic for letters, digits and function keys and
 * by a table for the rest. The state reader asks the server for its bitmap of pressed keycodes,
 * finds each pressed key's unshifted keysym, translates it and marks the slot. A last pass derives
 * the side-less modifiers from the sided ones.
 */
#include "qvk/platform/x11_keyboard.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstring>

namespace qvk::platform {
namespace {

// Several keysyms may lead to one virtual key; the search takes the first entry with a matching
// keysym.
struct KeysymKey {
    unsigned long keysym;
    unsigned char virtual_key;
};

// Keys by the symbol of their first level. Keypad keys are listed under both
// their digit and their navigation symbol, since which one comes first
// depends on the layout, not on Num Lock.
constexpr KeysymKey KEYSYM_TABLE[] = {
    {XK_BackSpace, 8},
    {XK_Tab, 9},
    {XK_ISO_Left_Tab, 9},
    {XK_Return, 13},
    {XK_Pause, 19},
    {XK_Caps_Lock, 20},
    {XK_Escape, 27},
    {XK_space, 32},
    {XK_Prior, 33},
    {XK_Next, 34},
    {XK_End, 35},
    {XK_Home, 36},
    {XK_Left, 37},
    {XK_Up, 38},
    {XK_Right, 39},
    {XK_Down, 40},
    {XK_Print, 44},
    {XK_Insert, 45},
    {XK_Delete, 46},
    {XK_Super_L, 91},
    {XK_Super_R, 92},
    {XK_Menu, 93},
    {XF86XK_Sleep, 95},
    {XK_KP_0, 96},
    {XK_KP_Insert, 96},
    {XK_KP_1, 97},
    {XK_KP_End, 97},
    {XK_KP_2, 98},
    {XK_KP_Down, 98},
    {XK_KP_3, 99},
    {XK_KP_Next, 99},
    {XK_KP_4, 100},
    {XK_KP_Left, 100},
    {XK_KP_5, 101},
    {XK_KP_Begin, 101},
    {XK_KP_6, 102},
    {XK_KP_Right, 102},
    {XK_KP_7, 103},
    {XK_KP_Home, 103},
    {XK_KP_8, 104},
    {XK_KP_Up, 104},
    {XK_KP_9, 105},
    {XK_KP_Prior, 105},
    {XK_KP_Multiply, 106},
    {XK_KP_Add, 107},
    {XK_KP_Subtract, 109},
    {XK_KP_Decimal, 110},
    {XK_KP_Delete, 110},
    {XK_KP_Separator, 110},
    {XK_KP_Divide, 111},
    {XK_Num_Lock, 144},
    {XK_Scroll_Lock, 145},
    {XK_KP_Enter, VIRTUAL_KEY_KEYPAD_ENTER},
    {XK_Shift_L, 160},
    {XK_Shift_R, 161},
    {XK_Control_L, 162},
    {XK_Control_R, 163},
    {XK_Alt_L, 164},
    {XK_Meta_L, 164},
    {XK_Alt_R, 165},
    {XK_Meta_R, 165},
    {XK_ISO_Level3_Shift, 165},
    {XK_semicolon, 186},
    {XK_equal, 187},
    {XK_comma, 188},
    {XK_minus, 189},
    {XK_period, 190},
    {XK_slash, 191},
    {XK_grave, 192},
    {XK_bracketleft, 219},
    {XK_backslash, 220},
    {XK_bracketright, 221},
    {XK_apostrophe, 222},
    {XK_less, 226},
};

// The side-less Shift, Control and Alt keys are down whenever either side is.
struct SidedKey {
    unsigned char left, right, either;
};
constexpr SidedKey SIDED_KEYS[] = {{160, 161, 16}, {162, 163, 17}, {164, 165, 18}};

} // namespace

unsigned x11_keysym_to_virtual_key(unsigned long keysym) {
    // Both cases of a letter give the uppercase code, so c becomes 65 + 2 = 67, the same as C. The
    // ranges are contiguous in X, as are the function keys below: F5 gives 112 + 4 = 116.
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<unsigned>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<unsigned>(keysym);
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<unsigned>(keysym);
    if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<unsigned>(112 + (keysym - XK_F1));
    for (const KeysymKey& entry : KEYSYM_TABLE)
        if (entry.keysym == keysym) return entry.virtual_key;
    return 0;
}

// The buffer must hold VIRTUAL_KEY_COUNT bytes, since all of them are cleared first. Only bit 7 is
// ever set, so the toggle state of Caps Lock or Num Lock is not reported.
bool x11_keyboard_read_state(void* display, unsigned char* state) {
    if (display == nullptr || state == nullptr) return false;
    Display* dpy = static_cast<Display*>(display);
    char keys[32];
    XQueryKeymap(dpy, keys);
    std::memset(state, 0, VIRTUAL_KEY_COUNT);
    // The bitmap has one bit per keycode, 32 bytes for 256 codes: keycode 38 is bit 6 of byte 4. X
    // keycodes start at 8, so the first byte is skipped.
    for (int code = 8; code < 256; ++code) {
        if (!(keys[code / 8] & (1 << (code % 8)))) continue;
        // Group 0 and level 0 give the symbol without Shift from the first layout, whichever
        // layout is active, so a key keeps its slot while modifiers change.
        const KeySym sym = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(code), 0, 0);
        const unsigned vk = x11_keysym_to_virtual_key(sym);
        // Zero means the key has no translation. Slots are only set here, never cleared, so when
        // two keycodes share a virtual key, holding either one is enough.
        if (vk != 0 && vk < VIRTUAL_KEY_COUNT) state[vk] = 0x80;
    }
    // This runs after the loop because both sides must be known: the right Shift alone sets slot
    // 161 and through it slot 16.
    for (const SidedKey& key : SIDED_KEYS)
        if ((state[key.left] | state[key.right]) & 0x80) state[key.either] = 0x80;
    return true;
}

} // namespace qvk::platform
