/*
 * Offers the engine's start, stop, logging and platform queries as plain functions over the kernel
 * and log manager singletons. The log manager brackets the kernel: it starts first and stops last,
 * so the kernel can log during both its own start and its own stop.
 */
#include "qvk/engine/core_api.h"

#include "qvk/core/kernel.h"
#include "qvk/core/log_mgr.h"

namespace qvk::core {

bool start(const char* log_filename, bool log_enabled, LogTraceCallback callback, void* user) {
    LogMgr& logs = LogMgr::get();
    logs.start(log_filename, false);
    // The callback and the enabled state are set before the kernel starts, so they already apply
    // to its start-up messages.
    log_set_callback(callback, user);
    log_enable(log_enabled);
    return Kernel::get().start();
}

bool stop(const char* closing_text) {
    Kernel::get().stop();
    // The closing text follows the kernel's own stop message and must be traced before the log
    // manager stops.
    LogMgr::get().trace(closing_text);
    return LogMgr::get().stop();
}

bool log_start(const char* filename) {
    return LogMgr::get().start(filename, false);
}

bool log_stop() {
    return LogMgr::get().stop();
}

void log_enable(bool enabled) {
    // The default log is looked up on each call instead of being kept, so no pointer outlives a
    // log manager stop.
    Log* log = LogMgr::get().get_default_log();
    if (log == nullptr) return;
    if (enabled) {
        log->enable();
    } else {
        log->disable();
    }
}

void log_set_callback(LogTraceCallback callback, void* user) {
    Log* log = LogMgr::get().get_default_log();
    if (log) log->set_trace_callback(callback, user);
}

Log* log_get_default() {
    return LogMgr::get().get_default_log();
}

void log_trace(const char* text) {
    LogMgr::get().trace(text);
}
void log_trace_warning(const char* text) {
    LogMgr::get().trace_warning(text);
}
void log_trace_error(const char* text) {
    LogMgr::get().trace_error(text);
}
void log_trace_debug(const char* text) {
    LogMgr::get().trace_debug(text);
}

const char* get_platform_name() {
    return Kernel::get().get_platform_name();
}
int get_platform_bitness() {
    return Kernel::get().get_platform_bitness();
}
const char* get_engine_codename() {
    return Kernel::get().get_codename();
}

} // namespace qvk::core
