#pragma once
// The process-wide 15-bit random generator that stands in for the C runtime's
// rand/srand. It uses the classic linear congruential step so that a seed gives
// the same sequence on every libc.
#include "qvk/api.h"

namespace qvk::platform {

inline constexpr int RAND15_MAX = 32767;

// Next value in 0..RAND15_MAX.
QVK_API int rand15();
// Restarts the sequence; the generator starts as if seeded with 1.
QVK_API void srand15(unsigned seed);

} // namespace qvk::platform
