#pragma once
// Floor: gui. Syntax-colouring text editors kept between frames, addressed by
// ids from GenId. Each record keeps the last texts its getters handed out:
// the pointers stay valid until the next get or set of that editor. Ids no
// editor has give false, 0 or null.
#include "qvk/api.h"

namespace qvk::imgui {

// The new editor's id (tab size 2, white space shown).
QVK_API int color_text_editor_create();
QVK_API bool color_text_editor_kill(int id);
QVK_API void color_text_editor_killall();

QVK_API bool color_text_editor_set_text(int id, const char* text);
QVK_API const char* color_text_editor_get_text(int id);
QVK_API const char* color_text_editor_get_selected_text(int id);
QVK_API const char* color_text_editor_get_current_line_text(int id);
QVK_API int color_text_editor_get_total_lines(int id);
QVK_API bool color_text_editor_is_text_changed(int id);
// position[0] = column, position[1] = line (columns count characters).
QVK_API bool color_text_editor_get_cursor_position(int id, int* position);

// "copy", "paste" or "cut" (needs the GUI: the clipboard is Dear ImGui's).
QVK_API bool color_text_editor_copy_paste_cut(int id, const char* action);
// "start": the selection starts at the cursor; "end": it ends at the cursor
// and the editor selects from the stored start to the stored end; "clear":
// both at the cursor, nothing selected.
QVK_API bool color_text_editor_selection(int id, const char* action);
// "lua", "glsl", "hlsl", "cpp", "c", "sql", "angelscript" (case-sensitive).
QVK_API bool color_text_editor_set_language(int id, const char* keyword);
// "dark", "light" or "retro_blue".
QVK_API bool color_text_editor_set_palette(int id, const char* keyword);
// The palette entry of that name as four floats 0..1 / from four floats
// (clamped; not-a-number as 0).
QVK_API bool color_text_editor_palette_get_color(int id, const char* name, float* rgba);
QVK_API bool color_text_editor_palette_set_color(int id, const char* name, const float* rgba);
// "whitespaces", "readonly", "colorizer", "handle_mouse_inputs",
// "handle_keyboard_inputs".
QVK_API bool color_text_editor_set_property_bool(int id, const char* name, bool value);
// "tabsize" (1..32).
QVK_API bool color_text_editor_set_property_int(int id, const char* name, int value);
// Draws the editor as a child of that title and size inside the current window.
QVK_API bool color_text_editor_render(int id, const char* title, float width, float height, bool border);

// The index of a palette entry name ("Default" ... "RM27Line"), -1 for null
// or any other name.
QVK_API int palette_entry_index(const char* name);

} // namespace qvk::imgui
