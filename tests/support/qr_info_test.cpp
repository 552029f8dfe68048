// qr_info: version, level, mask and first mode read back from codes drawn by
// qrcodegen, on exact corners; images it must refuse.
#include "qvk/support/qr_info/qr_info.h"

#include <gtest/gtest.h>
#include <qrcodegen/qrcodegen.hpp>

#include <vector>

namespace qvk {
namespace {

using qrcodegen::QrCode;

// One byte per pixel, 0 black to 255 white, in rows without padding, so a pixel sits at y * width
// + x.
struct Grey {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

// Draws the code with a white border of quiet modules. Version 1 has 21 modules, so scale 2 and
// quiet 4 give (21 + 8) * 2 = 58 pixels a side. In the border the module coordinates fall outside
// the code, where getModule answers false, and the pixel stays white.
Grey render(const QrCode& code, int scale, int quiet) {
    Grey g;
    g.width = g.height = (code.getSize() + 2 * quiet) * scale;
    g.pixels.assign(std::size_t(g.width) * g.height, 255);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (code.getModule(x / scale - quiet, y / scale - quiet))
                g.pixels[std::size_t(y) * g.width + x] = 0;
    return g;
}

TEST(QrInfo, ReadsVersionLevelMaskAndModeFromExactCorners) {
    // The versions cover codes with and without version blocks, which QR codes carry from version
    // 7 on. The texts make makeSegments choose digits (1), alphanumeric (2) and bytes (4).
    const struct {
        const char* text;
        QrCode::Ecc ecc;
        int version;
        int level_bits; // as the format stores them: M 0, L 1, H 2, Q 3
        int mode;
    } cases[] = {
        {"31415926535", QrCode::Ecc::LOW, 1, 1, 1},
        {"ALPHA NUMERIC", QrCode::Ecc::MEDIUM, 4, 0, 2},
        {"bytes, lower case", QrCode::Ecc::QUARTILE, 12, 3, 4},
        {"high level", QrCode::Ecc::HIGH, 40, 2, 4},
    };
    for (const auto& c : cases) {
        // Steps through masks 0, 3 and 6.
        for (int mask = 0; mask < 8; mask += 3) {
            // Equal minimum and maximum force the version even when the text would fit a smaller
            // one. The final false stops the encoder from raising the error correction level,
            // which would break the level comparison.
            const QrCode code = QrCode::encodeSegments(qrcodegen::QrSegment::makeSegments(c.text), c.ecc,
                                                       c.version, c.version, mask, false);
            const int scale = 2, quiet = 4;
            const Grey g = render(code, scale, quiet);
            // The outer edges of the code in pixels: for version 1, 8 and 50, which are 42 pixels
            // for 21 modules. The corners run clockwise from the top left.
            const int lo = quiet * scale, hi = g.width - quiet * scale;
            const int corners[8] = {lo, lo, hi, lo, hi, hi, lo, hi};
            qr_info::Info info;
            ASSERT_TRUE(qr_info::read(g.pixels.data(), g.width, g.height, corners, &info)) << c.text;
            EXPECT_EQ(info.version, c.version) << c.text;
            EXPECT_EQ(info.ecc_level, c.level_bits) << c.text;
            EXPECT_EQ(info.mask, mask) << c.text;
            EXPECT_EQ(info.data_type, c.mode) << c.text;
        }
    }
}

TEST(QrInfo, RefusesImagesWithoutFindersAndDegenerateCorners) {
    std::vector<unsigned char> white(100 * 100, 255);
    const int corners[8] = {10, 10, 90, 10, 90, 90, 10, 90};
    // All four corners fall on one point, so they span no area to sample.
    const int collapsed[8] = {};
    qr_info::Info info;
    EXPECT_FALSE(qr_info::read(white.data(), 100, 100, corners, &info));
    EXPECT_FALSE(qr_info::read(white.data(), 100, 100, collapsed, &info));
    EXPECT_FALSE(qr_info::read(nullptr, 100, 100, corners, &info));
    EXPECT_FALSE(qr_info::read(white.data(), 0, 100, corners, &info));
}

// XORing the word with the standard's format mask 101010000010010 gives 01100 followed by ten
// check bits: level 01, then mask 100.
TEST(QrInfo, FormatBitsMatchTheDrawnFormatOfQrcodegen) {
    // Level L (bits 01), mask 4 is the published example word 110011000101111.
    EXPECT_EQ(qr_info::format_bits(1, 4), 0b110011000101111u);
}

} // namespace
} // namespace qvk
