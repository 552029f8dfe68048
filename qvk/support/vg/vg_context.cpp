// The context's frame, state stack, transforms and paints.
#include "qvk/core/log_mgr.h"
#include "qvk/support/vg/vg_private.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qvk::vg {

// --- colours ------------------------------------------------------------------------------------

Color rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

Color rgbaf(float r, float g, float b, float a) {
    return {r, g, b, a};
}

namespace {

// Expects h at most one turn out of 0..1, as hsla passes a hue in 0..1 shifted by a third. The
// value climbs from m1 to m2 over the first sixth of a turn, holds m2 to one half, falls back by
// two thirds and stays at m1.
float hue_component(float h, float m1, float m2) {
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    if (h < 1.0f / 6.0f) return m1 + (m2 - m1) * h * 6.0f;
    if (h < 3.0f / 6.0f) return m2;
    if (h < 4.0f / 6.0f) return m1 + (m2 - m1) * (2.0f / 3.0f - h) * 6.0f;
    return m1;
}

} // namespace

Color hsla(float h, float s, float l, uint8_t a) {
    // fmod keeps the sign of its input, so a hue of -0.25 is still -0.25 here and needs the added
    // turn to become 0.75.
    h = std::fmod(h, 1.0f);
    if (h < 0) h += 1.0f;
    s = std::clamp(s, 0.0f, 1.0f);
    l = std::clamp(l, 0.0f, 1.0f);
    // m2 and m1 are the highest and lowest component, and their mean is l. For h = 0, s = 1, l =
    // 0.5 they are 1 and 0: red reads the curve at 1/3 and gets 1, green reads it at 0 and gets 0,
    // blue reads it at 2/3 and gets 0. With s = 0 both equal l, a grey.
    const float m2 = l <= 0.5f ? l * (1 + s) : l + s - l * s;
    const float m1 = 2 * l - m2;
    Color c;
    c.r = std::clamp(hue_component(h + 1.0f / 3.0f, m1, m2), 0.0f, 1.0f);
    c.g = std::clamp(hue_component(h, m1, m2), 0.0f, 1.0f);
    c.b = std::clamp(hue_component(h - 1.0f / 3.0f, m1, m2), 0.0f, 1.0f);
    c.a = a / 255.0f;
    return c;
}

// --- transforms ---------------------------------------------------------------------------------

void xform_identity(float* t) {
    const float id[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(t, id, sizeof id);
}

// Replaces t with the transform that applies t first and s second. The new t[0], t[2] and t[4]
// wait in locals because the lines for t[1], t[3] and t[5] still read the old ones. s must not be
// the same array as t, or those lines would read elements already overwritten.
void xform_multiply(float* t, const float* s) {
    const float t0 = t[0] * s[0] + t[1] * s[2];
    const float t2 = t[2] * s[0] + t[3] * s[2];
    const float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
    t[1] = t[0] * s[1] + t[1] * s[3];
    t[3] = t[2] * s[1] + t[3] * s[3];
    t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
    t[0] = t0;
    t[2] = t2;
    t[4] = t4;
}

// A determinant that is not finite or is below 1e-12 in size gives the identity and false. The
// paint code ignores the result and goes on with that identity, so inv has to be filled in either
// case. For {2, 0, 0, 2, 10, 0} the determinant is 4 and the inverse is {0.5, 0, 0, 0.5, -5, 0}.
bool xform_inverse(float* inv, const float* t) {
    const double det = static_cast<double>(t[0]) * t[3] - static_cast<double>(t[2]) * t[1];
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
        xform_identity(inv);
        return false;
    }
    const double invdet = 1.0 / det;
    inv[0] = static_cast<float>(t[3] * invdet);
    inv[2] = static_cast<float>(-t[2] * invdet);
    inv[4] =
        static_cast<float>((static_cast<double>(t[2]) * t[5] - static_cast<double>(t[3]) * t[4]) * invdet);
    inv[1] = static_cast<float>(-t[1] * invdet);
    inv[3] = static_cast<float>(t[0] * invdet);
    inv[5] =
        static_cast<float>((static_cast<double>(t[1]) * t[4] - static_cast<double>(t[0]) * t[5]) * invdet);
    return true;
}

void xform_point(const float* t, float x, float y, float* ox, float* oy) {
    *ox = x * t[0] + y * t[2] + t[4];
    *oy = x * t[1] + y * t[3] + t[5];
}

// One factor for lengths that have no direction, such as a stroke width. scale(2, 4) gives 3, a
// pure rotation gives 1, and mirroring does not show because the terms are squared.
float xform_average_scale(const float* t) {
    const float sx = std::sqrt(t[0] * t[0] + t[2] * t[2]);
    const float sy = std::sqrt(t[1] * t[1] + t[3] * t[3]);
    return (sx + sy) * 0.5f;
}

cairo_matrix_t xform_to_cairo(const float* t) {
    cairo_matrix_t m;
    // Cairo takes xx, yx, xy, yy, x0, y0, which is the order t already has.
    cairo_matrix_init(&m, t[0], t[1], t[2], t[3], t[4], t[5]);
    return m;
}

// --- life ---------------------------------------------------------------------------------------

Context::Private::~Private() {
    release_surface();
    for (Font& font : fonts)
        cairo_font_face_destroy(font.cairo_face); // frees the FreeType face with it
}

// Does nothing when there is no surface. Both pointers end null, which begin_frame takes as a
// request for a new surface and set_antialias as no context to update.
void Context::Private::release_surface() {
    if (cr != nullptr) cairo_destroy(cr);
    if (surface != nullptr) cairo_surface_destroy(surface);
    cr = nullptr;
    surface = nullptr;
}

Context::Context() : p_(std::make_unique<Private>()) {
    // reset() writes into the current state, so one has to exist first. restore() and
    // begin_frame() both leave this bottom state on the stack.
    p_->states.emplace_back();
    reset();
}

Context::~Context() = default;

// --- frame --------------------------------------------------------------------------------------

bool Context::begin_frame(float width, float height, float pixel_ratio, int max_side) {
    Private& p = *p_;
    const bool finite = std::isfinite(width) && std::isfinite(height) && std::isfinite(pixel_ratio);
    if (!finite || width <= 0 || height <= 0 || pixel_ratio <= 0) {
        LogMgr::get().tracef_error("vg - begin_frame() - bad frame %g x %g, pixel ratio %g", width, height,
                                   pixel_ratio);
        return false;
    }
    // Rounded up so that a partly covered last pixel still exists: 100.5 units at a ratio of 1.5
    // are 150.75, so 151 pixels. The sizes stay doubles until they have passed the limit, since
    // converting an oversized value to int would be undefined.
    const double sw = std::ceil(static_cast<double>(width) * pixel_ratio);
    const double sh = std::ceil(static_cast<double>(height) * pixel_ratio);
    if (sw > max_side || sh > max_side) {
        LogMgr::get().tracef_error("vg - begin_frame() - %.0f x %.0f pixels exceed the limit of %d", sw, sh,
                                   max_side);
        return false;
    }
    const int w = static_cast<int>(sw), h = static_cast<int>(sh);
    if (p.surface == nullptr || cairo_image_surface_get_width(p.surface) != w ||
        cairo_image_surface_get_height(p.surface) != h) {
        p.release_surface();
        p.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        // Cairo reports a failed creation through an error surface and not through null, so the
        // status has to be asked.
        if (cairo_surface_status(p.surface) != CAIRO_STATUS_SUCCESS) {
            LogMgr::get().tracef_error("vg - begin_frame() - no surface of %d x %d pixels", w, h);
            p.release_surface();
            return false;
        }
        p.cr = cairo_create(p.surface);
        p.cleared = {0, 0, w, h};
    } else {
        // A surface of unchanged size is reused with its old pixels, so the area to wipe is what
        // the last frame marked. It has to be read here, before touched is emptied further down.
        p.cleared = p.touched;
    }
    // A Cairo context that met an error refuses every later call: the next
    // frame starts on a fresh one.
    if (cairo_status(p.cr) != CAIRO_STATUS_SUCCESS) {
        LogMgr::get().tracef_error("vg - begin_frame() - the last frame failed in Cairo: %s",
                                   cairo_status_to_string(cairo_status(p.cr)));
        cairo_destroy(p.cr);
        p.cr = cairo_create(p.surface);
    }
    // Only what the last frame drew needs clearing.
    if (!p.cleared.empty()) {
        // The save and restore pair keeps the CLEAR operator away from the frame's own drawing.
        cairo_save(p.cr);
        cairo_set_operator(p.cr, CAIRO_OPERATOR_CLEAR);
        cairo_rectangle(p.cr, p.cleared.x, p.cleared.y, p.cleared.w, p.cleared.h);
        cairo_fill(p.cr);
        cairo_restore(p.cr);
    }
    // Set again for each frame, because the Cairo context may be a new one that knows nothing of
    // an earlier set_antialias().
    cairo_set_antialias(p.cr, p.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_t* options = cairo_font_options_create();
    // Without hinting, glyph shapes and advances are not snapped to whole pixels, so text scales
    // evenly with its size. Cairo copies the options, which is why they can be destroyed right
    // after being set.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(p.cr, options);
    cairo_font_options_destroy(options);
    p.width = width;
    p.height = height;
    p.ratio = pixel_ratio;
    p.touched = {};
    // Drops states left over from unbalanced save() calls, and reset() then puts the remaining one
    // back to defaults. The old path goes too, as its points were stored with the previous frame's
    // pixel ratio.
    p.states.resize(1);
    reset();
    begin_path();
    p.frame = true;
    return true;
}

bool Context::end_frame() {
    if (!p_->frame) {
        LogMgr::get().trace_error("vg - end_frame() - no frame begun");
        return false;
    }
    // Cairo may hold back drawing; the flush makes the memory behind pixels() current before a
    // caller reads it.
    cairo_surface_flush(p_->surface);
    p_->frame = false;
    return true;
}

bool Context::in_frame() const {
    return p_->frame;
}

void Context::set_antialias(bool on) {
    // Remembered for later frames and applied at once if a context exists. stroke() reads the flag
    // as well, to decide whether thin lines are faded.
    p_->antialias = on;
    if (p_->cr != nullptr) cairo_set_antialias(p_->cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

const uint8_t* Context::pixels() const {
    // Null before the first surface exists. The memory belongs to the surface, so a pointer kept
    // by the caller ends when begin_frame replaces it for another size.
    return p_->surface != nullptr ? cairo_image_surface_get_data(p_->surface) : nullptr;
}

int Context::surface_width() const {
    return p_->surface != nullptr ? cairo_image_surface_get_width(p_->surface) : 0;
}

int Context::surface_height() const {
    return p_->surface != nullptr ? cairo_image_surface_get_height(p_->surface) : 0;
}

int Context::stride() const {
    // In bytes, and chosen by Cairo: step from row to row by this value and not by four times the
    // width.
    return p_->surface != nullptr ? cairo_image_surface_get_stride(p_->surface) : 0;
}

PixelRect Context::touched() const {
    return p_->touched;
}

// Grows the touched rectangle to enclose a box given in surface pixels. On a 100-pixel-wide
// surface, x from 10.3 to 20.2 becomes 9 to 22 once rounded outwards and widened by one pixel.
void Context::Private::touch(double x0, double y0, double x1, double y1) {
    // The negated comparisons also turn away NaN, along with boxes that have no width or height.
    if (surface == nullptr || !(x0 < x1) || !(y0 < y1)) return;
    const int sw = cairo_image_surface_get_width(surface), sh = cairo_image_surface_get_height(surface);
    // One pixel more on each side: antialiased edges reach past the extents.
    const int ix0 = static_cast<int>(std::clamp(std::floor(x0) - 1, 0.0, static_cast<double>(sw)));
    // Clamping happens in double, so a coordinate far off the surface cannot overflow the
    // conversion to int.
    const int iy0 = static_cast<int>(std::clamp(std::floor(y0) - 1, 0.0, static_cast<double>(sh)));
    const int ix1 = static_cast<int>(std::clamp(std::ceil(x1) + 1, 0.0, static_cast<double>(sw)));
    const int iy1 = static_cast<int>(std::clamp(std::ceil(y1) + 1, 0.0, static_cast<double>(sh)));
    // A box wholly off the surface has both edges clamped to the same side and ends here.
    if (ix1 <= ix0 || iy1 <= iy0) return;
    // An empty rectangle must not be merged: its origin at 0, 0 would stretch the union to the
    // surface's corner.
    if (touched.empty()) {
        touched = {ix0, iy0, ix1 - ix0, iy1 - iy0};
        return;
    }
    const int ux0 = std::min(touched.x, ix0), uy0 = std::min(touched.y, iy0);
    const int ux1 = std::max(touched.x + touched.w, ix1), uy1 = std::max(touched.y + touched.h, iy1);
    touched = {ux0, uy0, ux1 - ux0, uy1 - uy0};
}

// --- state --------------------------------------------------------------------------------------

void Context::save() {
    // The bottom state counts towards the limit, so 31 nested saves fit after begin_frame.
    if (static_cast<int>(p_->states.size()) >= MAX_STATES) {
        LogMgr::get().trace_error("vg - save() - the state stack is full");
        return;
    }
    // The argument refers to an element of the same vector; push_back copes with that even when it
    // reallocates.
    p_->states.push_back(p_->state());
}

void Context::restore() {
    if (p_->states.size() <= 1) {
        LogMgr::get().trace_error("vg - restore() - no saved state");
        return;
    }
    p_->states.pop_back();
}

void Context::reset() {
    // Affects the current state only; states saved below it keep their values.
    State& s = p_->state();
    s = State{};
    s.fill.inner = s.fill.outer = rgba(255, 255, 255, 255);
    s.stroke.inner = s.stroke.outer = rgba(0, 0, 0, 255);
}

int Context::state_depth() const {
    return static_cast<int>(p_->states.size());
}

namespace {

Paint solid(Color c) {
    Paint paint;
    // Both ends get the colour, though set_source reads only inner for a plain colour and skips
    // the transform.
    paint.inner = paint.outer = c;
    return paint;
}

// A paint made now keeps the transform in force now.
Paint transformed(const Paint& paint, const float* xform) {
    Paint out = paint;
    // The paint's own transform applies first, then the state's. Only the copy changes, so a
    // caller can use one paint again under another transform.
    xform_multiply(out.xform, xform);
    return out;
}

} // namespace

void Context::fill_color(Color c) {
    p_->state().fill = solid(c);
}

void Context::stroke_color(Color c) {
    p_->state().stroke = solid(c);
}

void Context::fill_paint(const Paint& paint) {
    p_->state().fill = transformed(paint, p_->state().xform);
}

void Context::stroke_paint(const Paint& paint) {
    p_->state().stroke = transformed(paint, p_->state().xform);
}

void Context::stroke_width(float width) {
    // Kept in the caller's units; stroke() scales and limits it with the transform in force at
    // that time.
    p_->state().stroke_width = width;
}

void Context::miter_limit(float limit) {
    p_->state().miter_limit = limit;
}

void Context::line_cap(int cap) {
    p_->state().cap = cap;
}

void Context::line_join(int join) {
    p_->state().join = join;
}

void Context::global_alpha(float alpha) {
    // Replaces the earlier factor and does not multiply with it. Both ends of a paint are scaled
    // by it when drawn.
    p_->state().alpha = alpha;
}

void Context::translate(float x, float y) {
    // The new step goes in front of the existing transform, so it is measured in the already
    // transformed space: after scale(2, 2), translate(10, 0) moves by 20 frame units. rotate() and
    // scale() combine in the same order.
    const float t[6] = {1, 0, 0, 1, x, y};
    float m[6];
    std::memcpy(m, t, sizeof m);
    xform_multiply(m, p_->state().xform);
    std::memcpy(p_->state().xform, m, sizeof m);
}

void Context::rotate(float angle) {
    // The angle is in radians, and a positive one turns the x axis towards y, which is clockwise
    // on a y-down surface.
    const float c = std::cos(angle), s = std::sin(angle);
    float m[6] = {c, s, -s, c, 0, 0};
    xform_multiply(m, p_->state().xform);
    std::memcpy(p_->state().xform, m, sizeof m);
}

void Context::scale(float x, float y) {
    float m[6] = {x, 0, 0, y, 0, 0};
    xform_multiply(m, p_->state().xform);
    std::memcpy(p_->state().xform, m, sizeof m);
}

void Context::reset_transform() {
    // Returns to frame units, not surface pixels: the pixel ratio is no part of this transform and
    // is applied separately.
    xform_identity(p_->state().xform);
}

void Context::current_transform(float out[6]) const {
    std::memcpy(out, p_->state().xform, sizeof(float) * 6);
}

// --- paints -------------------------------------------------------------------------------------

Paint Context::linear_gradient(float sx, float sy, float ex, float ey, Color inner, Color outer) const {
    Paint paint;
    paint.kind = PaintKind::LINEAR;
    // Shorter than a unit, the ramp spans one unit about its middle.
    const float dx = ex - sx, dy = ey - sy, d = std::sqrt(dx * dx + dy * dy);
    if (d < 1.0f) {
        // From (0, 0) to (0.5, 0) the ramp becomes -0.25 to 0.75 along x. Ends that practically
        // coincide have no direction, so the ramp then runs straight down.
        const float ux = d > 1e-4f ? dx / d : 0.0f, uy = d > 1e-4f ? dy / d : 1.0f;
        const float mx = (sx + ex) * 0.5f, my = (sy + ey) * 0.5f;
        sx = mx - ux * 0.5f, sy = my - uy * 0.5f, ex = mx + ux * 0.5f, ey = my + uy * 0.5f;
    }
    const float values[6] = {sx, sy, ex, ey, 0, 0};
    std::memcpy(paint.p, values, sizeof values);
    paint.inner = inner;
    paint.outer = outer;
    return paint;
}

Paint Context::radial_gradient(float cx, float cy, float r0, float r1, Color inner, Color outer) const {
    Paint paint;
    paint.kind = PaintKind::RADIAL;
    // The ramp is at least one unit wide about the mean radius: radii 10 and 10 become 9.5 and
    // 10.5. An r1 below r0 also gets this one-unit ramp, and neither radius goes below zero.
    const float r = (r0 + r1) * 0.5f, f = std::max(1.0f, r1 - r0);
    const float values[6] = {cx, cy, std::max(0.0f, r - f * 0.5f), std::max(0.0f, r + f * 0.5f), 0, 0};
    std::memcpy(paint.p, values, sizeof values);
    paint.inner = inner;
    paint.outer = outer;
    return paint;
}

Paint Context::box_gradient(float x, float y, float w, float h, float radius, float feather, Color inner,
                            Color outer) const {
    Paint paint;
    paint.kind = PaintKind::BOX;
    // The feather must not reach zero, because box_image divides by it.
    const float values[6] = {x, y, w, h, radius, std::max(1.0f, feather)};
    std::memcpy(paint.p, values, sizeof values);
    paint.inner = inner;
    paint.outer = outer;
    return paint;
}

} // namespace qvk::vg
