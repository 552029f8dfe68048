/*
 * Desktop text goes to the X server while one is connected and otherwise to a string in this
 * process; the choice is made anew on each call. The internal text is separate and never reaches
 * X. One mutex guards the process-local strings, while the X calls run without it.
 */
#include "qvk/utils/clipboard.h"

#include "qvk/platform/x11_clipboard.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace qvk::utils {

namespace {

constexpr std::uint32_t read_timeout_ms = 1000;

std::mutex g_lock;
std::string g_local_text; // the desktop clipboard when no X server answers
// Tells "nothing was ever set" from a stored text, so a read before the first set gives null.
bool g_local_text_set = false;
std::string g_internal_text;

// `length` is written only on success and gives the size up to the first zero byte, not
// text.size().
char* new_buffer(const std::string& text, std::size_t* length) {
    // A zero byte ends a clipboard text, as readers of the buffer expect.
    const std::size_t size = std::strlen(text.c_str());
    auto* buffer = static_cast<char*>(std::malloc(size + 1));
    if (buffer == nullptr) return nullptr;
    std::memcpy(buffer, text.data(), size);
    buffer[size] = '\0';
    if (length != nullptr) *length = size;
    return buffer;
}

} // namespace

char* clipboard_get_text(std::size_t* length) {
    std::string text;
    if (platform::x11_clipboard_connected()) {
        // A slow clipboard owner can hold this call up for the timeout, but g_lock is not held
        // meanwhile.
        if (!platform::x11_clipboard_get(&text, read_timeout_ms)) return nullptr;
        return new_buffer(text, length);
    }
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_local_text_set) return nullptr;
    return new_buffer(g_local_text, length);
}

bool clipboard_set_text(const char* text, std::size_t length) {
    if (text == nullptr) return false;
    if (length == 0) length = std::strlen(text);
    if (length == 0) return false;
    // The copy ends at `length` or at an earlier zero byte: "ab\0c" with length 4 stores "ab".
    const std::string copy(text, strnlen(text, length));
    if (platform::x11_clipboard_connected()) return platform::x11_clipboard_set(copy);
    std::lock_guard<std::mutex> hold(g_lock);
    g_local_text = copy;
    g_local_text_set = true;
    return true;
}

char* clipboard_get_text_v2(std::size_t*, void*, void*) {
    return nullptr;
}

void clipboard_set_data(const char* text) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_internal_text = text != nullptr ? text : "";
}

const char* clipboard_get_data() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_internal_text.c_str();
}

} // namespace qvk::utils
