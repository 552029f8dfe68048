// JPEG files written by ImageMagick, whole and damaged. Every cut and bit
// flip of a file must decode or fail, never crash: all of them run in one
// process, where reads of memory a damaged file left unset show.
#include "common/bounded_child.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A file that cannot be opened gives an empty vector, not an error, so callers have to check the
// size or the first bytes.
Bytes read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run(const std::string& command) {
    return std::system((command + " 2>/dev/null").c_str());
}

class DamagedJpegTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = qvk::test::make_temp_dir("damaged_jpeg"); }
    void TearDown() override {
        // With an error_code, remove_all reports trouble through `ec` instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // ImageMagick writes a JPEG; it must start with the JPEG signature.
    Bytes jpeg(const std::string& name, const std::string& args) {
        const fs::path file = dir_ / name;
        EXPECT_EQ(run("convert " + args + " jpg:" + file.string()), 0);
        Bytes bytes = read_bytes(file);
        // The size test comes first, so an empty or tiny file fails the expectation without being
        // indexed. EXPECT does not stop the helper: the bytes are returned either way.
        EXPECT_TRUE(bytes.size() > 3 && bytes[0] == 0xff && bytes[1] == 0xd8)
            << name << " is not a JPEG file";
        return bytes;
    }
    // ImageMagick's own 8-bit RGB reading of the same bytes.
    Bytes magick_rgb(const Bytes& bytes) {
        const fs::path in = dir_ / "ref.jpg", out = dir_ / "ref.rgb";
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before the command below reads it.
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The rgb: output is bare samples, three bytes a pixel with no header. The sRGB conversion
        // brings the grey and CMYK files to the same three channels as the others.
        EXPECT_EQ(run("convert " + in.string() + " -colorspace sRGB -depth 8 rgb:" + out.string()), 0);
        return read_bytes(out);
    }
    fs::path dir_;
    ImageCodecStb stb_;
};

TEST_F(DamagedJpegTest, KindsOfJpegDecodeCloseToImageMagick) {
    const struct {
        const char* name;
        const char* args;
    } cases[] = {
        {"baseline.jpg", "-size 96x40 gradient:red-blue -quality 95"},
        {"progressive.jpg", "-size 96x40 gradient:red-blue -quality 95 -interlace Plane"},
        {"grey.jpg", "-size 96x40 gradient: -colorspace Gray -quality 95"},
        {"cmyk.jpg", "-size 96x40 gradient:red-blue -colorspace CMYK -quality 95"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = jpeg(c.name, c.args);
        const Bytes ref = magick_rgb(bytes);
        Image image;
        ASSERT_TRUE(
            stb_.load_image_from_memory(&image, bytes.data(), bytes.size(), false, PIXEL_FORMAT_RGB_U8));
        ASSERT_EQ(image.width, 96u);
        ASSERT_EQ(image.height, 40u);
        // 96 x 40 x 3 is 11520 bytes. The loop below runs to ref.size() and indexes the decoded
        // image with the same counter, so this check must stay ahead of it.
        ASSERT_EQ(ref.size(), 96u * 40u * 3u);
        int worst = 0;
        for (std::size_t i = 0; i < ref.size(); ++i)
            worst = std::max(worst, std::abs(int(image.get_u8_ptr()[i]) - int(ref[i])));
        // JPEG decoders may round differently, so the largest difference of any sample may reach
        // 12 of 255 levels.
        EXPECT_LE(worst, 12);
    }
}

TEST_F(DamagedJpegTest, EveryCutAndBitFlipDecodesOrFails) {
    const Bytes baseline = jpeg("small.jpg", "-size 300x7 gradient:red-blue");
    const Bytes progressive = jpeg("small_p.jpg", "-size 60x20 gradient:red-blue -interlace Plane");
    // An empty file would make the loops below do nothing and the test pass; this check rules that
    // out for the baseline file.
    ASSERT_GT(baseline.size(), 300u);
    const int code = qvk::test::run_in_bounded_child(
        [&] {
            // Counts only decodes that report success without a width or pixels; a refused file is
            // a valid outcome.
            int wrong = 0;
            auto try_one = [&](const Bytes& damaged) {
                Image rgba, rgb_float;
                if (stb_.load_image_from_memory(&rgba, damaged.data(), damaged.size(), false,
                                                PIXEL_FORMAT_RGBA_U8))
                    wrong += rgba.width == 0 || !rgba.get_u8_ptr();
                // The result is ignored on purpose: the float path only has to return.
                stb_.load_hdr_image_from_memory(&rgb_float, damaged.data(), damaged.size(), false,
                                                PIXEL_FORMAT_RGB_F32);
            };
            for (const Bytes* file : {&baseline, &progressive}) {
                const Bytes& full = *file;
                // Lengths run from 1 to size - 1, so neither an empty buffer nor the whole file is
                // tried.
                for (std::size_t n = 1; n < full.size(); ++n)
                    try_one(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
                for (std::size_t at = 0; at < full.size(); ++at) {
                    for (const std::uint8_t bit : {0x01, 0x10, 0x80}) {
                        // Each flip starts from a fresh copy, so damage never adds up: a byte 0xff
                        // is tried as 0xfe, 0xef and 0x7f.
                        Bytes flipped = full;
                        flipped[at] ^= bit;
                        try_one(flipped);
                    }
                }
            }
            return wrong == 0 ? 0 : 1;
        },
        120);
    EXPECT_EQ(code, 0) << "-1: a decode crashed or did not end";
}

} // namespace
} // namespace qvk
