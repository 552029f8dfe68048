#pragma once
// A small immediate 2D drawing API on Dear ImGui's draw lists: shapes drawn
// between imgui::frame_begin and imgui::frame_render appear in that frame, in
// the list chosen by imgui::select_draw_list (0: the current window's, 1: the
// background list behind every window, 2: the foreground list over them).
//
// Colours are four floats r, g, b, a in 0..255 (not 0..1), each truncated,
// clamped to 0..255 and packed R + G*256 + B*65536 + A*16777216; a null colour
// is opaque white. Points are two floats (x, y) in screen pixels and are
// required. Outside a frame, or with no window for list 0, nothing is drawn
// and a line is logged.
#include "qvk/api.h"

namespace qvk::imgui {

// 0, 1 or 2; any other value leaves the selection as it is.
QVK_API void select_draw_list(int selector);
QVK_API void add_line_to_drawlist(float x0, float y0, float x1, float y1, const float* color,
                                  float thickness);
// Rounding applies to all four corners.
QVK_API void add_rect_to_drawlist(const float* min, const float* max, const float* color, float rounding,
                                  float thickness, bool filled);
// The four colours are required.
QVK_API void add_rect_filled_multicolor_to_drawlist(const float* min, const float* max,
                                                    const float* upper_left, const float* upper_right,
                                                    const float* lower_right, const float* lower_left);
QVK_API void add_quad_to_drawlist(const float* p1, const float* p2, const float* p3, const float* p4,
                                  const float* color, float thickness, bool filled);
QVK_API void add_triangle_to_drawlist(const float* p1, const float* p2, const float* p3, const float* color,
                                      float thickness, bool filled);
// Segments 0: chosen from the radius.
QVK_API void add_circle_to_drawlist(const float* center, float radius, const float* color, float thickness,
                                    int segments, bool filled);
// Segments 0: chosen from the curve; at most BEZIER_SEGMENTS_MAX.
QVK_API void add_bezier_curve_to_drawlist(const float* p1, const float* p2, const float* p3, const float* p4,
                                          const float* color, float thickness, int segments);
// In the current font at `font_size` (0: the current size); the text runs to
// its terminating zero and is drawn as it is.
QVK_API void add_text_to_drawlist(float font_size, const float* pos, const char* text, const float* color,
                                  float wrap_width);
// Not intersected with the current clip rectangle. Pops are taken only for
// pushes made on the selected list in this frame; pushes left open are
// popped when the frame is rendered (or their window ends).
QVK_API void drawlist_push_clip_rect(float x0, float y0, float x1, float y1);
QVK_API void drawlist_pop_clip_rect();

// One curve is one primitive of Dear ImGui's 16-bit indices (four vertices a
// point at most).
inline constexpr int BEZIER_SEGMENTS_MAX = 16000;

} // namespace qvk::imgui
