#pragma once
// Facts about the build of the library itself.
#include "qvk/api.h"

namespace qvk {

// Always true: the library is built for 64-bit processes only.
QVK_API bool Is64BitApp();

namespace utils {
QVK_API bool is_64_bit_app();
} // namespace utils

} // namespace qvk
