#include "qvk/core/thread_sleep.h"

#include "qvk/platform/clock.h"

namespace qvk {

void ThreadSleep(std::uint32_t milliseconds) {
    platform::sleep_ms(milliseconds);
}
// These wait for real: a caller that names a duration gets at least that long.
void ThreadSleep_micro(std::uint64_t microseconds) {
    platform::sleep_us(microseconds);
}
void ThreadSleep_nano(std::uint64_t nanoseconds) {
    platform::sleep_ns(nanoseconds);
}

namespace utils {
void thread_sleep(std::uint32_t milliseconds) {
    ThreadSleep(milliseconds);
}
} // namespace utils

} // namespace qvk
