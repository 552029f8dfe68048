#pragma once
// CRC-32, the reflected polynomial 0xEDB88320 of zip, PNG and Ethernet.
//
// The start value enters the register unchanged and the result is its
// complement: with 0xFFFFFFFF this is the standard CRC-32 (0xCBF43926 over
// "123456789"). To continue a CRC over a second buffer, start with the
// complement of the first result. The out text (may be null) holds the
// result's eight lower-case hexadecimal digits, most significant first, and a
// terminating zero (9 characters).
#include "qvk/api.h"

#include <cstdint>

namespace qvk::utils {

// Null bytes with a length above 0: 0, no text.
QVK_API std::uint32_t crc32_from_buffer(const void* bytes, std::uint64_t length, std::uint32_t start,
                                        char* out_text);
// The text's bytes without the terminator, start 0xFFFFFFFF; null: 0, no text.
QVK_API std::uint32_t crc32_from_str(const char* text, char* out_text);
// The whole file, read in blocks, start 0xFFFFFFFF. A file that does not open
// or fails to read: 0 and no text. An empty file: 0 and "00000000".
QVK_API std::uint32_t crc32_from_file(const char* path, char* out_text);

} // namespace qvk::utils
