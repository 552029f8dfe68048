/*
 * Checks mutual exclusion, re-entry and shared ownership of the lock, and that racing callers of
 * singleton_get() create one object. Where a thread must be seen waiting, the test holds the lock,
 * starts the thread, pauses, and reads an atomic that the thread changes only after getting in.
 */
#include "qvk/core/singleton.h"
#include "qvk/core/thread_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using qvk::ThreadLock;

TEST(ThreadLock, IsReentrantAndNeedsEveryRelease) {
    ThreadLock lock;
    lock.acquire();
    lock.acquire();
    lock.release();
    std::atomic<bool> got{false};
    std::thread other([&] {
        lock.acquire();
        got = true;
        lock.release();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(got) << "one release of two let another thread in";
    lock.release();
    other.join();
    EXPECT_TRUE(got);
}

TEST(ThreadLock, SerialisesTwoThreads) {
    ThreadLock lock;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 100000; ++i) {
            qvk::ThreadLockScope scope(lock);
            // A separate read and write of a plain long: without the lock, two threads could read
            // the same value and lose an increment.
            counter = counter + 1;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 200000);
}

TEST(ThreadLock, CopyAndAssignmentShareOneCriticalSection) {
    ThreadLock original;
    ThreadLock copy(original);
    ThreadLock assigned;
    assigned = original;

    original.acquire();
    std::atomic<int> entered{0};
    std::thread other([&] {
        copy.acquire();
        ++entered;
        copy.release();
        assigned.acquire();
        ++entered;
        assigned.release();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The other thread waits at copy while original is held, so neither increment has happened.
    EXPECT_EQ(entered, 0);
    original.release();
    other.join();
    EXPECT_EQ(entered, 2);
}

TEST(ThreadLock, CopyOutlivesOriginalWithoutDoubleFree) {
    auto* original = new ThreadLock();
    ThreadLock copy(*original);
    ThreadLock assigned;
    assigned = *original;
    // Assigning a lock to itself must not give up the critical section it shares.
    assigned = assigned;
    delete original;
    copy.acquire();
    // Succeeds on the same thread because both locks share one re-entrant section, which has
    // outlived original.
    assigned.acquire();
    assigned.release();
    copy.release();
}

TEST(Singleton, RacingFirstGetsCreateOneInstance) {
    struct Probe {
        // A local class cannot have static data members, so the counter lives inside a function.
        static std::atomic<int>& made() {
            static std::atomic<int> count{0};
            return count;
        }
    };
    static std::atomic<Probe*> slot{nullptr};
    std::vector<std::thread> threads;
    std::vector<Probe*> seen(8, nullptr);
    std::atomic<bool> go{false};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            seen[i] = qvk::singleton_get(slot, [] {
                ++Probe::made();
                // Construction is stretched so that the other threads arrive while the slot is
                // still empty.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return new Probe();
            });
        });
    }
    go = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(Probe::made(), 1);
    for (Probe* p : seen)
        EXPECT_EQ(p, seen[0]);
}
