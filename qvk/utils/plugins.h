#pragma once
// Plug-in shared objects by short name, and the calling thread's own end and
// sleeps, for the host's scripts.
#include "qvk/api.h"

#include <cstdint>

namespace qvk::utils {

// Loads "<name>_x64.so" along the kernel's plug-in search path (a duplicate
// is allowed) and returns the plug-in, or null (also for a null name).
QVK_API void* load_plugin(const char* name);
// The kernel's result for that plug-in: the remaining reference count.
QVK_API int unload_plugin(void* plugin);

// Ends the calling thread with exit code 0; does not return.
[[noreturn]] QVK_API void thread_exit();
// These sleep for at least the given time.
QVK_API void thread_sleep_micro(std::uint64_t microseconds);
QVK_API void thread_sleep_nano(std::uint64_t nanoseconds);

} // namespace qvk::utils
