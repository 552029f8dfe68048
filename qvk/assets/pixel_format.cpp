/*
 * Turns an integer into a pixel format by a range check over the enum's numbers.
 */
#include "qvk/assets/pixel_format.h"

namespace qvk {

PIXEL_FORMAT ConvertInt2Pf(int value) {
    const bool known =
        (value >= PIXEL_FORMAT_RGB_U8 && value <= PIXEL_FORMAT_RG_U8) || value == PIXEL_FORMAT_100;
    return known ? static_cast<PIXEL_FORMAT>(value) : PIXEL_FORMAT_NONE;
}

} // namespace qvk
