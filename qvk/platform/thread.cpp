#include "qvk/platform/thread.h"

#include <pthread.h>
#include <unistd.h>

namespace qvk::platform {

namespace {

// gettid is a system call each time, and owner checks ask for the id on every
// draw, so each thread keeps its own once read. A forked child's only thread
// is a new kernel thread that inherits the forking thread's copy: the child
// handler below makes it read its own id again.
thread_local std::uint32_t cached_thread_id = 0;

void forget_thread_id_in_child() {
    cached_thread_id = 0;
}

[[maybe_unused]] const int fork_handler_installed = pthread_atfork(nullptr, nullptr, &forget_thread_id_in_child);

} // namespace

std::uint32_t thread_current_id() {
    if (cached_thread_id == 0) cached_thread_id = static_cast<std::uint32_t>(gettid());
    return cached_thread_id;
}

std::uintptr_t thread_current_handle() {
    return static_cast<std::uintptr_t>(pthread_self());
}

} // namespace qvk::platform
