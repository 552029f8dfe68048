#pragma once
// Windows and child windows of the GUI binding. Every call acts on the
// current GUI context between imgui::frame_begin and imgui::frame_render;
// outside a frame (or with no context) it does nothing, answers false or 0 and
// logs a line. Flags and conditions are Dear ImGui's and pass through; a
// condition of 0 or below means "always" where the argument says so.
#include "qvk/api.h"

namespace qvk::imgui {

// imgui::set_next_window_pos ((x, y), position condition), then its size
// ((width, height), size condition), then imgui::begin_v2.
QVK_API bool begin(const char* title, int x, int y, int width, int height, int window_flags,
                   int position_condition, int size_condition, bool* open);
// A null or empty title gives "window(<n>)", n counting every begin_v2 of the
// frame from 1; longer titles keep their first 255 characters. With `open` the
// window has a close button, and its state is written back. imgui::end must
// follow whatever the answer (false also when the binding is not initialised).
QVK_API bool begin_v2(const char* title, int window_flags, bool* open);
// Closes what the window still has open (logged), then the window.
QVK_API void end();
// Child flags: 1 = border. The child is ended by imgui::end_child whatever
// happened.
QVK_API void begin_child(const char* label, float width, float height, bool border, int window_flags);
QVK_API void begin_child_v2(const char* label, float width, float height, int child_flags, int window_flags);
QVK_API void end_child();

QVK_API void set_next_window_pos(int x, int y, int condition);
QVK_API void set_next_window_size(int width, int height, int condition);
QVK_API void set_next_window_size_constraints(float min_width, float min_height, float max_width,
                                              float max_height);
QVK_API void set_next_window_content_size(float x, float y);
QVK_API void set_next_window_scroll(float x, float y);
QVK_API void set_next_window_collapsed(bool collapsed, int condition);
QVK_API void set_next_window_bg_alpha(float alpha);
QVK_API void set_next_window_focus();
// The window named `name` (nothing when none has that name).
QVK_API void set_window_pos(const char* name, float x, float y, int condition);
QVK_API void set_window_size(const char* name, float width, float height, int condition);
QVK_API void set_window_collapsed(const char* name, bool collapsed, int condition);
// A null name takes the focus from every window.
QVK_API void set_window_focus(const char* name);

QVK_API float get_window_width();
QVK_API float get_window_height();
// Each output may be null.
QVK_API void get_window_pos_size(float* x, float* y, float* width, float* height);
QVK_API bool is_window_hovered();
QVK_API bool is_any_window_hovered();

} // namespace qvk::imgui
