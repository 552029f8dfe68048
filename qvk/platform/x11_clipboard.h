#pragma once
// Text on the X11 CLIPBOARD selection. A thread with its own connection owns
// the selection for this process and answers other clients' requests
// (UTF8_STRING, STRING, TARGETS; large texts in INCR chunks), so the text
// stays pasteable while the host does other work, until the process ends.
#include "qvk/api.h"

#include <cstdint>
#include <string>

namespace qvk::platform {

// True when an X server answers on $DISPLAY; starts the serving thread.
QVK_API bool x11_clipboard_connected();
// Makes `text` the clipboard's content. False without a server or when the
// server did not give us the selection.
QVK_API bool x11_clipboard_set(const std::string& text);
// The clipboard's text, ours or another client's. False without a server, when
// nobody owns the clipboard, when the owner offers no text, or when no answer
// came within `timeout_ms`.
QVK_API bool x11_clipboard_get(std::string* text, std::uint32_t timeout_ms);

} // namespace qvk::platform
