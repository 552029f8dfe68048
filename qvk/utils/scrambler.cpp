// The scrambler's tables are generated at compile time from a fixed seed: a
// Fisher-Yates shuffle driven by a 32-bit linear congruential step. The seed
// and the step are part of the file format, like the tables they make.
#include "qvk/utils/scrambler.h"

#include <array>

namespace qvk::utils {

namespace {

using Table = std::array<std::uint8_t, scrambler_table_size>;

// The table starts as the identity and is only ever changed by swaps, so it holds each value from
// 0 to 255 exactly once whatever numbers the generator gives.
constexpr Table make_scramble_table() {
    Table t{};
    for (std::uint32_t i = 0; i < scrambler_table_size; ++i)
        t[i] = static_cast<std::uint8_t>(i);
    std::uint32_t state = 0x51a7c3e9u;
    // Slot i trades places with a slot j in 0..i, from 255 down to 1. The unsigned state wraps
    // modulo 2^32, which is part of the sequence.
    for (std::uint32_t i = scrambler_table_size - 1; i > 0; --i) {
        state = state * 1664525u + 1013904223u;
        // The high bits of an LCG are the well-mixed ones.
        const std::uint32_t j = (state >> 16) % (i + 1);
        const std::uint8_t swap = t[i];
        t[i] = t[j];
        t[j] = swap;
    }
    return t;
}

// If s[3] is 200, then u[200] becomes 3. Each slot of u is filled only because s has no
// duplicates; a repeated value would leave some slot at 0.
constexpr Table make_inverse(const Table& s) {
    Table u{};
    for (std::uint32_t i = 0; i < scrambler_table_size; ++i)
        u[s[i]] = static_cast<std::uint8_t>(i);
    return u;
}

constexpr Table scramble_table = make_scramble_table();
constexpr Table inverse_table = make_inverse(scramble_table);

constexpr bool tables_are_inverse() {
    for (std::uint32_t i = 0; i < scrambler_table_size; ++i)
        if (inverse_table[scramble_table[i]] != i) return false;
    return true;
}
static_assert(tables_are_inverse(), "the scramble table must be a permutation");

} // namespace

const std::uint8_t* scrambler_table() {
    return scramble_table.data();
}

const std::uint8_t* scrambler_inverse_table() {
    return inverse_table.data();
}

void scrambler_scramble(std::uint8_t* bytes, std::uint64_t count, const std::uint8_t* key,
                        std::uint64_t key_length, std::uint64_t first_position) {
    if (bytes == nullptr || key == nullptr || count == 0 || key_length == 0) return;
    // A length of 16 gives mask 15, so position 18 takes key[2]. A length of 6 gives mask 5, so
    // only key bytes 0, 1, 4 and 5 are used. The index stays below key_length either way.
    const std::uint64_t mask = key_length - 1;
    for (std::uint64_t i = 0; i < count; ++i)
        bytes[i] = scramble_table[bytes[i] ^ key[(first_position + i) & mask]];
}

// The steps of scrambler_scramble run backwards: the table look-up is undone first, then the XOR.
// The key and first_position must match those used for scrambling.
void scrambler_unscramble(std::uint8_t* bytes, std::uint64_t count, const std::uint8_t* key,
                          std::uint64_t key_length, std::uint64_t first_position) {
    if (bytes == nullptr || key == nullptr || count == 0 || key_length == 0) return;
    const std::uint64_t mask = key_length - 1;
    for (std::uint64_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(inverse_table[bytes[i]] ^ key[(first_position + i) & mask]);
}

// No position is passed, so it defaults to 0 and each call starts again at key[0]; data split into
// blocks needs the 64-bit form.
void cypher_buffer_xor_rot(std::uint8_t* bytes, std::uint32_t count, const std::uint8_t* key,
                           std::uint32_t key_length) {
    scrambler_scramble(bytes, count, key, key_length);
}

void decypher_buffer_xor_rot(std::uint8_t* bytes, std::uint32_t count, const std::uint8_t* key,
                             std::uint32_t key_length) {
    scrambler_unscramble(bytes, count, key, key_length);
}

} // namespace qvk::utils
