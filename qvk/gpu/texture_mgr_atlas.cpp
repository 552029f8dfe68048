// The TrueType glyph atlas of the texture manager: characters 0 to 254 baked
// by stb_truetype into one single-channel 8-bit texture. The baker keeps no
// placement data here; the texture is the whole product.
//
// The font goes through the shared checks first (qvk/assets/truetype_check.h):
// every read stb makes for the atlas's characters must lie inside the file,
// and every glyph must be narrower than the atlas (stb asserts otherwise).
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <stb/stb_truetype.h>

#include "qvk/assets/truetype_check.h"
#include "qvk/core/log_mgr.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr.h"

namespace qvk {

namespace {

constexpr int ATLAS_FIRST_CHAR = 0;
constexpr int ATLAS_NUM_CHARS = 255;
// The baker computes width x height in an int.
constexpr int ATLAS_MAX_SIDE = 16384;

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
    if (!truetype_glyphs_ok(font.data(), font.size(), ATLAS_FIRST_CHAR, ATLAS_NUM_CHARS)) {
        log.tracef_error("*** TextureMgr - font file (%s) is not a TrueType font", font_file);
        return false;
    }
    std::vector<unsigned char> bitmap(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    std::vector<stbtt_bakedchar> placement(ATLAS_NUM_CHARS);
    const bool narrow = truetype_chars_fitting_width(font.data(), pixel_height, width, ATLAS_FIRST_CHAR,
                                                     ATLAS_NUM_CHARS) == ATLAS_NUM_CHARS;
    const int baked = !narrow
                          ? 0
                          : stbtt_BakeFontBitmap(font.data(), 0, pixel_height, bitmap.data(), width, height,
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
