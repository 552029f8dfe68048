/*
 * Reports a 64-bit build with a constant, which the compile-time pointer-size check justifies.
 */
#include "qvk/core/app_info.h"

namespace qvk {

static_assert(sizeof(void*) == 8, "the library is built for 64-bit processes only");

bool Is64BitApp() {
    return true;
}

namespace utils {
bool is_64_bit_app() {
    return Is64BitApp();
}
} // namespace utils

} // namespace qvk
