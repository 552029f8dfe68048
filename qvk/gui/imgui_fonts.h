#pragma once
// The GUI's font registry: fonts from TrueType files or memory,
// built into Dear ImGui's atlas by rebuild_all_fonts and pushed by id. Record
// 0 is always Dear ImGui's built-in default font. Fonts added after the last
// rebuild have no atlas font until the next one. Adds, rebuilds and kills
// must happen outside a GUI frame (the atlas is locked during a frame).
#include "qvk/api.h"

#include <cstddef>

namespace qvk {
class Renderer;
}

namespace qvk::imgui {

// Id of the new record; 0 for a null or empty path. A negative size is 12.
// The file is read at the next rebuild; one that cannot be loaded leaves that
// font null.
QVK_API int add_font_from_file(const char* path, float size);
// Id; 0 for null bytes or a zero count. The bytes are copied.
QVK_API int add_font_from_memory(const unsigned char* bytes, std::size_t count, float size);
// Clears the atlas, adds every record again, builds, and hands the atlas to
// the renderer's GUI back-end.
QVK_API void rebuild_all_fonts(Renderer* renderer);
QVK_API void kill_all_fonts();

// A record without a built font pushes the current font, so that pop_font
// stays balanced. Always true.
QVK_API bool push_font(int id);
// size -1: the font's own size.
QVK_API bool push_font_v2(int id, float size);
QVK_API void pop_font();
// False (record 0's font made the default) when no record has the id or its
// font is not built.
QVK_API bool set_default_font(int id);
QVK_API void reset_default_font();
// Offsets of every glyph, applied at the next rebuild; false for an unknown id.
QVK_API bool set_font_glyph_offset(int id, float x, float y);
QVK_API void set_font_global_scale(float scale);
// Both do nothing.
QVK_API void get_cur_font_display_offset(float* x, float* y);
QVK_API void set_cur_font_display_offset(float x, float y);

} // namespace qvk::imgui
