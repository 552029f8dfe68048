/*
 * Checks that a thread stamp names the kernel thread that took it: equal for two stamps taken on
 * one thread, different for one refreshed on another.
 */
#include "qvk/core/thread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

using qvk::Thread;

TEST(Thread, StampsOfOneThreadAreEqualOverTime) {
    Thread first;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Thread later;
    EXPECT_TRUE(first == later);
    EXPECT_TRUE(first.is_equal(later));
    EXPECT_FALSE(first != later);
    // /proc/thread-self names "<pid>/task/<kernel thread id>" of the caller.
    const std::string self = std::filesystem::read_symlink("/proc/thread-self").filename().string();
    EXPECT_EQ(std::to_string(first.get_thread_id_win32()), self);
}

TEST(Thread, StampOfAnotherThreadDiffersUntilUpdatedHere) {
    Thread here;
    Thread there;
    // The join finishes the other thread's write before the compare, so the stamp is read without
    // a race and keeps the ended thread's id.
    std::thread([&] { there.update(); }).join();
    EXPECT_NE(there, here);
    EXPECT_NE(there.get_thread_id_win32(), 0u);

    Thread copied;
    copied.set(there);
    EXPECT_EQ(copied, there);
    EXPECT_EQ(copied.get_thread_handle(), there.get_thread_handle());
    copied.update();
    EXPECT_EQ(copied, here);
}
