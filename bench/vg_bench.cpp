// The vector-drawing demo screen at 1280 x 720: nvg::render_demo (layout,
// paths, paints and text on Cairo, the upload of the drawn rectangle, the
// quad, glFinish) against the same paths, paints and texts drawn by bare
// Cairo calls into an image surface of the same size: every fill, stroke and
// text run of the demo has its counterpart (the widgets' icons, shadows and
// outlines too). Where ours composes a paint Cairo lacks, the bare side uses
// Cairo's nearest own one: a linear gradient for a box gradient, the plain
// text for a blurred one, two stops for a gradient mixed premultiplied. The
// ratio (ours / bare Cairo) is printed at the end.
#include "bench_support.h"
#include "qvk/gui/nvg.h"
#include "qvk/gui/nvg_drawers.h"
#include "qvk/platform/egl_context.h"
#include "qvk/renderer_gl/renderer_opengl.h"
#include "qvk/support/vg/vg.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <cairo/cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>

using namespace qvk;

namespace {

constexpr int W = 1280, H = 720;
constexpr double PI = std::numbers::pi;
// Time and mouse are constants, so each iteration draws an identical frame. The bare side takes no
// mouse: its hovered row is fixed in bare_paragraph to agree with these coordinates.
constexpr float TIME = 2.5f;
constexpr int MOUSE_X = 900, MOUSE_Y = 80;

// The GL side's setup, kept for the whole run. ok turns true only when the context, the drawing
// layer and the three fonts have all succeeded; an early return leaves it false and the renderer
// null.
struct Gl {
    platform::EglContext* context = nullptr;
    std::unique_ptr<RendererOpenGL> renderer;
    bool ok = false;

    Gl() {
        platform::EglSurfaceRequest surface;
        surface.width = W;
        surface.height = H;
        context = platform::egl_context_open(surface);
        platform::EglGlRequest request;
        request.major = 4;
        request.minor = 5;
        request.profile = platform::EGL_GL_PROFILE_COMPATIBILITY;
        if (context == nullptr || !platform::egl_context_create_gl(context, request, nullptr) ||
            !platform::egl_context_make_current(context, true))
            return;
        renderer = std::make_unique<RendererOpenGL>();
        renderer->initialize();
        renderer->start();
        glViewport(0, 0, W, H);
        // Needs the context current and the renderer started. The chain stops at the first step
        // that fails.
        ok = nvg::init(renderer.get(), true) &&
             nvg::load_font("sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") &&
             nvg::load_font("sans-bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf") &&
             nvg::load_font("icons", "/usr/share/fonts/truetype/fonts-entypo/entypo.ttf");
    }
    // Takes things down in the reverse order of setup: the drawing layer while its renderer still
    // exists, then the renderer, and last the context that its GL work depends on.
    ~Gl() {
        nvg::terminate(renderer.get());
        if (renderer) {
            renderer->stop();
            renderer->terminate();
        }
        renderer.reset();
        platform::egl_context_close(context);
    }
};

Gl& gl() {
    static Gl instance;
    return instance;
}

void BM_NvgRenderDemo(benchmark::State& state) {
    // This first call builds the static instance, so opening the context and loading fonts stay
    // out of the timing.
    if (!gl().ok) {
        state.SkipWithError("no OpenGL context or fonts");
        return;
    }
    for (auto _ : state) {
        nvg::render_demo(W, H, MOUSE_X, MOUSE_Y, TIME);
        // GL may queue commands and return early. Waiting here charges each frame's work to its
        // own iteration instead of letting it spill into the next.
        glFinish();
    }
}

// The same frame on the drawing context alone: no upload, no quad.
void BM_VgDemoSurfaceOnly(benchmark::State& state) {
    // A drawing context of its own, so the fonts are loaded again here, and the benchmark runs
    // without touching gl(). A negative font handle means the load failed.
    vg::Context vg;
    const bool fonts =
        vg.create_font("sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") >= 0 &&
        vg.create_font("sans-bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf") >= 0 &&
        vg.create_font("icons", "/usr/share/fonts/truetype/fonts-entypo/entypo.ttf") >= 0;
    if (!fonts) {
        state.SkipWithError("no fonts");
        return;
    }
    for (auto _ : state) {
        vg.begin_frame(W, H, 1, 16384);
        nvg::render_demo_into(&vg, W, H, MOUSE_X, MOUSE_Y, TIME);
        vg.end_frame();
        // Marks the pixels as used, so that the drawing counts as having an observable result.
        benchmark::DoNotOptimize(vg.pixels());
    }
}

// --- the same frame in bare Cairo ---------------------------------------------------------------

struct Bare {
    // The order of these two members matters: cr is created from surface, and members are
    // initialised in declaration order.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_t* cr = cairo_create(surface);
    ~Bare() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

// Takes channels from 0 to 255 and scales them to Cairo's 0 to 1, so 128 becomes about 0.502. The
// source stays set until the next one replaces it, which several callers use to paint more than
// one shape.
void rgba(cairo_t* cr, int r, int g, int b, int a) {
    cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, a / 255.0);
}

// Sets a two-stop gradient from (sx, sy) to (ex, ey) as the source. Cairo fixes the pattern to the
// user space in force at this call, so inside bare_wheel's rotation the coordinates are the
// rotated ones. Beyond either end the end colour continues.
void linear(cairo_t* cr, double sx, double sy, double ex, double ey, const int c0[4], const int c1[4]) {
    cairo_pattern_t* p = cairo_pattern_create_linear(sx, sy, ex, ey);
    cairo_pattern_add_color_stop_rgba(p, 0, c0[0] / 255.0, c0[1] / 255.0, c0[2] / 255.0, c0[3] / 255.0);
    cairo_pattern_add_color_stop_rgba(p, 1, c1[0] / 255.0, c1[1] / 255.0, c1[2] / 255.0, c1[3] / 255.0);
    cairo_set_source(cr, p);
    // cairo_set_source took its own reference, so this gives up only ours and the pattern lives on
    // as the source.
    cairo_pattern_destroy(p);
}

// Both circles share a centre: c0 fills up to r0, the colours blend between r0 and r1, and c1
// continues outside. With a c1 of alpha 0, whatever lies beyond r1 is left untouched.
void radial(cairo_t* cr, double cx, double cy, double r0, double r1, const int c0[4], const int c1[4]) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1);
    cairo_pattern_add_color_stop_rgba(p, 0, c0[0] / 255.0, c0[1] / 255.0, c0[2] / 255.0, c0[3] / 255.0);
    cairo_pattern_add_color_stop_rgba(p, 1, c1[0] / 255.0, c1[1] / 255.0, c1[2] / 255.0, c1[3] / 255.0);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

// A box gradient's place: Cairo has none, so a linear gradient between the
// same colours stands in.
void box_like(cairo_t* cr, double x, double y, double h, const int c0[4], const int c1[4]) {
    // The gradient is vertical, from c0 at y to c1 at y + h; x has no influence on the colours.
    linear(cr, x, y, x, y + h, c0, c1);
}

void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A radius above half a side would make the corner arcs overlap: a 10 by 4 box asked for
    // radius 3 gets 2.
    r = std::min({r, w / 2, h / 2});
    // Without a new sub-path, the first arc would be joined by a line to any current point left
    // over. The four arcs then go clockwise from the top right corner, and Cairo adds the straight
    // sides between them.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, PI / 2, PI);
    cairo_arc(cr, x + r, y + r, r, PI, 1.5 * PI);
    cairo_close_path(cr);
}

// Adds a scaled unit circle to the path. The path survives cairo_restore while the scale does not,
// so a later gradient or stroke is not stretched. Both radii must be nonzero, since a zero scale
// puts the Cairo context into an error state.
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * PI);
    cairo_restore(cr);
}

// Draws with the current source, and y is the baseline, not the top. Afterwards the current point
// sits at the end of the text, so a following shape that starts with an arc needs a new path or
// sub-path.
void text(cairo_t* cr, const char* face, bool bold, double size, double x, double y, const char* s) {
    cairo_select_font_face(cr, face, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s);
}

void bare_eyes(cairo_t* cr, double x, double y, double w, double h) {
    // For the demo's 150 by 100 box at (1030, 50), the radii are 34.5 and 50 and the centres lie
    // at x = 1064.5 and 1145.5, y = 100.
    const double ex = w * 0.23, ey = h * 0.5, lx = x + ex, ly = y + ey, rx = x + w - ex;
    const int s0[4] = {0, 0, 0, 32}, s1[4] = {0, 0, 0, 16}, e0[4] = {220, 220, 220, 255},
              e1[4] = {128, 128, 128, 255};
    const int g0[4] = {255, 255, 255, 128}, g1[4] = {255, 255, 255, 0};
    // Clears any path left by earlier drawing. Both eyes then go into one path and share one
    // gradient fill: first the shadow, shifted by (3, 16), then the whites over it.
    cairo_new_path(cr);
    ellipse(cr, lx + 3, ly + 16, ex, ey);
    ellipse(cr, rx + 3, ly + 16, ex, ey);
    linear(cr, x, y + h * 0.5, x + w * 0.1, y + h, s0, s1);
    cairo_fill(cr);
    ellipse(cr, lx, ly, ex, ey);
    ellipse(cr, rx, ly, ex, ey);
    linear(cr, x, y + h * 0.25, x + w * 0.1, y + h, e0, e1);
    cairo_fill(cr);
    // The pupil goes first and the gloss over it. The gloss refills the whole eye, but its
    // gradient fades to alpha 0 at 0.75 of ex, so it shows as a highlight up and left of the
    // centre.
    for (const double cx : {lx, rx}) {
        ellipse(cr, cx + 5, ly + 4, std::min(ex, ey) * 0.5, std::min(ex, ey) * 0.5);
        rgba(cr, 32, 32, 32, 255);
        cairo_fill(cr);
        ellipse(cr, cx, ly, ex, ey);
        radial(cr, cx - ex * 0.25, ly - ey * 0.5, ex * 0.1, ex * 0.75, g0, g1);
        cairo_fill(cr);
    }
}

void bare_graph(cairo_t* cr, double x, double y, double w, double h) {
    const double dx = w / 5;
    double sx[6], sy[6];
    for (int i = 0; i < 6; ++i) {
        sx[i] = x + i * dx;
        // The sine is moved to 0..2 and then scaled to 0..0.8 h, so the points stay in the upper
        // four fifths of the box. With h = 360, the first gives (sin(1.75) + 1) * 144, about 285.7
        // below y.
        sy[i] = y + (std::sin(TIME * (i + 1) * 0.7) + 1) * 0.5 * h * 0.8;
    }
    // Adds the curve through the six points, lowered by off. Control points sit half a step to the
    // side at the height of their own point (128 of 256 pixels here), so the curve is level at
    // each point and the pieces meet smoothly.
    auto curve = [&](double off) {
        cairo_move_to(cr, sx[0], sy[0] + off);
        for (int i = 1; i < 6; ++i)
            cairo_curve_to(cr, sx[i - 1] + dx / 2, sy[i - 1] + off, sx[i] - dx / 2, sy[i] + off, sx[i],
                           sy[i] + off);
    };
    const int a0[4] = {0, 160, 192, 0}, a1[4] = {0, 160, 192, 64}, p0[4] = {0, 0, 0, 32},
              p1[4] = {0, 0, 0, 0};
    // The curve is extended to the two bottom corners to form an area, whose tint grows from alpha
    // 0 at the top to 64 at the bottom.
    curve(0);
    cairo_line_to(cr, x + w, y + h);
    cairo_line_to(cr, x, y + h);
    linear(cr, x, y, x, y + h, a0, a1);
    cairo_fill(cr);
    cairo_set_line_width(cr, 3);
    // The dark copy, 2 pixels lower, has to be stroked first so that the coloured line covers it.
    curve(2);
    rgba(cr, 0, 0, 0, 32);
    cairo_stroke(cr);
    curve(0);
    rgba(cr, 0, 160, 192, 255);
    cairo_stroke(cr);
    for (int i = 0; i < 6; ++i) {
        // The square is centred on the shadow's centre, 2 below the point, and reaches 10 out
        // while the gradient ends at 8, so its edges do not show.
        cairo_rectangle(cr, sx[i] - 10, sy[i] - 8, 20, 20);
        radial(cr, sx[i], sy[i] + 2, 3, 8, p0, p1);
        cairo_fill(cr);
    }
    // The second member of each pair picks the colour: radius 4 in blue, then radius 2 in light
    // grey on top. Each pass gathers six circles into one fill, and the sub-paths keep them from
    // being joined by lines.
    for (const auto& [radius, c] : {std::pair{4.0, 0}, std::pair{2.0, 1}}) {
        for (int i = 0; i < 6; ++i) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, sx[i], sy[i], radius, 0, 2 * PI);
        }
        if (c == 0)
            rgba(cr, 0, 160, 192, 255);
        else
            rgba(cr, 220, 220, 220, 255);
        cairo_fill(cr);
    }
    // Leaves the width at 1, which bare_wheel relies on for its ring outline.
    cairo_set_line_width(cr, 1);
}

void bare_wheel(cairo_t* cr, double x, double y, double w, double h) {
    // For the demo's 250 by 250 box the outer radius is 120 and the inner 100, so mid is 110.
    const double cx = x + w / 2, cy = y + h / 2, r1 = std::min(w, h) / 2 - 5, r0 = r1 - 20;
    for (int i = 0; i < 6; ++i) {
        const double a0 = i / 6.0 * 2 * PI, a1 = (i + 1) / 6.0 * 2 * PI, mid = (r0 + r1) / 2;
        // The inner arc runs forward and the outer one back, so that together they enclose a
        // segment of 60 degrees.
        cairo_arc(cr, cx, cy, r0, a0, a1);
        cairo_arc_negative(cr, cx, cy, r1, a1, a0);
        cairo_close_path(cr);
        // The end colour of one segment equals the start colour of the next: segment 0 ends at
        // (215, 40) and segment 1 starts there. The remainder binds before the subtraction and
        // changes nothing here, as the largest value is 240.
        const int c0[4] = {255 - i * 40, i * 40, 128, 255},
                  c1[4] = {255 - (i + 1) * 40 % 256, (i + 1) * 40 % 256, 128, 255};
        // The gradient follows the straight chord between the midpoints of the segment's two side
        // edges.
        linear(cr, cx + std::cos(a0) * mid, cy + std::sin(a0) * mid, cx + std::cos(a1) * mid,
               cy + std::sin(a1) * mid, c0, c1);
        cairo_fill(cr);
    }
    cairo_new_sub_path(cr);
    // Half a pixel outside the ring on each side, so a stroke of width 1 borders the coloured band
    // without covering it.
    cairo_arc(cr, cx, cy, r0 - 0.5, 0, 2 * PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r1 + 0.5, 0, 2 * PI);
    rgba(cr, 0, 0, 0, 64);
    cairo_stroke(cr);
    // From here to the restore, the origin is the wheel's centre and x points along the selected
    // hue; the angle is sin(0.3) * 2 PI, about 106 degrees. The restore also brings back the line
    // width and fill rule changed in between.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, std::sin(TIME * 0.12) * 2 * PI);
    cairo_set_line_width(cr, 2);
    cairo_rectangle(cr, r0 - 1, -3, r1 - r0 + 2, 6);
    rgba(cr, 255, 255, 255, 192);
    cairo_stroke(cr);
    // Under even-odd, the area inside both rectangles counts twice and stays empty, so the shadow
    // surrounds the marker without darkening it. The winding rule would fill it, since both run
    // the same way round.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, r0 - 12, -14, r1 - r0 + 24, 28);
    cairo_rectangle(cr, r0 - 2, -4, r1 - r0 + 4, 8);
    const int hole0[4] = {0, 0, 0, 128}, hole1[4] = {0, 0, 0, 0};
    box_like(cr, r0 - 3, -5, 10, hole0, hole1);
    cairo_fill(cr);
    // With r = 94 the triangle's corners are (94, 0), (-47, 81.4) and (-47, -81.4).
    const double r = r0 - 6, ax = std::cos(2 * PI / 3) * r, ay = std::sin(2 * PI / 3) * r;
    const int t0[4] = {255, 0, 0, 255}, t1[4] = {255, 255, 255, 255}, b0[4] = {0, 0, 0, 0},
              b1[4] = {0, 0, 0, 255};
    cairo_move_to(cr, r, 0);
    cairo_line_to(cr, ax, ay);
    cairo_line_to(cr, ax, -ay);
    cairo_close_path(cr);
    linear(cr, r, 0, ax, ay, t0, t1);
    // The preserving fills keep the triangle's path, so two gradients and the outline share it;
    // the final stroke consumes it.
    cairo_fill_preserve(cr);
    linear(cr, (r + ax) / 2, ay / 2, ax, -ay, b0, b1);
    cairo_fill_preserve(cr);
    rgba(cr, 0, 0, 0, 64);
    cairo_stroke(cr);
    cairo_arc(cr, ax * 0.3, ay * 0.4, 5, 0, 2 * PI);
    rgba(cr, 255, 255, 255, 192);
    cairo_stroke(cr);
    // Even-odd is still in force, so the circle of radius 7 is cut out of the square and the
    // shadow falls around the small selector ring.
    cairo_rectangle(cr, ax * 0.3 - 20, ay * 0.4 - 20, 40, 40);
    cairo_new_sub_path(cr);
    cairo_arc(cr, ax * 0.3, ay * 0.4, 7, 0, 2 * PI);
    const int s0[4] = {0, 0, 0, 64}, s1[4] = {0, 0, 0, 0};
    radial(cr, ax * 0.3, ay * 0.4, 7, 9, s0, s1);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_restore(cr);
}

void bare_lines(cairo_t* cr, double x, double y, double w) {
    // At w = 600 each of the nine cells is 66.7 wide and s is 56.7.
    const double pad = 5, s = w / 9 - pad * 2;
    // Four points: the inner two are fixed at -s/4 and s/4, and each outer one lies s/2 away from
    // its neighbour at an angle set by the time.
    const double pts[8] = {
        -s / 4 + std::cos(TIME * 0.3) * s / 2, std::sin(TIME * 0.3) * s / 2, -s / 4, 0, s / 4, 0,
        s / 4 + std::cos(-TIME * 0.3) * s / 2, std::sin(-TIME * 0.3) * s / 2};
    const cairo_line_cap_t caps[3] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
    const cairo_line_join_t joins[3] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
    // All nine pairs of cap and join stand in one row, with cell number i * 3 + j.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double fx = x + s / 2 + (i * 3 + j) / 9.0 * w + pad, fy = y - s / 2 + pad;
            // The wide translucent stroke shows the cap and join; the thin opaque one over it
            // shows the line's actual points.
            for (const bool thin : {false, true}) {
                cairo_move_to(cr, fx + pts[0], fy + pts[1]);
                for (int k = 2; k < 8; k += 2)
                    cairo_line_to(cr, fx + pts[k], fy + pts[k + 1]);
                cairo_set_line_cap(cr, thin ? CAIRO_LINE_CAP_BUTT : caps[i]);
                cairo_set_line_join(cr, thin ? CAIRO_LINE_JOIN_BEVEL : joins[j]);
                cairo_set_line_width(cr, thin ? 1 : s * 0.3);
                if (thin)
                    rgba(cr, 0, 192, 255, 255);
                else
                    rgba(cr, 0, 0, 0, 160);
                cairo_stroke(cr);
            }
        }
    // Puts back Cairo's defaults, because the strokes drawn later in the frame set no cap or join
    // of their own.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
}

void bare_paragraph(cairo_t* cr, double x, double y) {
    // Line breaks are written out by hand, so no text is measured on this side. The empty row
    // still gets its background and its height.
    static const char* const ROWS[] = {"This is longer chunk",
                                       "of text.",
                                       "",
                                       "Would have used lorem",
                                       "ipsum but she was",
                                       "busy jumping over the",
                                       "lazy dog with the fox",
                                       "and all the men who",
                                       "came to the aid of the",
                                       "party."};
    int row = 0;
    for (const char* text_row : ROWS) {
        cairo_rectangle(cr, x, y, 150, 21);
        rgba(cr, 255, 255, 255, row == 1 ? 64 : 16);
        cairo_fill(cr);
        rgba(cr, 255, 255, 255, 255);
        text(cr, "DejaVu Sans", false, 18 * 0.86, x, y + 16, text_row);
        // Row 1 spans x 830 to 980 and y 71 to 92 in the demo, which contains the mouse at (900,
        // 80); the caret is fixed at 894.
        if (row == 1) {
            // The hovered row: its caret, then its number in a bubble.
            cairo_rectangle(cr, x + 64, y, 1, 21);
            rgba(cr, 255, 192, 0, 255);
            cairo_fill(cr);
            // The bubble takes the caret's colour, which is still the source.
            rounded(cr, x - 22, y + 2, 16, 17, 7.5);
            cairo_fill(cr);
            rgba(cr, 32, 32, 32, 255);
            text(cr, "DejaVu Sans", false, 13 * 0.86, x - 17, y + 15, "2");
        }
        y += 21;
        ++row;
    }
    // After ten rows y is 260, so the box starts at 278. The pointer has its tip at 270 and its
    // base at 281, inside the box. Both outlines run clockwise, so the winding rule fills the
    // overlap and they appear as one shape.
    rounded(cr, x - 2, y + 18, 154, 52, 3);
    cairo_move_to(cr, x + 75, y + 10);
    cairo_line_to(cr, x + 82, y + 21);
    cairo_line_to(cr, x + 68, y + 21);
    rgba(cr, 220, 220, 220, 255);
    cairo_fill(cr);
    rgba(cr, 0, 0, 0, 220);
    for (const char* text_row : {"Hover your mouse over", "the text to see", "calculated caret position."}) {
        text(cr, "DejaVu Sans", false, 13 * 0.86, x, y + 32, text_row);
        y += 18;
    }
}

void bare_text(cairo_t* cr, bool bold, double size, double x, double y, const char* s, int r, int g, int b,
               int a) {
    // The size is reduced by the same 0.86 that bare_paragraph applies; bare_icon uses its size as
    // given.
    rgba(cr, r, g, b, a);
    text(cr, "DejaVu Sans", bold, size * 0.86, x, y, s);
}

void bare_icon(cairo_t* cr, double size, double x, double y, const char* glyph, int a) {
    rgba(cr, 255, 255, 255, a);
    text(cr, "fontello", false, size, x, y, glyph);
}

// Rounded box with a gradient and its outline.
void bare_box(cairo_t* cr, double x, double y, double w, double h, const int c0[4], const int c1[4]) {
    // The fill is inset by a whole pixel and the outline by half of one, so that a stroke of width
    // 1 covers full pixels. The width is not set here: callers must have it at 1.
    rounded(cr, x + 1, y + 1, w - 2, h - 2, 3);
    linear(cr, x, y, x, y + h, c0, c1);
    cairo_fill(cr);
    rounded(cr, x + 0.5, y + 0.5, w - 1, h - 1, 3.5);
    rgba(cr, 0, 0, 0, 48);
    cairo_stroke(cr);
}

void bare_edit_box(cairo_t* cr, double x, double y, double w, double h, const char* label) {
    const int g0[4] = {255, 255, 255, 32}, g1[4] = {32, 32, 32, 32};
    bare_box(cr, x, y, w, h, g0, g1);
    // A null label leaves the box empty; the "Diameter" field uses that and draws its value and
    // unit itself.
    if (label != nullptr) bare_text(cr, false, 20, x + h * 0.3, y + h / 2 + 6, label, 255, 255, 255, 64);
}

void bare_button(cairo_t* cr, const char* icon, const char* label, double x, double y, double w, double h,
                 const int colour[4]) {
    // Four zeros mean no tint: the base fill is skipped and the overlay gets the weaker alpha of
    // 16, as for "Cancel". A tinted button gets 32.
    const bool coloured = colour[0] != 0 || colour[1] != 0 || colour[2] != 0 || colour[3] != 0;
    const int a = coloured ? 32 : 16;
    const int g0[4] = {255, 255, 255, a}, g1[4] = {0, 0, 0, a};
    if (coloured) {
        rounded(cr, x + 1, y + 1, w - 2, h - 2, 3);
        rgba(cr, colour[0], colour[1], colour[2], colour[3]);
        cairo_fill(cr);
    }
    bare_box(cr, x, y, w, h, g0, g1);
    // The label starts at a fixed 30 left of the middle instead of being centred by measuring its
    // text.
    const double tx = x + w / 2 - 30;
    if (icon != nullptr) bare_icon(cr, h * 1.3, tx - 30, y + h / 2 + 10, icon, 96);
    // The dark copy sits one pixel above the light one and is drawn first, which gives the label
    // an engraved look.
    bare_text(cr, true, 20, tx, y + h / 2 + 5, label, 0, 0, 0, 160);
    bare_text(cr, true, 20, tx, y + h / 2 + 6, label, 255, 255, 255, 160);
}

// Draws the window at fixed pixel positions, back to front. It expects line width 1 and the
// winding rule on entry and leaves the same behind.
void bare_form(cairo_t* cr) {
    // window: body, shadow around it, header, separator, title and its shadow
    rounded(cr, 50, 50, 300, 400, 3);
    rgba(cr, 28, 30, 34, 192);
    cairo_fill(cr);
    // The shadow's rectangle reaches beyond the window, and even-odd cuts the window's own shape
    // out of it; otherwise the translucent body would be darkened.
    cairo_rectangle(cr, 40, 40, 320, 430);
    rounded(cr, 50, 50, 300, 400, 3);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    const int shadow0[4] = {0, 0, 0, 128}, shadow1[4] = {0, 0, 0, 0};
    box_like(cr, 50, 52, 400, shadow0, shadow1);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    rounded(cr, 51, 51, 298, 30, 2);
    const int head0[4] = {255, 255, 255, 8}, head1[4] = {0, 0, 0, 16};
    linear(cr, 50, 50, 50, 65, head0, head1);
    cairo_fill(cr);
    // Half-pixel coordinates centre the line on a pixel row, so it stays one crisp row instead of
    // two blurred ones.
    cairo_move_to(cr, 50.5, 80.5);
    cairo_line_to(cr, 349.5, 80.5);
    rgba(cr, 0, 0, 0, 32);
    cairo_stroke(cr);
    bare_text(cr, true, 18, 130, 73, "Widgets `n Stuff", 0, 0, 0, 128);
    bare_text(cr, true, 18, 130, 72, "Widgets `n Stuff", 220, 220, 220, 160);

    // search box: no outline, two icons
    rounded(cr, 60, 95, 280, 25, 11.5);
    const int search0[4] = {0, 0, 0, 16}, search1[4] = {0, 0, 0, 92};
    box_like(cr, 60, 96.5, 25, search0, search1);
    cairo_fill(cr);
    bare_icon(cr, 32.5, 63, 115, "\xf0\x9f\x94\x8d", 64);
    bare_text(cr, false, 20, 86, 113, "Search", 255, 255, 255, 32);
    bare_icon(cr, 32.5, 313, 115, "\xe2\x9c\x96", 32);

    // drop-down
    const int drop0[4] = {255, 255, 255, 16}, drop1[4] = {0, 0, 0, 16};
    bare_box(cr, 60, 135, 280, 28, drop0, drop1);
    bare_text(cr, false, 20, 68.4, 155, "Effects", 255, 255, 255, 160);
    bare_icon(cr, 36.4, 314, 159, "\xee\x9c\x9e", 64);

    bare_text(cr, false, 18, 60, 196, "Login", 255, 255, 255, 128);
    bare_edit_box(cr, 60, 205, 280, 28, "Email");
    bare_edit_box(cr, 60, 240, 280, 28, "Password");

    // check box: label, box, mark
    bare_text(cr, false, 18, 88, 298, "Remember me", 255, 255, 255, 160);
    rounded(cr, 61, 283, 18, 18, 3);
    const int check0[4] = {0, 0, 0, 32}, check1[4] = {0, 0, 0, 92};
    box_like(cr, 61, 284, 18, check0, check1);
    cairo_fill(cr);
    bare_icon(cr, 40, 60, 302, "\xe2\x9c\x93", 128);

    const int sign_in[4] = {0, 96, 128, 255};
    bare_button(cr, "\xee\x9d\x80", "Sign in", 198, 278, 140, 28, sign_in);

    bare_text(cr, false, 18, 60, 339, "Diameter", 255, 255, 255, 128);
    bare_edit_box(cr, 240, 348, 100, 28, nullptr);
    bare_text(cr, false, 18, 316, 368, "px", 255, 255, 255, 64);
    bare_text(cr, false, 20, 254, 368, "123.00", 255, 255, 255, 128);

    // slider: track, knob's shadow (a hole where the knob sits), knob, its
    // gradient and outline
    rounded(cr, 60, 360, 170, 4, 2);
    const int track0[4] = {0, 0, 0, 32}, track1[4] = {0, 0, 0, 128};
    box_like(cr, 60, 361, 4, track0, track1);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // The knob's shadow is a 24 by 32 rectangle with a hole of radius 7; the knob drawn below has
    // radius 6, so a one-pixel gap lies between them.
    cairo_rectangle(cr, 116, 351, 24, 32);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 128, 362, 7, 0, 2 * PI);
    const int knob0[4] = {0, 0, 0, 64}, knob1[4] = {0, 0, 0, 0};
    radial(cr, 128, 363, 4, 10, knob0, knob1);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_arc(cr, 128, 362, 6, 0, 2 * PI);
    rgba(cr, 40, 43, 48, 255);
    // Keeps the circle so that the gradient goes over the same shape.
    cairo_fill_preserve(cr);
    const int top0[4] = {255, 255, 255, 16}, top1[4] = {0, 0, 0, 16};
    linear(cr, 60, 355, 60, 369, top0, top1);
    cairo_fill(cr);
    cairo_arc(cr, 128, 362, 6.5, 0, 2 * PI);
    rgba(cr, 0, 0, 0, 92);
    cairo_stroke(cr);

    const int remove[4] = {128, 16, 8, 255}, cancel[4] = {0, 0, 0, 0};
    bare_button(cr, "\xee\x9c\xa9", "Delete", 60, 403, 160, 28, remove);
    bare_button(cr, nullptr, "Cancel", 230, 403, 110, 28, cancel);
}

// Draws one whole frame. The order counts: the parts overlap by painting over each other, and the
// line widths and source colours set in between carry on into what follows.
void bare_demo(Bare& b) {
    cairo_t* cr = b.cr;
    cairo_save(cr);
    // Wipes the image to transparent; the restore brings back the normal operator. Without this,
    // the translucent parts would build up from one iteration to the next.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    bare_eyes(cr, W - 250, 50, 150, 100);
    bare_graph(cr, 0, H / 2, W, H / 2);
    bare_paragraph(cr, W - 450, 50);
    bare_wheel(cr, W - 300, H - 300, 250, 250);
    bare_lines(cr, 120, H - 50, 600);
    rgba(cr, 0, 0, 0, 255);
    for (int i = 0; i < 20; ++i) {
        // Widths run from 0.05 to 1.95 in steps of 0.1.
        cairo_set_line_width(cr, (i + 0.5) * 0.1);
        cairo_move_to(cr, 10, 50 + 10 * i);
        cairo_line_to(cr, 40, 59 + 10 * i);
        cairo_stroke(cr);
    }
    // The narrower rectangle lies inside the wider one in the same path, so under the winding rule
    // the area is painted once and the alpha of 32 is not doubled.
    cairo_rectangle(cr, 6, 300, 38, 40);
    cairo_rectangle(cr, 10, 300, 30, 40);
    rgba(cr, 255, 255, 255, 32);
    cairo_fill(cr);
    cairo_set_line_width(cr, 8);
    rgba(cr, 0, 0, 0, 255);
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(cr, 10, 305 + 10 * i);
        cairo_line_to(cr, 40, 305 + 10 * i);
        cairo_stroke(cr);
    }
    // Back to 1 after the 8-wide bars, as bare_form strokes its outlines without setting a width.
    cairo_set_line_width(cr, 1);
    bare_form(cr);
    // Finishes any pending drawing before the caller reads the pixels directly.
    cairo_surface_flush(b.surface);
}

void BM_BareCairoDemo(benchmark::State& state) {
    // Surface and context are made once, outside the timing; bare_demo clears the image itself.
    Bare bare;
    for (auto _ : state) {
        bare_demo(bare);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(bare.surface));
    }
}

// main finds the results by these function names, so renaming one means changing the ratio table
// too.
BENCHMARK(BM_NvgRenderDemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCairoDemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VgDemoSurfaceOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench::keep_freed_memory_in_heap();
    const auto times = bench::run_interleaved(argc, argv, 5);
    // Each entry gives a caption, the benchmark measured, the one it is divided by, and the
    // target. Both use the bare Cairo frame as divisor, so the gap between them shows the cost of
    // upload, quad and glFinish.
    const bench::Ratio ratios[] = {
        {"nvg::render_demo 1280x720 with upload, quad, glFinish / the same paths in bare Cairo",
         "BM_NvgRenderDemo", "BM_BareCairoDemo", 1.3},
        {"the same frame on the drawing surface alone (no upload, no quad) / bare Cairo",
         "BM_VgDemoSurfaceOnly", "BM_BareCairoDemo", 1.3}};
    bench::print_ratios(times, ratios);
    benchmark::Shutdown();
    return 0;
}
