/*
 * Decides whether font bytes can be loaded by walking the table directory with bounds checks
 * before stb_truetype sees them. The checks build on each other: header, then directory size, then
 * each table's range, then minimum lengths, then the cmap's inner offsets. Each makes the reads of
 * the next one legal, so their order must stay. The result is a fixed text naming the first check
 * that failed, or null, and no state is kept between calls.
 */
#include "qvk/gui/imgui_font_check_private.h"

#include <stb/stb_truetype.h>

#include <climits>
#include <cstdint>
#include <cstring>

namespace qvk::imgui::detail {

namespace {

// Big-endian, as font files are. The casts come before the shifts because a byte of 0x80 or more
// shifted by 24 would overflow an int.
std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint16_t be16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

struct Table {
    // Counted from the start of the file.
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    bool found = false;
};

// The tables stbtt_InitFont reads, with the least length each must have
// for the fields it reads at fixed offsets.
struct Need {
    // Four characters and the terminator. Only the four are compared, so "CFF " needs its space.
    const char tag[5];
    std::uint32_t min_length;
    bool required;
};
// cmap must stay first: the code below takes it as found[0].
constexpr Need NEEDS[] = {{"cmap", 4, true},  {"head", 54, true}, {"hhea", 36, true}, {"hmtx", 0, true},
                          {"loca", 0, false}, {"glyf", 0, false}, {"maxp", 6, false}, {"kern", 0, false},
                          {"GPOS", 0, false}, {"CFF ", 0, false}};

} // namespace

const char* font_bytes_refusal(const unsigned char* bytes, std::size_t size) {
    if (bytes == nullptr || size == 0) return "no font bytes";
    // The size is later passed on as an int.
    if (size > static_cast<std::size_t>(INT_MAX)) return "font larger than 2 GiB";
    if (size < 12) return "too short for a TrueType font";
    const std::uint32_t version = be32(bytes);
    const bool sfnt =
        version == 0x00010000u || version == 0x74727565u /* true */ || version == 0x4F54544Fu /* OTTO */;
    if (!sfnt) return "not a TrueType or OpenType font";
    const std::size_t tables = be16(bytes + 4);
    if (12 + tables * 16 > size) return "table directory past the end";
    Table found[sizeof NEEDS / sizeof NEEDS[0]];
    for (std::size_t i = 0; i < tables; ++i) {
        const unsigned char* record = bytes + 12 + i * 16;
        // A 16 byte record: tag, checksum, offset, length. The checksum is not looked at.
        const std::uint32_t offset = be32(record + 8), length = be32(record + 12);
        // Summed in 64 bits: offset 0xfffffff0 with length 0x20 would wrap to 0x10 in 32 bits and
        // pass.
        if (std::uint64_t(offset) + length > size) return "a table lies past the end";
        for (std::size_t n = 0; n < sizeof NEEDS / sizeof NEEDS[0]; ++n)
            if (std::memcmp(record, NEEDS[n].tag, 4) == 0) found[n] = {offset, length, true};
    }
    for (std::size_t n = 0; n < sizeof NEEDS / sizeof NEEDS[0]; ++n) {
        if (NEEDS[n].required && !found[n].found) return "a required table is missing";
        if (found[n].found && found[n].length < NEEDS[n].min_length) return "a table is too short";
    }
    // cmap: every subtable record and the subtable's format word inside it.
    const Table& cmap = found[0];
    // Readable because cmap is known to be present and at least 4 bytes long.
    const std::size_t subtables = be16(bytes + cmap.offset + 2);
    if (4 + subtables * 8 > cmap.length) return "cmap records past the table";
    for (std::size_t i = 0; i < subtables; ++i) {
        // A subtable's offset counts from the start of cmap, not of the file.
        const std::uint32_t sub = be32(bytes + cmap.offset + 4 + i * 8 + 4);
        if (std::uint64_t(sub) + 4 > cmap.length) return "a cmap subtable lies past the table";
    }
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, bytes, 0)) return "stb_truetype refuses the font";
    return nullptr;
}

} // namespace qvk::imgui::detail
