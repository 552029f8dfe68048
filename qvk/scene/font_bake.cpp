// Font: the TrueType bake by stb_truetype, apart from the object so that it
// can be exercised on its own. The font data goes through the shared table
// check first (qvk/assets/truetype_check.h).
#include "qvk/assets/truetype_check.h"
#include "qvk/scene/font_private.h"

#include <stb/stb_truetype.h>

#include <cmath>
#include <cstddef>
#include <new>

namespace qvk {

static_assert(sizeof(Font::BakedChar) == sizeof(stbtt_bakedchar));
static_assert(offsetof(Font::BakedChar, x0) == offsetof(stbtt_bakedchar, x0));
static_assert(offsetof(Font::BakedChar, y1) == offsetof(stbtt_bakedchar, y1));
static_assert(offsetof(Font::BakedChar, x_offset) == offsetof(stbtt_bakedchar, xoff));
static_assert(offsetof(Font::BakedChar, y_offset) == offsetof(stbtt_bakedchar, yoff));
static_assert(offsetof(Font::BakedChar, x_advance) == offsetof(stbtt_bakedchar, xadvance));

namespace {

// The baker computes width x height in an int.
constexpr int BAKE_MAX_SIDE = 16384;

} // namespace

FontBakeResult font_bake(const unsigned char* data, std::uint64_t size, float pixel_height, int w, int h,
                         int first, int count, Font::BakedChar** chars, unsigned char** image, int* fitted) {
    *chars = nullptr;
    *image = nullptr;
    *fitted = 0;
    if (!data || size == 0) return FontBakeResult::NO_DATA;
    // The advance table has a row for every code below 65536, no more.
    if (count <= 0 || first < 0 || std::int64_t(first) + count > std::int64_t(Font::ADVANCE_TABLE_SIZE))
        return FontBakeResult::BAD_RANGE;
    if (w <= 0 || h <= 0 || w > BAKE_MAX_SIDE || h > BAKE_MAX_SIDE || !(pixel_height > 0.0f) ||
        !std::isfinite(pixel_height))
        return FontBakeResult::BAD_SIZE;
    if (!truetype_glyphs_ok(data, size, first, count)) return FontBakeResult::NOT_A_FONT;
    Font::BakedChar* baked = new (std::nothrow) Font::BakedChar[static_cast<std::size_t>(count)]();
    unsigned char* pixels = new (std::nothrow) unsigned char[std::size_t(w) * std::size_t(h)]();
    if (!baked || !pixels) {
        delete[] baked;
        delete[] pixels;
        return FontBakeResult::NO_MEMORY;
    }
    // 0 or -i: characters from i on did not fit (stb stops there).
    const int narrow = truetype_chars_fitting_width(data, pixel_height, w, first, count);
    const int result = narrow > 0 ? stbtt_BakeFontBitmap(data, 0, pixel_height, pixels, w, h, first, narrow,
                                                         reinterpret_cast<stbtt_bakedchar*>(baked))
                                  : 0;
    *fitted = result > 0 ? narrow : -result;
    *chars = baked;
    *image = pixels;
    return FontBakeResult::OK;
}

} // namespace qvk
