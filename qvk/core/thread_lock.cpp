#include "qvk/core/thread_lock.h"

#include <mutex>

namespace qvk {

// Initialised at construction, so two first acquires can never race to set
// it up.
struct ThreadLock::Block {
    std::recursive_mutex mutex;
};

ThreadLock::ThreadLock() : block_(std::make_shared<Block>()) {}
ThreadLock::~ThreadLock() = default;
ThreadLock::ThreadLock(const ThreadLock& other) = default;
ThreadLock& ThreadLock::operator=(const ThreadLock& other) = default;

void ThreadLock::acquire() {
    block_->mutex.lock();
}
void ThreadLock::release() {
    block_->mutex.unlock();
}

} // namespace qvk
