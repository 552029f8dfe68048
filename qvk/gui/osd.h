#pragma once
// The on-screen display: a text overlay a host draws over its own rendering.
// Flat exported functions (nothing inside the library calls them). Fonts and
// their text queues are shared by every drawing path; the OpenGL path draws
// in the host's current context with a renderer of its own and gives back
// the host's GL state at yv_osd_gl_render_end.
//
// Calling order for one frame: yv_osd_text_2d calls (any time), then
// yv_osd_gl_render_begin, one or more draw calls, yv_osd_gl_render_end, all on
// the thread whose context is current. The OpenGL path needs a compatibility
// context: its state saving uses the attribute and matrix stacks.
//
// None of these functions writes a log line of its own: failures are a false
// or 0 answer.
#include "qvk/api.h"

#include <cwchar>

extern "C" {

// --- fonts and texts (every path)
// A font id (the text object's node id), or 0.
QVK_API int yv_osd_create_font(const char* file, float pixel_height, int size);
QVK_API int yv_osd_create_font_v2(const char* file, float pixel_height, int size, int first_char,
                                  int num_chars);
QVK_API void yv_osd_font_set_scale(int font_id, float scale);
QVK_API void yv_osd_text_set_scale(int font_id, float scale);
QVK_API void yv_osd_vk_text_set_scale(int font_id, float scale);
// Queues a text at pixel (x, y) from the top-left corner (y downwards, the
// baseline); it is drawn by every draw call until the font's queue is reset.
QVK_API void yv_osd_text_2d(int font_id, int x, int y, float r, float g, float b, float a, const char* text);
QVK_API void yv_osd_vk_text_2d(int font_id, int x, int y, float r, float g, float b, float a,
                               const char* text);
QVK_API void yv_osd_wtext_2d(int font_id, int x, int y, float r, float g, float b, float a,
                             const wchar_t* text);
QVK_API void yv_osd_vk_wtext_2d(int font_id, int x, int y, float r, float g, float b, float a,
                                const wchar_t* text);
QVK_API void yv_osd_text_reset(int font_id);
QVK_API void yv_osd_vk_text_reset(int font_id);
QVK_API void yv_osd_kill_all_fonts();
// Writes the text to the default log; nothing for null.
QVK_API void yv_osd_trace(const char* text);

// --- the OpenGL path
QVK_API bool yv_osd_gl_init();
QVK_API bool yv_osd_gl_terminate();
QVK_API void yv_osd_gl_render_begin(int x, int y, int width, int height, const float* clear_color);
QVK_API void yv_osd_gl_render_end();
QVK_API bool yv_osd_gl_draw_all_fonts(int width, int height);
QVK_API bool yv_osd_gl_draw_font(int font_id, int width, int height);

} // extern "C"
