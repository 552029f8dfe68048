/*
 * Turns printf-style calls into lines for the log manager. The public functions format their
 * arguments into a fixed-size stack buffer, which cuts long text, and pass the result to emit,
 * where the severity chooses the log manager's call. The trace and renderer families are stamped
 * out by one macro and differ in prefix and cut length; gl_log has a body of its own because it
 * adds no prefix.
 */
#include "qvk/renderer_gl/gl_log.h"

#include "qvk/core/log_mgr.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace qvk {

namespace {

enum class Sink { INFO, WARNING, ERROR, DEBUG };

void emit(Sink sink, const std::string& text) {
    LogMgr& log = LogMgr::get();
    switch (sink) {
    case Sink::INFO:
        log.trace(text.c_str());
        break;
    case Sink::WARNING:
        log.trace_warning(text.c_str());
        break;
    case Sink::ERROR:
        log.trace_error(text.c_str());
        break;
    case Sink::DEBUG:
        log.trace_debug(text.c_str());
        break;
    }
}

// Formats with the same cut as the plug-in and renderer trace operations.
template <size_t N> std::string format_cut(const char* format, va_list args) {
    // vsnprintf keeps at most N - 1 characters plus the terminator, so with N = 4096 a text of
    // 5000 characters is cut to its first 4095.
    char buffer[N];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    return buffer;
}

void plugin_line(Sink sink, const char* format, va_list args) {
    if (format == nullptr) return;
    // The prefix is joined on after the cut, so it takes no room from the 4095 characters of text.
    emit(sink, std::string("[") + GL_PLUGIN_NAME + "] " + format_cut<4096>(format, args));
}

void renderer_line(Sink sink, const char* format, va_list args) {
    if (format == nullptr) return;
    emit(sink, std::string(GL_PLUGIN_NAME) + " renderer - " + format_cut<16384>(format, args));
}

} // namespace

// A variadic function cannot hand on its "..." directly, so each wrapper opens a va_list for the
// writer. The writer tests for a null format and returns normally, so va_end runs in that case
// too.
#define QVK_GL_LOG_FUNCTION(function, writer, sink)                                                          \
    void function(const char* format, ...) {                                                                 \
        va_list args;                                                                                        \
        va_start(args, format);                                                                              \
        writer(sink, format, args);                                                                          \
        va_end(args);                                                                                        \
    }

QVK_GL_LOG_FUNCTION(gl_trace, plugin_line, Sink::INFO)
QVK_GL_LOG_FUNCTION(gl_trace_warning, plugin_line, Sink::WARNING)
QVK_GL_LOG_FUNCTION(gl_trace_error, plugin_line, Sink::ERROR)
QVK_GL_LOG_FUNCTION(gl_trace_debug, plugin_line, Sink::DEBUG)
QVK_GL_LOG_FUNCTION(gl_renderer_warning, renderer_line, Sink::WARNING)
QVK_GL_LOG_FUNCTION(gl_renderer_error, renderer_line, Sink::ERROR)
QVK_GL_LOG_FUNCTION(gl_renderer_debug, renderer_line, Sink::DEBUG)
#undef QVK_GL_LOG_FUNCTION

void gl_log(const char* format, ...) {
    // Leaving before va_start means there is no list to close.
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    const std::string text = format_cut<8192>(format, args);
    va_end(args);
    emit(Sink::INFO, text);
}

} // namespace qvk
