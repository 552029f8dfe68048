// The calling thread's own end and sleeps; the plug-in loading of
// plugins.h calls the kernel, so its bodies are in qvk/engine/utils_plugins.cpp.
#include "qvk/utils/plugins.h"

#include "qvk/core/thread_sleep.h"
#include "qvk/platform/thread_exit.h"

namespace qvk::utils {

void thread_exit() {
    platform::thread_exit_current();
}

void thread_sleep_micro(std::uint64_t microseconds) {
    ThreadSleep_micro(microseconds);
}

void thread_sleep_nano(std::uint64_t nanoseconds) {
    ThreadSleep_nano(nanoseconds);
}

} // namespace qvk::utils
