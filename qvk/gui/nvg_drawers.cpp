// The form widgets: window, button, check box, label, slider, edit boxes,
// search box and drop-down.
#include "qvk/gui/nvg_drawers.h"

#include "qvk/gui/nvg_drawers_private.h"
#include "qvk/support/vg/vg.h"

#include <cmath>

namespace qvk::nvg {

using vg::rgba;

// A given colour is read as four floats, so the array must hold four; the fallback is in bytes.
vg::Color colour_or(const float* c, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return c != nullptr ? vg::rgbaf(c[0], c[1], c[2], c[3]) : rgba(r, g, b, a);
}

// Sets size, face, colour and alignment and leaves them set for the caller. Blur is not touched,
// so whatever blur is current applies to the text; the window title's shadow depends on that.
void draw_text(vg::Context* vg, const char* face, float size, vg::Color c, int align, float x, float y,
               const char* text) {
    vg->font_size(size);
    vg->font_face(face);
    vg->fill_color(c);
    vg->text_align(align);
    vg->text(x, y, text);
}

void draw_icon(vg::Context* vg, uint32_t code_point, float size, vg::Color c, int align, float x, float y) {
    char icon[8];
    code_point_to_utf8(code_point, icon);
    draw_text(vg, "icons", size, c, align, x, y, icon);
}

// Example: 0x2713 needs three bytes. The loop writes 0x93, then 0x9c, and leaves 2 in cp, which
// joins the lead marker 0xe0 to give 0xe2; the result is e2 9c 93. Code point 0 gives one zero
// byte and returns 1, though the buffer then reads as an empty string.
int code_point_to_utf8(uint32_t code_point, char* buffer) {
    // The six-byte scheme carries 31 bits.
    uint32_t cp = code_point & 0x7fffffffu;
    // The lengths one to six carry 7, 11, 16, 21, 26 and 31 bits, and the tests run upwards so the
    // shortest fitting form is taken.
    int n = 6;
    if (cp < 0x80)
        n = 1;
    else if (cp < 0x800)
        n = 2;
    else if (cp <= 0xffff)
        n = 3;
    else if (cp <= 0x1fffff)
        n = 4;
    else if (cp <= 0x3ffffff)
        n = 5;
    // Indexed by the byte count; entry 0 is a filler, since n is at least 1.
    static const uint8_t LEAD[7] = {0, 0x00, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc};
    // Filled from the back, because the low six bits belong in the last byte. After n - 1 shifts
    // the rest of cp fits below the lead marker's bits.
    for (int i = n - 1; i > 0; --i) {
        buffer[i] = static_cast<char>(0x80 | (cp & 0x3f));
        cp >>= 6;
    }
    buffer[0] = static_cast<char>(LEAD[n] | cp);
    buffer[n] = '\0';
    return n;
}

void widget_window(vg::Context* vg, const char* title, float x, float y, float w, float h,
                   const float* background, const float* title_color) {
    vg->save();
    vg->begin_path();
    vg->rounded_rect(x, y, w, h, 3);
    vg->fill_color(colour_or(background, 28, 30, 34, 192));
    vg->fill();

    vg->begin_path();
    // The shadow's outer rectangle reaches 10 pixels past the window at the left, right and top
    // and 20 below, leaving room for a gradient that is shifted down by 2.
    vg->rect(x - 10, y - 10, w + 20, h + 30);
    vg->rounded_rect(x, y, w, h, 3);
    // Makes the window shape a hole, so the shadow is painted around the window and does not
    // darken its translucent body.
    vg->path_winding(vg::VG_HOLE);
    vg->fill_paint(vg->box_gradient(x, y + 2, w, h, 6, 10, rgba(0, 0, 0, 128), rgba(0, 0, 0, 0)));
    vg->fill();

    vg->begin_path();
    vg->rounded_rect(x + 1, y + 1, w - 2, 30, 2);
    vg->fill_paint(vg->linear_gradient(x, y, x, y + 15, rgba(255, 255, 255, 8), rgba(0, 0, 0, 16)));
    vg->fill();
    vg->begin_path();
    // Half-pixel coordinates centre the line on a pixel row, so a stroke one pixel wide fills that
    // row instead of straddling two. The width itself is the caller's, as none is set here.
    vg->move_to(x + 0.5f, y + 30.5f);
    vg->line_to(x + w - 0.5f, y + 30.5f);
    vg->stroke_color(rgba(0, 0, 0, 32));
    vg->stroke();

    // The blurred dark copy lies one pixel below the title and must come first. Without the return
    // to zero blur before the second draw, the title itself would be blurred.
    vg->font_blur(2);
    draw_text(vg, "sans-bold", 18, rgba(0, 0, 0, 128), vg::VG_ALIGN_CENTER | vg::VG_ALIGN_MIDDLE, x + w / 2,
              y + 17, title);
    vg->font_blur(0);
    draw_text(vg, "sans-bold", 18, colour_or(title_color, 220, 220, 220, 160),
              vg::VG_ALIGN_CENTER | vg::VG_ALIGN_MIDDLE, x + w / 2, y + 16, title);
    vg->restore();
}

void widget_button(vg::Context* vg, int icon, const char* text, float x, float y, float w, float h,
                   const float* color) {
    // One non-zero component is enough to count as coloured, so opaque black (0, 0, 0, 1) still
    // gets its base fill.
    const bool coloured = color[0] != 0 || color[1] != 0 || color[2] != 0 || color[3] != 0;
    const uint8_t a = coloured ? 32 : 16;
    vg->begin_path();
    vg->rounded_rect(x + 1, y + 1, w - 2, h - 2, 3);
    if (coloured) {
        vg->fill_color(vg::rgbaf(color[0], color[1], color[2], color[3]));
        vg->fill();
    }
    // The path is still current after the base fill, so this second fill lays the light-to-dark
    // sheen over the same shape.
    vg->fill_paint(vg->linear_gradient(x, y, x, y + h, rgba(255, 255, 255, a), rgba(0, 0, 0, a)));
    vg->fill();
    vg->begin_path();
    vg->rounded_rect(x + 0.5f, y + 0.5f, w - 1, h - 1, 3.5f);
    vg->stroke_color(rgba(0, 0, 0, 48));
    vg->stroke();

    vg->font_size(20);
    vg->font_face("sans-bold");
    // The label is measured here, before the icon branch changes size and face, with the same font
    // it is drawn in below.
    const float tw = vg->text_bounds(0, 0, text, nullptr, nullptr);
    float iw = 0;
    const int middle_left = vg::VG_ALIGN_LEFT | vg::VG_ALIGN_MIDDLE;
    if (icon != 0) {
        char glyph[8];
        code_point_to_utf8(static_cast<uint32_t>(icon), glyph);
        vg->font_size(h * 1.3f);
        vg->font_face("icons");
        // The icon's width includes a gap of 0.15 h, so the label can start right where this width
        // ends.
        iw = vg->text_bounds(0, 0, glyph, nullptr, nullptr) + h * 0.15f;
        draw_text(vg, "icons", h * 1.3f, rgba(255, 255, 255, 96), middle_left,
                  x + w / 2 - tw / 2 - iw * 0.75f, y + h / 2, glyph);
    }
    // Icon and label start exactly iw apart. With w = 160, tw = 60 and iw = 40 the icon starts at
    // x + 20 and the label at x + 60, ending at x + 120; the pair sits a quarter of iw left of
    // centre. With no icon iw is 0 and the label is centred.
    const float tx = x + w / 2 - tw / 2 + iw * 0.25f;
    // The dark copy one pixel higher makes the light label look engraved; it has to be drawn first
    // to stay beneath.
    draw_text(vg, "sans-bold", 20, rgba(0, 0, 0, 160), middle_left, tx, y + h / 2 - 1, text);
    draw_text(vg, "sans-bold", 20, rgba(255, 255, 255, 160), middle_left, tx, y + h / 2, text);
}

void widget_check_box(vg::Context* vg, const char* text, float x, float y, float w, float h, bool checked,
                      const float* text_color, const float* check_color) {
    (void)w;
    draw_text(vg, "sans", 18, colour_or(text_color, 255, 255, 255, 160),
              vg::VG_ALIGN_LEFT | vg::VG_ALIGN_MIDDLE, x + 28, y + h / 2, text);
    // Centres the 18-pixel box on the height. Rounding the half down keeps the offset whole for
    // odd heights: both 28 and 29 give y + 5.
    const float by = y + std::floor(h / 2) - 9;
    vg->begin_path();
    vg->rounded_rect(x + 1, by, 18, 18, 3);
    vg->fill_paint(vg->box_gradient(x + 1, by + 1, 18, 18, 3, 3, rgba(0, 0, 0, 32), rgba(0, 0, 0, 92)));
    vg->fill();
    if (checked)
        draw_icon(vg, 0x2713, 40, colour_or(check_color, 255, 255, 255, 128),
                  vg::VG_ALIGN_CENTER | vg::VG_ALIGN_MIDDLE, x + 11, y + h / 2);
}

void widget_label(vg::Context* vg, const char* text, float x, float y, float w, float h, const float* color) {
    (void)w;
    // The width plays no part, so long text is neither wrapped nor cut to it.
    draw_text(vg, "sans", 18, colour_or(color, 255, 255, 255, 128), vg::VG_ALIGN_LEFT | vg::VG_ALIGN_MIDDLE,
              x, y + h / 2, text);
}

void widget_slider(vg::Context* vg, float position, float x, float y, float w, float h,
                   const float* knob_color) {
    // Position is a fraction of the track, 0 at the left end and 1 at the right, and is not
    // clamped here. Rounding down gives whole offsets: with w = 170, h = 28 and position 0.4 the
    // knob's centre is at x + 68, y + 14 and its radius is 7.
    const float cy = y + std::floor(h / 2), kr = std::floor(h / 4), kx = x + std::floor(position * w);
    vg->save();
    vg->begin_path();
    vg->rounded_rect(x, cy - 2, w, 4, 2);
    vg->fill_paint(vg->box_gradient(x, cy - 1, w, 4, 2, 2, rgba(0, 0, 0, 32), rgba(0, 0, 0, 128)));
    vg->fill();

    vg->begin_path();
    // The knob's shadow is a rectangle with the knob cut out. The 3 extra pixels at the bottom
    // leave room for the gradient, whose centre is one pixel lower than the knob's.
    vg->rect(kx - kr - 5, cy - kr - 5, kr * 2 + 10, kr * 2 + 13);
    vg->circle(kx, cy, kr);
    vg->path_winding(vg::VG_HOLE);
    vg->fill_paint(vg->radial_gradient(kx, cy + 1, kr - 3, kr + 3, rgba(0, 0, 0, 64), rgba(0, 0, 0, 0)));
    vg->fill();

    vg->begin_path();
    vg->circle(kx, cy, kr - 1);
    // The opaque base hides the track behind the knob; the translucent sheen is then filled over
    // the same path.
    vg->fill_color(rgba(40, 43, 48, 255));
    vg->fill();
    vg->fill_paint(vg->linear_gradient(x, cy - kr, x, cy + kr, colour_or(knob_color, 255, 255, 255, 16),
                                       rgba(0, 0, 0, 16)));
    vg->fill();
    vg->begin_path();
    vg->circle(kx, cy, kr - 0.5f);
    vg->stroke_color(rgba(0, 0, 0, 92));
    vg->stroke();
    vg->restore();
}

// Draws the frame without touching any text state, which lets a caller measure text across this
// call.
void widget_edit_box_base(vg::Context* vg, float x, float y, float w, float h) {
    vg->begin_path();
    vg->rounded_rect(x + 1, y + 1, w - 2, h - 2, 3);
    vg->fill_paint(
        vg->box_gradient(x + 1, y + 2.5f, w - 2, h - 2, 3, 4, rgba(255, 255, 255, 32), rgba(32, 32, 32, 32)));
    vg->fill();
    vg->begin_path();
    vg->rounded_rect(x + 0.5f, y + 0.5f, w - 1, h - 1, 3.5f);
    vg->stroke_color(rgba(0, 0, 0, 48));
    vg->stroke();
}

void widget_edit_box(vg::Context* vg, const char* text, float x, float y, float w, float h) {
    widget_edit_box_base(vg, x, y, w, h);
    draw_text(vg, "sans", 20, rgba(255, 255, 255, 64), vg::VG_ALIGN_LEFT | vg::VG_ALIGN_MIDDLE, x + h * 0.3f,
              y + h / 2, text);
}

void widget_search_box(vg::Context* vg, const char* text, float x, float y, float w, float h) {
    // A radius just short of half the height makes the ends nearly semicircular.
    const float r = h / 2 - 1;
    vg->begin_path();
    vg->rounded_rect(x, y, w, h, r);
    vg->fill_paint(vg->box_gradient(x, y + 1.5f, w, h, h / 2, 5, rgba(0, 0, 0, 16), rgba(0, 0, 0, 92)));
    vg->fill();
    const int centred = vg::VG_ALIGN_CENTER | vg::VG_ALIGN_MIDDLE;
    // Both icons are centred 0.55 h in from their end and the label starts at 1.05 h. For h = 25
    // that is 13.75 and 26.25 pixels.
    draw_icon(vg, 0x1f50d, h * 1.3f, rgba(255, 255, 255, 64), centred, x + h * 0.55f, y + h * 0.55f);
    draw_text(vg, "sans", 20, rgba(255, 255, 255, 32), vg::VG_ALIGN_LEFT | vg::VG_ALIGN_MIDDLE, x + h * 1.05f,
              y + h / 2, text);
    draw_icon(vg, 0x2716, h * 1.3f, rgba(255, 255, 255, 32), centred, x + w - h * 0.55f, y + h * 0.55f);
}

void widget_drop_down(vg::Context* vg, const char* text, float x, float y, float w, float h) {
    vg->begin_path();
    vg->rounded_rect(x + 1, y + 1, w - 2, h - 2, 3);
    vg->fill_paint(vg->linear_gradient(x, y, x, y + h, rgba(255, 255, 255, 16), rgba(0, 0, 0, 16)));
    vg->fill();
    vg->begin_path();
    vg->rounded_rect(x + 0.5f, y + 0.5f, w - 1, h - 1, 3.5f);
    vg->stroke_color(rgba(0, 0, 0, 48));
    vg->stroke();
    draw_text(vg, "sans", 20, rgba(255, 255, 255, 160), vg::VG_ALIGN_LEFT | vg::VG_ALIGN_MIDDLE, x + h * 0.3f,
              y + h / 2, text);
    // Centred half a height in from the right edge, so the icon sits in a square as wide as the
    // box is tall.
    draw_icon(vg, 0xe71e, h * 1.3f, rgba(255, 255, 255, 64), vg::VG_ALIGN_CENTER | vg::VG_ALIGN_MIDDLE,
              x + w - h / 2, y + h / 2);
}

} // namespace qvk::nvg
