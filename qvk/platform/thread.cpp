#include "qvk/platform/thread.h"

#include <pthread.h>
#include <unistd.h>

namespace qvk::platform {

std::uint32_t thread_current_id() {
    return static_cast<std::uint32_t>(gettid());
}

std::uintptr_t thread_current_handle() {
    return static_cast<std::uintptr_t>(pthread_self());
}

} // namespace qvk::platform
