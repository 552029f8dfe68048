#pragma once
// HSV and RGB colour conversion. Each takes three floats and writes three;
// `in` and `out` may be the same array; null arrays are ignored.
#include "qvk/api.h"

namespace qvk::utils {

// Hue in degrees (any angle: -30 is 330), saturation and value 0..1 in;
// red, green, blue 0..1 out.
QVK_API void hsv2rgb(const float* hsv, float* rgb);
// Hue 0..360 (0 for greys), saturation, value out.
QVK_API void rgb2hsv(const float* rgb, float* hsv);
// Scales each channel's distance from the perceived brightness by `factor`
// (0 gives that grey, 1 leaves the colour), clamped to 0..1.
QVK_API void rgb_change_saturation(float* rgb, float factor);

} // namespace qvk::utils
