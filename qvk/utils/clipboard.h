#pragma once
// Text on the desktop's clipboard, and a second, library-internal clipboard
// that never leaves the process. Without an X server the desktop clipboard
// falls back to a process-local text. What this process put on the desktop
// clipboard is served by the library and goes away when the process ends.
#include "qvk/api.h"

#include <cstddef>

namespace qvk::utils {

// A new terminated buffer with the clipboard's text (released with
// clipboard_free_ptr), its length in `length` (may be null). Null when the
// clipboard holds no text or its owner did not answer within a second.
QVK_API char* clipboard_get_text(std::size_t* length);
// Puts the first `length` bytes of `text` (0: all of it, up to a zero byte)
// on the clipboard. False for null, an empty text, or when the clipboard
// could not be taken.
QVK_API bool clipboard_set_text(const char* text, std::size_t length);
// Always null; nothing is read.
QVK_API char* clipboard_get_text_v2(std::size_t* length, void* reserved1, void* reserved2);

// The internal clipboard: a copy of `text`; null or "" empties it.
QVK_API void clipboard_set_data(const char* text);
// Never null; valid until the next clipboard_set_data.
QVK_API const char* clipboard_get_data();

} // namespace qvk::utils
