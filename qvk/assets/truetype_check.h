#pragma once
// stb_truetype trusts the offsets a font file gives and is never told the
// file's size, so a font is handed to it only once its table directory has
// been checked against the bytes it came in: a file that is not a font, or
// one cut short, is refused instead of being read past its end.
#include <cstdint>

namespace qvk {

// A TrueType font whose tables all lie inside its `size` bytes, whose set-up
// reads stay inside them and that stb_truetype accepts (font offset 0).
bool truetype_table_directory_ok(const unsigned char* data, std::uint64_t size);

// The directory check, then every read stb_truetype makes to bake characters
// first to first + count - 1 (their cmap lookups, metrics, boxes and
// outlines, composite glyphs followed) lies inside the font. Fonts with CFF
// outlines are refused: stb reads those through a window of its own size.
bool truetype_glyphs_ok(const unsigned char* data, std::uint64_t size, int first, int count);

// Of characters first to first + count - 1, how many in a row from the first
// are narrow enough for a bake `width` pixels wide at that pixel height: stb
// asserts (and aborts) on a glyph wider than its bitmap. Only for a font that
// truetype_glyphs_ok accepted for those characters.
int truetype_chars_fitting_width(const unsigned char* data, float pixel_height, int width, int first,
                                 int count);

} // namespace qvk
