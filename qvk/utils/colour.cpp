#include "qvk/utils/colour.h"

#include <algorithm>
#include <cmath>

namespace qvk::utils {

namespace {

// Per 60-degree sector of the hue: the channel that gets the chroma and the
// one that gets the second-largest component.
constexpr int sector_chroma[6] = {0, 1, 1, 2, 2, 0};
constexpr int sector_second[6] = {1, 0, 2, 1, 0, 2};

} // namespace

void hsv2rgb(const float* hsv, float* rgb) {
    if (hsv == nullptr || rgb == nullptr) return;
    const float value = hsv[2];
    const float c = value * hsv[1];
    float h = std::fmod(hsv[0] / 60.0f, 6.0f);
    // fmod keeps the sign of the hue; a hue is an angle, so turn it round.
    if (h < 0.0f) h += 6.0f;
    // A hue just below 0 rounds to 6 when turned round: that is red again.
    if (h >= 6.0f) h = 0.0f;
    const float x = c * (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f));
    float channels[3] = {0.0f, 0.0f, 0.0f};
    // A NaN hue falls in no sector and leaves the grey of the value.
    if (h >= 0.0f && h < 6.0f) {
        const int sector = static_cast<int>(h);
        channels[sector_chroma[sector]] = c;
        channels[sector_second[sector]] = x;
    }
    const float m = value - c;
    for (int i = 0; i < 3; ++i)
        rgb[i] = channels[i] + m;
}

void rgb2hsv(const float* rgb, float* hsv) {
    if (rgb == nullptr || hsv == nullptr) return;
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float d = max - min;
    float hue = 0.0f;
    float saturation = 0.0f;
    if (d > 0.0f) {
        if (max == r) {
            hue = 60.0f * std::fmod((g - b) / d, 6.0f);
        } else if (max == g) {
            hue = 60.0f * ((b - r) / d + 2.0f);
        } else if (max == b) {
            hue = 60.0f * ((r - g) / d + 4.0f);
        }
        saturation = max > 0.0f ? d / max : 0.0f;
        if (hue < 0.0f) hue += 360.0f;
    }
    hsv[0] = hue;
    hsv[1] = saturation;
    hsv[2] = max;
}

void rgb_change_saturation(float* rgb, float factor) {
    if (rgb == nullptr) return;
    const float p = std::sqrt(0.299f * rgb[0] * rgb[0] + 0.587f * rgb[1] * rgb[1] + 0.114f * rgb[2] * rgb[2]);
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::clamp((rgb[i] - p) * factor + p, 0.0f, 1.0f);
}

} // namespace qvk::utils
