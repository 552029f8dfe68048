#pragma once
// Buttons, check boxes, selectables, sliders, inputs, colour editors and the
// progress bar of the GUI binding. They need a window the host began inside a
// running frame; outside one, with flags Dear ImGui would assert on, or with a
// missing required pointer they do nothing, answer false (or the value as
// given) and log a line. A null label gives false (or 0) without a line where
// noted.
#include "qvk/api.h"

namespace qvk::imgui {

QVK_API bool button(const char* label, float width, float height);
// Directions 0 left, 1 right, 2 up, 3 down.
QVK_API bool button_arrow(const char* id, int direction);
// Width and height must not be 0.
QVK_API void invisible_button(const char* id, float width, float height, int button_flags);
QVK_API bool radio_button(const char* label, bool active);
// The state after the widget (not whether it was clicked); null label: false.
QVK_API bool checkbox(const char* label, bool state);
// Flags -1 are 0; a null size is (0, 0).
QVK_API bool selectable(const char* label, bool selected, int flags, const float* size_or_null);

// Sliders answer the value after the widget; a null label gives 0 (the 2f, 3f
// and 4f forms then do nothing). Power exactly 0 makes a float slider
// logarithmic. Formats show one float ("%.3f"; at most one conversion).
QVK_API int slider_1i(const char* label, int value, int minimum, int maximum, int slider_flags);
QVK_API float slider_1f(const char* label, float value, float minimum, float maximum, float power,
                        const char* format);
// Copies 2, 3 or 4 floats from `input` to `output`, then edits `output`.
QVK_API void slider_2f(const char* label, float* output, const float* input, float minimum, float maximum,
                       float power, const char* format);
QVK_API void slider_3f(const char* label, float* output, const float* input, float minimum, float maximum,
                       float power, const char* format);
QVK_API void slider_4f(const char* label, float* output, const float* input, float minimum, float maximum,
                       float power, const char* format);
QVK_API float vslider_1f(const char* label, float width, float height, float value, float minimum,
                         float maximum, int slider_flags);
QVK_API int vslider_1i(const char* label, float width, float height, int value, int minimum, int maximum,
                       int slider_flags);

// A null or empty format is "%.3f".
QVK_API void input_1f(const char* label, float* values, int input_flags, const char* format);
QVK_API void input_2f(const char* label, float* values, int input_flags, const char* format);
QVK_API void input_3f(const char* label, float* values, int input_flags, const char* format);
QVK_API void input_4f(const char* label, float* values, int input_flags, const char* format);
// True when the field was shown (false for a null label or a refusal); 1 or
// 0 in *changed (required) says whether it changed the value.
QVK_API bool input_float(const char* label, float* value, const char* format, float step, float step_fast,
                         int flags, int* changed);
QVK_API bool input_int(const char* label, int* value, int step, int step_fast, int flags, int* changed);
// Buffers hold a zero-terminated text within their size.
QVK_API bool input_text256(const char* label, char* buffer256, int flags, int* changed);
QVK_API bool input_text(const char* label, int buffer_size, char* buffer, int flags, int* changed);
QVK_API bool input_text_multiline(const char* label, char* buffer, int buffer_size, float width, float height,
                                  int flags, int* changed);

// Copies four floats from `input` to `output`, then edits `output`; flags 0
// are the alpha bar (1 << 16). A null label does nothing.
QVK_API void color_edit_4f(const char* label, float* output, const float* input, int flags);
QVK_API void color_picker_4f(const char* label, float* output, const float* input, int flags);

QVK_API void progress_bar(float fraction, int width, int height, const char* overlay);

} // namespace qvk::imgui
