#pragma once
// UTF-8 and wide text (wchar_t: one UTF-32 code point per unit here).
// Both conversions always terminate the output when they can write at all, and
// write a character only when it and the terminator fit; invalid input ends
// the conversion with the characters before it kept.
#include "qvk/api.h"

#include <cstddef>

namespace qvk::utils {

// `capacity` counts output units including the terminator. Null `out` or a
// capacity of 0 writes nothing; a null `in` gives an empty output.
QVK_API void utf8_to_widechar(const char* in, wchar_t* out, std::size_t capacity);
// Surrogates (U+D800..U+DFFF) and values above U+10FFFF are invalid input.
QVK_API void widechar_to_utf8(const wchar_t* in, char* out, std::size_t capacity);

} // namespace qvk::utils
