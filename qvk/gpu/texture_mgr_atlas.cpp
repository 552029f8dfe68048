// The TrueType glyph atlas of the texture manager: characters 0 to 254 baked
// by stb_truetype into one single-channel 8-bit texture. The baker keeps no
// placement data here; the texture is the whole product.
//
// stb_truetype trusts the font's offsets and is never told the file's size,
// so the table directory is checked against the file before the font is
// handed over: a file that is not a font, or one cut short, is refused
// instead of being read past its end.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <stb/stb_truetype.h>

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr.h"

namespace qvk {

namespace {

constexpr int ATLAS_FIRST_CHAR = 0;
constexpr int ATLAS_NUM_CHARS = 255;
// The baker computes width x height in an int.
constexpr int ATLAS_MAX_SIDE = 16384;

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint16_t be16(const unsigned char* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// A TrueType or OpenType file whose tables all lie inside it.
bool table_directory_ok(const std::vector<unsigned char>& font) {
    if (font.size() < 12) return false;
    const std::uint32_t version = be32(font.data());
    const bool known = version == 0x00010000u || version == 0x74727565u /* "true" */ ||
                       version == 0x4F54544Fu /* "OTTO" */ || version == 0x00000001u;
    if (!known) return false;
    const std::uint64_t tables = be16(font.data() + 4);
    if (tables == 0 || 12 + tables * 16 > font.size()) return false;
    for (std::uint64_t i = 0; i < tables; ++i) {
        const unsigned char* record = font.data() + 12 + i * 16;
        const std::uint64_t offset = be32(record + 8), length = be32(record + 12);
        if (offset + length > font.size()) return false;
    }
    stbtt_fontinfo info;
    return stbtt_InitFont(&info, font.data(), 0) != 0;
}

bool read_whole_file(const char* file, std::vector<unsigned char>* out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

bool TextureMgr::load_texture_2d_from_truetype_file(Texture* texture, const char* font_file,
                                                    float pixel_height, int width, int height) {
    if (!texture || !font_file || !texture->get_data_ptr()) return false;
    LogMgr& log = LogMgr::get();
    if (width <= 0 || height <= 0 || width > ATLAS_MAX_SIDE || height > ATLAS_MAX_SIDE ||
        !(pixel_height > 0.0f) || !std::isfinite(pixel_height)) {
        log.tracef_error("*** TextureMgr - glyph atlas of %d x %d at pixel height %f refused (%s)", width,
                         height, static_cast<double>(pixel_height), font_file);
        return false;
    }
    std::vector<unsigned char> font;
    if (!read_whole_file(font_file, &font)) {
        log.tracef_error("*** TextureMgr - unable to open font file (%s)", font_file);
        return false;
    }
    if (!table_directory_ok(font)) {
        log.tracef_error("*** TextureMgr - font file (%s) is not a TrueType font", font_file);
        return false;
    }
    std::vector<unsigned char> bitmap(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    std::vector<stbtt_bakedchar> placement(ATLAS_NUM_CHARS);
    const int baked = stbtt_BakeFontBitmap(font.data(), 0, pixel_height, bitmap.data(), width, height,
                                           ATLAS_FIRST_CHAR, ATLAS_NUM_CHARS, placement.data());
    // 0 or below: only some characters (or none) fit; the atlas would be
    // missing glyphs that its users expect to find.
    if (baked <= 0) {
        log.tracef_error(
            "*** TextureMgr - the glyphs of font (%s) at pixel height %.1f do not fit in %d x %d", font_file,
            static_cast<double>(pixel_height), width, height);
        return false;
    }
    Image image;
    if (!image.create(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), 1,
                      PIXEL_FORMAT_R_U8, true, true))
        return false;
    std::memcpy(image.pixels_u8, bitmap.data(), bitmap.size());
    const bool ok = texture->load_from_image(&image);
    texture->get_data_ptr()->texture_type = TEXTURE_TYPE_2D;
    return ok;
}

} // namespace qvk
