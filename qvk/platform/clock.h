#pragma once
// Clocks and sleeping. The monotonic clock stands in for the performance
// counter and the tick counts: it never jumps with wall-clock changes.
#include "qvk/api.h"

#include <cstdint>

namespace qvk::platform {

// Monotonic time since an arbitrary start (the boot of the machine).
QVK_API std::uint64_t clock_monotonic_ns();
QVK_API std::uint64_t clock_monotonic_us();
QVK_API std::uint64_t clock_monotonic_ms();
// Ticks per second of clock_monotonic_ns (always 1e9), for code that keeps
// the counter/frequency split of the performance counter.
QVK_API std::uint64_t clock_monotonic_frequency();

// CPU time consumed by the whole process, in milliseconds.
QVK_API std::int64_t clock_process_cpu_ms();

// Local wall-clock time broken down; month 1..12, day 1..31,
// day_of_week 0 (Sunday)..6.
struct ClockLocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int day_of_week = 0;
};
QVK_API ClockLocalTime clock_local_time();
// The local time of a moment given in seconds since 1970 (UTC), millisecond
// 0; false when the system cannot convert it.
QVK_API bool clock_local_time_at(std::int64_t unix_seconds, ClockLocalTime* out);

// Suspend the calling thread; an interrupted sleep resumes for the time left.
QVK_API void sleep_ms(std::uint64_t milliseconds);
QVK_API void sleep_us(std::uint64_t microseconds);
QVK_API void sleep_ns(std::uint64_t nanoseconds);

} // namespace qvk::platform
