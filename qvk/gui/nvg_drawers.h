#pragma once
// The widget drawers behind the ready-made widgets and the demo screen of the
// vector-drawing API. Each takes the drawing context first and keeps nothing
// between calls. Colour parameters are four floats in 0..1; a null one keeps
// the drawer's own colour. Sizes and positions are in the frame's pixels.
#include "qvk/api.h"

#include <cstdint>

namespace qvk::vg {
class Context;
}

namespace qvk::nvg {

QVK_API void widget_window(vg::Context* vg, const char* title, float x, float y, float w, float h,
                           const float* background, const float* title_color);
QVK_API void widget_button(vg::Context* vg, int icon, const char* text, float x, float y, float w, float h,
                           const float* color);
QVK_API void widget_check_box(vg::Context* vg, const char* text, float x, float y, float w, float h,
                              bool checked, const float* text_color, const float* check_color);
QVK_API void widget_label(vg::Context* vg, const char* text, float x, float y, float w, float h,
                          const float* color);
QVK_API void widget_slider(vg::Context* vg, float position, float x, float y, float w, float h,
                           const float* knob_color);
QVK_API void widget_edit_box_base(vg::Context* vg, float x, float y, float w, float h);
QVK_API void widget_edit_box(vg::Context* vg, const char* text, float x, float y, float w, float h);
QVK_API void widget_search_box(vg::Context* vg, const char* text, float x, float y, float w, float h);
QVK_API void widget_drop_down(vg::Context* vg, const char* text, float x, float y, float w, float h);
QVK_API void widget_eyes(vg::Context* vg, float x, float y, float w, float h, float mouse_x, float mouse_y,
                         float time);
QVK_API void widget_graph(vg::Context* vg, float x, float y, float w, float h, float time);
QVK_API void widget_colour_wheel(vg::Context* vg, float x, float y, float w, float h, float time);
QVK_API void widget_lines(vg::Context* vg, float x, float y, float w, float h, float time);
QVK_API void widget_paragraph(vg::Context* vg, float x, float y, float width, float height, float mouse_x,
                              float mouse_y);
// The demo screen without its frame: every drawer, the stroke widths, the
// line caps and the form of widgets, for a frame of width x height.
QVK_API void render_demo_into(vg::Context* vg, int width, int height, int mouse_x, int mouse_y, float time);
// The UTF-8 bytes of a code point (up to six, for values up to 31 bits),
// NUL-terminated; the buffer holds 8 bytes. Returns the byte count.
QVK_API int code_point_to_utf8(uint32_t code_point, char* buffer);

} // namespace qvk::nvg
