/*
 * Converts and filters text byte by byte, without allocating: results go to the caller's buffer or
 * replace the text in place. The filter picks one mode from its flags and applies it to the whole
 * text. Both line-break functions share one routine and differ only in the character they look
 * for.
 */
#include "qvk/utils/text.h"

#include <cctype>

namespace qvk::utils {

namespace {

// ASCII only, whatever locale the host has set.
bool sanitize_keeps_identifier(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Codes are compared as signed bytes, so bytes 128..255 never pass.
bool sanitize_in_range(char c, unsigned flags) {
    // `high` is exclusive. With SANITIZE_LOW_32 alone codes 32..127 pass, since a signed byte
    // never reaches 255; with SANITIZE_HIGH_127 alone it is 0..126.
    int low = 32;
    int high = 127;
    if (flags != 0) {
        low = (flags & SANITIZE_LOW_32) != 0 ? 32 : 0;
        high = (flags & SANITIZE_HIGH_127) != 0 ? 127 : 255;
    }
    const int code = static_cast<signed char>(c);
    return code >= low && code < high;
}

void cleanup_breaks(char* text, char line_break) {
    if (text == nullptr || text[0] == '\0') return;
    // The first character is handled apart because the loop looks at p[-1], which would lie before
    // the text.
    if (text[0] == line_break) text[0] = ' ';
    for (char* p = text + 1; *p != '\0'; ++p) {
        if (*p != line_break) continue;
        // The moved backslash is seen again by the next step, so a backslash before two breaks
        // travels to the place of the second one.
        if (p[-1] == '\\') {
            p[-1] = ' ';
            *p = '\\';
        } else {
            *p = ' ';
        }
    }
}

} // namespace

void strtolower(const char* in, char* out) {
    if (in == nullptr || out == nullptr) return;
    for (std::size_t i = 0; in[i] != '\0'; ++i) {
        // Through unsigned char: tolower of a negative char is undefined.
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(in[i])));
    }
}

std::uint16_t tohex(char c) {
    const int upper = std::toupper(static_cast<unsigned char>(c));
    if (upper >= '0' && upper <= '9') return static_cast<std::uint16_t>(upper - '0');
    // 'f' gives 70 - 55 = 15, but 'G' gives 16, and a space gives -23, which wraps to 65513.
    return static_cast<std::uint16_t>(upper - 55);
}

std::uint32_t strtohex(char c1, char c2, char c3, char c4) {
    // '1', 'A', '2', 'f' gives 4096 + 2560 + 32 + 15 = 6703.
    return 4096u * tohex(c1) + 256u * tohex(c2) + 16u * tohex(c3) + tohex(c4);
}

bool sanitize_string(const char* source, char* out, std::size_t capacity, unsigned flags) {
    if (source == nullptr || out == nullptr) return false;
    std::size_t n = 0;
    for (const char* p = source; *p != '\0' && n < capacity; ++p) {
        const char c = *p;
        // The modes exclude each other: the identifier bit wins over escaping, and the range bits
        // count only when neither is set.
        if ((flags & SANITIZE_IDENTIFIER) != 0) {
            if (sanitize_keeps_identifier(c)) out[n++] = c;
        } else if ((flags & SANITIZE_ESCAPE_PCT) != 0) {
            if (c != '%') {
                out[n++] = c;
                continue;
            }
            // With a capacity of 4, "abc%" stops here at n = 3 and leaves "abc".
            if (n + 2 > capacity) break;
            out[n++] = '%';
            out[n++] = '%';
        } else if (sanitize_in_range(c, flags)) {
            out[n++] = c;
        }
    }
    return true;
}

// Only '\r' is replaced, so CR LF text needs cleanup_lf as well; a backslash before the pair then
// ends up in the place of the '\n'.
void cleanup_crlf(char* text) {
    cleanup_breaks(text, '\r');
}

void cleanup_lf(char* text) {
    cleanup_breaks(text, '\n');
}

} // namespace qvk::utils
