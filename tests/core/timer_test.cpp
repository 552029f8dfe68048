/*
 * Checks the timer's wall-clock readings, its CPU-time readings and its minimum helper. The time
 * limits are one-sided or wide, because a sleep may last longer than asked and two readings are
 * taken at different moments.
 */
#include "qvk/core/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using qvk::Timer;

TEST(Timer, ReadingsNeverGoBackwards) {
    Timer timer;
    std::uint64_t last_us = 0, last_ms = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t us = timer.getMicroseconds();
        const std::uint64_t ms = timer.getMilliseconds();
        ASSERT_GE(us, last_us);
        ASSERT_GE(ms, last_ms);
        last_us = us;
        last_ms = ms;
    }
}

TEST(Timer, MeasuresElapsedWallTimeAndRestartsOnReset) {
    Timer timer;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::uint64_t ms = timer.getMilliseconds();
    // Taken after the milliseconds, so it cannot be less than ms * 1000; the upper limit leaves
    // one second for a pause between the calls.
    const std::uint64_t us = timer.getMicroseconds();
    EXPECT_GE(ms, 30u);
    EXPECT_GE(us, ms * 1000);
    EXPECT_LT(us, ms * 1000 + 1000000);
    timer.reset();
    EXPECT_LT(timer.getMilliseconds(), 30u);
}

TEST(Timer, CpuReadingsFollowProcessWork) {
    Timer timer;
    volatile std::uint64_t sink = 0;
    // Spins instead of sleeping, because a sleeping process uses hardly any CPU time.
    while (timer.getMillisecondsCPU() < 15)
        sink = sink + 1;
    const std::uint64_t ms = timer.getMillisecondsCPU();
    EXPECT_GE(ms, 15u);
    EXPECT_GE(timer.getMicrosecondsCPU(), ms * 1000);
    // CPU microseconds come in whole milliseconds: 15 ms reads as 15000.
    EXPECT_EQ(timer.getMicrosecondsCPU() % 1000, 0u);
}

TEST(Timer, MinPicksTheSmaller) {
    EXPECT_EQ(Timer::_min(3, -4), -4);
    EXPECT_EQ(Timer::_min(INT64_MIN, INT64_MAX), INT64_MIN);
    EXPECT_EQ(Timer::_min(7, 7), 7);
}
