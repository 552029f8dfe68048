/*
 * Each checksum is one pass over the buffer with no state kept between calls.
 */
#include "qvk/utils/checksum.h"

namespace qvk::utils {

std::uint32_t checksum_v1(const void* bytes, std::uint64_t length) {
    if (bytes == nullptr) return 0;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < length; ++i)
        sum += p[i];
    return static_cast<std::uint32_t>(sum);
}

std::uint32_t checksum_v2(const void* bytes, std::uint64_t length) {
    if (bytes == nullptr) return 0;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t s1 = 0;
    std::uint32_t s2 = 0;
    // Over "abc" s1 runs 97, 195, 39 and s2 runs 97, 37, 76, so the result is 76 * 256 + 39.
    for (std::uint64_t i = 0; i < length; ++i) {
        s1 = (s1 + p[i]) % 255;
        s2 = (s2 + s1) % 255;
    }
    return s2 * 256 + s1;
}

} // namespace qvk::utils
