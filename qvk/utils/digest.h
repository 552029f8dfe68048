#pragma once
// MD5, SHA-1, SHA-256 and SHA-512 of a buffer, a text or a whole file.
//
// Arguments: the input first, then the out digest bytes, then the out text.
// The text is the digest in lower-case hexadecimal, two digits a byte in byte
// order, and a terminating zero: it holds 33 (MD5), 41 (SHA-1), 65 (SHA-256)
// or 129 (SHA-512) characters. MD5 takes a null digest; every form takes a
// null text.
//
// Each function answers true when it wrote its outputs. On false (null input,
// a missing digest pointer, a file that does not open or fails to read part
// way) the outputs are left untouched. A length of 0 and an empty file give
// the digest of the empty message.
//
// The three SHA-256 forms are one function under three names. Files are read
// in blocks, so they may be of any size. Every function may run on any thread.
#include "qvk/api.h"

#include <cstddef>
#include <cstdint>

namespace qvk::utils {

inline constexpr std::size_t md5_digest_size = 16;
inline constexpr std::size_t sha1_digest_size = 20;
inline constexpr std::size_t sha256_digest_size = 32;
inline constexpr std::size_t sha512_digest_size = 64;

QVK_API bool md5_from_buffer(const void* bytes, std::uint64_t length, std::uint8_t* out_digest,
                             char* out_text);
// The text's bytes, without the terminator.
QVK_API bool md5_from_str(const char* text, std::uint8_t* out_digest, char* out_text);
QVK_API bool md5_from_file(const char* path, std::uint8_t* out_digest, char* out_text);

QVK_API bool sha1_from_buffer(const void* bytes, std::uint64_t length, std::uint8_t* out_digest,
                              char* out_text);
QVK_API bool sha1_from_file(const char* path, std::uint8_t* out_digest, char* out_text);

QVK_API bool sha256_from_buffer(const void* bytes, std::uint64_t length, std::uint8_t* out_digest,
                                char* out_text);
QVK_API bool sha256_v2_from_buffer(const void* bytes, std::uint64_t length, std::uint8_t* out_digest,
                                   char* out_text);
QVK_API bool sha256_v3_from_buffer(const void* bytes, std::uint64_t length, std::uint8_t* out_digest,
                                   char* out_text);
QVK_API bool sha256_from_file(const char* path, std::uint8_t* out_digest, char* out_text);
QVK_API bool sha256_v2_from_file(const char* path, std::uint8_t* out_digest, char* out_text);
QVK_API bool sha256_v3_from_file(const char* path, std::uint8_t* out_digest, char* out_text);

QVK_API bool sha512_v3_from_buffer(const void* bytes, std::uint64_t length, std::uint8_t* out_digest,
                                   char* out_text);
QVK_API bool sha512_v3_from_file(const char* path, std::uint8_t* out_digest, char* out_text);

// Lower-case hexadecimal of `size` bytes into `out` (2 * size characters and
// a terminating zero).
QVK_API void digest_to_hex(const std::uint8_t* bytes, std::size_t size, char* out);

} // namespace qvk::utils
