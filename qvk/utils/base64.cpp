// Kept free of the rest of the library (it allocates with malloc, which
// file_content_free releases) so that the fuzz target builds it alone.
#include "qvk/utils/base64.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qvk::utils {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t invalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table)
        entry = invalid;
    for (std::uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}

constexpr std::array<std::uint8_t, 256> decode_table = make_decode_table();

struct BufferFree {
    void operator()(void* buffer) const { std::free(buffer); }
};

// Number of '=' at the end of a text of length > 0 and a multiple of 4, or -1
// when '=' stands anywhere else.
int padding_of(const char* text, std::uint64_t length) {
    const int pad = text[length - 1] != '=' ? 0 : text[length - 2] != '=' ? 1 : 2;
    for (std::uint64_t i = 0; i < length - pad; ++i)
        if (text[i] == '=') return -1;
    return pad;
}

} // namespace

char* base64_encode_buffer(const void* bytes, std::uint64_t length) {
    if (bytes == nullptr) return nullptr;
    const std::uint64_t groups = length / 3 + (length % 3 != 0);
    if (groups > (SIZE_MAX - 1) / 4) return nullptr;
    char* out = static_cast<char*>(std::malloc(groups * 4 + 1));
    if (out == nullptr) return nullptr;
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    char* o = out;
    std::uint64_t i = 0;
    for (; i + 3 <= length; i += 3, o += 4) {
        const std::uint32_t v = std::uint32_t{in[i]} << 16 | std::uint32_t{in[i + 1]} << 8 | in[i + 2];
        o[0] = alphabet[v >> 18];
        o[1] = alphabet[(v >> 12) & 63];
        o[2] = alphabet[(v >> 6) & 63];
        o[3] = alphabet[v & 63];
    }
    if (const std::uint64_t rest = length - i; rest > 0) {
        const std::uint32_t v = std::uint32_t{in[i]} << 16 | (rest == 2 ? std::uint32_t{in[i + 1]} << 8 : 0);
        o[0] = alphabet[v >> 18];
        o[1] = alphabet[(v >> 12) & 63];
        o[2] = rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        o[3] = '=';
        o += 4;
    }
    *o = '\0';
    return out;
}

unsigned char* base64_decode_buffer(const char* text, std::uint64_t* out_length) {
    if (text == nullptr) return nullptr;
    const std::uint64_t length = std::strlen(text);
    if (length % 4 != 0) return nullptr;
    const int pad = length == 0 ? 0 : padding_of(text, length);
    if (pad < 0) return nullptr;
    const std::uint64_t size = length / 4 * 3 - static_cast<std::uint64_t>(pad);
    std::unique_ptr<unsigned char, BufferFree> out(static_cast<unsigned char*>(std::malloc(size + 1)));
    if (!out) return nullptr;

    unsigned char* o = out.get();
    for (std::uint64_t i = 0; i < length; i += 4) {
        std::uint32_t v = 0;
        for (std::uint64_t j = i; j < i + 4; ++j) {
            const std::uint8_t d = text[j] == '=' ? 0 : decode_table[static_cast<unsigned char>(text[j])];
            if (d == invalid) return nullptr;
            v = v << 6 | d;
        }
        const std::uint64_t written = static_cast<std::uint64_t>(o - out.get());
        const std::uint64_t take = size - written < 3 ? size - written : 3;
        for (std::uint64_t k = 0; k < take; ++k)
            *o++ = static_cast<unsigned char>(v >> (16 - 8 * k));
    }
    *o = 0;
    if (out_length != nullptr) *out_length = size;
    return out.release();
}

} // namespace qvk::utils
