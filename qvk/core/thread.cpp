/*
 * Fills a thread stamp with the calling thread's id and handle, or copies another stamp's pair.
 */
#include "qvk/core/thread.h"

#include "qvk/platform/thread.h"

namespace qvk {

Thread::Thread() {
    update();
}

void Thread::update() {
    id_ = platform::thread_current_id();
    handle_ = platform::thread_current_handle();
}

void Thread::set(const Thread& other) {
    id_ = other.id_;
    handle_ = other.handle_;
}

} // namespace qvk
