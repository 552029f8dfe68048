/*
 * Reads POSIX clocks through one helper that flattens a timespec to nanoseconds, and sleeps
 * through one loop that carries on after signals. Coarser clock units are divided down from
 * nanoseconds, rounding down, while longer sleep units are capped and multiplied up to them. Both
 * local-time calls share one converter.
 */
#include "qvk/platform/clock.h"

#include <cerrno>
#include <ctime>

namespace qvk::platform {

namespace {

constexpr std::uint64_t NS_PER_SECOND = 1000000000ull;

// A clock that cannot be read gives 0; there is no separate error signal.
std::uint64_t read_ns(clockid_t id) {
    timespec ts{};
    if (clock_gettime(id, &ts) != 0) return 0;
    return static_cast<std::uint64_t>(ts.tv_sec) * NS_PER_SECOND + static_cast<std::uint64_t>(ts.tv_nsec);
}

void sleep_for_ns(std::uint64_t ns) {
    timespec want{static_cast<time_t>(ns / NS_PER_SECOND), static_cast<long>(ns % NS_PER_SECOND)};
    timespec left{};
    // An interrupted sleep restarts with the remainder only: 5 s cut after 2 s goes on for 3 s.
    // Any other error ends the loop.
    while (nanosleep(&want, &left) != 0 && errno == EINTR)
        want = left;
}

} // namespace

std::uint64_t clock_monotonic_ns() {
    return read_ns(CLOCK_MONOTONIC);
}
std::uint64_t clock_monotonic_us() {
    return clock_monotonic_ns() / 1000;
}
std::uint64_t clock_monotonic_ms() {
    return clock_monotonic_ns() / 1000000;
}
std::uint64_t clock_monotonic_frequency() {
    return NS_PER_SECOND;
}

std::int64_t clock_process_cpu_ms() {
    return static_cast<std::int64_t>(read_ns(CLOCK_PROCESS_CPUTIME_ID) / 1000000);
}

namespace {

bool local_time_of(time_t seconds, ClockLocalTime* out) {
    tm local{};
    if (!localtime_r(&seconds, &local)) return false;
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    out->year = local.tm_year + 1900;
    out->month = local.tm_mon + 1;
    out->day = local.tm_mday;
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
    out->millisecond = 0;
    out->day_of_week = local.tm_wday;
    return true;
}

} // namespace

ClockLocalTime clock_local_time() {
    ClockLocalTime out;
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return out;
    // Failure gives an all-zero struct, recognisable by month 0, as real months start at 1.
    if (!local_time_of(ts.tv_sec, &out)) return ClockLocalTime{};
    out.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return out;
}

bool clock_local_time_at(std::int64_t unix_seconds, ClockLocalTime* out) {
    if (out == nullptr) return false;
    // Converted into a local first, so *out stays untouched on failure.
    ClockLocalTime local;
    if (!local_time_of(static_cast<time_t>(unix_seconds), &local)) return false;
    *out = local;
    return true;
}

void sleep_ms(std::uint64_t milliseconds) {
    // Cap before scaling so a huge count sleeps "forever" instead of wrapping.
    constexpr std::uint64_t max_ms = UINT64_MAX / 1000000;
    sleep_for_ns((milliseconds > max_ms ? max_ms : milliseconds) * 1000000);
}

void sleep_us(std::uint64_t microseconds) {
    constexpr std::uint64_t max_us = UINT64_MAX / 1000;
    sleep_for_ns((microseconds > max_us ? max_us : microseconds) * 1000);
}

void sleep_ns(std::uint64_t nanoseconds) {
    sleep_for_ns(nanoseconds);
}

} // namespace qvk::platform
