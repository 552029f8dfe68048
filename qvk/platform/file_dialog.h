#pragma once
// Open, save and folder dialogs through the desktop's "zenity" program. The
// program is started with an argument vector, so no text of the caller is
// ever read by a shell.
#include "qvk/api.h"

#include <string>

namespace qvk::platform {

enum class FILE_DIALOG_KIND { OPEN, SAVE, FOLDER };

enum class FILE_DIALOG_RESULT {
    CHOSEN,
    CANCELLED,
    // No display, no dialog program, or it could not be started or failed.
    UNAVAILABLE,
};

// `filter_list`: "png,jpg;pdf" (',' within a filter, ';' between filters);
// null or "" for none. `default_path` may be null. `chosen` is set only for
// CHOSEN.
QVK_API FILE_DIALOG_RESULT file_dialog_run(FILE_DIALOG_KIND kind, const char* filter_list,
                                           const char* default_path, std::string& chosen);

} // namespace qvk::platform
