/*
 * Checks the HSV and RGB conversions against one table used in both directions, then as a round
 * trip over the hue circle. Hue is in degrees; the other values run from 0 to 1. Further tests
 * cover hues outside the circle, the saturation change and null arrays. The functions take arrays
 * of three floats, and input and output may be the same array.
 */
#include "qvk/utils/colour.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvk;

namespace {

// One colour in both forms. For {210, 0.5, 0.8} the largest channel is 0.8 and the smallest 0.8 *
// (1 - 0.5) = 0.4; the hue lies halfway between 180 and 240, so green is halfway too, at 0.6.
struct ColourCase {
    float hsv[3];
    float rgb[3];
};

// Hues on the sector borders and inside them, with their RGB values.
const ColourCase colour_cases[] = {
    {{0, 1, 1}, {1, 0, 0}},      {{60, 1, 1}, {1, 1, 0}},
    {{120, 1, 1}, {0, 1, 0}},    {{180, 1, 1}, {0, 1, 1}},
    {{240, 1, 1}, {0, 0, 1}},    {{300, 1, 1}, {1, 0, 1}},
    {{30, 1, 1}, {1, 0.5f, 0}},  {{210, 0.5f, 0.8f}, {0.4f, 0.6f, 0.8f}},
    {{330, 1, 1}, {1, 0, 0.5f}}, {{0, 0, 0.25f}, {0.25f, 0.25f, 0.25f}},
    {{0, 0, 0}, {0, 0, 0}},
};

void expect_near3(const float* got, const float* want) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << "channel " << i;
}

} // namespace

TEST(Colour, Hsv2Rgb_GivesKnownColours) {
    for (const ColourCase& c : colour_cases) {
        SCOPED_TRACE(c.hsv[0]);
        float rgb[3];
        utils::hsv2rgb(c.hsv, rgb);
        expect_near3(rgb, c.rgb);
    }
}

TEST(Colour, Rgb2Hsv_GivesKnownHuesAndZeroHueForGrey) {
    for (const ColourCase& c : colour_cases) {
        SCOPED_TRACE(c.hsv[0]);
        float hsv[3];
        utils::rgb2hsv(c.rgb, hsv);
        // A grey has no hue; its saturation is 0 whatever hue was put in.
        const float want[3] = {c.hsv[1] == 0 ? 0.0f : c.hsv[0], c.hsv[1], c.hsv[2]};
        expect_near3(hsv, want);
    }
}

TEST(Colour, HsvRgbRoundTrip_InPlaceOverWholeCircle) {
    for (float hue = 0; hue < 360; hue += 7.5f) {
        // One array is both input and output, so each conversion must read its three inputs before
        // it overwrites them.
        float colour[3] = {hue, 0.6f, 0.9f};
        utils::hsv2rgb(colour, colour);
        utils::rgb2hsv(colour, colour);
        const float want[3] = {hue, 0.6f, 0.9f};
        SCOPED_TRACE(hue);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(colour[i], want[i], 1e-3f);
    }
}

TEST(Colour, Hsv2Rgb_TurnsNegativeAndLargeHuesRound) {
    // Compares the resulting colours, since different hues must give the same one: -690 + 720 =
    // 30. For -1e-6, adding 360 in float rounds to exactly 360, which must still come out as hue
    // 0.
    const float cases[][2] = {{-30, 330}, {-360, 0}, {390, 30}, {720, 0}, {-690, 30}, {-1e-6f, 0}};
    for (const auto& c : cases) {
        float from[3] = {c[0], 1, 1};
        float to[3] = {c[1], 1, 1};
        float got[3], want[3];
        utils::hsv2rgb(from, got);
        utils::hsv2rgb(to, want);
        SCOPED_TRACE(c[0]);
        expect_near3(got, want);
    }
}

TEST(Colour, RgbChangeSaturation_ZeroGivesPerceivedGreyOneKeepsColour) {
    float colour[3] = {1, 0, 0};
    utils::rgb_change_saturation(colour, 0);
    // The grey is the square root of the weighted squares. Pure red leaves just its weight,
    // sqrt(0.299 * 1), about 0.547.
    const float grey = std::sqrt(0.299f);
    const float want_grey[3] = {grey, grey, grey};
    expect_near3(colour, want_grey);

    float keep[3] = {0.2f, 0.5f, 0.7f};
    const float original[3] = {0.2f, 0.5f, 0.7f};
    utils::rgb_change_saturation(keep, 1);
    expect_near3(keep, original);

    // A factor of 10 pushes the channels far outside the range, so the results must be clamped:
    // red to 1, green to 0.
    float boosted[3] = {0.9f, 0.1f, 0.1f};
    utils::rgb_change_saturation(boosted, 10);
    for (float channel : boosted) {
        EXPECT_GE(channel, 0.0f);
        EXPECT_LE(channel, 1.0f);
    }
    EXPECT_FLOAT_EQ(boosted[0], 1.0f);
    EXPECT_FLOAT_EQ(boosted[1], 0.0f);
}

TEST(Colour, NullArraysAreIgnored) {
    float colour[3] = {0.1f, 0.2f, 0.3f};
    utils::hsv2rgb(nullptr, colour);
    utils::hsv2rgb(colour, nullptr);
    utils::rgb2hsv(nullptr, colour);
    utils::rgb2hsv(colour, nullptr);
    utils::rgb_change_saturation(nullptr, 0.5f);
    EXPECT_FLOAT_EQ(colour[0], 0.1f);
}
