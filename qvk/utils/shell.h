#pragma once
// Handing URLs, documents and programs to the desktop. Documents and URLs go
// to the desktop's opener program (xdg-open) as one argument; nothing passes
// through a shell, so no character of the text can start another command.
#include "qvk/api.h"

namespace qvk::utils {

// Opens a URL, file or folder with the user's preferred program. True when the
// opener reported success, or was still busy after 5 s (it has handed the text
// on by then); false for null, an empty text, a missing opener or a failure.
QVK_API bool open_url(const char* url);
QVK_API bool open_url_w(const wchar_t* url);

// An executable `file` is started with `parameters` split as a command line,
// in `directory` (both may be null); anything else is opened as open_url does,
// from that directory. `show_command` and `mask` have no meaning here.
// `elevate` asks for administrator rights, which this platform cannot give:
// false and a log line. False for a null or empty file and when nothing started.
QVK_API bool shell_exe(const char* file, const char* parameters, const char* directory, int show_command,
                       int mask, bool elevate);
QVK_API bool shell_exe_w(const wchar_t* file, const wchar_t* parameters, const wchar_t* directory,
                         int show_command, int mask, bool elevate);

} // namespace qvk::utils
