/*
 * Keeps logs by file name and routes the manager's own trace calls to one of them, the default
 * log. A trace copies the shared pointer to that log under the guard, lets the guard go, and then
 * writes through the copy. start has to come before those traces, since without a default log they
 * are dropped silently. stop and kill_log take logs out of the map under the guard and retire them
 * afterwards.
 */
#include "qvk/core/log_mgr.h"

#include "qvk/core/log_format.h"
#include "qvk/core/log_private.h"
#include "qvk/core/singleton.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <map>
#include <mutex>
#include <string>

namespace qvk {

// Logs are held by shared pointers so that a trace already under way on
// another thread keeps its log alive while stop or kill_log lets go of it.
// `guard` covers only the manager's own fields and is never held while a log
// writes, so callbacks may trace through the manager again.
struct LogMgr::Private {
    std::mutex guard;
    // Stays true when kill_log removes the default log, so a new default log needs stop and then
    // start.
    bool started = false;
    std::string start_filename;
    std::shared_ptr<Log> default_log;
    // Keyed by the name given at creation; a later set_filename on the log leaves the key as it
    // was. The default log is held here too.
    std::map<std::string, std::shared_ptr<Log>> logs;

    std::shared_ptr<Log> snapshot_default() {
        std::lock_guard<std::mutex> hold(guard);
        return default_log;
    }

    // Caller holds `guard`.
    Log* create_locked(const char* filename, bool enabled) {
        // Without a name the answer is the default log, which is null before start.
        if (!filename) return default_log.get();
        auto found = logs.find(filename);
        // A name already in the map gives back the same log and ignores `enabled`: asking for
        // "a.txt" with true and then with false returns one log, still enabled.
        if (found != logs.end()) return found->second.get();
        auto log = std::make_shared<Log>();
        if (enabled)
            log->enable();
        else
            log->disable();
        log->set_filename(filename);
        // No file is opened here. The first line that passes the log's gate opens it, and without
        // append mode that empties an existing file.
        log->set_append_mode(false);
        logs.emplace(filename, log);
        return log.get();
    }

    // Called without `guard`: closing waits for a line in progress.
    static void retire(const std::shared_ptr<Log>& log) {
        // The flag must be set before closing. close also resets the log's record of having tried
        // to open, so a later line from a thread still holding the log would otherwise reopen the
        // file.
        log->p_->retired = true;
        log->close();
    }

    void trace_at(LOG_LEVEL level, const char* text) {
        if (!text) return;
        if (auto log = snapshot_default()) log->trace(level, text);
    }

    void trace_at_w(LOG_LEVEL level, const wchar_t* text) {
        if (!text) return;
        if (auto log = snapshot_default()) log->trace_w(level, text);
    }

    // Formats before the log's level test, so the log sees only the message.
    void tracef_at(LOG_LEVEL level, bool simple, const char* format, va_list args) {
        if (!format) return;
        auto log = snapshot_default();
        if (!log) return;
        char message[LOG_FORMAT_MAX_CHARS + 1];
        // The result is cut at 8191 characters. It then goes to the non-formatting calls, so a
        // percent sign in the message is not interpreted again, and a trace callback receives the
        // message without the time header.
        log_format::format_narrow(message, sizeof message, format, args);
        if (simple)
            log->simple_trace(level, message);
        else
            log->trace(level, message);
    }

    void tracef_at_w(LOG_LEVEL level, bool simple, const wchar_t* format, va_list args) {
        if (!format) return;
        auto log = snapshot_default();
        if (!log) return;
        wchar_t message[LOG_FORMAT_MAX_WCHARS + 1];
        log_format::format_wide(message, LOG_FORMAT_MAX_WCHARS + 1, format, args);
        if (simple)
            log->simple_trace_w(level, message);
        else
            log->trace_w(level, message);
    }
};

namespace {
std::atomic<LogMgr*> g_instance{nullptr};
} // namespace

LogMgr::LogMgr() : p_(std::make_unique<Private>()) {}
LogMgr::~LogMgr() = default;

LogMgr& LogMgr::get() {
    return *getptr();
}

LogMgr* LogMgr::getptr() {
    return singleton_get(g_instance, [] { return new LogMgr(); });
}

bool LogMgr::start(const char* filename, bool enabled) {
    std::lock_guard<std::mutex> hold(p_->guard);
    if (p_->started) return true;
    if (filename) p_->start_filename = filename;
    if (!p_->default_log) {
        p_->create_locked(p_->start_filename.c_str(), enabled);
        // Finds the entry that create_locked has just made or found. If create_log made a log of
        // this name before start, that log becomes the default one and keeps its enabled state.
        p_->default_log = p_->logs[p_->start_filename];
        // With no file name given, the default log serves only its callback and the terminal.
        if (!filename) p_->default_log->write_to_file(false);
    }
    p_->started = p_->default_log != nullptr;
    return p_->started;
}

bool LogMgr::stop() {
    std::map<std::string, std::shared_ptr<Log>> logs;
    {
        std::lock_guard<std::mutex> hold(p_->guard);
        if (!p_->started) return true;
        p_->default_log.reset();
        logs.swap(p_->logs);
        p_->start_filename.clear();
        p_->started = false;
    }
    // Runs after the guard is released: close waits for the log's lock, and a callback running
    // under that lock may itself need the guard to trace, so holding both here could deadlock.
    for (auto& entry : logs)
        Private::retire(entry.second);
    return true;
}

Log* LogMgr::create_log(const char* filename, bool enabled) {
    std::lock_guard<std::mutex> hold(p_->guard);
    return p_->create_locked(filename, enabled);
}

bool LogMgr::kill_log(Log* log) {
    if (!log) return false;
    std::shared_ptr<Log> held;
    {
        std::lock_guard<std::mutex> hold(p_->guard);
        // Found by address first, so a pointer the manager no longer holds
        // (a log killed before) is never read; then by name, as the map
        // knows its logs by the name they were created with.
        auto found = std::find_if(p_->logs.begin(), p_->logs.end(),
                                  [log](const auto& entry) { return entry.second.get() == log; });
        // A log renamed through set_filename no longer matches its key, so the call returns false
        // and the log stays in the map.
        if (found == p_->logs.end() || found->first != found->second->get_filename()) return false;
        // Keeps the log alive past the erase, so that it can be retired once the guard is free.
        held = found->second;
        p_->logs.erase(found);
        if (p_->default_log == held) p_->default_log.reset();
    }
    Private::retire(held);
    return true;
}

Log* LogMgr::get_default_log() {
    // The temporary shared pointer ends with this statement, so the caller gets no ownership: the
    // pointer can dangle after stop or kill_log.
    return p_->snapshot_default().get();
}

// --- traces through the default log -----------------------------------------

void LogMgr::trace(const char* text) {
    // A line passes when its level is not above the threshold: at a threshold of 2, errors (1) and
    // warnings (2) pass, while this level (3) and debug (4) are dropped.
    p_->trace_at(LOG_LEVEL_INFO, text);
}
void LogMgr::trace_warning(const char* text) {
    p_->trace_at(LOG_LEVEL_WARNING, text);
}
void LogMgr::trace_error(const char* text) {
    p_->trace_at(LOG_LEVEL_ERROR, text);
}
void LogMgr::trace_debug(const char* text) {
    p_->trace_at(LOG_LEVEL_DEBUG, text);
}
void LogMgr::trace_w(const wchar_t* text) {
    p_->trace_at_w(LOG_LEVEL_INFO, text);
}
void LogMgr::trace_warning_w(const wchar_t* text) {
    p_->trace_at_w(LOG_LEVEL_WARNING, text);
}
void LogMgr::trace_error_w(const wchar_t* text) {
    p_->trace_at_w(LOG_LEVEL_ERROR, text);
}
void LogMgr::trace_debug_w(const wchar_t* text) {
    p_->trace_at_w(LOG_LEVEL_DEBUG, text);
}

// Each variadic entry point only opens its argument list and hands it on.
#define QVK_LOG_MGR_TRACEF(name, char_type, forward, level, simple)                                          \
    void LogMgr::name(const char_type* format, ...) {                                                        \
        va_list args;                                                                                        \
        va_start(args, format);                                                                              \
        p_->forward(level, simple, format, args);                                                            \
        va_end(args);                                                                                        \
    }

// The last argument chooses the line form: false goes through the log's header mode, true writes
// the bare text.
QVK_LOG_MGR_TRACEF(tracef, char, tracef_at, LOG_LEVEL_INFO, false)
QVK_LOG_MGR_TRACEF(tracef_warning, char, tracef_at, LOG_LEVEL_WARNING, false)
QVK_LOG_MGR_TRACEF(tracef_error, char, tracef_at, LOG_LEVEL_ERROR, false)
QVK_LOG_MGR_TRACEF(tracef_debug, char, tracef_at, LOG_LEVEL_DEBUG, false)
QVK_LOG_MGR_TRACEF(tracef_w, wchar_t, tracef_at_w, LOG_LEVEL_INFO, false)
QVK_LOG_MGR_TRACEF(tracef_warning_w, wchar_t, tracef_at_w, LOG_LEVEL_WARNING, false)
QVK_LOG_MGR_TRACEF(tracef_error_w, wchar_t, tracef_at_w, LOG_LEVEL_ERROR, false)
QVK_LOG_MGR_TRACEF(tracef_debug_w, wchar_t, tracef_at_w, LOG_LEVEL_DEBUG, false)
QVK_LOG_MGR_TRACEF(simple_tracef, char, tracef_at, LOG_LEVEL_INFO, true)
QVK_LOG_MGR_TRACEF(simple_tracef_w, wchar_t, tracef_at_w, LOG_LEVEL_INFO, true)

#undef QVK_LOG_MGR_TRACEF

void LogMgr::simple_trace(const char* text) {
    // The text is passed on as it is, so percent signs in it print literally.
    if (!text) return;
    if (auto log = p_->snapshot_default()) log->simple_trace(LOG_LEVEL_INFO, text);
}

void LogMgr::simple_trace_w(const wchar_t* text) {
    if (!text) return;
    if (auto log = p_->snapshot_default()) log->simple_trace_w(LOG_LEVEL_INFO, text);
}

} // namespace qvk
