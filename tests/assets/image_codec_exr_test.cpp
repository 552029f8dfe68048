// The "tinyexr" codec against real OpenEXR files: ImageMagick writes them in
// each compression it knows; OpenEXR's own C++ library writes the tiled and
// single-channel ones. Damaged copies (a data window at INT_MIN, PIZ chunks
// that claim more than they hold, one byte that widens the window) fail with
// a line and leave the image alone.
#include "common/bounded_child.h"
#include "common/log_capture.h"
#include "common/reference_tools.h"
#include "common/temp_dir.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfTiledRgbaFile.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "qvk/assets/image.h"
#include "qvk/assets/image_codec_tinyexr.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// 4 x 2 RGBA with distinct channels and a few alpha levels.
const Bytes PICTURE = {255, 0,  0,  255, 0,   255, 0,  255, 0, 0, 255, 255, 255, 255, 255, 255,
                       10,  20, 30, 128, 200, 100, 50, 64,  0, 0, 0,   0,   90,  180, 45,  255};

Bytes read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening the stream truncates an existing file, so a shortened copy leaves no tail of the longer
// one it replaces.
void write_bytes(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Offset of the value of header attribute `name`, or 0.
std::size_t attribute_value(const Bytes& b, const std::string& name) {
    // Attributes start after the 4-byte magic number and 4-byte version. Each is a zero-terminated
    // name, a zero-terminated type, a 4-byte size and the value; an empty name ends the header.
    // The walk trusts the sizes it reads, so it must run on a file that is still whole.
    std::size_t at = 8;
    while (at < b.size() && b[at] != 0) {
        const std::string attr(reinterpret_cast<const char*>(&b[at]));
        at += attr.size() + 1;
        const std::string type(reinterpret_cast<const char*>(&b[at]));
        at += type.size() + 1;
        std::uint32_t size = 0;
        // memcpy avoids an unaligned read; the file is little-endian, so the host is taken to be
        // as well.
        std::memcpy(&size, &b[at], 4);
        at += 4;
        // For "dataWindow" of type "box2i" the value lies 11 + 6 + 4 = 21 bytes after the start of
        // the name. A value can never be at offset 0, which leaves 0 free to mean absent.
        if (attr == name) return at;
        at += size;
    }
    return 0;
}

// Offset of the first chunk's data (after its y and size), from the table
// that follows the header.
std::size_t first_chunk_data(const Bytes& b) {
    // The same walk as in attribute_value, here only to reach the zero byte that ends the header.
    std::size_t at = 8;
    while (b[at] != 0) {
        at += std::strlen(reinterpret_cast<const char*>(&b[at])) + 1;
        at += std::strlen(reinterpret_cast<const char*>(&b[at])) + 1;
        std::uint32_t size = 0;
        std::memcpy(&size, &b[at], 4);
        at += 4 + size;
    }
    // The offset table starts right after that zero byte, with 64-bit file positions. The 8 added
    // below skip the chunk's y and size, 4 bytes each, which holds for scanline files; tile chunks
    // have a longer prefix.
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, &b[at + 1], 8);
    return static_cast<std::size_t>(chunk) + 8;
}

void put_le32(Bytes& b, std::size_t at, std::int32_t v) {
    std::memcpy(&b[at], &v, 4);
}

class ExrCodecTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = qvk::test::make_temp_dir("image_codec_exr"); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Every value of the image against `rgba` (0..1), within `tolerance`.
    static void expect_pixels(const Image& img, const std::vector<float>& rgba, float tolerance) {
        // A failed ASSERT leaves only this helper, not the test that called it. The size check
        // after it keeps the loop inside the pixel buffer.
        ASSERT_EQ(img.pixel_format, PIXEL_FORMAT_RGBA_F32);
        ASSERT_EQ(img.width * img.height * 4, rgba.size());
        int wrong = 0;
        // Written as a negated <= so that a NaN, for which every ordered comparison is false,
        // counts as wrong.
        for (std::size_t i = 0; i < rgba.size(); ++i)
            wrong += !(std::fabs(img.pixels_f32[i] - rgba[i]) <= tolerance);
        EXPECT_EQ(wrong, 0);
    }

    static std::vector<float> unit(const Bytes& b) {
        std::vector<float> out;
        for (std::uint8_t v : b)
            out.push_back(static_cast<float>(v) / 255.0f);
        return out;
    }

    fs::path dir_;
    ImageCodecTinyEXR exr_;
};

TEST_F(ExrCodecTest, EveryCompressionGivesTheSourcePixels) {
    // Without alpha in the file, the codec is expected to fill in 1.0, hence 255 in every fourth
    // byte.
    const Bytes rgb_only = [] {
        Bytes b = PICTURE;
        for (std::size_t i = 3; i < b.size(); i += 4)
            b[i] = 255;
        return b;
    }();
    struct Layout {
        const char* options;
        Bytes expected;
    };
    const Layout layouts[] = {{"", PICTURE}, {"-alpha off", rgb_only}};
    for (const char* compression : {"None", "RLE", "ZipS", "Zip", "Piz", "Pxr24", "B44", "B44A"})
        for (const Layout& l : layouts) {
            SCOPED_TRACE(std::string(compression) + " " + l.options);
            const std::string file = path(std::string(compression) + ".exr");
            ASSERT_TRUE(qvk::test::magick_write(PICTURE, 4, 2, file,
                                                std::string(l.options) + " -compress " + compression));
            Image img;
            // RGB_U8 is requested, yet expect_pixels insists on RGBA_F32: the codec gives float
            // RGBA whatever format is asked for here.
            ASSERT_TRUE(exr_.load_image_from_file(&img, file.c_str(), false, PIXEL_FORMAT_RGB_U8));
            EXPECT_EQ(img.width, 4u);
            EXPECT_EQ(img.height, 2u);
            // One 8-bit level is 1/255, about 0.0039, so 2e-3 absorbs half-float rounding and
            // small compression losses but not a value one level off.
            expect_pixels(img, unit(l.expected), 2e-3f);
        }
}

// 37 x 21 pixels at a data window that does not start at 0.
std::vector<float> gradient(int w, int h) {
    // Rows from the top, four floats a pixel. The divisors are powers of two, so at 37 x 21 each
    // value fits a half float exactly; the largest colour is 20/32 = 0.625.
    std::vector<float> v;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v.insert(v.end(), {x / 64.0f, y / 32.0f, (x + y) / 128.0f, 0.5f + x % 2 * 0.25f});
    return v;
}

TEST_F(ExrCodecTest, TiledAndSingleChannelFilesFromOpenExr) {
    const int w = 37, h = 21;
    const std::vector<float> expected = gradient(w, h);
    // Both corners are inclusive, hence the - 1: x runs from -5 to 31 and y from 3 to 23.
    const Imath::Box2i window(Imath::V2i(-5, 3), Imath::V2i(-5 + w - 1, 3 + h - 1));
    {
        std::vector<Imf::Rgba> pixels;
        for (std::size_t i = 0; i < expected.size(); i += 4)
            pixels.emplace_back(expected[i], expected[i + 1], expected[i + 2], expected[i + 3]);
        Imf::Header header(window, window);
        // Tiles of 16 x 8 over 37 x 21 pixels make 3 x 3, with partly filled ones at the right and
        // bottom. The enclosing block destroys the writer, so the file is complete before it is
        // loaded.
        Imf::TiledRgbaOutputFile out(path("tiled.exr").c_str(), header, Imf::WRITE_RGBA, 16, 8,
                                     Imf::ONE_LEVEL);
        // OpenEXR finds pixel (x, y) at base + x + y * w, in window coordinates. The base is
        // therefore data + 5 - 111, which puts the first pixel, (-5, 3), at data[0].
        out.setFrameBuffer(pixels.data() - window.min.x - window.min.y * w, 1, w);
        out.writeTiles(0, out.numXTiles() - 1, 0, out.numYTiles() - 1);
    }
    std::vector<float> grey;
    for (std::size_t i = 0; i < expected.size(); i += 4)
        grey.push_back(expected[i]);
    {
        Imf::Header header(window, window);
        header.channels().insert("Y", Imf::Channel(Imf::FLOAT));
        Imf::OutputFile out(path("grey.exr").c_str(), header);
        Imf::FrameBuffer fb;
        // The same shifted base as for the tiles, but a Slice takes its strides in bytes, not in
        // pixels.
        fb.insert("Y", Imf::Slice(Imf::FLOAT,
                                  reinterpret_cast<char*>(grey.data() - window.min.x - window.min.y * w),
                                  sizeof(float), sizeof(float) * w));
        out.setFrameBuffer(fb);
        out.writePixels(h);
    }
    Image tiled;
    ASSERT_TRUE(exr_.load_image_from_file(&tiled, path("tiled.exr").c_str(), false, PIXEL_FORMAT_RGBA_F32));
    EXPECT_EQ(tiled.width, 37u);
    EXPECT_EQ(tiled.height, 21u);
    expect_pixels(tiled, expected, 2e-3f);
    // One channel stands for all four, alpha too.
    std::vector<float> grey_rgba;
    for (float v : grey)
        grey_rgba.insert(grey_rgba.end(), {v, v, v, v});
    Image single;
    ASSERT_TRUE(exr_.load_image_from_file(&single, path("grey.exr").c_str(), false, PIXEL_FORMAT_RGBA_F32));
    // The channel is stored as 32-bit floats with lossless compression, so the values must come
    // back exactly.
    expect_pixels(single, grey_rgba, 0.0f);
}

struct Damage {
    const char* name;
    const char* options; // ImageMagick's, for the file that is damaged
    std::function<void(Bytes&)> patch;
};

TEST_F(ExrCodecTest, DamagedFilesFailWithALineAndLeaveTheImageAlone) {
    // The dataWindow value is four 4-byte integers: min x, min y, max x, max y. Offset + 4 is
    // therefore min y and + 8 is max x. In the third case max x goes from 39 to 0x1a0027 =
    // 1703975.
    const Damage cases[] = {
        {"min_y at INT_MIN", "",
         [](Bytes& b) { put_le32(b, attribute_value(b, "dataWindow") + 4, INT_MIN); }},
        {"max below min", "", [](Bytes& b) { put_le32(b, attribute_value(b, "dataWindow") + 8, -7); }},
        // One byte of the window's max x: 40 wide becomes 1,703,976.
        {"one byte wider", "-alpha off",
         [](Bytes& b) { b[attribute_value(b, "dataWindow") + 8 + 2] = 0x1a; }},
        // PIZ keeps a bitmap of maxNonZero - minNonZero + 1 bytes.
        {"piz bitmap past its chunk", "-compress Piz",
         [](Bytes& b) {
             // The chunk's data opens with two 16-bit numbers, minNonZero and maxNonZero, so bytes
             // 2 and 3 are the second, low byte first. 8191 is the last index of a full 8192-byte
             // bitmap, one bit for each of 65536 values.
             const std::size_t data = first_chunk_data(b);
             b[data + 2] = 8191 & 0xff;
             b[data + 3] = 8191 >> 8;
         }},
        {"cut in the chunks", "", [](Bytes& b) { b.resize(b.size() - 100); }},
        {"cut in the header", "", [](Bytes& b) { b.resize(200); }},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("damaged.exr");
        ASSERT_TRUE(qvk::test::magick_write(Bytes(40 * 33 * 4, 128), 40, 33, file, c.options));
        Bytes bytes = read_bytes(file);
        // Were the attribute absent, the offset 0 would make the patches write near the start of
        // the file instead of into the window.
        ASSERT_NE(attribute_value(bytes, "dataWindow"), 0u);
        Image whole;
        // Loading the whole file first ties the later failure to the patch.
        ASSERT_TRUE(exr_.load_image_from_file(&whole, file.c_str(), false, PIXEL_FORMAT_RGBA_F32));
        c.patch(bytes);
        write_bytes(file, bytes);
        // TinyEXR threw through the codec and ended the process on some of these.
        const int code = qvk::test::run_in_bounded_child([&] {
            // An exception becomes code 4, which keeps it apart from a process that died.
            try {
                qvk::test::LogCapture log;
                Image img;
                if (exr_.load_image_from_file(&img, file.c_str(), false, PIXEL_FORMAT_RGBA_F32)) return 1;
                // A fresh Image has no width and no pixels; code 2 means the failed load changed
                // that, and code 3 below that the expected line was not logged.
                if (img.width != 0 || img.pixels_f32) return 2;
                return log.contains_prefix("[tinyexr] loading " + file + " failed") ? 0 : 3;
            } catch (...) {
                return 4;
            }
        });
        EXPECT_EQ(code, 0) << "-1: the process died; 1: loaded; 4: an exception left the codec";
    }
}

} // namespace
} // namespace qvk
