/*
 * Converts text between UTF-8 and wide characters, one code point at a time, into buffers whose
 * size the caller gives. Each direction walks its input until the terminator, the first invalid
 * character or a lack of room, then terminates the output at the count reached. Both loops keep
 * that count below the capacity, so the final write stays inside the buffer.
 */
#include "qvk/core/text_encoding.h"

#include <cstdint>

namespace qvk::utils {

namespace {

// The top two bits must be 10, so 0x80 to 0xBF pass and a terminator fails.
bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Decodes one character at `in`. Returns its byte length and the code point,
// or 0 for the end of the text or an invalid sequence (told apart by *in).
// Over-long forms, surrogates and values above U+10FFFF are all refused by
// the ranges allowed for the first continuation byte.
std::size_t utf8_decode(const unsigned char* in, char32_t& code) {
    const unsigned char lead = in[0];
    if (lead < 0x80) {
        code = lead;
        return lead == 0 ? 0 : 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    // 0xC0 and 0xC1 could only start over-long forms of values below 0x80, so the range begins at
    // 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        // After 0xE0, a second byte below 0xA0 would encode a value under 0x800, which fits in two
        // bytes.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (in[1] < low || in[1] > high) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        // A zero byte is no continuation, so the walk never passes the end.
        if (!is_continuation(in[i])) return 0;
        // Each continuation byte adds six low bits: E2 82 AC starts as 0x2, becomes 0x82, then
        // 0x20AC.
        code = (code << 6) | (in[i] & 0x3F);
    }
    return length;
}

std::size_t utf8_length(char32_t code) {
    if (code < 0x80) return 1;
    if (code < 0x800) return 2;
    if (code < 0x10000) return 3;
    return 4;
}

bool is_valid_code_point(char32_t code) {
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

} // namespace

void utf8_to_widechar(const char* in, wchar_t* out, std::size_t capacity) {
    if (!out || capacity == 0) return;
    std::size_t written = 0;
    const auto* cursor = reinterpret_cast<const unsigned char*>(in);
    // One unit stays reserved for the terminator: a capacity of 4 takes at most three characters.
    while (cursor && written + 1 < capacity) {
        char32_t code = 0;
        const std::size_t length = utf8_decode(cursor, code);
        if (length == 0) break;
        out[written++] = static_cast<wchar_t>(code);
        cursor += length;
    }
    out[written] = 0;
}

void widechar_to_utf8(const wchar_t* in, char* out, std::size_t capacity) {
    if (!out || capacity == 0) return;
    std::size_t written = 0;
    for (const wchar_t* cursor = in; cursor && *cursor != 0; ++cursor) {
        // Going through the unsigned 32-bit type turns a negative wchar_t into a huge value, which
        // the range check refuses.
        const auto code = static_cast<char32_t>(static_cast<std::uint32_t>(*cursor));
        if (!is_valid_code_point(code)) break;
        const std::size_t length = utf8_length(code);
        // The subtraction cannot wrap, because a capacity of 0 has already returned. The whole
        // sequence must fit, so no character is cut in half.
        if (written + length > capacity - 1) break;
        auto* dst = reinterpret_cast<unsigned char*>(out + written);
        switch (length) {
        case 1:
            dst[0] = static_cast<unsigned char>(code);
            break;
        case 2:
            // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
            dst[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
            dst[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            break;
        case 3:
            dst[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
            dst[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            dst[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            break;
        default:
            dst[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
            dst[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
            dst[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            dst[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            break;
        }
        written += length;
    }
    out[written] = 0;
}

} // namespace qvk::utils
