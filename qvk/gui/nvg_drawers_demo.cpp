// The demo screen's drawers: eyes, graph, colour wheel, caps and joins, and
// the paragraph with its caret.
#include "qvk/gui/nvg_drawers.h"

#include "qvk/gui/nvg_drawers_private.h"
#include "qvk/support/vg/vg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace qvk::nvg {

using vg::rgba;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

// Puts both ellipses in one path, so a single fill with one gradient covers the pair. The caller
// chooses the paint and fills.
void eye_pair(vg::Context* vg, float lx, float rx, float y, float ex, float ey) {
    vg->begin_path();
    vg->ellipse(lx, y, ex, ey);
    vg->ellipse(rx, y, ex, ey);
}

} // namespace

void widget_eyes(vg::Context* vg, float x, float y, float w, float h, float mouse_x, float mouse_y,
                 float time) {
    // Each eye takes 0.46 of the width, leaving a gap of 0.08 between them. For w = 150 the radius
    // is 34.5 and the gap 12.
    const float ex = w * 0.23f, ey = h * 0.5f;
    const float lx = x + ex, ly = y + ey, rx = x + w - ex, ry = y + ey;
    const float br = std::min(ex, ey) * 0.5f;
    // The 200th power is near zero unless the sine is close to 1 or -1: 0.9 gives almost nothing,
    // 0.99 about 0.13. So blink stays near 1 and dips briefly to 0.2 once every 2 pi units of
    // time.
    const float blink = 1 - std::pow(std::sin(time * 0.5f), 200.0f) * 0.8f;

    eye_pair(vg, lx + 3, rx + 3, ly + 16, ex, ey);
    vg->fill_paint(
        vg->linear_gradient(x, y + h * 0.5f, x + w * 0.1f, y + h, rgba(0, 0, 0, 32), rgba(0, 0, 0, 16)));
    vg->fill();
    eye_pair(vg, lx, rx, ly, ex, ey);
    vg->fill_paint(vg->linear_gradient(x, y + h * 0.25f, x + w * 0.1f, y + h, rgba(220, 220, 220, 255),
                                       rgba(128, 128, 128, 255)));
    vg->fill();

    // Measured from the right eye alone and used for both pupils, so the eyes look in parallel.
    // Ten eye radii of mouse distance along an axis count as a full deflection.
    float dx = (mouse_x - rx) / (ex * 10), dy = (mouse_y - ry) / (ey * 10);
    const float d = std::sqrt(dx * dx + dy * dy);
    // Shortens a longer offset to length 1 while keeping its direction. A mouse right on the eye
    // has d = 0 and skips the division.
    if (d > 1.0f) dx /= d, dy /= d;
    // The limits keep the pupil inside the white along both axes. With ex = 34.5 and ey = 50 its
    // radius is 17.25, so it reaches at most 31.05 sideways and 42.25 up or down.
    dx *= ex * 0.4f;
    dy *= ey * 0.5f;
    for (const float cx : {lx, rx}) {
        vg->begin_path();
        // In a blink the pupil flattens to a fifth of its height and sinks by up to 0.2 ey.
        vg->ellipse(cx + dx, ly + dy + ey * 0.25f * (1 - blink), br, br * blink);
        vg->fill_color(rgba(32, 32, 32, 255));
        vg->fill();
    }
    // The gloss goes on after both pupils so that it lies over them.
    for (const float cx : {lx, rx}) {
        vg->begin_path();
        vg->ellipse(cx, ly, ex, ey);
        vg->fill_paint(vg->radial_gradient(cx - ex * 0.25f, ly - ey * 0.5f, ex * 0.1f, ex * 0.75f,
                                           rgba(255, 255, 255, 128), rgba(255, 255, 255, 0)));
        vg->fill();
    }
}

void widget_graph(vg::Context* vg, float x, float y, float w, float h, float time) {
    static const float WAVES[6][3] = {{0.33457f, 0.44f, 1.2345f}, {1.3f, 1.55f, 0.68363f},
                                      {0.33457f, 1.24f, 1.1642f}, {1.63f, 0.14f, 0.56345f},
                                      {0.254f, 0.3f, 1.6245f},    {0.03f, 0.6f, 0.345f}};
    // Six points leave five gaps, so the last point lands on the right edge.
    const float dx = w / 5;
    float sx[6], sy[6];
    for (int i = 0; i < 6; ++i) {
        const float s = std::sin(std::cos(time * WAVES[i][0]) * WAVES[i][1] + time * WAVES[i][2]);
        sx[i] = x + i * dx;
        // Maps the sine's -1..1 to 0..0.8 of the height, which keeps the lowest fifth of the graph
        // free.
        sy[i] = y + (s + 1) * 0.5f * h * 0.8f;
    }
    // Both control points of a piece lie at the heights of its end points, half a step in. The
    // curve is therefore level at each sample and the pieces join without a kink. The caller
    // begins the path and picks the offset.
    auto curve = [&](float offset) {
        vg->move_to(sx[0], sy[0] + offset);
        for (int i = 1; i < 6; ++i)
            vg->bezier_to(sx[i - 1] + dx * 0.5f, sy[i - 1] + offset, sx[i] - dx * 0.5f, sy[i] + offset, sx[i],
                          sy[i] + offset);
    };
    vg->begin_path();
    curve(0);
    // The two bottom corners turn the curve into an area for the fill. The strokes below rebuild
    // the path without them, or the sides would be outlined too.
    vg->line_to(x + w, y + h);
    vg->line_to(x, y + h);
    vg->fill_paint(vg->linear_gradient(x, y, x, y + h, rgba(0, 160, 192, 0), rgba(0, 160, 192, 64)));
    vg->fill();

    vg->begin_path();
    // The shadow is the same curve 2 pixels lower, stroked before the line that covers it.
    curve(2);
    vg->stroke_color(rgba(0, 0, 0, 32));
    vg->stroke_width(3);
    vg->stroke();
    vg->begin_path();
    curve(0);
    vg->stroke_color(rgba(0, 160, 192, 255));
    vg->stroke_width(3);
    vg->stroke();

    for (int i = 0; i < 6; ++i) {
        // A path per sample is needed here because each gradient is centred on its own point; the
        // dots further down share a flat colour and go into one path.
        vg->begin_path();
        vg->rect(sx[i] - 10, sy[i] - 8, 20, 20);
        vg->fill_paint(vg->radial_gradient(sx[i], sy[i] + 2, 3, 8, rgba(0, 0, 0, 32), rgba(0, 0, 0, 0)));
        vg->fill();
    }
    vg->begin_path();
    for (int i = 0; i < 6; ++i)
        vg->circle(sx[i], sy[i], 4);
    vg->fill_color(rgba(0, 160, 192, 255));
    vg->fill();
    vg->begin_path();
    for (int i = 0; i < 6; ++i)
        vg->circle(sx[i], sy[i], 2);
    vg->fill_color(rgba(220, 220, 220, 255));
    vg->fill();
    // This drawer does not save the state, so the width of 3 would otherwise carry over into later
    // strokes that set none.
    vg->stroke_width(1);
}

void widget_colour_wheel(vg::Context* vg, float x, float y, float w, float h, float time) {
    const float hue = std::sin(time * 0.12f);
    vg->save();
    const float cx = x + w * 0.5f, cy = y + h * 0.5f;
    // aeps is the angle of half a pixel on the outer rim. Widening each segment by it at both ends
    // makes neighbours overlap and hides the seams. For a 250 x 250 area r1 is 120, r0 is 100 and
    // aeps about 0.0042.
    const float r1 = std::min(w, h) * 0.5f - 5, r0 = r1 - 20, aeps = 0.5f / r1;
    for (int i = 0; i < 6; ++i) {
        const float a0 = i / 6.0f * PI * 2 - aeps, a1 = (i + 1.0f) / 6.0f * PI * 2 + aeps;
        vg->begin_path();
        vg->arc(cx, cy, r0, a0, a1, vg::VG_CW);
        // Running the outer arc backwards makes the outline continue from the end of the inner
        // arc, so closing it yields a ring segment.
        vg->arc(cx, cy, r1, a1, a0, vg::VG_CCW);
        vg->close_path();
        const float mid = (r0 + r1) * 0.5f;
        // The gradient runs between the segment's two ends at mid-ring, with the hue of each end's
        // angle, so adjoining segments meet in nearly the same colour.
        const float ax = cx + std::cos(a0) * mid, ay = cy + std::sin(a0) * mid;
        const float bx = cx + std::cos(a1) * mid, by = cy + std::sin(a1) * mid;
        vg->fill_paint(vg->linear_gradient(ax, ay, bx, by, vg::hsla(a0 / (PI * 2), 1, 0.55f, 255),
                                           vg::hsla(a1 / (PI * 2), 1, 0.55f, 255)));
        vg->fill();
    }
    vg->begin_path();
    vg->circle(cx, cy, r0 - 0.5f);
    vg->circle(cx, cy, r1 + 0.5f);
    vg->stroke_color(rgba(0, 0, 0, 64));
    vg->stroke_width(1);
    vg->stroke();

    // Selector
    vg->save();
    // Moves the origin to the wheel's centre and turns the x axis, so the selector and triangle
    // below use fixed local coordinates and rotate together. The inner restore undoes this.
    vg->translate(cx, cy);
    vg->rotate(hue * PI * 2);
    vg->stroke_width(2);
    vg->begin_path();
    vg->rect(r0 - 1, -3, r1 - r0 + 2, 6);
    vg->stroke_color(rgba(255, 255, 255, 192));
    vg->stroke();
    vg->begin_path();
    vg->rect(r0 - 12, -14, r1 - r0 + 24, 28);
    vg->rect(r0 - 2, -4, r1 - r0 + 4, 8);
    // Cuts the selector's own area out of the shadow, leaving the ring's colour visible inside it.
    vg->path_winding(vg::VG_HOLE);
    vg->fill_paint(vg->box_gradient(r0 - 3, -5, r1 - r0 + 6, 10, 2, 4, rgba(0, 0, 0, 128), rgba(0, 0, 0, 0)));
    vg->fill();

    // Centre triangle
    const float r = r0 - 6;
    // The corners lie on a circle of radius r at 0, 120 and -120 degrees. With r = 94 they are
    // about (94, 0), (-47, 81.4) and (-47, -81.4).
    const float ax = std::cos(120.0f / 180.0f * PI) * r, ay = std::sin(120.0f / 180.0f * PI) * r;
    const float bx = std::cos(-120.0f / 180.0f * PI) * r, by = std::sin(-120.0f / 180.0f * PI) * r;
    vg->begin_path();
    vg->move_to(r, 0);
    vg->line_to(ax, ay);
    vg->line_to(bx, by);
    vg->close_path();
    vg->fill_paint(vg->linear_gradient(r, 0, ax, ay, vg::hsla(hue, 1, 0.5f, 255), rgba(255, 255, 255, 255)));
    vg->fill();
    // The second fill over the same triangle darkens it from the middle of the hue-to-white edge
    // towards the third corner. It must follow the colour fill, which would otherwise cover it.
    vg->fill_paint(
        vg->linear_gradient((r + ax) * 0.5f, ay * 0.5f, bx, by, rgba(0, 0, 0, 0), rgba(0, 0, 0, 255)));
    vg->fill();
    vg->stroke_color(rgba(0, 0, 0, 64));
    vg->stroke();

    // Selection circle
    const float sx = ax * 0.3f, sy = ay * 0.4f;
    vg->stroke_width(2);
    vg->begin_path();
    vg->circle(sx, sy, 5);
    vg->stroke_color(rgba(255, 255, 255, 192));
    vg->stroke();
    vg->begin_path();
    vg->rect(sx - 20, sy - 20, 40, 40);
    vg->circle(sx, sy, 7);
    vg->path_winding(vg::VG_HOLE);
    vg->fill_paint(vg->radial_gradient(sx, sy, 7, 9, rgba(0, 0, 0, 64), rgba(0, 0, 0, 0)));
    vg->fill();
    vg->restore();
    vg->restore();
}

void widget_lines(vg::Context* vg, float x, float y, float w, float h, float time) {
    (void)h;
    // Nine cells share the width, one for each pair of cap and join. At w = 600 a cell is 66.7
    // wide and s is 56.7 after the padding.
    const float pad = 5, s = w / 9 - pad * 2;
    // The two middle points stay on the axis at -s/4 and s/4. The outer two circle them at radius
    // s/2 in opposite directions, so the corners keep changing and show how the joins behave.
    const float pts[8] = {-s * 0.25f + std::cos(time * 0.3f) * s * 0.5f,
                          std::sin(time * 0.3f) * s * 0.5f,
                          -s * 0.25f,
                          0,
                          s * 0.25f,
                          0,
                          s * 0.25f + std::cos(-time * 0.3f) * s * 0.5f,
                          std::sin(-time * 0.3f) * s * 0.5f};
    static const int CAPS[3] = {vg::VG_BUTT, vg::VG_ROUND, vg::VG_SQUARE};
    static const int JOINS[3] = {vg::VG_MITER, vg::VG_ROUND, vg::VG_BEVEL};
    auto polyline = [&](float fx, float fy) {
        vg->begin_path();
        vg->move_to(fx + pts[0], fy + pts[1]);
        for (int k = 2; k < 8; k += 2)
            vg->line_to(fx + pts[k], fy + pts[k + 1]);
    };
    vg->save();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The cell number is i * 3 + j: i = 1 and j = 2 give cell 5, which starts 5/9 of the
            // way along the width.
            const float fx = x + s * 0.5f + (i * 3 + j) / 9.0f * w + pad, fy = y - s * 0.5f + pad;
            vg->line_cap(CAPS[i]);
            vg->line_join(JOINS[j]);
            vg->stroke_width(s * 0.3f);
            vg->stroke_color(rgba(0, 0, 0, 160));
            polyline(fx, fy);
            vg->stroke();
            // The thin line traces the true path over the wide stroke. Its cap and join are fixed
            // so that just the wide stroke differs between cells.
            vg->line_cap(vg::VG_BUTT);
            vg->line_join(vg::VG_BEVEL);
            vg->stroke_width(1);
            vg->stroke_color(rgba(0, 192, 255, 255));
            polyline(fx, fy);
            vg->stroke();
        }
    vg->restore();
}

namespace {

// The caret's x over a hovered row: the glyph whose span holds the mouse.
float caret_x(vg::Context* vg, const vg::TextRow& row, float x, float y, float mouse_x) {
    vg::GlyphPosition glyphs[100];
    // The fallback is the nearer end of the row. It decides when no glyph's span matches, for
    // instance when the mouse is past the last boundary.
    float caret = mouse_x < x + row.width / 2 ? x : x + row.width;
    float px = x;
    const int n = vg->text_glyph_positions(x, y, row.start, row.end, glyphs, 100);
    for (int j = 0; j < n; ++j) {
        const float x0 = glyphs[j].x, x1 = j + 1 < n ? glyphs[j + 1].x : x + row.width;
        // The boundary between two caret places lies 70% into a glyph. With a glyph from 10 to 20
        // it is 17: a mouse at 16 puts the caret at 10, one at 18 goes on to the next glyph.
        const float gx = x0 * 0.3f + x1 * 0.7f;
        if (mouse_x >= px && mouse_x < gx) caret = glyphs[j].x;
        // The next span starts where this one ended, so no position between glyphs is left out.
        px = gx;
    }
    return caret;
}

// An empty box gives 0 instead of a division by zero.
float distance_ratio(float d, float size) {
    return size > 0 ? std::fabs(d) / size : 0.0f;
}

} // namespace

void widget_paragraph(vg::Context* vg, float x, float y, float width, float height, float mouse_x,
                      float mouse_y) {
    (void)height;
    static const char TEXT[] =
        "This is longer chunk of text.\n  \n  Would have used lorem ipsum but she    was busy "
        "jumping over the lazy dog with the fox and all the men who came to the aid of the "
        "party.";
    static const char HINT[] = "Hover your mouse over the text to see calculated caret position.";
    vg->save();
    vg->font_size(18);
    vg->font_face("sans");
    vg->text_align(vg::VG_ALIGN_LEFT | vg::VG_ALIGN_TOP);
    float lh = 0;
    // Read after size and face are set, because the line height depends on them.
    vg->text_metrics(nullptr, nullptr, &lh);

    const char* start = TEXT;
    const char* end = TEXT + std::strlen(TEXT);
    int hovered = 0, row_number = 0;
    float gx = 0, gy = 0;
    vg::TextRow rows[3];
    int n;
    // Lays out up to three rows a turn and carries on after the last of them until no row comes
    // back. The array is reused, so a row must be drawn within its own turn.
    while ((n = vg->text_break_lines(start, end, width, rows, 3)) > 0) {
        for (int i = 0; i < n; ++i) {
            const vg::TextRow& row = rows[i];
            // The lower edge is excluded, so a mouse on the border of two rows hits the second one
            // and never both.
            const bool hit = mouse_x > x && mouse_x < x + width && mouse_y >= y && mouse_y < y + lh;
            vg->begin_path();
            vg->fill_color(rgba(255, 255, 255, hit ? 64 : 16));
            vg->rect(x, y, row.width, lh);
            vg->fill();
            vg->fill_color(rgba(255, 255, 255, 255));
            vg->text(x, y, row.start, row.end);
            // Counts from 1, which leaves 0 in hovered to mean that no row was hit.
            ++row_number;
            if (hit) {
                const float caret = caret_x(vg, row, x, y, mouse_x);
                vg->begin_path();
                vg->fill_color(rgba(255, 192, 0, 255));
                vg->rect(caret, y, 1, lh);
                vg->fill();
                hovered = row_number;
                gx = x - 10;
                gy = y + lh / 2;
            }
            y += lh;
        }
        start = rows[n - 1].next;
    }

    float bounds[4] = {};
    // The row's number waits until the loop is over, since its smaller font and right alignment
    // would upset the rows still to be laid out.
    if (hovered != 0) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", hovered);
        vg->font_size(13);
        vg->text_align(vg::VG_ALIGN_RIGHT | vg::VG_ALIGN_MIDDLE);
        vg->text_bounds(gx, gy, number, nullptr, bounds);
        const float bh = bounds[3] - bounds[1] + 4;
        vg->begin_path();
        vg->fill_color(rgba(255, 192, 0, 255));
        vg->rounded_rect(bounds[0] - 4, bounds[1] - 2, bounds[2] - bounds[0] + 8, bh, bh / 2 - 1);
        vg->fill();
        vg->fill_color(rgba(32, 32, 32, 255));
        vg->text(gx, gy, number);
    }

    // y has moved down with each row, so the hint starts 20 pixels below the end of the text,
    // however many rows there were.
    y += 20;
    vg->font_size(13);
    vg->text_align(vg::VG_ALIGN_LEFT | vg::VG_ALIGN_TOP);
    vg->line_height(1.2f);
    // Measured with the same width and line height as the text drawn below, so the bubble fits it.
    vg->text_box_bounds(x, y, 150, HINT, nullptr, bounds);
    const float bw = bounds[2] - bounds[0], bh = bounds[3] - bounds[1];
    // The distance from the hint's centre in box widths or heights, whichever is larger: 0 at the
    // centre, 0.5 at the edge.
    const float far = std::max(distance_ratio(mouse_x - (bounds[0] + bounds[2]) * 0.5f, bw),
                               distance_ratio(mouse_y - (bounds[1] + bounds[3]) * 0.5f, bh));
    // Invisible while the mouse is over the hint and fully shown from a ratio of 1.5. Level with
    // the centre and one box width to the side, the ratio is 1 and the alpha 0.5. The final
    // restore drops it.
    vg->global_alpha(std::clamp(far - 0.5f, 0.0f, 1.0f));
    vg->begin_path();
    vg->fill_color(rgba(220, 220, 220, 255));
    vg->rounded_rect(bounds[0] - 2, bounds[1] - 2, bw + 4, bh + 4, 3);
    const float px = (bounds[0] + bounds[2]) * 0.5f;
    // The pointer shares the bubble's path and its base lies 3 pixels inside the bubble, so one
    // fill draws both without a gap.
    vg->move_to(px, bounds[1] - 10);
    vg->line_to(px + 7, bounds[1] + 1);
    vg->line_to(px - 7, bounds[1] + 1);
    vg->fill();
    vg->fill_color(rgba(0, 0, 0, 220));
    vg->text_box(x, y, 150, HINT);
    vg->restore();
}

} // namespace qvk::nvg
