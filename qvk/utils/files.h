#pragma once
// Whole-file reading and writing, file tests, names inside paths, the
// application and temporary directories, and the open/save/folder dialogs.
// Paths are UTF-8; the `_w` forms take wide (UTF-32) texts.
#include "qvk/api.h"

#include <cstddef>
#include <cstdint>

namespace qvk::utils {

// --- Files -------------------------------------------------------------------
// A directory is not a file: every function here treats one as missing.

QVK_API bool file_check(const char* path);
// Creates the file or empties an existing one.
QVK_API bool file_create(const char* path);
// 0 when the file does not open.
QVK_API std::uint64_t file_size(const char* path);

// The whole file in a new buffer, to be released with file_content_free.
// Null for a missing or empty file and for a read that stopped short; `size`
// (may be null) receives the file size when the file was read whole, 0 otherwise.
QVK_API char* file_content_read(const char* path, std::uint64_t* size);
QVK_API char* read_file_content(const char* path, std::uint64_t* size);
// With `add_zero` the buffer has one more byte, a zero, after the file's
// bytes (handy for texts); the reported size stays the file size.
QVK_API char* file_content_read_v2(const char* path, std::uint64_t* size, bool add_zero);
// True only when every byte reached the file.
QVK_API bool file_content_write(const char* path, const void* bytes, std::uint64_t size);
// Buffers of the read functions (and of the clipboard); null is ignored.
QVK_API void file_content_free(void* buffer);
QVK_API void clipboard_free_ptr(void* buffer);

// --- Paths -------------------------------------------------------------------
// Separators are '/' and '\'.

// Points behind the last separator, looked for from the second-to-last
// character back to the second, so a trailing or leading separator is kept
// in the name ("a/b/" gives "b/", "/file" gives "/file"). Null for null.
QVK_API const char* extract_file_name(const char* path);
QVK_API const wchar_t* extract_file_name_w(const wchar_t* path);

// The directory part, with its separator, copied strncpy-style into `out`:
// zero-padded, and not terminated when it fills all of `out_size`.
// A one-character path gives true and leaves `out` alone.
QVK_API bool extract_dir_from_filename(const char* path, char* out, std::size_t out_size);
QVK_API bool extract_dir_from_filename_w(const wchar_t* path, wchar_t* out, std::size_t out_size);

// The directory of the host executable, ending with "/", unless the host set
// another. The text stays valid until the next set_app_directory.
QVK_API const char* get_app_directory();
// Null is ignored; "" makes the next get_app_directory look again.
QVK_API void set_app_directory(const char* dir);

// Stored for the host's scripts only; empty until set.
QVK_API const char* macos_get_app_bundle_directory();
QVK_API const char* macos_get_app_exe_directory();
QVK_API void macos_set_app_bundle_directory(const char* dir);
QVK_API void macos_set_app_exe_directory(const char* dir);

// Size of the buffer temp_directory_path writes to, terminator included.
inline constexpr std::size_t temp_directory_capacity = 255;
// The temporary directory, ending with "/"; "" when it does not fit.
QVK_API void temp_directory_path(char* out);

// --- Dialogs -----------------------------------------------------------------
// `filter_list`: extensions without dots, ',' within a filter and ';' between
// filters ("png,jpg;pdf"); null or "" for every file. `default_path` may be
// null. `out_path` receives the chosen path, so it holds dialog_path_capacity.
// False on cancel, on error and when no dialog program is present.

inline constexpr std::size_t dialog_path_capacity = 1024;
QVK_API bool nfd_open_dialog(const char* filter_list, const char* default_path, char* out_path);
QVK_API bool nfd_save_dialog(const char* filter_list, const char* default_path, char* out_path);
QVK_API bool nfd_pick_folder(const char* default_path, char* out_path);

} // namespace qvk::utils
