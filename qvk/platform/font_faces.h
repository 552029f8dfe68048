#pragma once
// System font faces for bitmap text: a family found by fontconfig, its glyphs
// rendered by FreeType as 1-bit bitmaps.
#include "qvk/api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvk::platform {

struct FontFace;

// One glyph as FreeType renders it in mono: rows top first, `pitch` bytes a
// row, the leftmost pixel in the highest bit.
struct MonoGlyph {
    int width = 0;
    int rows = 0;
    int pitch = 0;
    int left = 0;    // pen to the bitmap's left edge
    int top = 0;     // baseline to the bitmap's top row
    int advance = 0; // pixels
    std::vector<uint8_t> bits;
};

// The face fontconfig picks for `family` (taken as a family name, never
// parsed as a pattern; empty or null means "Arial"), bold when asked, sized
// from `height` as a cell height (positive) or an em height (negative).
// Null when no face matches or FreeType cannot size it.
QVK_API FontFace* font_face_open(const char* family, int64_t height, bool bold);
QVK_API void font_face_close(FontFace* face);
// The file and face index fontconfig chose, and the pixels per em used.
QVK_API std::string font_face_file(const FontFace* face);
QVK_API int font_face_index(const FontFace* face);
QVK_API int font_face_pixels_per_em(const FontFace* face);
// Pixels per em for a height read the way the face is sized above.
QVK_API int font_face_height_to_em(const FontFace* face, int64_t height);
// False for a code point the face cannot render; an empty glyph (a space)
// is true with no rows.
QVK_API bool font_face_render_glyph(FontFace* face, uint32_t code_point, MonoGlyph* out);

} // namespace qvk::platform
