#pragma once
// Base64 with the standard alphabet and '=' padding (RFC 4648), no line
// breaks. Results are new buffers released with file_content_free.
#include "qvk/api.h"

#include <cstdint>

namespace qvk::utils {

// 4 * ceil(length / 3) characters and a terminating zero; "" for length 0;
// null for null bytes.
QVK_API char* base64_encode_buffer(const void* bytes, std::uint64_t length);
// The decoded bytes, followed by one zero byte not counted in `out_length`
// (may be null). Null for a null text, a length that is not a multiple of 4,
// a character outside the alphabet, or '=' anywhere but in the last place or
// the last two places. An empty text gives an empty buffer and 0.
QVK_API unsigned char* base64_decode_buffer(const char* text, std::uint64_t* out_length);

} // namespace qvk::utils
