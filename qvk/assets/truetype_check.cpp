#include "qvk/assets/truetype_check.h"

#include <stb/stb_truetype.h>

namespace qvk {

namespace {

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint16_t be16(const unsigned char* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

} // namespace

bool truetype_table_directory_ok(const unsigned char* data, std::uint64_t size) {
    if (!data || size < 12) return false;
    const std::uint32_t version = be32(data);
    const bool known = version == 0x00010000u || version == 0x74727565u /* "true" */ ||
                       version == 0x4F54544Fu /* "OTTO" */ || version == 0x00000001u;
    if (!known) return false;
    const std::uint64_t tables = be16(data + 4);
    if (tables == 0 || 12 + tables * 16 > size) return false;
    for (std::uint64_t i = 0; i < tables; ++i) {
        const unsigned char* record = data + 12 + i * 16;
        const std::uint64_t offset = be32(record + 8), length = be32(record + 12);
        if (offset + length > size) return false;
    }
    stbtt_fontinfo info;
    return stbtt_InitFont(&info, data, 0) != 0;
}

} // namespace qvk
