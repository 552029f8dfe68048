/*
 * Measures wall time on a monotonic counter and CPU time on the process clock, each as the
 * difference from a start value taken by reset. Wall time stays in raw counts until a getter
 * scales it by the frequency.
 */
#include "qvk/core/timer.h"

#include "qvk/platform/clock.h"

namespace qvk {

namespace {

// count x scale / frequency without the 64-bit overflow that a plain product
// hits after a few hours of nanosecond counts.
std::uint64_t scale_count(std::uint64_t count, std::uint64_t scale, std::uint64_t frequency) {
    if (frequency == 0) return 0;
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(count) * scale / frequency);
}

} // namespace

Timer::Timer() {
    reset();
}

void Timer::reset() {
    cpu_start_ms_ = platform::clock_process_cpu_ms();
    counter_start_ = platform::clock_monotonic_ns();
    frequency_ = platform::clock_monotonic_frequency();
    // The maximum belongs to the old start; kept, it would hold new readings up.
    largest_count_ = 0;
}

std::uint64_t Timer::elapsed_count() {
    const std::uint64_t now = platform::clock_monotonic_ns();
    // The subtraction is unsigned, so a reading before the start must become 0 instead of
    // wrapping.
    const std::uint64_t count = now > counter_start_ ? now - counter_start_ : 0;
    if (count > largest_count_) largest_count_ = count;
    return largest_count_;
}

std::uint64_t Timer::getMilliseconds() {
    return scale_count(elapsed_count(), 1000, frequency_);
}

std::uint64_t Timer::getMicroseconds() {
    return scale_count(elapsed_count(), 1000000, frequency_);
}

std::uint64_t Timer::getMillisecondsCPU() {
    const std::int64_t diff = platform::clock_process_cpu_ms() - cpu_start_ms_;
    return diff > 0 ? static_cast<std::uint64_t>(diff) : 0;
}

std::uint64_t Timer::getMicrosecondsCPU() {
    // Built on the millisecond reading, so it moves in steps of 1000.
    return getMillisecondsCPU() * 1000;
}

} // namespace qvk
