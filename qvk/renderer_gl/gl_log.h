#pragma once
// Log lines of the OpenGL layer. `gl_trace*` write what the renderer plug-in's
// own trace operations write ("[OpenGL] text"); `gl_log*` write the text as it
// is, for the lines that the design sends straight to the log manager.
#include "qvk/api.h"

namespace qvk {

inline constexpr const char* GL_PLUGIN_NAME = "OpenGL";

QVK_API void gl_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
QVK_API void gl_trace_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
QVK_API void gl_trace_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
QVK_API void gl_trace_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));

QVK_API void gl_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The renderer's own lines: "OpenGL renderer - text".
QVK_API void gl_renderer_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
QVK_API void gl_renderer_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
QVK_API void gl_renderer_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace qvk
