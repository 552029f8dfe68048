#pragma once
// Texts, links and images of the GUI binding. Texts are shown as they are:
// a "%" in them is shown, never read as a format directive. They need a
// window the host began inside a running frame (otherwise nothing happens,
// with a line); a null text or texture does nothing.
#include "qvk/api.h"

namespace qvk {
struct vec4;
class TextureData;
} // namespace qvk

namespace qvk::imgui {

QVK_API void text(const char* text);
QVK_API void text_wrapped(const char* text);
// Colour components 0..1.
QVK_API void text_rgba(const char* text, float r, float g, float b, float a);
// A null end runs to the terminating zero.
QVK_API void text_unformatted(const char* text, const char* text_end);
QVK_API bool text_link(const char* label);
// A click opens `url` (null: the label) with the desktop's opener, on a
// worker thread.
QVK_API bool text_link_open_url(const char* label, const char* url);
// The text in the hovered-button colour; while hovered it is underlined and
// shows the tooltip (null or empty: none). True when clicked; the link, when
// given, is then opened with the desktop's opener on a worker thread.
QVK_API bool url(const char* text, const char* link, const char* tooltip);
// A line of thickness 1 under the last item, in a colour of components 0..1.
QVK_API void underline(const vec4& color);
QVK_API void underline(const float* rgba);

// The texture's GUI handle when set, else its OpenGL texture name.
QVK_API void image(TextureData* texture, float width, float height);
// `id` tells image buttons of one window apart.
QVK_API bool image_button(TextureData* texture, float width, float height, int id);
// Background (0, 0, 0, 0) and tint (1, 1, 1, 1) unless given.
QVK_API void image_with_bg(TextureData* texture, float width, float height, const float* bg_rgba_or_null,
                           const float* tint_rgba_or_null);

} // namespace qvk::imgui
