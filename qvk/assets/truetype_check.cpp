// The checks replay what stb_truetype reads, at the same offsets and in the
// same order, with every read bounded by the font's size: where stb would
// read past the end (or stop on one of its assertions, or recurse without
// end through composite glyphs), the font is refused.
#include "qvk/assets/truetype_check.h"

#include <stb/stb_truetype.h>

#include <cstring>
#include <vector>

namespace qvk {

namespace {

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint16_t be16(const unsigned char* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// stb computes offsets in 32-bit ints: a font below 2 GiB keeps them exact.
constexpr std::uint64_t MAX_FONT_SIZE = 0x7FFFFFFFu;
// Composite glyphs nest; stb follows them without a limit (a cycle never
// ends) and follows every reference again (a chain of shared components
// multiplies the work): both are bounded here.
constexpr int MAX_COMPOSITE_DEPTH = 16;
constexpr std::uint64_t MAX_GLYPH_VISITS = 1u << 16;
// Outline points of one character, its components' together: no more than a
// simple glyph may hold, so that components cannot multiply what stb
// allocates and sorts for one character.
constexpr std::uint64_t MAX_CHAR_POINTS = 1u << 16;

// Reads of the font's bytes that fail outside them.
struct Reader {
    const unsigned char* data;
    std::uint64_t size;

    bool u8(std::uint64_t at, std::uint32_t* v) const {
        if (at >= size) return false;
        *v = data[at];
        return true;
    }
    bool u16(std::uint64_t at, std::uint32_t* v) const {
        if (at > size || size - at < 2) return false;
        *v = be16(data + at);
        return true;
    }
    bool u32(std::uint64_t at, std::uint32_t* v) const {
        if (at > size || size - at < 4) return false;
        *v = be32(data + at);
        return true;
    }
};

struct TableRecord {
    std::uint64_t offset = 0, length = 0;
    bool found = false;
};

// The first record with that tag, as stb's lookup finds it.
TableRecord find_table(const unsigned char* data, std::uint64_t tables, const char* tag) {
    TableRecord t;
    for (std::uint64_t i = 0; i < tables; ++i) {
        const unsigned char* record = data + 12 + i * 16;
        if (std::memcmp(record, tag, 4) != 0) continue;
        t.offset = be32(record + 8);
        t.length = be32(record + 12);
        t.found = true;
        return t;
    }
    return t;
}

// cmap lookup of one code, as stbtt_FindGlyphIndex does it.
bool glyph_of(const Reader& r, std::uint64_t map, std::uint32_t code, std::uint32_t* glyph) {
    *glyph = 0;
    std::uint32_t format = 0;
    if (!r.u16(map, &format)) return false;
    if (format == 0) {
        std::uint32_t bytes = 0;
        if (!r.u16(map + 2, &bytes)) return false;
        if (std::int64_t(code) < std::int64_t(bytes) - 6) return r.u8(map + 6 + code, glyph);
        return true;
    }
    if (format == 6) {
        std::uint32_t first = 0, count = 0;
        if (!r.u16(map + 6, &first) || !r.u16(map + 8, &count)) return false;
        if (code >= first && code < first + count)
            return r.u16(map + 10 + std::uint64_t(code - first) * 2, glyph);
        return true;
    }
    if (format == 4) {
        std::uint32_t segcount = 0, search_range = 0, entry_selector = 0, range_shift = 0;
        if (!r.u16(map + 6, &segcount) || !r.u16(map + 8, &search_range) ||
            !r.u16(map + 10, &entry_selector) || !r.u16(map + 12, &range_shift))
            return false;
        segcount >>= 1, search_range >>= 1, range_shift >>= 1;
        if (code > 0xFFFF) return true;
        const std::uint64_t end_count = map + 14;
        std::uint64_t search = end_count;
        std::uint32_t v = 0;
        if (!r.u16(search + range_shift * 2, &v)) return false;
        if (code >= v) search += range_shift * 2;
        // stb's search is a 32-bit unsigned offset: it may step below the
        // table and wrap, which no font of ours survives.
        if (search < 2) return false;
        search -= 2;
        while (entry_selector) {
            search_range >>= 1;
            if (!r.u16(search + search_range * 2, &v)) return false;
            if (code > v) search += search_range * 2;
            --entry_selector;
        }
        search += 2;
        const std::uint32_t item = static_cast<std::uint16_t>((search - end_count) >> 1);
        std::uint32_t start = 0, last = 0, offset = 0;
        if (!r.u16(map + 14 + segcount * 2 + 2 + 2 * item, &start) || !r.u16(end_count + 2 * item, &last))
            return false;
        if (code < start || code > last) return true;
        if (!r.u16(map + 14 + segcount * 6 + 2 + 2 * item, &offset)) return false;
        if (offset == 0) {
            std::uint32_t delta = 0;
            if (!r.u16(map + 14 + segcount * 4 + 2 + 2 * item, &delta)) return false;
            *glyph = static_cast<std::uint16_t>(code + static_cast<std::int16_t>(delta));
            return true;
        }
        return r.u16(offset + std::uint64_t(code - start) * 2 + map + 14 + segcount * 6 + 2 + 2 * item,
                     glyph);
    }
    if (format == 12 || format == 13) {
        std::uint32_t groups = 0;
        if (!r.u32(map + 12, &groups)) return false;
        std::int32_t low = 0, high = static_cast<std::int32_t>(groups);
        while (low < high) {
            const std::int32_t mid = low + ((high - low) >> 1);
            const std::uint64_t at = map + 16 + std::uint64_t(mid) * 12;
            std::uint32_t start = 0, end = 0, start_glyph = 0;
            if (!r.u32(at, &start) || !r.u32(at + 4, &end)) return false;
            if (code < start) {
                high = mid;
            } else if (code > end) {
                low = mid + 1;
            } else {
                if (!r.u32(at + 8, &start_glyph)) return false;
                *glyph = format == 12 ? start_glyph + code - start : start_glyph;
                return true;
            }
        }
        return true;
    }
    // stb asserts on every other format.
    return false;
}

struct GlyphChecker {
    Reader r;
    const stbtt_fontinfo& info;
    std::vector<bool> checked;
    std::uint64_t visits = 0;
    std::uint64_t points = 0;

    // A negative offset reads before the font.
    bool u16_at(std::int64_t at, std::uint32_t* v) const { return at >= 0 && r.u16(std::uint64_t(at), v); }
    bool u32_at(std::int64_t at, std::uint32_t* v) const { return at >= 0 && r.u32(std::uint64_t(at), v); }

    // The glyph's offset in the file, -1 for none (stbtt__GetGlyfOffset).
    // Glyph numbers are stb's ints: a cmap may give a negative one.
    bool offset_of(std::int64_t glyph, std::int64_t* at) const {
        *at = -1;
        if (glyph >= info.numGlyphs) return true;
        std::uint32_t g1 = 0, g2 = 0;
        const std::int64_t loca = info.loca, glyf = info.glyf;
        if (info.indexToLocFormat == 0) {
            if (!u16_at(loca + glyph * 2, &g1) || !u16_at(loca + glyph * 2 + 2, &g2)) return false;
            g1 *= 2, g2 *= 2;
        } else if (info.indexToLocFormat == 1) {
            if (!u32_at(loca + glyph * 4, &g1) || !u32_at(loca + glyph * 4 + 4, &g2)) return false;
        } else {
            return true;
        }
        if (g1 == g2) return true;
        *at = glyf + std::int64_t(g1);
        return std::uint64_t(*at) < MAX_FONT_SIZE;
    }

    bool hmetrics_ok(std::int64_t glyph) const {
        std::uint32_t long_metrics = 0, v = 0;
        if (!r.u16(std::uint64_t(info.hhea) + 34, &long_metrics)) return false;
        const std::int64_t hmtx = info.hmtx, n = long_metrics;
        if (glyph < n) return u16_at(hmtx + 4 * glyph, &v) && u16_at(hmtx + 4 * glyph + 2, &v);
        return u16_at(hmtx + 4 * (n - 1), &v) && u16_at(hmtx + 4 * n + 2 * (glyph - n), &v);
    }

    bool simple_ok(std::uint64_t g, std::uint32_t contours) {
        const std::uint64_t end_points = g + 10;
        std::uint32_t instructions = 0, last = 0;
        if (!r.u16(end_points + contours * 2, &instructions) || !r.u16(end_points + contours * 2 - 2, &last))
            return false;
        const std::uint32_t n = last + 1;
        points += n;
        if (points > MAX_CHAR_POINTS) return false;
        std::uint64_t p = end_points + contours * 2 + 2 + instructions;
        std::vector<std::uint8_t> flags(n);
        std::uint32_t flag = 0, repeat = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (repeat == 0) {
                if (!r.u8(p++, &flag)) return false;
                if ((flag & 8) && !r.u8(p++, &repeat)) return false;
            } else {
                --repeat;
            }
            flags[i] = static_cast<std::uint8_t>(flag);
        }
        for (const std::uint32_t short_bit : {2u, 4u}) {
            const std::uint32_t same_bit = short_bit == 2 ? 16u : 32u;
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint32_t f = flags[i];
                const std::uint64_t bytes = (f & short_bit) ? 1 : ((f & same_bit) ? 0 : 2);
                if (bytes > 0 && (p + bytes > r.size)) return false;
                p += bytes;
            }
        }
        // The contour walk: each contour's end is read where stb reads it,
        // and a contour that starts off the curve looks at the next point,
        // which must exist.
        std::uint32_t next_move = 0, j = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (next_move != i) continue;
            // More contours than the glyph declares would outgrow stb's
            // vertex array.
            if (j >= contours) return false;
            if (!(flags[i] & 1)) {
                if (i + 1 >= n) return false;
                if (flags[i + 1] & 1) ++i;
            }
            std::uint32_t end = 0;
            if (!r.u16(end_points + std::uint64_t(j) * 2, &end)) return false;
            next_move = 1 + end;
            ++j;
        }
        return true;
    }

    bool composite_ok(std::uint64_t g, int depth) {
        std::uint64_t p = g + 10;
        for (bool more = true; more;) {
            std::uint32_t flags = 0, component = 0, v = 0;
            if (!r.u16(p, &flags) || !r.u16(p + 2, &component)) return false;
            p += 4;
            // Without x and y values stb asserts.
            if (!(flags & 2)) return false;
            p += (flags & 1) ? 4 : 2;
            if (flags & (1 << 3))
                p += 2;
            else if (flags & (1 << 6))
                p += 4;
            else if (flags & (1 << 7))
                p += 8;
            if (p > r.size || !r.u8(p - 1, &v)) return false;
            if (!glyph_ok(static_cast<std::uint16_t>(component), depth + 1)) return false;
            more = (flags & (1 << 5)) != 0;
        }
        return true;
    }

    // The bake reads a character's metrics, box and outline; components
    // only their outline.
    bool glyph_ok(std::int64_t glyph, int depth) {
        if (depth > MAX_COMPOSITE_DEPTH || ++visits > MAX_GLYPH_VISITS) return false;
        const bool memo = depth == 0 && glyph >= 0 && std::uint64_t(glyph) < checked.size();
        if (memo && checked[std::size_t(glyph)]) return true;
        if (depth == 0) points = 0;
        if (depth == 0 && !hmetrics_ok(glyph)) return false;
        std::int64_t g = -1;
        if (!offset_of(glyph, &g)) return false;
        if (g >= 0) {
            std::uint32_t contours = 0, box[4] = {};
            // The header's box sizes a baked character's bitmap: an inverted
            // one makes stb clear a negative width.
            if (!r.u16(std::uint64_t(g), &contours)) return false;
            for (int k = 0; k < 4; ++k)
                if (!r.u16(std::uint64_t(g) + 2 + 2 * std::uint64_t(k), &box[k])) return false;
            if (depth == 0 &&
                (std::int16_t(box[0]) > std::int16_t(box[2]) || std::int16_t(box[1]) > std::int16_t(box[3])))
                return false;
            const std::int16_t n = static_cast<std::int16_t>(contours);
            if (n > 0 && !simple_ok(std::uint64_t(g), std::uint32_t(n))) return false;
            if (n < 0 && !composite_ok(std::uint64_t(g), depth)) return false;
        }
        if (memo) checked[std::size_t(glyph)] = true;
        return true;
    }
};

} // namespace

bool truetype_table_directory_ok(const unsigned char* data, std::uint64_t size) {
    if (!data || size < 12 || size > MAX_FONT_SIZE) return false;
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
    // What stb's set-up reads of the tables, before it reads them. Outlines
    // must be TrueType's: stb reads the CFF flavour through a window of its
    // own size, not the file's.
    const TableRecord head = find_table(data, tables, "head"), hhea = find_table(data, tables, "hhea");
    const TableRecord maxp = find_table(data, tables, "maxp"), cmap = find_table(data, tables, "cmap");
    const TableRecord glyf = find_table(data, tables, "glyf"), loca = find_table(data, tables, "loca");
    const TableRecord hmtx = find_table(data, tables, "hmtx");
    if (!head.found || head.length < 54 || !hhea.found || hhea.length < 36 || !cmap.found ||
        cmap.length < 4 || !hmtx.found || !glyf.found || !loca.found || (maxp.found && maxp.length < 6))
        return false;
    const std::uint64_t encodings = be16(data + cmap.offset + 2);
    if (4 + 8 * encodings > cmap.length) return false;
    stbtt_fontinfo info;
    return stbtt_InitFont(&info, data, 0) != 0;
}

bool truetype_glyphs_ok(const unsigned char* data, std::uint64_t size, int first, int count) {
    if (!truetype_table_directory_ok(data, size) || first < 0 || count < 0) return false;
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, data, 0)) return false;
    // stb scales by the pixel height over the ascender minus the descender.
    const std::int16_t ascender = static_cast<std::int16_t>(be16(data + info.hhea + 4));
    const std::int16_t descender = static_cast<std::int16_t>(be16(data + info.hhea + 6));
    if (ascender - descender <= 0) return false;
    GlyphChecker checker{Reader{data, size}, info, std::vector<bool>(65536, false)};
    for (std::int64_t code = first; code < std::int64_t(first) + count; ++code) {
        std::uint32_t glyph = 0;
        if (!glyph_of(checker.r, std::uint64_t(info.index_map), std::uint32_t(code), &glyph)) return false;
        if (!checker.glyph_ok(static_cast<std::int32_t>(glyph), 0)) return false;
    }
    return true;
}

int truetype_chars_fitting_width(const unsigned char* data, float pixel_height, int width, int first,
                                 int count) {
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, data, 0)) return 0;
    const float scale = stbtt_ScaleForPixelHeight(&info, pixel_height);
    // Glyph boxes are 16-bit: beyond this scale their pixels leave an int.
    if (!(scale > 0.0f) || scale > float(1 << 14)) return 0;
    for (int i = 0; i < count; ++i) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&info, stbtt_FindGlyphIndex(&info, first + i), scale, scale, &x0, &y0, &x1,
                                &y1);
        // The baker starts a row at x = 1 and keeps one column free after a glyph.
        if (std::int64_t(x1) - x0 + 1 >= width) return i;
    }
    return count;
}

} // namespace qvk
