// Damaged files against the stb codec: ImageMagick writes small real files,
// the test patches the size in their header or cuts them short. A header
// that claims more than the bytes can hold is refused before decoding, with
// a line giving the claimed size; damaged Radiance scanlines never hang.
#include "common/bounded_child.h"
#include "common/log_capture.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "qvk/assets/image.h"
#include "qvk/assets/image_codec_stb.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void put_le16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put_le32(Bytes& b, std::size_t at, std::uint32_t v) {
    put_le16(b, at, v & 0xffff);
    put_le16(b, at + 2, v >> 16);
}
void put_be16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
    put_be16(b, at, v >> 16);
    put_be16(b, at + 2, v & 0xffff);
}

bool starts_with(const Bytes& b, const std::string& magic) {
    return b.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), b.begin(),
                      [](char m, std::uint8_t c) { return static_cast<std::uint8_t>(m) == c; });
}

// Offset of the first JPEG frame header (baseline or progressive).
std::size_t jpeg_frame(const Bytes& b) {
    for (std::size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xff && (b[i + 1] == 0xc0 || b[i + 1] == 0xc2)) return i;
    return 0;
}

class ImageClaimsTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = qvk::test::make_temp_dir("image_claims"); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // ImageMagick writes `spec` (its coder prefix names the format) from the
    // arguments; the file must start with `magic`, so a coder that silently
    // wrote something else fails here.
    Bytes magick(const std::string& args, const std::string& coder, const std::string& name,
                 const std::string& magic) {
        const fs::path out = dir_ / name;
        const std::string command = "convert " + args + " " + coder + ":" + out.string() + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        Bytes bytes = read_bytes(out);
        EXPECT_TRUE(starts_with(bytes, magic)) << name << " is not a " << coder << " file";
        return bytes;
    }

    bool loads_from_memory(const Bytes& b) {
        Image image;
        return stb_.load_image_from_memory(&image, b.data(), b.size(), false, PIXEL_FORMAT_RGBA_U8);
    }

    fs::path dir_;
    ImageCodecStb stb_;
};

struct ClaimCase {
    const char* name;
    const char* args;
    const char* coder;
    std::string magic;
    std::function<void(Bytes&)> patch;
    const char* claim; // as the refusal line gives it
};

TEST_F(ImageClaimsTest, HeadersClaimingMoreThanTheBytesHoldAreRefusedBeforeDecoding) {
    const ClaimCase cases[] = {
        {"claim.bmp", "-size 2x2 xc:red -alpha off", "bmp3", "BM",
         [](Bytes& b) { put_le32(b, 18, 20000), put_le32(b, 22, 20000); }, "20000 x 20000"},
        {"claim.tga", "-size 2x2 xc:red -alpha off", "tga", std::string("\0\0\x02", 3),
         [](Bytes& b) { put_le16(b, 12, 16384), put_le16(b, 14, 16384); }, "16384 x 16384"},
        {"claim_rle.tga", "-size 2x2 xc:red -alpha off -compress RLE", "tga", std::string("\0\0\x0a", 3),
         [](Bytes& b) { put_le16(b, 12, 16384), put_le16(b, 14, 16384); }, "16384 x 16384"},
        {"claim.gif", "-size 1x1 xc:red", "gif", "GIF8",
         [](Bytes& b) { put_le16(b, 6, 16000), put_le16(b, 8, 16000); }, "16000 x 16000"},
        // One flipped bit of the width: 64 becomes 1048640.
        {"claim.psd", "-size 64x64 gradient:red-blue -alpha off -depth 8", "psd", "8BPS",
         [](Bytes& b) { b[19] ^= 0x10; }, "1048640 x 64"},
        // Without channels the decoder would invent every pixel.
        {"no_channels.psd", "-size 64x64 gradient:red-blue -alpha off -depth 8", "psd", "8BPS",
         [](Bytes& b) { put_be16(b, 12, 0); }, "64 x 64"},
        {"claim.png", "-size 2x2 xc:red -alpha off", "png", "\x89PNG",
         [](Bytes& b) { put_be32(b, 16, 16000), put_be32(b, 20, 16000); }, "16000 x 16000"},
        {"claim.ppm", "-size 2x2 xc:red", "ppm", "P6", [](Bytes& b) { b[3] = '9', b[5] = '9'; }, "9 x 9"},
        // Uncompressed pixels cut short, or pushed past the end by a longer
        // image id: the decoder would leave the missing bytes unset.
        {"cut.tga", "-size 8x8 gradient:red-blue -alpha off", "tga", std::string("\0\0\x02", 3),
         [](Bytes& b) { b.pop_back(); }, "8 x 8"},
        {"id.tga", "-size 8x8 gradient:red-blue -alpha off", "tga", std::string("\0\0\x02", 3),
         [](Bytes& b) { b[0] = 100; }, "8 x 8"},
        {"cut.pgm", "-size 8x8 gradient: -depth 8", "pgm", "P5", [](Bytes& b) { b.pop_back(); }, "8 x 8"},
        // Beyond the pixel limit, whatever the bytes.
        {"claim.jpg", "-size 8x8 xc:red", "jpg", "\xff\xd8",
         [](Bytes& b) {
             const std::size_t frame = jpeg_frame(b);
             ASSERT_NE(frame, 0u);
             put_be16(b, frame + 5, 65000), put_be16(b, frame + 7, 65000);
         },
         "65000 x 65000"},
    };
    for (const ClaimCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = magick(c.args, c.coder, c.name, c.magic);
        ASSERT_GT(bytes.size(), 10u);
        EXPECT_TRUE(loads_from_memory(bytes)) << "the file as written must load";
        c.patch(bytes);
        const fs::path patched = dir_ / (std::string("patched_") + c.name);
        write_bytes(patched, bytes);

        qvk::test::LogCapture log;
        Image image;
        EXPECT_FALSE(
            stb_.load_image_from_memory(&image, bytes.data(), bytes.size(), false, PIXEL_FORMAT_RGBA_U8));
        EXPECT_FALSE(
            stb_.load_hdr_image_from_memory(&image, bytes.data(), bytes.size(), false, PIXEL_FORMAT_RGB_F32));
        EXPECT_FALSE(stb_.load_image_from_file(&image, patched.c_str(), false, PIXEL_FORMAT_RGB_U8));
        EXPECT_EQ(image.width, 0u);
        EXPECT_TRUE(log.contains_prefix(std::string("[stb] unable to decode image: the header claims ") +
                                        c.claim + " pixels"))
            << (log.lines().empty() ? "no line" : log.lines().front());
    }
}

// A 64 x 32 Radiance picture is stored in run-length scanlines.
class RadianceScanlinesTest : public ImageClaimsTest {
protected:
    Bytes radiance() { return magick("-size 64x32 gradient:", "hdr", "gradient.hdr", "#?RADIANCE\n"); }

    bool loads_hdr(const Bytes& b) {
        Image image;
        return stb_.load_hdr_image_from_memory(&image, b.data(), b.size(), false, PIXEL_FORMAT_RGB_F32);
    }
};

TEST_F(RadianceScanlinesTest, CutScanlinesFailWithALine) {
    const Bytes full = radiance();
    ASSERT_GT(full.size(), 310u);
    ASSERT_TRUE(loads_hdr(full));
    const Bytes cut(full.begin(), full.begin() + 310);
    const int code = qvk::test::run_in_bounded_child([&] {
        qvk::test::LogCapture log;
        if (loads_hdr(cut)) return 1;
        return log.contains_prefix(
                   "[stb] unable to decode image: the data of the 64 x 32 picture is cut short")
                   ? 0
                   : 2;
    });
    EXPECT_EQ(code, 0) << "-1: the decode did not end";
}

TEST_F(RadianceScanlinesTest, EveryCutAndBitFlipOfTheScanlinesEnds) {
    const Bytes full = radiance();
    ASSERT_GT(full.size(), 200u);
    const int code = qvk::test::run_in_bounded_child(
        [&] {
            // A flip in the header may change the size; any answer will do, as
            // long as there is one and a success holds pixels.
            int failures = 0;
            auto try_one = [&](const Bytes& damaged) {
                Image image;
                if (stb_.load_hdr_image_from_memory(&image, damaged.data(), damaged.size(), false,
                                                    PIXEL_FORMAT_RGB_F32))
                    failures += image.width == 0 || image.height == 0 || !image.get_f32_ptr();
            };
            for (std::size_t n = 1; n < full.size(); ++n)
                try_one(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
            for (std::size_t at = 0; at < full.size(); ++at) {
                for (const std::uint8_t bit : {0x01, 0x10, 0x80}) {
                    Bytes flipped = full;
                    flipped[at] ^= bit;
                    try_one(flipped);
                }
                Bytes zeroed = full;
                zeroed[at] = 0;
                try_one(zeroed);
            }
            return failures == 0 ? 0 : 1;
        },
        60);
    EXPECT_EQ(code, 0) << "-1: a decode did not end";
}

} // namespace
} // namespace qvk
