// 16-bit PNM files, as ImageMagick writes them by default, decoded into every
// channel count a caller may ask for: the decoder's own conversion of such
// files reads past its buffer, so the codec converts them itself.
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qvk/assets/image.h"
#include "qvk/assets/image_codec_stb.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// No multiple of 3 or 4 channels is involved in these: they count pixels, 307200 in all.
constexpr int W = 640, H = 480;

Bytes read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run(const std::string& command) {
    return std::system((command + " 2>/dev/null").c_str());
}

class Pnm16Test : public ::testing::Test {
protected:
    void SetUp() override { dir_ = qvk::test::make_temp_dir("pnm16"); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    ImageCodecStb stb_;
};

// `channels` and `is_float` must agree with `format`: the test uses them to index the decoded
// pixels and to choose between the byte and float pointers.
struct Request {
    PIXEL_FORMAT format;
    int channels;
    bool is_float;
};

TEST_F(Pnm16Test, EveryChannelCountMatchesImageMagicksReading) {
    const Request requests[] = {{PIXEL_FORMAT_RGBA_U8, 4, false}, {PIXEL_FORMAT_RGB_U8, 3, false},
                                {PIXEL_FORMAT_RG_U8, 2, false},   {PIXEL_FORMAT_R_U8, 1, false},
                                {PIXEL_FORMAT_RGBA_F32, 4, true}, {PIXEL_FORMAT_R_F32, 1, true}};
    for (const char* coder : {"pgm", "ppm"}) {
        SCOPED_TRACE(coder);
        const fs::path file = dir_ / (std::string("g.") + coder);
        ASSERT_EQ(run("convert -size " + std::to_string(W) + "x" + std::to_string(H) +
                      " gradient:red-blue -depth 16 " + coder + ":" + file.string()),
                  0);
        const Bytes bytes = read_bytes(file);
        // P5 is binary grey and P6 binary RGB. The size test also covers the 20-byte slice taken
        // below.
        ASSERT_TRUE(bytes.size() > 20 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6'));
        // "P5", "640 480" and "65535" with their line ends take 17 bytes, so 20 hold the entire
        // header.
        const std::string header(bytes.begin(), bytes.begin() + 20);
        ASSERT_NE(header.find("\n65535\n"), std::string::npos) << "not 16-bit samples";
        // ImageMagick's own 8-bit RGBA reading of the file.
        const fs::path raw = dir_ / "ref.rgba";
        ASSERT_EQ(run("convert " + file.string() + " -depth 8 rgba:" + raw.string()), 0);
        const Bytes ref = read_bytes(raw);
        // 640 x 480 x 4 is 1228800 bytes; the loop below indexes `ref` relying on this.
        ASSERT_EQ(ref.size(), std::size_t{W} * H * 4);
        // The second letter tells "pgm" from "ppm".
        const bool grey = coder[1] == 'g';

        for (const Request& r : requests) {
            SCOPED_TRACE(static_cast<int>(r.format));
            Image image;
            ASSERT_TRUE(stb_.load_image_from_memory(&image, bytes.data(), bytes.size(), false, r.format));
            ASSERT_EQ(image.width, std::uint64_t{W});
            ASSERT_EQ(image.height, std::uint64_t{H});
            ASSERT_EQ(image.pixel_format, r.format);
            int worst = 0;
            // Every 97th pixel is checked, 3168 in all. As 97 shares no factor with the width, the
            // samples move across the columns, and the last one, 97 * 3167 = 307199, is the final
            // pixel.
            for (std::size_t p = 0; p < std::size_t{W} * H; p += 97) {
                const std::uint8_t* want = &ref[p * 4];
                // The weights add up to 256, so white stays 255, while pure red gives 255 * 77 /
                // 256 = 76. A grey file needs no weighting, since its reference channels are
                // equal.
                const int luma = grey ? want[0] : (want[0] * 77 + want[1] * 150 + want[2] * 29) / 256;
                for (int c = 0; c < r.channels; ++c) {
                    const bool alpha = (r.channels == 2 || r.channels == 4) && c == r.channels - 1;
                    // PNM carries no alpha, so it is expected to be opaque. One- and two-channel
                    // requests get the luma, wider ones the colour itself.
                    const int expected = alpha ? 255 : (r.channels <= 2 ? luma : want[c]);
                    if (r.is_float) {
                        // Floats come out linear (gamma 2.2), alpha 1.
                        const float v = image.get_f32_ptr()[p * r.channels + c];
                        const float linear = alpha ? 1.0f : std::pow(expected / 255.0f, 2.2f);
                        EXPECT_NEAR(v, linear, 0.01f);
                        // Floats are judged one by one above and never reach `worst`, which stays
                        // 0 for those formats.
                        continue;
                    }
                    const int got = image.get_u8_ptr()[p * r.channels + c];
                    worst = std::max(worst, std::abs(got - expected));
                }
            }
            // Two levels leave room for rounding from 16 to 8 bits and in the luma sum.
            EXPECT_LE(worst, 2);
        }
    }
}

} // namespace
} // namespace qvk
