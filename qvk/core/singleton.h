#pragma once
// How every process-wide manager is created: on first use, under the one
// process-wide creation lock, with the pointer tested again inside the lock.
// Once published, reading the instance takes no lock. Instances are never
// destroyed, so late callers during process exit still find them.
#include "qvk/api.h"
#include "qvk/core/thread_lock.h"

#include <atomic>

namespace qvk {

// The lock shared by the creation of every singleton.
QVK_API ThreadLock& singleton_creation_lock();

// `slot` is the manager's static instance pointer; `make` constructs the
// instance (a lambda inside the manager's own get, so private constructors
// stay private).
template <typename T, typename Make> T* singleton_get(std::atomic<T*>& slot, Make make) {
    T* instance = slot.load(std::memory_order_acquire);
    if (instance) return instance;
    ThreadLockScope scope(singleton_creation_lock());
    instance = slot.load(std::memory_order_relaxed);
    if (!instance) {
        instance = make();
        slot.store(instance, std::memory_order_release);
    }
    return instance;
}

} // namespace qvk
