#include "qvk/core/log_format.h"

#include "qvk/core/text_encoding.h"

#include <cstdio>
#include <cwchar>
#include <vector>

namespace qvk::log_format {

void format_narrow(char* out, std::size_t capacity, const char* format, va_list args) {
    if (!out || capacity == 0) return;
    out[0] = 0;
    if (!format) return;
    // vsnprintf cuts at capacity - 1 and terminates; only an encoding error
    // returns < 0, and then the buffer holds nothing reliable.
    if (std::vsnprintf(out, capacity, format, args) < 0) out[0] = 0;
}

void format_wide(wchar_t* out, std::size_t capacity, const wchar_t* format, va_list args) {
    if (!out || capacity == 0) return;
    // vswprintf answers -1 both for a cut and for an encoding error and then
    // may leave the buffer unterminated, so start from zeros and terminate at
    // the last slot ourselves: a cut keeps its first capacity - 1 characters.
    std::wmemset(out, 0, capacity);
    if (!format) return;
    if (std::vswprintf(out, capacity, format, args) < 0) out[capacity - 1] = 0;
}

std::string to_utf8(const wchar_t* text) {
    if (!text) return {};
    const std::size_t length = std::wcslen(text);
    std::vector<char> buffer(length * 4 + 1);
    utils::widechar_to_utf8(text, buffer.data(), buffer.size());
    return buffer.data();
}

} // namespace qvk::log_format
