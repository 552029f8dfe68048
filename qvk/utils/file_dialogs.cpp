// The open, save and folder dialogs of the host's scripts.
#include "qvk/utils/files.h"

#include "qvk/core/log_mgr.h"
#include "qvk/platform/file_dialog.h"

#include <cstring>
#include <string>

namespace qvk::utils {

namespace {

// Shared by the three dialogs. `out_path` is written only when a path was chosen and fits, so
// after false the caller's buffer is as it was. A cancel is the user's choice and is not logged; a
// dialog that could not run is.
bool file_dialog_show(platform::FILE_DIALOG_KIND kind, const char* filter_list, const char* default_path,
                      char* out_path) {
    if (out_path == nullptr) return false;
    std::string chosen;
    switch (platform::file_dialog_run(kind, filter_list, default_path, chosen)) {
    case platform::FILE_DIALOG_RESULT::CHOSEN:
        break;
    case platform::FILE_DIALOG_RESULT::CANCELLED:
        return false;
    case platform::FILE_DIALOG_RESULT::UNAVAILABLE:
        LogMgr::get().tracef_error("File dialog: no display, or no dialog program (zenity) could be run.");
        return false;
    }
    // A cut path would name another file: refuse it rather than hand it on.
    if (chosen.size() >= dialog_path_capacity) {
        LogMgr::get().tracef_error("File dialog: the chosen path is longer than %zu characters.",
                                   dialog_path_capacity - 1);
        return false;
    }
    // The size check leaves at most 1023 characters, so with the terminator the copy takes at most
    // the 1024 bytes the caller must provide.
    std::memcpy(out_path, chosen.c_str(), chosen.size() + 1);
    return true;
}

} // namespace

bool nfd_open_dialog(const char* filter_list, const char* default_path, char* out_path) {
    return file_dialog_show(platform::FILE_DIALOG_KIND::OPEN, filter_list, default_path, out_path);
}

bool nfd_save_dialog(const char* filter_list, const char* default_path, char* out_path) {
    return file_dialog_show(platform::FILE_DIALOG_KIND::SAVE, filter_list, default_path, out_path);
}

bool nfd_pick_folder(const char* default_path, char* out_path) {
    // A folder has no extension to filter by, hence the null filter list.
    return file_dialog_show(platform::FILE_DIALOG_KIND::FOLDER, nullptr, default_path, out_path);
}

} // namespace qvk::utils
