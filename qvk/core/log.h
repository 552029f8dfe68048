#pragma once
// One log: a text file, an optional host callback and optional standard
// output, with a level threshold, a time header and its own lock.
#include "qvk/api.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qvk {

// Higher numbers are less severe; a line passes when its level is not above
// the log's threshold.
enum LOG_LEVEL : std::int32_t {
    LOG_LEVEL_ERROR = 1,
    LOG_LEVEL_WARNING = 2,
    LOG_LEVEL_INFO = 3,
    LOG_LEVEL_DEBUG = 4,
};

using LogTraceCallback = void (*)(const char* text, void* user);
using LogTraceCallbackW = void (*)(const wchar_t* text, void* user);

// Longest formatted message, in characters (the buffers hold one more).
inline constexpr std::size_t LOG_FORMAT_MAX_CHARS = 8191;
inline constexpr std::size_t LOG_FORMAT_MAX_WCHARS = 4095;
// Longest UTF-8 form of a wide line that reaches the file.
inline constexpr std::size_t LOG_WIDE_FILE_MAX_BYTES = 4094;

class LogMgr;

class QVK_API Log {
public:
    Log();
    ~Log();
    // A log owns an open file stream; copies would write one file twice.
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // The stream stays on the old file until close.
    void set_filename(const char* filename);
    const char* get_filename() const;
    void set_append_mode(bool append);
    // Stores both; a stream already open (or an open already tried) stays
    // until close, and the next line after close opens the new name.
    bool open(const char* filename, bool append);
    bool _open();
    bool close();

    void enable();
    void disable();
    void send_to_terminal(bool on);
    void write_to_file(bool on);
    void use_thread_lock(bool on);
    void set_trace_level_threshold(LOG_LEVEL level);
    // 0: date, time, counter and tag; 1: time only; 2: time, counter and tag;
    // anything else: no header.
    void set_trace_header_mode(int mode);
    // One user pointer serves both callbacks.
    void set_trace_callback(LogTraceCallback callback, void* user);
    void set_trace_callback_w(LogTraceCallbackW callback, void* user);

    void trace(LOG_LEVEL level, const char* text);
    void trace_w(LOG_LEVEL level, const wchar_t* text);
    void tracef(LOG_LEVEL level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void tracef_w(LOG_LEVEL level, const wchar_t* format, ...);
    void simple_trace(LOG_LEVEL level, const char* text);
    void simple_trace_w(LOG_LEVEL level, const wchar_t* text);
    void simple_tracef(LOG_LEVEL level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void simple_tracef_w(LOG_LEVEL level, const wchar_t* format, ...);

private:
    friend class LogMgr;
    struct Private;
    std::unique_ptr<Private> p_;
};

} // namespace qvk
