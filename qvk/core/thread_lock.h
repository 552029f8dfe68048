#pragma once
// A re-entrant lock. Copies and assignments share one lock block, so locks
// handed around by value still guard the same critical section; the block
// lives as long as any lock that refers to it.
#include "qvk/api.h"

#include <memory>

namespace qvk {

class QVK_API ThreadLock {
public:
    ThreadLock();
    ~ThreadLock();
    ThreadLock(const ThreadLock& other);
    ThreadLock& operator=(const ThreadLock& other);

    // Blocks while another thread holds the lock; the holder may acquire it
    // again and must release it as often.
    void acquire();
    void release();

private:
    struct Block;
    std::shared_ptr<Block> block_;
};

// Holds a ThreadLock for the life of a scope.
class ThreadLockScope {
public:
    explicit ThreadLockScope(ThreadLock& lock) : lock_(lock) { lock_.acquire(); }
    ~ThreadLockScope() { lock_.release(); }
    ThreadLockScope(const ThreadLockScope&) = delete;
    ThreadLockScope& operator=(const ThreadLockScope&) = delete;

private:
    ThreadLock& lock_;
};

} // namespace qvk
