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

// --- the Vulkan path
// Handles and tables are the host's Vulkan objects, passed untyped so that
// this header needs no Vulkan header: physical device (VkPhysicalDevice),
// device (VkDevice), command buffer (VkCommandBuffer). The instance table
// holds the instance-level commands from vkGetInstanceProcAddr, the device
// table vkGetDeviceProcAddr then the Vulkan 1.0 device commands, both in the
// order vulkan_core.h declares them; the entries used are copied at init.
// Fonts must exist before init, which builds their images. The overlay
// submits nothing and waits for nothing; its buffers are single, so the
// previous frame must have finished before the next draw.
QVK_API bool yv_osd_vk_init(void* physical_device, void* device, const void* const* instance_table,
                            const void* const* device_table);
QVK_API bool yv_osd_vk_terminate();
// Records the fonts' image uploads; call it outside a render pass, before the
// pass the draws go into (a draw records any upload still pending).
QVK_API bool yv_osd_vk_upload_fonts(void* command_buffer);
// Inside the host's render pass, which must be compatible with one
// R8G8B8A8_UNORM colour attachment of one sample.
QVK_API bool yv_osd_vk_draw_all_fonts(void* command_buffer, int width, int height);
QVK_API bool yv_osd_vk_draw_font(int font_id, void* command_buffer, int width, int height);
QVK_API bool yv_osd_vk_draw_triangle(void* command_buffer);
QVK_API bool yv_osd_vk_test(void* physical_device, void* device, const void* const* instance_table,
                            const void* const* device_table);

} // extern "C"
