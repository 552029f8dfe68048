#pragma once
// Two small checksums over a buffer. Both give 0 for null bytes or length 0.
#include "qvk/api.h"

#include <cstdint>

namespace qvk::utils {

// The sum of all bytes, modulo 2^32 ("abc" gives 294).
QVK_API std::uint32_t checksum_v1(const void* bytes, std::uint64_t length);
// Fletcher-16: s2 * 256 + s1 with both sums modulo 255 ("abc" gives 0x4C27).
QVK_API std::uint32_t checksum_v2(const void* bytes, std::uint64_t length);

} // namespace qvk::utils
