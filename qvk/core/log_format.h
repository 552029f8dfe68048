#pragma once
// Bounded formatting shared by the logs and the log manager. Internal: not
// exported.
#include <cstdarg>
#include <cstddef>
#include <string>

namespace qvk::log_format {

// Formats into `out` (capacity characters including the terminator), cutting
// the result at capacity - 1 characters. A format that cannot be rendered (an
// encoding error) gives what was rendered before the error, possibly "".
void format_narrow(char* out, std::size_t capacity, const char* format, va_list args);
void format_wide(wchar_t* out, std::size_t capacity, const wchar_t* format, va_list args);

// The whole text as UTF-8, stopping at the first invalid character.
std::string to_utf8(const wchar_t* text);

} // namespace qvk::log_format
