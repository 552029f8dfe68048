#include "qvk/utils/plugins.h"

#include "qvk/core/kernel.h"
#include "qvk/core/thread_sleep.h"
#include "qvk/platform/dynamic_library.h"
#include "qvk/platform/thread_exit.h"

#include <string>

namespace qvk::utils {

void* load_plugin(const char* name) {
    if (name == nullptr) return nullptr;
    const std::string file = std::string(name) + "_x64" + platform::LIBRARY_SUFFIX;
    return Kernel::get().load_plugin(file.c_str(), true, true);
}

int unload_plugin(void* plugin) {
    return Kernel::get().unload_plugin(static_cast<Plugin*>(plugin));
}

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
