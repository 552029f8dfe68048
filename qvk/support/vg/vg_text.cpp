// The font stash and text: FreeType metrics laid out here, glyphs drawn by
// Cairo. A font's size is its ascender minus its descender (hhea), so a size
// of 18 gives lines of the same height as the baked-font renderer's.
//
// Sections: fonts; layout; line breaking; drawing.
#include "qvk/core/log_mgr.h"
#include "qvk/support/vg/vg_private.h"

#include <cairo/cairo-ft.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qvk::vg {

namespace {

// One library for the process: Cairo's font cache may outlive a context and
// frees its faces late, which must not find their library gone.
FT_Library freetype() {
    // Built on the first call and kept until the process ends. A failed start leaves null, which
    // stays null, and create_font() tests for it.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return library;
}

// The key's address is what names the user data slot on a Cairo face, so its contents don't
// matter.
cairo_user_data_key_t g_face_key;

// Cairo runs this when the last reference to a font face goes. From then on each raw FT_Face
// pointer to it is dangling.
void done_face(void* face) {
    FT_Done_Face(static_cast<FT_Face>(face));
}

Color scaled_alpha_text(Color c, float factor) {
    c.a *= factor;
    return c;
}

// A null end means str is NUL-terminated. str itself must not be null, so callers test it first.
const char* text_end(const char* str, const char* end) {
    return end != nullptr ? end : str + std::strlen(str);
}

enum class CharType { SPACE, NEWLINE, CHAR };

// SPACE marks where a row may break, NEWLINE forces a break, and CHAR is anything that counts
// towards a row's width. Scripts written without spaces are CHAR throughout and break by width
// alone.
CharType classify(uint32_t cp) {
    switch (cp) {
    case 9:
    case 11:
    case 12:
    case 32:
    case 0x00a0:
        return CharType::SPACE;
    case 10:
    case 13:
    case 0x0085:
        return CharType::NEWLINE;
    default:
        return CharType::CHAR;
    }
}

} // namespace

// Moves forward by at least one byte while text is left, so a loop that sets s to the result will
// end even on garbage. code_point is written only together with a true valid.
const char* utf8_next(const char* s, const char* end, uint32_t* code_point, bool* valid) {
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    const ptrdiff_t left = end - s;
    *valid = false;
    if (left <= 0) return end;
    const unsigned c = u[0];
    int length = 0;
    uint32_t cp = 0, min = 0;
    if (c < 0x80) {
        *code_point = c;
        *valid = true;
        return s + 1;
    }
    // The high bits of the lead byte give the sequence's length and the low bits start the code
    // point. min is the smallest value that needs that length. A stray continuation byte matches
    // no case and is skipped.
    if ((c & 0xe0) == 0xc0)
        length = 2, cp = c & 0x1f, min = 0x80;
    else if ((c & 0xf0) == 0xe0)
        length = 3, cp = c & 0x0f, min = 0x800;
    else if ((c & 0xf8) == 0xf0)
        length = 4, cp = c & 0x07, min = 0x10000;
    else
        return s + 1;
    // A sequence cut off by the end of the text is rejected before its missing bytes are read.
    if (left < length) return s + 1;
    // Each continuation byte adds six bits. For E2 82 AC, cp goes 0x2, 0x82, 0x20AC.
    for (int i = 1; i < length; ++i) {
        if ((u[i] & 0xc0) != 0x80) return s + 1;
        cp = cp << 6 | (u[i] & 0x3f);
    }
    // Rejects overlong forms, values past the Unicode range and surrogates. C0 80 decodes to 0,
    // below its min of 0x80, so it is refused rather than read as a NUL.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return s + 1;
    *code_point = cp;
    *valid = true;
    return s + length;
}

// --- fonts --------------------------------------------------------------------------------------

const Glyph& Font::glyph(uint32_t code_point) {
    // Glyphs are loaded once per code point. Elements of an unordered_map stay put when it grows,
    // so the pointers that layout() keeps in PlacedGlyph survive later insertions.
    auto found = glyphs.find(code_point);
    if (found != glyphs.end()) return found->second;
    Glyph g;
    // A character the font lacks gets index 0, the font's missing-glyph shape, and is cached like
    // the rest.
    g.index = FT_Get_Char_Index(face, code_point);
    // Unscaled loading gives font units, so one cached entry serves every text size. If loading
    // fails, the zero advance and empty box are cached, and the glyph takes no room.
    if (FT_Load_Glyph(face, g.index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        g.advance = static_cast<float>(m.horiAdvance);
        g.x0 = static_cast<float>(m.horiBearingX);
        g.x1 = static_cast<float>(m.horiBearingX + m.width);
        g.y1 = static_cast<float>(m.horiBearingY);
        // The bearing is the height of the ink's top above the baseline, so a glyph that hangs
        // below the baseline gets a negative y0.
        g.y0 = static_cast<float>(m.horiBearingY - m.height);
    }
    return glyphs.emplace(code_point, g).first->second;
}

// Returns the new font's id, or -1 after releasing whatever was opened. Names are not checked for
// duplicates.
int Context::create_font(const char* name, const char* path) {
    if (name == nullptr || path == nullptr) {
        LogMgr::get().trace_error("vg - create_font() - no name or file");
        return -1;
    }
    FT_Face face = nullptr;
    if (freetype() == nullptr || FT_New_Face(freetype(), path, 0, &face) != 0) {
        LogMgr::get().tracef_error("vg - create_font() - cannot read the font file '%s'", path);
        return -1;
    }
    // The descender is negative below the baseline, so this is the full height: 1900 and -500 give
    // 2400. It must be positive because later scales divide by it.
    const float units = static_cast<float>(face->ascender - face->descender);
    if (!FT_IS_SCALABLE(face) || units <= 0) {
        LogMgr::get().tracef_error("vg - create_font() - '%s' is not a scalable font", path);
        FT_Done_Face(face);
        return -1;
    }
    // Hinting is off here as it is in Font::glyph(), so the drawn shapes agree with the unhinted
    // advances used for layout.
    cairo_font_face_t* cairo_face = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
    // Once this succeeds, the Cairo face owns the FT_Face and frees it through done_face(). On
    // failure no destructor is attached, so both are released by hand, the Cairo face first
    // because it refers to the other.
    if (cairo_font_face_set_user_data(cairo_face, &g_face_key, face, done_face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(cairo_face);
        FT_Done_Face(face);
        return -1;
    }
    Font font;
    font.name = name;
    font.face = face;
    font.cairo_face = cairo_face;
    font.units = units;
    // Stored as fractions of units, so multiplying by a text size gives frame units. With 1900,
    // -500 and size 24 the ascender is 19 and the descender -5.
    font.ascender = face->ascender / units;
    font.descender = face->descender / units;
    // height is the distance between baselines, so what exceeds units is the gap: 2640 over 2400
    // gives 0.1. A font with a smaller height gets 0 instead of overlapping rows.
    font.line_gap = std::max(0.0f, (face->height - units) / units);
    p_->fonts.push_back(std::move(font));
    // An id is an index into fonts, and State holds it across calls, so entries must keep their
    // places.
    return static_cast<int>(p_->fonts.size()) - 1;
}

// The match is exact and the first one wins. A second font created under the same name can be
// selected only through its id.
int Context::find_font(const char* name) const {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < p_->fonts.size(); ++i)
        if (p_->fonts[i].name == name) return static_cast<int>(i);
    return -1;
}

int Context::font_count() const {
    return static_cast<int>(p_->fonts.size());
}

// An unknown name leaves the current font as it was.
bool Context::font_face(const char* name) {
    const int id = find_font(name);
    if (id < 0) {
        LogMgr::get().tracef_error("vg - font_face() - no font named '%s'",
                                   name != nullptr ? name : "(null)");
        return false;
    }
    p_->state().font = id;
    return true;
}

// The id is stored unchecked. current_font() tests the range at each use, and with a bad id the
// text calls do nothing.
void Context::font_face_id(int id) {
    p_->state().font = id;
}

void Context::font_size(float size) {
    p_->state().font_size = size;
}

// Given in the text's own units; text() scales it to pixels. The measuring methods don't widen
// their boxes for it.
void Context::font_blur(float blur) {
    p_->state().blur = blur;
}

void Context::letter_spacing(float spacing) {
    p_->state().letter_spacing = spacing;
}

// Multiplies the step between rows in text_box() and text_box_bounds(). The line height reported
// by text_metrics() leaves it out.
void Context::line_height(float factor) {
    p_->state().line_height = factor;
}

// One horizontal and one vertical flag, combined as bits. Where several of a group are set, the
// tests run centre before right, and top, middle, bottom in that order.
void Context::text_align(int align) {
    p_->state().align = align;
}

int Context::get_text_align() const {
    return p_->state().align;
}

// Null for an id out of range. The pointer goes into the fonts vector, so it must not be kept
// across create_font(), which may move the elements.
Font* Context::Private::current_font() {
    const int id = state().font;
    if (id < 0 || id >= static_cast<int>(fonts.size())) return nullptr;
    return &fonts[id];
}

// --- layout -------------------------------------------------------------------------------------

std::vector<PlacedGlyph> Context::Private::layout(Font& font, const char* str, const char* end,
                                                  float size) const {
    std::vector<PlacedGlyph> placed;
    // Turns font units into the text's units: size 18 with 2400 units gives 0.0075.
    const float scale = size / font.units;
    const float spacing = state().letter_spacing;
    const bool kerning = FT_HAS_KERNING(font.face);
    float x = 0;
    unsigned previous = 0;
    bool first = true;
    for (const char* s = str; s < end;) {
        uint32_t cp = 0;
        bool valid = false;
        const char* next = utf8_next(s, end, &cp, &valid);
        if (valid) {
            const Glyph& g = font.glyph(cp);
            // Kerning and letter spacing go in front of each glyph but the first, so a line has no
            // spacing after its end. With scale 0.01, a first advance of 500, kerning of -50 and
            // spacing 1, the second pen is 5 - 0.5 + 1 = 5.5.
            if (!first) {
                float kern = 0;
                FT_Vector delta;
                if (kerning && FT_Get_Kerning(font.face, previous, g.index, FT_KERNING_UNSCALED, &delta) == 0)
                    kern = static_cast<float>(delta.x) * scale;
                x += kern + spacing;
            }
            placed.push_back({s, next, cp, &g, x});
            x += g.advance * scale;
            previous = g.index;
            first = false;
        }
        // Invalid bytes place nothing and leave previous alone, so the glyphs on either side of
        // them are still kerned as a pair.
        s = next;
    }
    return placed;
}

namespace {

// The last pen position already holds all earlier advances, kerning and spacing, so only the last
// advance is added. This is the pen's travel, not the extent of the ink.
float advance_of(const std::vector<PlacedGlyph>& placed, float scale) {
    if (placed.empty()) return 0;
    return placed.back().x + placed.back().glyph->advance * scale;
}

float align_offset_x(int align, float width) {
    if (align & VG_ALIGN_CENTER) return -width * 0.5f;
    if (align & VG_ALIGN_RIGHT) return -width;
    return 0;
}

} // namespace

// The distance to add to y to reach the baseline, with y growing downwards. For ascender 19 and
// descender -5, top gives 19, bottom -5 and middle 7, which puts the line from 12 above y to 12
// below it.
float Context::Private::align_offset_y(const Font& font, float size) const {
    const int align = state().align;
    if (align & VG_ALIGN_TOP) return font.ascender * size;
    if (align & VG_ALIGN_MIDDLE) return (font.ascender + font.descender) * 0.5f * size;
    if (align & VG_ALIGN_BOTTOM) return font.descender * size;
    return 0;
}

// Without a usable font the outputs are left untouched, so callers should set them beforehand. The
// descender comes out negative.
void Context::text_metrics(float* ascender, float* descender, float* line_height) {
    Font* font = p_->current_font();
    const float size = p_->state().font_size;
    if (font == nullptr) return;
    if (ascender != nullptr) *ascender = font->ascender * size;
    if (descender != nullptr) *descender = font->descender * size;
    if (line_height != nullptr) *line_height = (1 + font->line_gap) * size;
}

// Returns the advance width. The box mixes two measures: ink horizontally, the whole line height
// vertically, so its height doesn't change with the letters. On an early return bounds is not
// written.
float Context::text_bounds(float x, float y, const char* str, const char* end, float* bounds) {
    Font* font = p_->current_font();
    if (font == nullptr || str == nullptr) return 0;
    end = text_end(str, end);
    const float size = p_->state().font_size, scale = size / font->units;
    const std::vector<PlacedGlyph> placed = p_->layout(*font, str, end, size);
    const float width = advance_of(placed, scale);
    if (bounds != nullptr) {
        const float dx = align_offset_x(p_->state().align, width);
        // Starting from x keeps the pen's origin inside the box and gives a box of no width when
        // nothing has ink.
        float minx = x, maxx = x;
        for (const PlacedGlyph& g : placed) {
            // Glyphs without ink, such as spaces, don't stretch the box.
            if (g.glyph->x1 <= g.glyph->x0) continue;
            minx = std::min(minx, x + g.x + g.glyph->x0 * scale);
            maxx = std::max(maxx, x + g.x + g.glyph->x1 * scale);
        }
        const float top = y + p_->align_offset_y(*font, size) - font->ascender * size;
        bounds[0] = minx + dx;
        bounds[1] = top;
        bounds[2] = maxx + dx;
        bounds[3] = top + (1 + font->line_gap) * size;
    }
    return width;
}

int Context::text_glyph_positions(float x, float y, const char* str, const char* end,
                                  GlyphPosition* positions, int max_positions) {
    (void)y;
    Font* font = p_->current_font();
    if (font == nullptr || str == nullptr || positions == nullptr || max_positions <= 0) return 0;
    end = text_end(str, end);
    const float size = p_->state().font_size, scale = size / font->units;
    const std::vector<PlacedGlyph> placed = p_->layout(*font, str, end, size);
    // Alignment uses the width of the whole text, even when max_positions cuts the output short.
    const float x0 = x + align_offset_x(p_->state().align, advance_of(placed, scale));
    int n = 0;
    for (const PlacedGlyph& g : placed) {
        if (n >= max_positions) break;
        const float pen = x0 + g.x, next = pen + g.glyph->advance * scale;
        const bool ink = g.glyph->x1 > g.glyph->x0;
        positions[n].str = g.str;
        positions[n].x = pen;
        // The span covers both the advance cell and the ink, whichever reaches further, so an
        // overhanging glyph is not cut.
        positions[n].minx = ink ? std::min(pen, pen + g.glyph->x0 * scale) : pen;
        positions[n].maxx = ink ? std::max(next, pen + g.glyph->x1 * scale) : next;
        ++n;
    }
    return n;
}

// --- line breaking ------------------------------------------------------------------------------

int Context::text_break_lines(const char* str, const char* end, float break_width, TextRow* rows,
                              int max_rows) {
    Font* font = p_->current_font();
    if (font == nullptr || str == nullptr || rows == nullptr || max_rows <= 0) return 0;
    end = text_end(str, end);
    // Empty text gives no rows, which is what ends the loops in text_box() and text_box_bounds().
    if (str == end) return 0;
    const float size = p_->state().font_size, scale = size / font->units;
    // All the text is laid out as one long line. Rows are then cut from it, with their measures
    // taken relative to row_start_x.
    const std::vector<PlacedGlyph> placed = p_->layout(*font, str, end, size);

    int n = 0;
    // A null row_start means no row is open. Spaces met in that state are dropped, so rows don't
    // begin with them.
    const char* row_start = nullptr;
    const char* row_end = nullptr;
    float row_start_x = 0, row_width = 0, row_min_x = 0, row_max_x = 0;
    const char* word_start = nullptr;
    float word_start_x = 0, word_min_x = 0;
    // The end of the last finished word, where the row can be cut. While it equals row_start, the
    // row holds no finished word yet.
    const char* break_end = nullptr;
    float break_width_kept = 0, break_max_x = 0;
    CharType ptype = CharType::SPACE;
    uint32_t pcp = 0;
    // Returns true once rows is full. The loop must then return at once, since another call would
    // write past the array.
    auto emit = [&](const char* s, const char* e, const char* next, float width, float minx, float maxx) {
        rows[n] = {s, e, next, width, minx, maxx};
        return ++n >= max_rows;
    };
    // Opens a row at g without testing its width, so a row holds at least one character even when
    // break_width is smaller than that. This keeps callers moving forward.
    auto start_row = [&](const PlacedGlyph& g, float x0, float next_x, float ink0, float ink1) {
        row_start_x = g.x;
        row_start = g.str;
        row_end = g.next;
        row_width = next_x - row_start_x;
        row_min_x = ink0 - row_start_x;
        row_max_x = ink1 - row_start_x;
        word_start = g.str;
        word_start_x = g.x;
        word_min_x = x0;
        break_end = row_start;
        break_width_kept = 0;
        break_max_x = 0;
    };
    for (const PlacedGlyph& g : placed) {
        CharType type = classify(g.code_point);
        if (pcp == 13 && g.code_point == 10) type = CharType::SPACE; // \r\n is one break
        const float next_x = g.x + g.glyph->advance * scale;
        const float ink0 = g.x + g.glyph->x0 * scale, ink1 = g.x + g.glyph->x1 * scale;
        if (type == CharType::NEWLINE) {
            // With no row open this is a blank line: start and end are both at the newline and the
            // width is 0.
            if (emit(row_start != nullptr ? row_start : g.str, row_start != nullptr ? row_end : g.str, g.next,
                     row_width, row_min_x, row_max_x))
                return n;
            row_start = row_end = nullptr;
            row_width = row_min_x = row_max_x = 0;
            break_end = nullptr;
        } else if (row_start == nullptr) {
            if (type == CharType::CHAR) start_row(g, ink0, next_x, ink0, ink1);
        } else {
            const float next_width = next_x - row_start_x;
            // Only characters extend the row, so trailing spaces count neither in its end nor in
            // its width.
            if (type == CharType::CHAR) {
                row_end = g.next;
                row_width = next_width;
                row_max_x = ink1 - row_start_x;
            }
            // A word has just ended, and row_width still stops at its last character, so this is
            // the place to remember as a possible cut.
            if (ptype == CharType::CHAR && type == CharType::SPACE) {
                break_end = g.str;
                break_width_kept = row_width;
                break_max_x = row_max_x;
            }
            if (ptype == CharType::SPACE && type == CharType::CHAR) {
                word_start = g.str;
                word_start_x = g.x;
                word_min_x = ink0;
            }
            if (type == CharType::CHAR && next_width > break_width) {
                if (break_end == row_start) {
                    // One word wider than the row: broken before this character.
                    if (emit(row_start, g.str, g.str, g.x - row_start_x, row_min_x, row_max_x)) return n;
                    start_row(g, ink0, next_x, ink0, ink1);
                } else {
                    // Cuts after the last finished word and resumes at the current one, dropping
                    // the spaces between. With glyphs 10 wide and a limit of 50, "ab cde"
                    // overflows at e (60): the row is "ab", width 20, and the next starts at c.
                    if (emit(row_start, break_end, word_start, break_width_kept, row_min_x, break_max_x))
                        return n;
                    const float wsx = word_start_x, wmx = word_min_x;
                    const char* ws = word_start;
                    // The word's earlier characters have already been passed in the loop, so the
                    // new row starts at the word, not at g. In that example it starts at x 30 and
                    // is already 60 - 30 = 30 wide.
                    row_start_x = wsx;
                    row_start = ws;
                    row_end = g.next;
                    row_width = next_x - row_start_x;
                    row_min_x = wmx - row_start_x;
                    row_max_x = ink1 - row_start_x;
                    break_end = row_start;
                    break_width_kept = 0;
                    break_max_x = 0;
                }
            }
        }
        pcp = g.code_point;
        ptype = type;
    }
    // There is room for this row, because a full array would have returned inside the loop. Its
    // next is the end of the text, so a following call finds nothing.
    if (row_start != nullptr) emit(row_start, row_end, end, row_width, row_min_x, row_max_x);
    return n;
}

// --- drawing ------------------------------------------------------------------------------------

namespace {

// Three box passes approximate a Gaussian of the given sigma.
void blur_mask(uint8_t* data, int w, int h, int stride, float sigma) {
    // Three boxes of radius r have a combined variance of r * (r + 1), so r = 4 gives a deviation
    // of about 4.5. The lower bound keeps a small sigma from doing nothing, and the upper one
    // limits the window to the mask's size.
    const int radius =
        static_cast<int>(std::clamp(std::round(sigma), 1.0f, static_cast<float>(std::max(w, h))));
    std::vector<uint8_t> line(static_cast<size_t>(std::max(w, h)));
    // Works on a copy of the row or column, because the results overwrite the input while later
    // windows still need the old values.
    auto pass = [&](uint8_t* first, int count, ptrdiff_t step) {
        for (int i = 0; i < count; ++i)
            line[i] = first[i * step];
        int sum = 0;
        const int window = 2 * radius + 1;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < count) ? line[i] : 0;
        for (int i = 0; i < count; ++i) {
            first[i * step] = static_cast<uint8_t>(sum / window);
            // Slides the window by one: one value leaves and one enters, so the cost per pixel
            // doesn't grow with the radius.
            const int out = i - radius, in = i + radius + 1;
            if (out >= 0) sum -= line[out];
            if (in < count) sum += line[in];
        }
    };
    // Rows step by one byte and columns by the stride; the padding at the ends of rows is not
    // touched.
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < h; ++y)
            pass(data + static_cast<ptrdiff_t>(y) * stride, w, 1);
        for (int x = 0; x < w; ++x)
            pass(data + x, h, stride);
    }
}

} // namespace

// Returns the x where the text ends after alignment, also when nothing lands on the surface, so
// calls can be chained. Without a frame, font or string it returns x unchanged.
float Context::text(float x, float y, const char* str, const char* end) {
    Private& p = *p_;
    Font* font = p.current_font();
    if (!p.drawing("text") || font == nullptr || str == nullptr) return x;
    end = text_end(str, end);
    const State& s = p.state();
    const float size = s.font_size, scale = size / font->units;
    const std::vector<PlacedGlyph> placed = p.layout(*font, str, end, size);
    const float width = advance_of(placed, scale);
    const float x0 = x + align_offset_x(s.align, width), baseline = y + p.align_offset_y(*font, size);
    // Written as a negation so that a NaN size stops here too.
    if (placed.empty() || !(size > 0)) return x0 + width;

    float to_surface[6];
    std::copy(s.xform, s.xform + 6, to_surface);
    // The user's transform comes first, then the scale from frame units to surface pixels.
    const float dev[6] = {p.ratio, 0, 0, p.ratio, 0, 0};
    xform_multiply(to_surface, dev);
    // The text's box on the surface.
    const float bx[2] = {x0 - size, x0 + width + size};
    // The box is wider than the advances by one text size on each side, and by one unit above and
    // below, since ink may reach past the pen positions.
    const float by[2] = {baseline - font->ascender * size - 1, baseline - font->descender * size + 1};
    double dx0 = 1e30, dy0 = 1e30, dx1 = -1e30, dy1 = -1e30;
    // All four corners are transformed, because under rotation or skew any of them can be the
    // extreme one.
    for (float cx : bx)
        for (float cy : by) {
            float tx, ty;
            xform_point(to_surface, cx, cy, &tx, &ty);
            dx0 = std::min<double>(dx0, tx), dx1 = std::max<double>(dx1, tx);
            dy0 = std::min<double>(dy0, ty), dy1 = std::max<double>(dy1, ty);
        }
    // A NaN loses the min and max comparisons and would leave the box at its finite starting
    // values, so baseline and x0 are tested as well.
    if (!std::isfinite(dx0) || !std::isfinite(dx1) || !std::isfinite(dy0) || !std::isfinite(dy1) ||
        !std::isfinite(baseline) || !std::isfinite(x0)) {
        LogMgr::get().trace_error("vg - text() - the position is not finite; nothing drawn");
        return x0 + width;
    }
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(placed.size());
    for (const PlacedGlyph& g : placed)
        glyphs.push_back({g.glyph->index, x0 + g.x, baseline});

    // Text takes the fill's inner colour alone, so a gradient set as the fill doesn't show in it.
    const Color c = scaled_alpha_text(s.fill.inner, s.alpha);
    // Cairo sizes fonts by the em square, while size here spans ascender to descender. With 2048
    // units per em, 2400 units and size 24, em is 20.48, and an ascender of 1900 comes out as the
    // expected 19.
    const double em = static_cast<double>(size) * font->face->units_per_EM / font->units;
    const cairo_matrix_t m = xform_to_cairo(to_surface);
    const float sigma = s.blur * xform_average_scale(to_surface) * 0.57735f;

    // No blur, or one that is not a usable number, draws the glyphs sharp.
    if (!(sigma > 0) || !std::isfinite(sigma)) {
        cairo_save(p.cr);
        cairo_set_matrix(p.cr, &m);
        cairo_set_font_face(p.cr, font->cairo_face);
        cairo_set_font_size(p.cr, em);
        cairo_set_source_rgba(p.cr, c.r, c.g, c.b, std::clamp(c.a, 0.0f, 1.0f));
        cairo_show_glyphs(p.cr, glyphs.data(), static_cast<int>(glyphs.size()));
        cairo_restore(p.cr);
        p.touch(dx0, dy0, dx1, dy1);
        return x0 + width;
    }
    // Blurred: the glyphs as an A8 mask, blurred, then the colour through it.
    const double margin = std::ceil(sigma * 3 + 2);
    // The margin leaves room for the blur's full reach of three radii: sigma 2.5 gives radius 3, a
    // reach of 9 and a margin of 10.
    const double sw = surface_width(), sh = surface_height();
    // Clipping to the surface bounds the mask's memory however large the text is. Whole-pixel
    // edges let the mask land on the surface without resampling.
    const double mx0 = std::clamp(std::floor(dx0 - margin), 0.0, sw),
                 my0 = std::clamp(std::floor(dy0 - margin), 0.0, sh);
    const double mx1 = std::clamp(std::ceil(dx1 + margin), 0.0, sw),
                 my1 = std::clamp(std::ceil(dy1 + margin), 0.0, sh);
    const int mw = static_cast<int>(mx1 - mx0), mh = static_cast<int>(my1 - my0);
    if (mw <= 0 || mh <= 0) return x0 + width;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
    cairo_t* mcr = cairo_create(mask);
    cairo_matrix_t mm = m;
    // The translation is applied last in the matrix, so subtracting the mask's corner moves the
    // glyphs by whole surface pixels, whatever the rotation or scale.
    mm.x0 -= mx0;
    mm.y0 -= my0;
    cairo_set_matrix(mcr, &mm);
    cairo_set_font_face(mcr, font->cairo_face);
    cairo_set_font_size(mcr, em);
    cairo_show_glyphs(mcr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_destroy(mcr);
    // Cairo must finish its pending drawing before the pixels are read directly.
    cairo_surface_flush(mask);
    // A surface that could not be created has no pixels to work on, so the drawing is skipped
    // while the return value stays the same.
    if (cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS) {
        blur_mask(cairo_image_surface_get_data(mask), mw, mh, cairo_image_surface_get_stride(mask), sigma);
        // Tells Cairo that the pixels changed behind its back, before it uses the mask again.
        cairo_surface_mark_dirty(mask);
        cairo_set_source_rgba(p.cr, c.r, c.g, c.b, std::clamp(c.a, 0.0f, 1.0f));
        // The offset is in surface pixels, so this relies on p.cr having an identity matrix.
        cairo_mask_surface(p.cr, mask, mx0, my0);
        p.touch(mx0, my0, mx1, my1);
    }
    cairo_surface_destroy(mask);
    return x0 + width;
}

// y places the first row, and the vertical alignment applies to each row by itself, so middle
// centres the first row on y, not the whole block.
void Context::text_box(float x, float y, float break_width, const char* str, const char* end) {
    Font* font = p_->current_font();
    if (!p_->drawing("text_box") || font == nullptr || str == nullptr) return;
    end = text_end(str, end);
    const int old_align = p_->state().align;
    const int halign = old_align & (VG_ALIGN_LEFT | VG_ALIGN_CENTER | VG_ALIGN_RIGHT);
    const int valign = old_align & (VG_ALIGN_TOP | VG_ALIGN_MIDDLE | VG_ALIGN_BOTTOM | VG_ALIGN_BASELINE);
    float lineh = 0;
    text_metrics(nullptr, nullptr, &lineh);
    // Rows are shifted by hand below, so text() must see left alignment or it would shift them a
    // second time. The old value has to be put back before returning.
    p_->state().align = VG_ALIGN_LEFT | valign;
    TextRow rows[2];
    int n;
    // Rows come two at a time, and each batch resumes at the last row's next, so text of any
    // length needs no allocation for rows.
    while ((n = text_break_lines(str, end, break_width, rows, 2)) > 0) {
        for (int i = 0; i < n; ++i) {
            const TextRow& row = rows[i];
            float dx = 0;
            // Within a width of 100, a row 60 wide moves by 20 when centred and by 40 when
            // right-aligned.
            if (halign & VG_ALIGN_CENTER)
                dx = break_width * 0.5f - row.width * 0.5f;
            else if (halign & VG_ALIGN_RIGHT)
                dx = break_width - row.width;
            text(x + dx, y, row.start, row.end);
            // Blank rows draw nothing but still move y down.
            y += lineh * p_->state().line_height;
        }
        str = rows[n - 1].next;
    }
    p_->state().align = old_align;
}

// Measures what text_box() would lay out, without needing a frame. Its row breaking, shifts and
// steps must stay the same as there, or the box won't match the drawing.
void Context::text_box_bounds(float x, float y, float break_width, const char* str, const char* end,
                              float* bounds) {
    Font* font = p_->current_font();
    if (font == nullptr || str == nullptr || bounds == nullptr) return;
    end = text_end(str, end);
    const int old_align = p_->state().align;
    const int halign = old_align & (VG_ALIGN_LEFT | VG_ALIGN_CENTER | VG_ALIGN_RIGHT);
    const int valign = old_align & (VG_ALIGN_TOP | VG_ALIGN_MIDDLE | VG_ALIGN_BOTTOM | VG_ALIGN_BASELINE);
    const float size = p_->state().font_size;
    float lineh = 0;
    text_metrics(nullptr, nullptr, &lineh);
    p_->state().align = VG_ALIGN_LEFT | valign;
    // A row's top and bottom relative to its own y; with top alignment the top is 0.
    const float rminy = p_->align_offset_y(*font, size) - font->ascender * size;
    const float rmaxy = rminy + (1 + font->line_gap) * size;
    // The box starts as the point (x, y), so it includes that point and stays empty when there are
    // no rows.
    float minx = x, maxx = x, miny = y, maxy = y;
    TextRow rows[2];
    int n;
    while ((n = text_break_lines(str, end, break_width, rows, 2)) > 0) {
        for (int i = 0; i < n; ++i) {
            const TextRow& row = rows[i];
            float dx = 0;
            if (halign & VG_ALIGN_CENTER)
                dx = break_width * 0.5f - row.width * 0.5f;
            else if (halign & VG_ALIGN_RIGHT)
                dx = break_width - row.width;
            // Row extents are relative to the row's start, so both x and the alignment shift are
            // added.
            minx = std::min(minx, x + row.minx + dx);
            maxx = std::max(maxx, x + row.maxx + dx);
            miny = std::min(miny, y + rminy);
            maxy = std::max(maxy, y + rmaxy);
            y += lineh * p_->state().line_height;
        }
        str = rows[n - 1].next;
    }
    p_->state().align = old_align;
    bounds[0] = minx;
    bounds[1] = miny;
    bounds[2] = maxx;
    bounds[3] = maxy;
}

} // namespace qvk::vg
