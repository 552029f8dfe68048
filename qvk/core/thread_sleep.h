#pragma once
// Suspending the calling thread.
#include "qvk/api.h"

#include <cstdint>

namespace qvk {

QVK_API void ThreadSleep(std::uint32_t milliseconds);
QVK_API void ThreadSleep_micro(std::uint64_t microseconds);
QVK_API void ThreadSleep_nano(std::uint64_t nanoseconds);

namespace utils {
QVK_API void thread_sleep(std::uint32_t milliseconds);
} // namespace utils

} // namespace qvk
