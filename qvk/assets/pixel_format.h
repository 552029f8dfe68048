#pragma once
// Pixel formats of images, textures and render targets. The numbers are
// stored in records and passed to plug-ins, so they never change.
#include "qvk/api.h"

namespace qvk {

enum PIXEL_FORMAT : int {
    PIXEL_FORMAT_NONE = 0,
    PIXEL_FORMAT_RGB_U8 = 1,
    PIXEL_FORMAT_BGR_U8 = 2,
    PIXEL_FORMAT_RGBA_U8 = 3,
    PIXEL_FORMAT_BGRA_U8 = 4,
    PIXEL_FORMAT_RGB_F32 = 5,
    PIXEL_FORMAT_RGBA_F32 = 6,
    PIXEL_FORMAT_R_F32 = 7,
    PIXEL_FORMAT_RGB_F16 = 8,
    PIXEL_FORMAT_RGBA_F16 = 9,
    PIXEL_FORMAT_R_F16 = 10,
    PIXEL_FORMAT_R_U8 = 11,
    PIXEL_FORMAT_RG_U8 = 12,
    // Accepted by ConvertInt2Pf; no upload path reads its pixels.
    PIXEL_FORMAT_100 = 100,
};

// 1 to 12 and 100 give the same number; anything else gives PIXEL_FORMAT_NONE.
QVK_API PIXEL_FORMAT ConvertInt2Pf(int value);

} // namespace qvk
