// Names inside paths, and the process-wide directories of the application.
#include "qvk/utils/files.h"

#include "qvk/platform/process_paths.h"

#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

namespace qvk::utils {

namespace {

// Two overloads, so the templates below pick the right one by character type.
std::size_t text_length(const char* text) {
    return std::strlen(text);
}
std::size_t text_length(const wchar_t* text) {
    return std::wcslen(text);
}

// Both slashes count, whatever the platform.
template <class C> bool is_separator(C c) {
    return c == C('/') || c == C('\\');
}

// Returns a pointer into `path`, not a copy. The scan runs from the last but one character down to
// index 1, so a slash at either end does not split: "a/b.txt" gives "b.txt", "a/b/" gives "b/" and
// "/b" stays whole.
template <class C> const C* file_name_in(const C* path) {
    if (path == nullptr) return nullptr;
    const std::size_t length = text_length(path);
    if (length < 2) return path;
    for (std::size_t i = length - 1; i-- > 1;) {
        if (is_separator(path[i])) return path + i + 1;
    }
    return path;
}

// The whole path is searched, however long: the directory is bounded by the
// caller's out size alone, never cut to some shorter separator.
template <class C> bool dir_in(const C* path, C* out, std::size_t out_size) {
    if (path == nullptr || out == nullptr || path[0] == C(0)) return false;
    const std::size_t length = text_length(path);
    if (length == 1) return true;
    std::size_t dir_length = 0;
    for (std::size_t i = length - 1; i-- > 1;) {
        if (is_separator(path[i])) {
            dir_length = i + 1;
            break;
        }
    }
    // The separator is kept: "a/b.txt" gives "a/". The loop writes all out_size characters, zeros
    // behind the directory, so out_size must not exceed the real buffer. A path without a
    // separator gives only zeros.
    for (std::size_t k = 0; k < out_size; ++k)
        out[k] = k < dir_length ? path[k] : C(0);
    return true;
}

struct StoredTexts {
    std::mutex mutex;
    std::string app_directory;
    std::string bundle_directory;
    std::string exe_directory;
};

// Built on first use, which C++ makes thread-safe, so calls during static initialisation work too.
StoredTexts& stored_texts() {
    static StoredTexts texts;
    return texts;
}

// A null text keeps what was stored before.
void store_text(std::string StoredTexts::*member, const char* text) {
    if (text == nullptr) return;
    StoredTexts& texts = stored_texts();
    std::lock_guard lock(texts.mutex);
    texts.*member = text;
}

const char* stored_text(std::string StoredTexts::*member) {
    StoredTexts& texts = stored_texts();
    std::lock_guard lock(texts.mutex);
    // The lock covers only taking the pointer, which stays good until this text is stored again.
    return (texts.*member).c_str();
}

} // namespace

const char* extract_file_name(const char* path) {
    return file_name_in(path);
}

const wchar_t* extract_file_name_w(const wchar_t* path) {
    return file_name_in(path);
}

bool extract_dir_from_filename(const char* path, char* out, std::size_t out_size) {
    return dir_in(path, out, out_size);
}

bool extract_dir_from_filename_w(const wchar_t* path, wchar_t* out, std::size_t out_size) {
    return dir_in(path, out, out_size);
}

const char* get_app_directory() {
    StoredTexts& texts = stored_texts();
    std::lock_guard lock(texts.mutex);
    // Filled on first demand unless a directory was set earlier; setting an empty one brings the
    // executable's directory back at the next call.
    if (texts.app_directory.empty()) texts.app_directory = platform::executable_dir();
    return texts.app_directory.c_str();
}

void set_app_directory(const char* dir) {
    store_text(&StoredTexts::app_directory, dir);
}

const char* macos_get_app_bundle_directory() {
    return stored_text(&StoredTexts::bundle_directory);
}

const char* macos_get_app_exe_directory() {
    return stored_text(&StoredTexts::exe_directory);
}

void macos_set_app_bundle_directory(const char* dir) {
    store_text(&StoredTexts::bundle_directory, dir);
}

void macos_set_app_exe_directory(const char* dir) {
    store_text(&StoredTexts::exe_directory, dir);
}

void temp_directory_path(char* out) {
    if (out == nullptr) return;
    const std::string dir = platform::temp_dir();
    // A cut directory would name some other place: give nothing instead.
    if (dir.size() >= temp_directory_capacity) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, dir.c_str(), dir.size() + 1);
}

} // namespace qvk::utils
