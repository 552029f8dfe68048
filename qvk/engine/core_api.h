#pragma once
// The host's short entry points: core::start and core::stop bracket the whole
// life of the engine and of its log manager.
#include "qvk/api.h"
#include "qvk/core/log.h"

namespace qvk::core {

// Starts the log manager with a default log (disabled unless log_enabled),
// installs the callback on it and starts the kernel.
QVK_API bool start(const char* log_filename, bool log_enabled, LogTraceCallback callback, void* user);
// Stops the kernel, logs the closing text (when given) and stops the log manager.
QVK_API bool stop(const char* closing_text);

QVK_API bool log_start(const char* filename);
QVK_API bool log_stop();
// Both do nothing without a default log.
QVK_API void log_enable(bool enabled);
QVK_API void log_set_callback(LogTraceCallback callback, void* user);
QVK_API Log* log_get_default();
QVK_API void log_trace(const char* text);
QVK_API void log_trace_warning(const char* text);
QVK_API void log_trace_error(const char* text);
QVK_API void log_trace_debug(const char* text);

QVK_API const char* get_platform_name();
QVK_API int get_platform_bitness();
QVK_API const char* get_engine_codename();

} // namespace qvk::core
