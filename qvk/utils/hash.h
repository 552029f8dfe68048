#pragma once
// A process-wide 64-bit running hash: hash_begin, any number of
// hash_process_v1/_v2 calls, hash_end. The state has no lock: one hashing
// sequence at a time in the process. Not a cryptographic hash.
#include "qvk/api.h"

#include <cstdint>

namespace qvk::utils {

// State = 0.
QVK_API void hash_begin();
// Folds each byte in as an unsigned value; null bytes are ignored.
QVK_API void hash_process_v1(const void* bytes, std::uint64_t length);
// Folds each character up to the terminator in as a signed char widened to
// 64 bits, so bytes 0x80..0xFF fold differently than in hash_process_v1;
// ASCII texts give the same state either way. Null is ignored.
QVK_API void hash_process_v2(const char* text);
// The state; it is not reset.
QVK_API std::uint64_t hash_end();

} // namespace qvk::utils
