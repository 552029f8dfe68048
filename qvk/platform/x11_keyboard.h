#pragma once
// The keyboard's state from an X server, in the layout of the Windows
// virtual-key state table: 256 bytes, one per virtual key, bit 7 set while
// the key is down.
#include "qvk/api.h"

namespace qvk::platform {

inline constexpr int VIRTUAL_KEY_COUNT = 256;
// Keypad Enter has no virtual key of its own on Windows; the key-state table
// keeps it in a slot the system never reports.
inline constexpr unsigned VIRTUAL_KEY_KEYPAD_ENTER = 156;

// The virtual key of an X keysym, 0 when the table has none.
QVK_API unsigned x11_keysym_to_virtual_key(unsigned long keysym);
// Reads which keys are down (XQueryKeymap) on an open display and writes the
// whole table; false (table untouched) for a null display.
QVK_API bool x11_keyboard_read_state(void* display, unsigned char* state);

} // namespace qvk::platform
