#pragma once
// The process-wide log manager: logs by file name, the default log, and the
// level-named trace calls the rest of the library writes through.
#include "qvk/api.h"
#include "qvk/core/log.h"

#include <memory>

namespace qvk {

class QVK_API LogMgr {
public:
    static LogMgr& get();
    static LogMgr* getptr();

    LogMgr(const LogMgr&) = delete;
    LogMgr& operator=(const LogMgr&) = delete;

    // A null file name gives a default log that writes no file.
    bool start(const char* filename, bool enabled);
    bool stop();
    // Null gives the default log. A name the manager already holds gives that
    // log back, so one file is never written by two logs.
    Log* create_log(const char* filename, bool enabled);
    // Only a log that the manager holds under its file name is killed.
    bool kill_log(Log* log);
    Log* get_default_log();

    // The default log at level 3, 2, 1 and 4; nothing without a default log.
    void trace(const char* text);
    void trace_warning(const char* text);
    void trace_error(const char* text);
    void trace_debug(const char* text);
    void trace_w(const wchar_t* text);
    void trace_warning_w(const wchar_t* text);
    void trace_error_w(const wchar_t* text);
    void trace_debug_w(const wchar_t* text);
    // Formatted first (cut at 8191 characters, 4095 wide), then traced.
    void tracef(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void tracef_warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void tracef_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void tracef_debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void tracef_w(const wchar_t* format, ...);
    void tracef_warning_w(const wchar_t* format, ...);
    void tracef_error_w(const wchar_t* format, ...);
    void tracef_debug_w(const wchar_t* format, ...);
    void simple_trace(const char* text);
    void simple_trace_w(const wchar_t* text);
    void simple_tracef(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void simple_tracef_w(const wchar_t* format, ...);

private:
    LogMgr();
    ~LogMgr();
    struct Private;
    std::unique_ptr<Private> p_;
};

} // namespace qvk
