#pragma once
// Style colours by the binding's own colour codes (1..60; any
// other code is Text), style variables by Dear ImGui's own indices, rounding
// by keyword, and the colour sets and built-in themes by keyword. All act on
// the style of the one GUI context.
#include "qvk/api.h"
#include "qvk/math/vec.h"

#include <cstddef>

namespace qvk::imgui {

// Dear ImGui's colour index of a colour code. Codes 54 (TextLink) and 60
// (CheckboxSelectedBg) have no 1.86 colour: Text's index, while set_color,
// get_color and the pushes reach their own stored values.
QVK_API std::size_t get_color_index(int code);
QVK_API void set_color(int code, const vec4& color);
QVK_API void set_color(int code, float r, float g, float b, float a);
QVK_API void set_color(int code, const float* rgba);
QVK_API void get_color(int code, float* rgba);
QVK_API void push_style_color(int code, const vec4& color);
QVK_API void push_style_color(int code, const float* rgba);
QVK_API void pop_style_color();
QVK_API void push_style_var_1f(int index, float value);
QVK_API void push_style_var_2f(int index, float x, float y);
QVK_API void pop_style_var(int count);

// "window", "child", "popup", "frame", "scrollbar", "grab", "tab"
// (case-sensitive); false for anything else.
QVK_API bool set_rounding(const char* keyword, float value);
QVK_API void set_frame_rounding(float value);
QVK_API void set_window_rounding(float value);
QVK_API void set_frame_border_size(float value);
QVK_API void set_window_border_size(float value);
QVK_API void set_item_spacing(float x, float y);
QVK_API void get_item_spacing(float* x, float* y);
// Returns the previous value.
QVK_API float set_indent_spacing(float value);

// "classic", "dark", "light" (Dear ImGui's stock sets, every colour) or a
// built-in theme: "light_green", "vemblor", "maya", "dusquin", "fromhue",
// "cherry", "dark2", "corporate_grey" (only the colours and variables each
// lists). Anything else does nothing.
QVK_API void set_style_colors(const char* keyword);
QVK_API void style_cherry();
QVK_API void style_corporate_grey();
QVK_API void style_dark2();
QVK_API void style_fromhue();
QVK_API void style_vemblor();
QVK_API void style_light_green();
QVK_API void style_maya();
QVK_API void style_dusquin();

} // namespace qvk::imgui
