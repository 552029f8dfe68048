#pragma once
// AES-256 in CBC mode under a key made from a password text.
//
// This is a fixed format for exchanging texts with the host's scripts, not
// a secure construction: the key is the bare SHA-256 of the password (no
// salt, no iterations), the IV comes from a text, and nothing detects
// tampering. The plain text is zero-filled to a multiple of 16 bytes and its
// length is not recorded.
//
// The IV is the first 16 bytes of the IV text; a shorter text gives its bytes
// followed by zeros. Results are new buffers released with file_content_free.
#include "qvk/api.h"

#include <cstdint>

namespace qvk::utils {

// The plain text's bytes (without the terminator) zero-filled to the next
// multiple of 16 and encrypted; `out_length` (may be null) gets that count.
// An empty text gives an empty (non-null) buffer and 0. Null for a null
// password, IV or plain text.
QVK_API unsigned char* aes256_encrypt_cbc(const char* password, const char* iv, const char* plain,
                                          std::uint64_t* out_length);
// `length` bytes decrypted, zero fill included, with one more zero byte after
// them (not part of the length) so that the result always reads as a text.
// Null for a null password, IV or cipher bytes, or a length that is not a
// multiple of 16.
QVK_API unsigned char* aes256_decrypt_cbc(const char* password, const char* iv, const unsigned char* cipher,
                                          std::uint64_t length);

} // namespace qvk::utils
