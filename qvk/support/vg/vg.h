#pragma once
// A vector-drawing context on Cairo: paths, solid and gradient paints,
// transforms and TrueType text drawn into a premultiplied ARGB32 surface of
// the frame's size times its pixel ratio. Each state of a 32-deep stack holds
// the paints, stroke style, transform and text style; fonts live in the
// context's font stash under the names they were created with.
//
// Where Cairo's own behaviour differs from the drawing model kept here:
// - every sub-path is filled solid (counter-clockwise) unless marked as a hole;
//   sub-paths are reversed by their signed area and filled nonzero;
// - path points, paints and glyphs take the transform in force when they are
//   added, not the one in force when the path is filled;
// - gradients mix premultiplied colours;
// - a font's size is its ascender minus its descender, not its em.
#include "qvk/api.h"

#include <cstdint>
#include <memory>

namespace qvk::vg {

enum Winding { VG_CCW = 1, VG_CW = 2 };
enum Solidity { VG_SOLID = 1, VG_HOLE = 2 };
enum LineCap { VG_BUTT = 0, VG_ROUND = 1, VG_SQUARE = 2, VG_BEVEL = 3, VG_MITER = 4 };
enum Align {
    VG_ALIGN_LEFT = 1,
    VG_ALIGN_CENTER = 2,
    VG_ALIGN_RIGHT = 4,
    VG_ALIGN_TOP = 8,
    VG_ALIGN_MIDDLE = 16,
    VG_ALIGN_BOTTOM = 32,
    VG_ALIGN_BASELINE = 64,
};

// Straight (not premultiplied) colour, components in 0..1.
struct Color {
    float r = 0, g = 0, b = 0, a = 0;
};
QVK_API Color rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
QVK_API Color rgbaf(float r, float g, float b, float a);
// Hue in turns, saturation and lightness in 0..1, alpha as a byte.
QVK_API Color hsla(float h, float s, float l, uint8_t a);

enum class PaintKind { COLOR, LINEAR, RADIAL, BOX };

// A paint in its own space; `xform` maps that space to the frame.
struct Paint {
    PaintKind kind = PaintKind::COLOR;
    float xform[6] = {1, 0, 0, 1, 0, 0};
    float p[6] = {}; // linear: sx sy ex ey; radial: cx cy r0 r1; box: x y w h radius feather
    Color inner, outer;
};

struct GlyphPosition {
    const char* str = nullptr; // where the glyph's character starts
    float x = 0;               // pen position
    float minx = 0, maxx = 0;  // the glyph's extent along the row
};

struct TextRow {
    const char* start = nullptr; // first character of the row
    const char* end = nullptr;   // one past its last drawn character
    const char* next = nullptr;  // where the next row starts
    float width = 0;             // advance of the row
    float minx = 0, maxx = 0;    // its ink extent, relative to its start
};

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

class QVK_API Context {
public:
    static constexpr int MAX_STATES = 32;

    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // --- frame
    // False (and no frame) for sizes or ratios that are not positive and
    // finite, or a surface side above max_side pixels.
    bool begin_frame(float width, float height, float pixel_ratio, int max_side);
    // False outside a frame. The surface keeps the frame's pixels until the
    // next begin_frame.
    bool end_frame();
    bool in_frame() const;
    void set_antialias(bool on);

    // The surface: premultiplied ARGB32 rows, top row first.
    const uint8_t* pixels() const;
    int surface_width() const;
    int surface_height() const;
    int stride() const;
    // Surface pixels drawn on since begin_frame (clipped to the surface).
    PixelRect touched() const;

    // --- state
    void save();
    void restore();
    void reset();
    int state_depth() const;

    void fill_color(Color c);
    void stroke_color(Color c);
    void fill_paint(const Paint& p);
    void stroke_paint(const Paint& p);
    void stroke_width(float width);
    void miter_limit(float limit);
    void line_cap(int cap);
    void line_join(int join);
    void global_alpha(float alpha);

    void translate(float x, float y);
    void rotate(float angle);
    void scale(float x, float y);
    void reset_transform();
    void current_transform(float out[6]) const;

    Paint linear_gradient(float sx, float sy, float ex, float ey, Color inner, Color outer) const;
    Paint radial_gradient(float cx, float cy, float r0, float r1, Color inner, Color outer) const;
    Paint box_gradient(float x, float y, float w, float h, float radius, float feather, Color inner,
                       Color outer) const;

    // --- paths
    void begin_path();
    void move_to(float x, float y);
    void line_to(float x, float y);
    void bezier_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void close_path();
    void path_winding(int winding);
    void arc(float cx, float cy, float r, float a0, float a1, int dir);
    void rect(float x, float y, float w, float h);
    void rounded_rect(float x, float y, float w, float h, float radius);
    void ellipse(float cx, float cy, float rx, float ry);
    void circle(float cx, float cy, float r);
    void fill();
    void stroke();

    // --- text
    // The font's id (0, 1, ...), or -1 for a missing or unreadable file or a
    // null name. A name given twice finds the first font.
    int create_font(const char* name, const char* path);
    int find_font(const char* name) const;
    int font_count() const;
    // False (the face unchanged) for an unknown name.
    bool font_face(const char* name);
    void font_face_id(int id);
    void font_size(float size);
    void font_blur(float blur);
    void letter_spacing(float spacing);
    void line_height(float factor);
    void text_align(int align);
    int get_text_align() const;

    // Draws with the fill paint's colour; the pen position after the text.
    float text(float x, float y, const char* str, const char* end = nullptr);
    void text_box(float x, float y, float break_width, const char* str, const char* end = nullptr);
    // The advance; bounds (may be null) get xmin, ymin, xmax, ymax.
    float text_bounds(float x, float y, const char* str, const char* end, float* bounds);
    void text_box_bounds(float x, float y, float break_width, const char* str, const char* end,
                         float* bounds);
    int text_glyph_positions(float x, float y, const char* str, const char* end, GlyphPosition* positions,
                             int max_positions);
    void text_metrics(float* ascender, float* descender, float* line_height);
    int text_break_lines(const char* str, const char* end, float break_width, TextRow* rows, int max_rows);

    struct Private;

private:
    std::unique_ptr<Private> p_;
};

} // namespace qvk::vg
