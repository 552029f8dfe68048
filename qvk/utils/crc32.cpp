// CRC-32 on libdeflate, whose folding code runs several times faster than a
// table. libdeflate follows zlib's convention (it complements the value it is
// given and the value it returns), so our start value s is zlib's ~s.
#include "qvk/utils/crc32.h"

#include <libdeflate.h>

#include <cstdio>
#include <limits>
#include <string>

#include "qvk/utils/file_blocks.h"

namespace qvk::utils {

namespace {

// libdeflate takes size_t; on a 64-bit build that is the whole range, the
// loop only matters where size_t is narrower.
std::uint32_t crc32_continue(std::uint32_t zlib_value, const std::uint8_t* bytes, std::uint64_t length) {
    constexpr std::uint64_t largest = std::numeric_limits<std::size_t>::max();
    while (length > 0) {
        const std::size_t part = static_cast<std::size_t>(length < largest ? length : largest);
        zlib_value = libdeflate_crc32(zlib_value, bytes, part);
        bytes += part;
        length -= part;
    }
    return zlib_value;
}

void crc32_to_hex(std::uint32_t crc, char* out_text) {
    if (out_text != nullptr) std::snprintf(out_text, 9, "%08x", static_cast<unsigned>(crc));
}

} // namespace

std::uint32_t crc32_from_buffer(const void* bytes, std::uint64_t length, std::uint32_t start,
                                char* out_text) {
    if (bytes == nullptr && length > 0) return 0;
    const std::uint32_t crc = crc32_continue(~start, static_cast<const std::uint8_t*>(bytes), length);
    crc32_to_hex(crc, out_text);
    return crc;
}

std::uint32_t crc32_from_str(const char* text, char* out_text) {
    if (text == nullptr) return 0;
    return crc32_from_buffer(text, std::char_traits<char>::length(text), 0xFFFFFFFFu, out_text);
}

std::uint32_t crc32_from_file(const char* path, char* out_text) {
    std::uint32_t crc = 0;
    const bool read = file_read_blocks(path, [&](const std::uint8_t* block, std::size_t size) {
        crc = libdeflate_crc32(crc, block, size);
        return true;
    });
    if (!read) return 0;
    crc32_to_hex(crc, out_text);
    return crc;
}

} // namespace qvk::utils
