// The demo screen: the animated drawers, stroke widths, line caps and a form
// of widgets, drawn as one frame of the current context.
#include "qvk/gui/nvg.h"
#include "qvk/gui/nvg_drawers.h"
#include "qvk/gui/nvg_drawers_private.h"

namespace qvk::nvg {

namespace {

using vg::rgba;

// Strokes twenty slanted lines, one every 10 pixels downwards. The colour is set once for the lot,
// and the save and restore pair keeps the last width from leaking into later drawers.
void demo_stroke_widths(vg::Context* vg) {
    vg->save();
    vg->stroke_color(rgba(0, 0, 0, 255));
    for (int i = 0; i < 20; ++i) {
        // The half step keeps the first width above zero: i = 0 gives 0.05 and i = 19 gives 1.95.
        vg->stroke_width((i + 0.5f) * 0.1f);
        vg->begin_path();
        vg->move_to(10, 50 + i * 10);
        vg->line_to(40, 59 + i * 10);
        vg->stroke();
    }
    vg->restore();
}

void demo_line_caps(vg::Context* vg) {
    static const int CAPS[3] = {vg::VG_BUTT, vg::VG_ROUND, vg::VG_SQUARE};
    vg->save();
    vg->begin_path();
    vg->rect(6, 300, 38, 40);
    // This inner rectangle spans the lines' end points, x 10 to 40. The one before it runs from 6
    // to 44, wider by 4 at either end, which is half the stroke width of 8 and so how far round
    // and square caps reach.
    vg->rect(10, 300, 30, 40);
    vg->fill_color(rgba(255, 255, 255, 32));
    vg->fill();
    vg->stroke_width(8);
    for (int i = 0; i < 3; ++i) {
        vg->line_cap(CAPS[i]);
        vg->stroke_color(rgba(0, 0, 0, 255));
        vg->begin_path();
        vg->move_to(10, 305 + i * 10);
        vg->line_to(40, 305 + i * 10);
        vg->stroke();
    }
    vg->restore();
}

void demo_form(vg::Context* vg) {
    const int middle_left = vg::VG_ALIGN_LEFT | vg::VG_ALIGN_MIDDLE;
    const int middle_right = vg::VG_ALIGN_RIGHT | vg::VG_ALIGN_MIDDLE;
    vg->save();
    widget_window(vg, "Widgets `n Stuff", 50, 50, 300, 400, nullptr, nullptr);
    widget_search_box(vg, "Search", 60, 95, 280, 25);
    widget_drop_down(vg, "Effects", 60, 135, 280, 28);
    draw_text(vg, "sans", 18, rgba(255, 255, 255, 128), middle_left, 60, 190, "Login");
    widget_edit_box(vg, "Email", 60, 205, 280, 28);
    widget_edit_box(vg, "Password", 60, 240, 280, 28);
    widget_check_box(vg, "Remember me", 60, 278, 140, 28, true, nullptr, nullptr);
    const float sign_in[4] = {0, 96 / 255.0f, 128 / 255.0f, 1};
    widget_button(vg, 0xe740, "Sign in", 198, 278, 140, 28, sign_in);

    draw_text(vg, "sans", 18, rgba(255, 255, 255, 128), middle_left, 60, 333, "Diameter");
    widget_edit_box_base(vg, 240, 348, 100, 28);
    // The edit box base sets no font, so the 18-pixel "sans" left by "Diameter" is still current
    // and matches the "px" drawn next. A text call put in between would change this width.
    const float uw = vg->text_bounds(0, 0, "px", nullptr, nullptr);
    draw_text(vg, "sans", 18, rgba(255, 255, 255, 64), middle_right, 240 + 100 - 28 * 0.3f, 348 + 14, "px");
    // The number ends 5.6 pixels left of the unit: "px" starts at 331.6 - uw and this text ends at
    // 326 - uw.
    draw_text(vg, "sans", 20, rgba(255, 255, 255, 128), middle_right, 240 + 100 - uw - 14, 348 + 14,
              "123.00");
    widget_slider(vg, 0.4f, 60, 348, 170, 28, nullptr);

    const float remove[4] = {128 / 255.0f, 16 / 255.0f, 8 / 255.0f, 1};
    // Four zeros tell widget_button to leave out the base fill and use the fainter sheen.
    const float cancel[4] = {0, 0, 0, 0};
    widget_button(vg, 0xe729, "Delete", 60, 403, 160, 28, remove);
    widget_button(vg, 0, "Cancel", 230, 403, 110, 28, cancel);
    vg->restore();
}

} // namespace

// The call order is the paint order, so the form comes last and covers what it overlaps.
void render_demo_into(vg::Context* vg, int width, int height, int mouse_x, int mouse_y, float time) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float mx = static_cast<float>(mouse_x), my = static_cast<float>(mouse_y);
    widget_eyes(vg, w - 250, 50, 150, 100, mx, my, time);
    widget_graph(vg, 0, static_cast<float>(height / 2), w, static_cast<float>(height / 2), time);
    widget_paragraph(vg, w - 450, 50, 150, 100, mx, my);
    widget_colour_wheel(vg, w - 300, h - 300, 250, 250, time);
    widget_lines(vg, 120, h - 50, 600, 50, time);
    demo_stroke_widths(vg);
    demo_line_caps(vg);
    demo_form(vg);
}

} // namespace qvk::nvg
