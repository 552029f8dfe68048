#pragma once
// The context's record, shared by its source files.
#include "qvk/support/vg/vg.h"

#include <cairo/cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <unordered_map>
#include <vector>

namespace qvk::vg {

// Affine transforms as six floats: x' = t[0] x + t[2] y + t[4], y' = t[1] x + t[3] y + t[5].
void xform_identity(float* t);
// t = t then s (s applied after t).
void xform_multiply(float* t, const float* s);
bool xform_inverse(float* inv, const float* t);
void xform_point(const float* t, float x, float y, float* ox, float* oy);
float xform_average_scale(const float* t);
cairo_matrix_t xform_to_cairo(const float* t);

struct State {
    Paint fill, stroke;
    float stroke_width = 1, miter_limit = 10;
    int cap = VG_BUTT, join = VG_MITER;
    float alpha = 1;
    float xform[6] = {1, 0, 0, 1, 0, 0};
    float font_size = 16, letter_spacing = 0, line_height = 1, blur = 0;
    int align = VG_ALIGN_LEFT | VG_ALIGN_BASELINE;
    int font = 0;
};

// One segment in surface pixels: a line to (p[0], p[1]) or a cubic with
// controls p[0..3] to (p[4], p[5]).
struct Segment {
    bool bezier = false;
    float p[6] = {};
};

struct SubPath {
    float sx = 0, sy = 0;
    std::vector<Segment> segments;
    bool closed = false;
    int winding = VG_CCW;
};

struct Glyph {
    unsigned index = 0;
    float advance = 0;                    // font units
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0; // ink box, font units, y up
};

struct Font {
    std::string name;
    FT_Face face = nullptr;
    cairo_font_face_t* cairo_face = nullptr;
    float units = 1;                                 // ascender - descender, font units
    float ascender = 0, descender = 0, line_gap = 0; // over `units`
    std::unordered_map<uint32_t, Glyph> glyphs;
    const Glyph& glyph(uint32_t code_point);
};

// One glyph laid out on a line: pen x in the text's units before alignment.
struct PlacedGlyph {
    const char* str;
    const char* next;
    uint32_t code_point;
    const Glyph* glyph;
    float x;
};

// What a box gradient's image depends on: the box's half extents, corner
// radius and feather, the image's size in pixels, the premultiplied inner
// and outer colours (0..255).
struct BoxImageKey {
    float values[14] = {};
    bool operator==(const BoxImageKey&) const = default;
};

// Box-gradient images kept from frame to frame (a host draws the same
// widgets each frame), found by their key; the least recently used goes
// first once the count or the pixels pass their bounds. The cache holds one
// reference to each image.
struct BoxImageCache {
    static constexpr size_t MAX_ENTRIES = 32;
    static constexpr int64_t MAX_PIXELS = int64_t(1) << 22; // 16 MB of ARGB32
    struct Entry {
        BoxImageKey key;
        cairo_surface_t* image;
        uint64_t last_use;
    };
    std::vector<Entry> entries;
    int64_t pixels = 0;
    uint64_t clock = 0;

    BoxImageCache() = default;
    BoxImageCache(const BoxImageCache&) = delete;
    BoxImageCache& operator=(const BoxImageCache&) = delete;
    ~BoxImageCache();
    // The image, still owned by the cache; null when none has the key.
    cairo_surface_t* find(const BoxImageKey& key);
    // Takes over the caller's reference.
    void insert(const BoxImageKey& key, cairo_surface_t* image);
};

struct Context::Private {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    float width = 0, height = 0, ratio = 1;
    bool frame = false;
    bool antialias = true;
    PixelRect touched, cleared;

    std::vector<State> states;
    std::vector<SubPath> path;
    bool path_dropped = false;

    std::vector<Font> fonts;
    BoxImageCache box_images;

    State& state() { return states.back(); }
    const State& state() const { return states.back(); }
    ~Private();

    // False, with a log line, outside a frame.
    bool drawing(const char* operation) const;
    void touch(double x0, double y0, double x1, double y1);
    void release_surface();
    // Sets the source for a paint; the alpha factor multiplies its colours.
    void set_source(const Paint& paint, float alpha_factor);
    void emit_path(bool orient);
    bool path_bounds(double pad, double* x0, double* y0, double* x1, double* y1) const;
    bool add_point(float x, float y, float* ox, float* oy);
    SubPath* current_subpath();

    // text
    Font* current_font();
    float font_scale() const; // frame units -> surface pixels along the text
    std::vector<PlacedGlyph> layout(Font& font, const char* str, const char* end, float size) const;
    float align_offset_y(const Font& font, float size) const;
};

// The next code point of a UTF-8 text; invalid bytes are skipped one at a time.
// Returns the position after it; false in `valid` when no code point was read.
const char* utf8_next(const char* s, const char* end, uint32_t* code_point, bool* valid);

} // namespace qvk::vg
