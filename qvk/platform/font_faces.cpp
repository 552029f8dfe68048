/*
 * Finds a scalable system font through fontconfig, opens it with FreeType and renders single
 * glyphs as 1-bit bitmaps. font_face_open runs the steps in order: file lookup, library, face,
 * height conversion, pixel size; when one fails, the unique_ptr frees what exists so far. Each
 * FontFace owns its own FT_Library and belongs to the caller until font_face_close. Rendering goes
 * through the face's one glyph slot, so two threads must not render from the same face at once.
 */
#include "qvk/platform/font_faces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qvk::platform {

struct FontFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string file;
    int index = 0;
    int pixels_per_em = 0;

    // The face goes first: FT_Done_FreeType frees the faces of its library too, and the face
    // handle would dangle after it.
    ~FontFace() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

namespace {

// Sizes past this are no bitmap font anyone draws, and would only make
// FreeType allocate huge glyphs.
constexpr int MAX_PIXELS_PER_EM = 1024;

// The file of the best match for the family. The name goes in as a family
// value, so a text like "Sans:style=Italic" stays one (unknown) family.
bool face_file_find(const char* family, bool bold, std::string* file, int* index) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return false;
    FcChar8* path = nullptr;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr;
    // The path points into the match pattern, so it is copied before that pattern is destroyed.
    if (found) *file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    FcPatternDestroy(match);
    return found;
}

} // namespace

// Returns 0 for a height that gives no usable size. A height of -16 is an em of 16 pixels. A
// height of 32 on a face with 2048 units per em, Windows ascent 1854 and descent 434 gives 32 *
// 2048 / 2288 = 28.6, rounded to 29.
int font_face_height_to_em(const FontFace* face, int64_t height) {
    if (face == nullptr || face->face == nullptr) return 0;
    // The range is tested before the sign is flipped, so the lowest int64_t, which has no positive
    // counterpart, is never negated.
    if (height < 0) return height < -MAX_PIXELS_PER_EM ? 0 : static_cast<int>(-height);
    if (height == 0 || height > MAX_PIXELS_PER_EM) return 0;
    // A cell height: the em scaled so that the Windows ascent plus descent
    // (or, without an OS/2 table, the face's ascender minus descender) fills it.
    long cell_units = static_cast<long>(face->face->ascender) - face->face->descender;
    // FreeType marks a missing OS/2 table with version 0xFFFF. Such a table, or one whose two
    // Windows values are both zero, leaves the ascender and descender in use.
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face->face, FT_SFNT_OS2)))
        if (os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0)
            cell_units = static_cast<long>(os2->usWinAscent) + os2->usWinDescent;
    if (cell_units <= 0) return 0;
    const double em = static_cast<double>(height) * face->face->units_per_EM / static_cast<double>(cell_units);
    // A tiny cell height could round down to 0, which callers read as failure.
    return std::max(1, static_cast<int>(std::lround(em)));
}

FontFace* font_face_open(const char* family, int64_t height, bool bold) {
    if (family == nullptr || family[0] == '\0') family = "Arial";
    auto face = std::make_unique<FontFace>();
    if (!face_file_find(family, bold, &face->file, &face->index)) return nullptr;
    if (FT_Init_FreeType(&face->library) != 0) return nullptr;
    if (FT_New_Face(face->library, face->file.c_str(), face->index, &face->face) != 0) return nullptr;
    // The conversion reads the face's metrics, so it has to follow FT_New_Face.
    face->pixels_per_em = font_face_height_to_em(face.get(), height);
    if (face->pixels_per_em == 0) return nullptr;
    // A width of 0 tells FreeType to use the height for both directions.
    if (FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(face->pixels_per_em)) != 0) return nullptr;
    return face.release();
}

void font_face_close(FontFace* face) {
    delete face;
}

std::string font_face_file(const FontFace* face) {
    return face != nullptr ? face->file : std::string();
}

int font_face_index(const FontFace* face) {
    return face != nullptr ? face->index : 0;
}

int font_face_pixels_per_em(const FontFace* face) {
    return face != nullptr ? face->pixels_per_em : 0;
}

bool font_face_render_glyph(FontFace* face, uint32_t code_point, MonoGlyph* out) {
    if (face == nullptr || out == nullptr) return false;
    *out = MonoGlyph{};
    // Index 0 is the font's missing-glyph box, so an unmapped code point fails here instead of
    // drawing that box.
    const FT_UInt index = FT_Get_Char_Index(face->face, code_point);
    if (index == 0) return false;
    if (FT_Load_Glyph(face->face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
        return false;
    const FT_GlyphSlot slot = face->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // The pixel mode matters only when there are rows to copy; a blank glyph passes and ends up
    // with empty bits.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.rows != 0) return false;
    out->width = static_cast<int>(bitmap.width);
    out->rows = static_cast<int>(bitmap.rows);
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    // The advance is in 1/64 pixel: 640 becomes 10.
    out->advance = static_cast<int>(slot->advance.x >> 6);
    // Rows are packed to whole bytes: a width of 10 takes (10 + 7) / 8 = 2. FreeType may pad its
    // rows further, which is why they are copied one at a time.
    const int row_bytes = (out->width + 7) / 8;
    out->pitch = row_bytes;
    out->bits.resize(static_cast<size_t>(row_bytes) * out->rows);
    for (int row = 0; row < out->rows; ++row) {
        // A negative pitch means FreeType stored the rows bottom first.
        const int source_row = bitmap.pitch >= 0 ? row : out->rows - 1 - row;
        const unsigned char* from = bitmap.buffer + static_cast<ptrdiff_t>(source_row) * std::abs(bitmap.pitch);
        std::memcpy(out->bits.data() + static_cast<size_t>(row) * row_bytes, from, static_cast<size_t>(row_bytes));
    }
    return true;
}

} // namespace qvk::platform
