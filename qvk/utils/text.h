#pragma once
// Small text helpers for the host's scripts: lower-casing, hexadecimal
// digits, filtering and escaping, line-break clean-up. The UTF-8 and wide
// conversions live in "qvk/core/text_encoding.h".
#include "qvk/api.h"

#include <cstddef>
#include <cstdint>

namespace qvk::utils {

// Each character of `in` lower-cased into `out` at the same index. No
// terminator is written: `out` must be zero-filled and at least as long as
// `in` (or be `in` itself). Nothing happens when either is null.
QVK_API void strtolower(const char* in, char* out);

// The digit value of '0'..'9' and 'A'..'F' (either case). Other characters
// are not refused: they give their upper-cased code minus 55.
QVK_API std::uint16_t tohex(char c);
// Four hexadecimal digits, most significant first: '0','0','F','F' gives 255.
QVK_API std::uint32_t strtohex(char c1, char c2, char c3, char c4);

// Bits of the sanitize_string flags, looked at in this order.
enum SANITIZE_FLAGS : unsigned {
    SANITIZE_IDENTIFIER = 1, // keep only ASCII letters, digits, '_' and '-'
    SANITIZE_LOW_32 = 2,     // range mode: drop codes below 32
    SANITIZE_HIGH_127 = 4,   // range mode: drop codes 127 and above
    SANITIZE_ESCAPE_PCT = 8, // copy all, '%' doubled (safe as a printf format)
};
// Copies the kept characters of `source` into `out`, never beyond
// `capacity` characters; flags 0 keep printable ASCII (32..126). Writes no
// terminator (`out` must be zero-filled). In escape mode a '%' whose pair does
// not fit ends the copy, so the output never ends in a lone '%'.
// False only for a null text.
QVK_API bool sanitize_string(const char* source, char* out, std::size_t capacity, unsigned flags);

// Every '\r' (cleanup_crlf) or '\n' (cleanup_lf) becomes a space, in place;
// a backslash just before one moves onto its place, so a line continuation
// "a\<LF>b" reads "a \b". The length never changes; null is ignored.
QVK_API void cleanup_crlf(char* text);
QVK_API void cleanup_lf(char* text);

} // namespace qvk::utils
