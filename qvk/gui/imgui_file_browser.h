#pragma once
// Floor: gui. The one file browser: a modal that lists a folder, made by
// file_browser_init and kept until the next init or terminate. Every other
// call needs it: without one they do nothing and answer false or null. Paths
// are UTF-8 (the system's bytes); the type filters outlive the browser.
#include "qvk/api.h"

namespace qvk::imgui {

// A new browser (any old one deleted) in the process's current folder;
// flags <= 0 are 0. Of the flags only the new-file-name one (2) is honoured.
QVK_API void file_browser_init(int flags);
QVK_API bool file_browser_set_title(const char* title);
// False (the folder shown kept, the reason on its status line) for a folder
// that is missing or cannot be read.
QVK_API bool file_browser_set_current_directory(const char* directory);
QVK_API bool file_browser_add_type_filter(const char* extension);
QVK_API bool file_browser_clear_type_filters();
QVK_API bool file_browser_open();
QVK_API bool file_browser_close();
// Sets the window size and draws the browser; once per frame while open.
QVK_API bool file_browser_display(int width, int height);
QVK_API bool file_browser_is_opened();
QVK_API bool file_browser_has_selected();
// The current folder joined with the selected name (the folder alone when
// none is), and the selection cleared. The text stays until the next call.
QVK_API const char* file_browser_get_selected();

} // namespace qvk::imgui
