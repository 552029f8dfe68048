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

// One table per place in a group of four: the character's 6 bits already
// shifted into place, or the top bit alone for a character outside the
// alphabet, so OR-ing four entries gives the 24 bits or marks the group bad.
// '=' is outside too: it is valid only in the last group, decoded apart.
constexpr std::uint32_t bad_group = 0x80000000u;

constexpr std::array<std::uint32_t, 256> make_decode_table(int shift) {
    std::array<std::uint32_t, 256> table{};
    for (auto& entry : table)
        entry = bad_group;
    for (std::uint32_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i << shift;
    return table;
}

constexpr std::array<std::uint32_t, 256> decode_tables[4] = {make_decode_table(18), make_decode_table(12),
                                                             make_decode_table(6), make_decode_table(0)};

// Two alphabet characters for each 12-bit value: three bytes become two look-ups.
constexpr std::array<std::array<char, 2>, 4096> make_pair_table() {
    std::array<std::array<char, 2>, 4096> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = {alphabet[i >> 6], alphabet[i & 63]};
    return table;
}

constexpr std::array<std::array<char, 2>, 4096> pair_table = make_pair_table();

struct BufferFree {
    void operator()(void* buffer) const { std::free(buffer); }
};

// The 24 bits of four characters, with bad_group set when one is not in the alphabet.
std::uint32_t group_bits(const char* group) {
    return decode_tables[0][static_cast<unsigned char>(group[0])] |
           decode_tables[1][static_cast<unsigned char>(group[1])] |
           decode_tables[2][static_cast<unsigned char>(group[2])] |
           decode_tables[3][static_cast<unsigned char>(group[3])];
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
        std::memcpy(o, pair_table[v >> 12].data(), 2);
        std::memcpy(o + 2, pair_table[v & 0xFFF].data(), 2);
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
    // '=' may stand last, or in both of the last two places.
    const char* last = length == 0 ? text : text + length - 4;
    const int pad = length == 0 || last[3] != '=' ? 0 : last[2] != '=' ? 1 : 2;
    const std::uint64_t size = length / 4 * 3 - static_cast<std::uint64_t>(pad);
    std::unique_ptr<unsigned char, BufferFree> out(static_cast<unsigned char*>(std::malloc(size + 1)));
    if (!out) return nullptr;

    unsigned char* o = out.get();
    const std::uint64_t whole_groups = length / 4 - (pad > 0);
    for (std::uint64_t g = 0; g < whole_groups; ++g, o += 3) {
        const std::uint32_t v = group_bits(text + 4 * g);
        if (v & bad_group) return nullptr;
        // Four bytes stored, three kept: the fourth lands on the next group's
        // first byte or, after the last group, on the terminator's place.
        const std::uint32_t big_endian = __builtin_bswap32(v << 8);
        std::memcpy(o, &big_endian, 4);
    }
    if (pad > 0) {
        // The pad characters count as 'A' (value 0); any other '=' is invalid.
        const char group[4] = {last[0], last[1], pad == 2 ? 'A' : last[2], 'A'};
        const std::uint32_t v = group_bits(group);
        if (v & bad_group) return nullptr;
        *o++ = static_cast<unsigned char>(v >> 16);
        if (pad == 1) *o++ = static_cast<unsigned char>(v >> 8);
    }
    *o = 0;
    if (out_length != nullptr) *out_length = size;
    return out.release();
}

} // namespace qvk::utils
