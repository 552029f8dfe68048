/*
 * Checks the clock functions against each other and against the standard library and C time calls.
 * Elapsed time is measured with the monotonic clock under test, so the sleep checks rest on the
 * monotonic ones. Tolerances absorb the time that passes between two readings.
 */
#include "qvk/platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

using namespace qvk::platform;

TEST(Clock_Monotonic, NeverGoesBackAndUnitsAgree) {
    std::uint64_t last = clock_monotonic_ns();
    for (int i = 0; i < 10000; ++i) {
        const std::uint64_t now = clock_monotonic_ns();
        ASSERT_GE(now, last);
        last = now;
    }
    const std::uint64_t ms = clock_monotonic_ms();
    const std::uint64_t us = clock_monotonic_us();
    // The millisecond value is read first, so it may lag but not lead: 12 read at 12.9 ms, then
    // 13100 us, gives 12 <= 13.
    EXPECT_LE(ms, us / 1000);
    EXPECT_LE(us / 1000 - ms, 50u);
    EXPECT_EQ(clock_monotonic_frequency(), 1000000000u);
}

TEST(Clock_Monotonic, MatchesSteadyClock) {
    const auto steady = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const auto ours = static_cast<long long>(clock_monotonic_ns());
    // A small difference in absolute values means that both clocks count from the same starting
    // point.
    EXPECT_LT(std::llabs(ours - steady), 100000000LL);
}

TEST(Clock_Sleep, WaitsAtLeastTheAskedTime) {
    struct Case {
        void (*sleep)(std::uint64_t);
        std::uint64_t amount;
        std::uint64_t ns;
    };
    const Case cases[] = {
        {sleep_ms, 20, 20000000}, {sleep_us, 15000, 15000000}, {sleep_ns, 10000000, 10000000}};
    for (const auto& c : cases) {
        const std::uint64_t start = clock_monotonic_ns();
        c.sleep(c.amount);
        // There is no upper bound, because the scheduler may wake a sleeper late.
        EXPECT_GE(clock_monotonic_ns() - start, c.ns);
    }
}

TEST(Clock_LocalTime, AgreesWithLocaltime) {
    const std::time_t before = std::time(nullptr);
    const ClockLocalTime t = clock_local_time();
    std::tm ref{};
    localtime_r(&before, &ref);
    EXPECT_EQ(t.year, ref.tm_year + 1900);
    EXPECT_EQ(t.month, ref.tm_mon + 1);
    EXPECT_EQ(t.day, ref.tm_mday);
    EXPECT_EQ(t.hour, ref.tm_hour);
    EXPECT_EQ(t.day_of_week, ref.tm_wday);
    // Compared as seconds within the hour, since a minute may turn between the readings: 4:59 and
    // 5:00 give 299 and 300.
    EXPECT_NEAR(t.minute * 60 + t.second, ref.tm_min * 60 + ref.tm_sec, 2);
    EXPECT_GE(t.millisecond, 0);
    EXPECT_LE(t.millisecond, 999);
}

TEST(Clock_ProcessCpu, GrowsWithWork) {
    const std::int64_t start = clock_process_cpu_ms();
    // Volatile keeps the compiler from dropping the work.
    volatile std::uint64_t sink = 0;
    while (clock_process_cpu_ms() - start < 20)
        sink = sink + 1;
    EXPECT_GE(clock_process_cpu_ms() - start, 20);
    // Sleeping costs no CPU time worth counting.
    const std::int64_t before_sleep = clock_process_cpu_ms();
    sleep_ms(50);
    // A clock of wall time would show at least 50 here.
    EXPECT_LT(clock_process_cpu_ms() - before_sleep, 25);
}
