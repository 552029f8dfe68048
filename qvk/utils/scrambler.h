#pragma once
// The library's keyed byte scrambler: a fixed byte permutation S, its
// inverse U, and a key XORed in before (scramble) or after (unscramble) the
// table look-up. It hides bytes from a casual look and nothing more: it is no
// encryption, and anyone with the tables and a few known bytes recovers the
// key. Zip archives and their entries written by the scrambler are
// read back through the unscramble direction.
//
// Key byte for position i: key[i & (key_length - 1)], the position masked
// rather than taken modulo the length. For a length that is not a power of
// two only some key bytes take part; that is how files in this format were
// written, so it stays.
#include "qvk/api.h"

#include <cstdint>

namespace qvk::utils {

// Size of both tables.
inline constexpr std::uint32_t scrambler_table_size = 256;

// S and U (U[S[x]] == x). They belong to the format of scrambled files:
// changing either makes everything written before unreadable.
QVK_API const std::uint8_t* scrambler_table();
QVK_API const std::uint8_t* scrambler_inverse_table();

// bytes[i] = S[bytes[i] ^ key[i & (key_length - 1)]], in place. Nothing for
// null bytes or key, or a count or key length of 0 (there is no default key
// here).
QVK_API void cypher_buffer_xor_rot(std::uint8_t* bytes, std::uint32_t count, const std::uint8_t* key,
                                   std::uint32_t key_length);

// bytes[i] = U[bytes[i]] ^ key[i & (key_length - 1)], in place. Nothing for
// null bytes or key, or a count or key length of 0.
QVK_API void decypher_buffer_xor_rot(std::uint8_t* bytes, std::uint32_t count, const std::uint8_t* key,
                                     std::uint32_t key_length);

// The same with 64-bit positions, for buffers of 4 GiB and more; over the
// first 4 GiB they give exactly what the 32-bit forms give. `first_position`
// is the position of bytes[0] in the whole stream, for data that goes
// through in blocks.
void scrambler_scramble(std::uint8_t* bytes, std::uint64_t count, const std::uint8_t* key,
                        std::uint64_t key_length, std::uint64_t first_position = 0);
void scrambler_unscramble(std::uint8_t* bytes, std::uint64_t count, const std::uint8_t* key,
                          std::uint64_t key_length, std::uint64_t first_position = 0);

} // namespace qvk::utils
