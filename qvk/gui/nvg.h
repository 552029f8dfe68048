#pragma once
// 2D vector drawing for the host: paths, shapes, solid and gradient paints,
// TrueType text and transforms, drawn between begin_frame and end_frame in
// the GL 3 context the host's renderer has made current. One process-wide
// current context, made by init. Lengths are in pixels of the frame given to
// begin_frame, angles in radians. Every operation but init, create_context,
// get_num_contexts, get_context_id and terminate does nothing while there is
// no current context.
//
// Colours are four floats in 0..1 (r, g, b, a); a gradient colour is a pointer
// to four such floats, save the outer colour of the one-call gradient shapes,
// whose four components are bytes (0..255, truncated).
//
// Text alignment: 1 left, 2 centre, 4 right, 8 top, 16 middle, 32 bottom,
// 64 baseline, combined by addition. Path winding: 1 solid (counter-
// clockwise), 2 hole (clockwise).
#include "qvk/api.h"

#include <cstdint>

namespace qvk {
class Renderer;
}

namespace qvk::nvg {

// --- context and frame
QVK_API bool init(Renderer* renderer, bool antialias);
QVK_API int create_context(Renderer* renderer, bool antialias);
QVK_API uint64_t get_num_contexts();
QVK_API int get_context_id(uint64_t index);
QVK_API void terminate(Renderer* renderer);
QVK_API void begin_frame(int width, int height, float pixel_ratio);
QVK_API void end_frame();
QVK_API void save();
QVK_API void restore();
QVK_API void reset();

// --- paths and primitive shapes
QVK_API void begin_path();
QVK_API void move_to(float x, float y);
QVK_API void line_to(float x, float y);
QVK_API void bezier_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
QVK_API void close_path();
QVK_API void path_winding(int winding);
QVK_API void rect(float x, float y, float w, float h);
QVK_API void rounded_rect(float x, float y, float w, float h, float radius);
QVK_API void circle(float radius, float cx, float cy);
QVK_API void ellipse(float rx, float ry, float cx, float cy);

// --- paints on the current path
QVK_API void fill_color(float r, float g, float b, float a);
QVK_API void stroke(float r, float g, float b, float a, float width);
QVK_API void fill_paint_linear_gradient(float sx, float sy, float ex, float ey, const float* inner,
                                        const float* outer);
QVK_API void fill_paint_box_gradient(float x, float y, float w, float h, float radius, float feather,
                                     const float* inner, const float* outer);
QVK_API void fill_paint_radial_gradient(float cx, float cy, float inner_radius, float outer_radius,
                                        const float* inner, const float* outer);

// --- one-call shapes (each begins a new path)
QVK_API void circle_draw_fill_color(float radius, float x, float y, float r, float g, float b, float a);
QVK_API void circle_draw_stroke(float radius, float x, float y, float r, float g, float b, float a,
                                float width);
QVK_API void circle_draw_fill_gradient(float radius, float x, float y, const float* inner,
                                       const float* outer);
QVK_API void ellipse_draw_fill_color(float rx, float ry, float x, float y, float r, float g, float b,
                                     float a);
QVK_API void ellipse_draw_stroke(float rx, float ry, float x, float y, float r, float g, float b, float a,
                                 float width);
QVK_API void ellipse_draw_fill_gradient(float rx, float ry, float x, float y, const float* inner,
                                        const float* outer);
QVK_API void rounded_rect_draw_fill_color(float w, float h, float radius, float x, float y, float r, float g,
                                          float b, float a);
QVK_API void rounded_rect_draw_stroke(float w, float h, float radius, float x, float y, float r, float g,
                                      float b, float a, float width);
QVK_API void rounded_rect_draw_fill_gradient(float w, float h, float radius, float x, float y,
                                             const float* inner, const float* outer);

// --- transforms
QVK_API void translate(float x, float y);
QVK_API void rotate(float angle);
QVK_API void scale(float x, float y);
QVK_API void reset_transform();

// --- fonts and text
QVK_API bool load_font(const char* font_name, const char* file_path);
QVK_API void font_params(float size, const char* font_name, float blur);
QVK_API void text_prepare(float size, const char* font_name, int align);
QVK_API void text_params(int align, float letter_spacing, float line_height);
QVK_API void text(float x, float y, const char* text);
QVK_API void text_render(float r, float g, float b, float a, float x, float y, const char* text);
QVK_API void text_draw(float size, const char* font_name, int align, float r, float g, float b, float a,
                       float x, float y, const char* text);
// bounds: xmin, ymin, xmax, ymax.
QVK_API void text_bounds(float x, float y, float* bounds, const char* text);
QVK_API void text_color_background(float x, float y, float r, float g, float b, float a, float radius,
                                   const char* text);

// --- ready-made widgets (a null colour keeps the widget's own)
QVK_API void window_draw(const char* title, float x, float y, float w, float h, const float* background,
                         const float* title_color);
QVK_API void button_draw(int icon, const char* text, float x, float y, float w, float h, const float* color);
QVK_API void check_box_draw(float x, float y, float w, float h, bool checked, const char* text,
                            const float* text_color, const float* check_color);
QVK_API void label_draw(const char* text, float x, float y, float w, float h, const float* color);
QVK_API void slider_draw(float position, float x, float y, float w, float h, const float* knob_color);
QVK_API void demo_eyes_draw(float x, float y, float w, float h, float mouse_x, float mouse_y, float time);
QVK_API void demo_graph_draw(float x, float y, float w, float h, float time);
QVK_API bool render_demo(int width, int height, int mouse_x, int mouse_y, float time);

} // namespace qvk::nvg
