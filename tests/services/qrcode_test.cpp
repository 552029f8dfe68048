// QR codes: drawn codes read back by zbarimg, codes written by qrencode and
// by qrcodegen with forced masks read by scan_v1, turned codes, bad input.
#include "qvk/services/qrcode.h"

#include "qvk/assets/image_codec_stb.h"
#include "qvk/gpu/texture_data.h"

#include "common/log_capture.h"
#include "common/reference_tools.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>
#include <qrcodegen/qrcodegen.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qvk {
namespace {

using qrcodegen::QrCode;
using test::LogCapture;
using test::run_tool;
using test::shell_quoted;

// Debian's own copies: a PATH may put others first.
constexpr const char* ZBARIMG = "/usr/bin/zbarimg";
constexpr const char* QRENCODE = "/usr/bin/qrencode";
constexpr const char* CONVERT = "/usr/bin/convert";

// An image of one byte per pixel, row after row without padding, so pixel (x, y) is at y * width +
// x. Drawn codes use 0 for dark and 255 for light. A width of 0 means that no image was loaded.
struct Grey {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

// A code drawn `scale` pixels a module with a quiet zone of `quiet` modules.
Grey render(const QrCode& code, int scale, int quiet = 4) {
    Grey g;
    // A version 1 code has 21 modules, so with a scale of 4 and the usual quiet zone of 4 each
    // side measures (21 + 8) * 4 = 116 pixels.
    g.width = g.height = (code.getSize() + 2 * quiet) * scale;
    // Everything starts light and only dark modules are painted. In the quiet zone the module
    // index falls outside the code, for example -4 at x = 0 with a quiet zone of 4, and getModule
    // answers light for that.
    g.pixels.assign(std::size_t(g.width) * g.height, 255);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (code.getModule(x / scale - quiet, y / scale - quiet))
                g.pixels[std::size_t(y) * g.width + x] = 0;
    return g;
}

// Turned clockwise by quarter turns.
Grey rotate(const Grey& in, int quarter_turns) {
    Grey out = in;
    for (int t = 0; t < quarter_turns; ++t) {
        Grey r;
        // Width and height change places with every quarter turn, so images that are not square
        // work too.
        r.width = out.height;
        r.height = out.width;
        r.pixels.resize(out.pixels.size());
        // Pixel (x, y) moves to row x and column height - 1 - y. In an image 3 wide and 2 high,
        // the top-left pixel lands in column 1 of row 0, which is the new top-right corner: a
        // clockwise turn.
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                r.pixels[std::size_t(x) * r.width + (r.width - 1 - y)] =
                    out.pixels[std::size_t(y) * out.width + x];
        out = r;
    }
    return out;
}

// Enlarges without blending: at scale 4, pixel (9, 5) reads texel (2, 1). The texture must hold
// one byte per pixel, as the index is used directly as a byte offset.
Grey scaled_texture(const TextureData& texture, int scale) {
    Grey g;
    g.width = static_cast<int>(texture.image.width) * scale;
    g.height = static_cast<int>(texture.image.height) * scale;
    g.pixels.resize(std::size_t(g.width) * g.height);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            g.pixels[std::size_t(y) * g.width + x] =
                texture.image.pixels_u8[std::size_t(y / scale) * texture.image.width + x / scale];
    return g;
}

bool save_png(const Grey& g, const std::filesystem::path& file) {
    Image image;
    if (!image.create(g.width, g.height, 1, PIXEL_FORMAT_R_U8, false, true)) return false;
    // The copy writes straight into the image's own pixels, so create has to succeed first.
    std::copy(g.pixels.begin(), g.pixels.end(), image.pixels_u8);
    ImageCodecStb codec;
    return codec.save_image_to_file(&image, file.c_str(), "png", nullptr);
}

// A failed load returns an empty Grey, which the callers catch by asserting that the width is
// above 0.
Grey load_png(const std::filesystem::path& file) {
    Image image;
    ImageCodecStb codec;
    Grey g;
    if (!codec.load_image_from_file(&image, file.c_str(), false, PIXEL_FORMAT_R_U8)) return g;
    g.width = static_cast<int>(image.width);
    g.height = static_cast<int>(image.height);
    const std::uint8_t* p = image.get_u8_ptr();
    // The pixels are copied out before the codec releases the image's memory in the next step.
    g.pixels.assign(p, p + std::size_t(g.width) * g.height);
    codec.free_image_resources(&image);
    return g;
}

// Returns what the command wrote to standard output. A command that could not be started gives an
// empty string, which then fails the caller's comparison.
std::string run_output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// The length starts at -1 because scan_v1 leaves its outputs alone when it finds no code. A scan
// without a code thus shows as ok with length -1, distinct from an empty payload.
struct Scan {
    bool ok = false;
    int length = -1;
    std::string payload;
    std::array<int, 8> corners{};
};

Scan scan(Grey& g) {
    Scan s;
    // scan_v1 is given no buffer size, so the buffer must have room for the largest payload it can
    // write.
    std::vector<char> buffer(qrcode::QRCODE_MAX_PAYLOAD);
    s.ok = qrcode::scan_v1(g.pixels.data(), g.width, g.height, &s.length, buffer.data(), s.corners.data());
    // The payload is taken by its length and not up to a null byte, so binary contents survive.
    if (s.length > 0) s.payload.assign(buffer.data(), std::size_t(s.length));
    return s;
}

TEST(QrcodeGen, DrawsOnePixelAModuleInsideASixPixelQuietZone) {
    TextureData texture;
    ASSERT_TRUE(qrcode::gen_v1("HELLO", &texture, 0));
    const Image& image = texture.image;
    // 21 modules and a quiet zone of 6 on both sides give 21 + 2 * 6 = 33.
    ASSERT_EQ(image.width, 33u); // version 1: 21 modules
    ASSERT_EQ(image.height, 33u);
    EXPECT_EQ(image.pixel_format, PIXEL_FORMAT_R_U8);
    EXPECT_EQ(texture.texture_type, TEXTURE_TYPE_2D);
    auto at = [&](int x, int y) { return image.pixels_u8[std::size_t(y) * 33 + x]; };
    // Each round checks one pixel in each of the six outermost rows and columns on all four sides,
    // so together the loops cover the whole quiet zone.
    for (int i = 0; i < 33; ++i)
        for (int band = 0; band < 6; ++band) {
            EXPECT_EQ(at(i, band), 255);
            EXPECT_EQ(at(i, 32 - band), 255);
            EXPECT_EQ(at(band, i), 255);
            EXPECT_EQ(at(32 - band, i), 255);
        }
    // The module every code has dark: column 8, row size - 8.
    EXPECT_EQ(at(6 + 8, 6 + 21 - 8), 0);
    // The top-left finder: dark corner and centre, light ring.
    EXPECT_EQ(at(6, 6), 0);
    // The offset of 6 skips the quiet zone. Module (1, 1) lies in the light ring and module (3, 3)
    // is the middle of the seven-module finder.
    EXPECT_EQ(at(6 + 1, 6 + 1), 255);
    EXPECT_EQ(at(6 + 3, 6 + 3), 0);
}

TEST(QrcodeGen, DrawnCodesDecodeWithZbarimg) {
    const auto dir = test::make_temp_dir("qrcode_gen");
    const struct {
        const char* text;
        int ecc;
    } cases[] = {{"HELLO WORLD", 0},
                 {"https://example.org/a?b=c", 1},
                 {"0123456789012345", 2},
                 {"mixed Case text", 3}};
    for (const auto& c : cases) {
        TextureData texture;
        ASSERT_TRUE(qrcode::gen_v1(c.text, &texture, c.ecc)) << c.text;
        const auto file = dir / "code.png";
        // gen_v1 draws one pixel per module, so the texture is enlarged four times before it goes
        // to the decoder.
        ASSERT_TRUE(save_png(scaled_texture(texture, 4), file));
        const std::string decoded = run_output(std::string(ZBARIMG) + " --quiet --raw " +
                                               shell_quoted(file.string()) + " 2>/dev/null");
        // zbarimg ends each decoded code with a newline, which the expected text has to include.
        EXPECT_EQ(decoded, std::string(c.text) + "\n") << "ecc " << c.ecc;
    }
}

TEST(QrcodeGen, RefusesNullArgumentsUnknownLevelsAndTextsPastVersion40) {
    TextureData texture;
    EXPECT_FALSE(qrcode::gen_v1(nullptr, &texture, 0));
    EXPECT_FALSE(qrcode::gen_v1("x", nullptr, 0));
    // Levels 0 to 3 are valid, so -1 and 4 are the nearest values on either side. A refused call
    // leaves the texture without pixels.
    EXPECT_FALSE(qrcode::gen_v1("x", &texture, -1));
    EXPECT_FALSE(qrcode::gen_v1("x", &texture, 4));
    EXPECT_EQ(texture.image.pixels_u8, nullptr);
    // 7,089 digits is the most any code holds.
    EXPECT_FALSE(qrcode::gen_v1(std::string(7090, '7').c_str(), &texture, 0));
    EXPECT_TRUE(qrcode::gen_v1(std::string(7089, '7').c_str(), &texture, 0));
    // A version 40 code has 4 * 40 + 17 = 177 modules a side, and the quiet zone adds 12.
    EXPECT_EQ(texture.image.width, 177u + 12u);
}

TEST(QrcodeScan, ReadsQrencodeImagesWithTheirVersionLevelAndDataType) {
    const auto dir = test::make_temp_dir("qrcode_qrencode");
    const struct {
        const char* payload;
        int version;
        char level;
    } cases[] = {
        {"hello", 1, 'L'},    {"version two text", 2, 'M'}, {"quartile at seven", 7, 'Q'},
        {"high 10", 10, 'H'}, {"large 25", 25, 'L'},
    };
    for (const auto& c : cases) {
        const auto file = dir / "code.png";
        // -8 makes qrencode use byte mode for every payload, which is why the expected data type
        // is 4 throughout. The payloads are short enough for the requested version, so qrencode
        // has no need to choose a larger one.
        ASSERT_TRUE(run_tool(std::string(QRENCODE) + " -v " + std::to_string(c.version) + " -l " + c.level +
                             " -8 -s 3 -o " + shell_quoted(file.string()) + " " + shell_quoted(c.payload)));
        Grey g = load_png(file);
        ASSERT_GT(g.width, 0);
        // The capture starts after the image has been made and loaded, so the counts below cover
        // the scan alone.
        LogCapture log;
        const Scan s = scan(g);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.payload, c.payload);
        EXPECT_EQ(s.length, static_cast<int>(std::string(c.payload).size()));
        EXPECT_EQ(log.count("QR code info:"), 1);
        EXPECT_EQ(log.count("- version: " + std::to_string(c.version)), 1) << c.payload;
        EXPECT_EQ(log.count(std::string("- ECC level: ") + c.level), 1) << c.payload;
        EXPECT_EQ(log.count("- data type: 4 (BYTE)"), 1) << c.payload;
        EXPECT_EQ(log.count(std::string("- payload: ") + c.payload), 1);
    }
}

TEST(QrcodeScan, Latin1BytesComeBackAsTheyWereEncoded) {
    // Without ZBar's binary setting these four bytes would come back as five
    // (the last one turned into UTF-8).
    const auto dir = test::make_temp_dir("qrcode_latin1");
    const auto file = dir / "code.png";
    // The doubled backslash leaves \351 for the shell's printf, which writes it as the single byte
    // 0xE9. The text goes to qrencode through the pipe, as no payload argument is given.
    ASSERT_TRUE(run_tool("printf 'caf\\351' | " + std::string(QRENCODE) + " -8 -s 3 -o " +
                         shell_quoted(file.string())));
    Grey g = load_png(file);
    ASSERT_GT(g.width, 0);
    const Scan s = scan(g);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.payload, std::string("caf\xe9"));
}

TEST(QrcodeScan, ReadsEveryForcedMask) {
    const auto segments = qrcodegen::QrSegment::makeSegments("MASK TEST 12345");
    for (int mask = 0; mask < 8; ++mask) {
        // Minimum and maximum version are both 3 and the mask is given explicitly. The final false
        // stops the library from raising the error correction level when there is room, which
        // would break the check for level M. Capitals, digits and spaces fit the alphanumeric
        // mode, hence data type 2.
        const QrCode code = QrCode::encodeSegments(segments, QrCode::Ecc::MEDIUM, 3, 3, mask, false);
        ASSERT_EQ(code.getMask(), mask);
        Grey g = render(code, 3);
        LogCapture log;
        const Scan s = scan(g);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.payload, "MASK TEST 12345");
        EXPECT_EQ(log.count("- mask: " + std::to_string(mask)), 1) << "mask " << mask;
        EXPECT_EQ(log.count("- version: 3"), 1) << "mask " << mask;
        EXPECT_EQ(log.count("- ECC level: M"), 1) << "mask " << mask;
        EXPECT_EQ(log.count("- data type: 2 (ALPHA)"), 1) << "mask " << mask;
    }
}

TEST(QrcodeScan, TurnedCodesKeepCornerZeroOnTheTopLeftFinder) {
    const QrCode code = QrCode::encodeText("turn me round", QrCode::Ecc::LOW);
    constexpr int SCALE = 4, QUIET = 4;
    const Grey upright = render(code, SCALE, QUIET);
    const int n = upright.width;
    // lo and hi are the code's edges inside the quiet zone. This text fits version 1 with 21
    // modules, so the image is 116 pixels wide, lo is 16 and hi is 100.
    const int lo = QUIET * SCALE, hi = n - QUIET * SCALE;
    // The top-left finder's outer corner after each clockwise quarter turn.
    const int expected[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
    for (int turns = 0; turns < 4; ++turns) {
        Grey g = rotate(upright, turns);
        LogCapture log;
        const Scan s = scan(g);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.payload, "turn me round");
        // The tolerance is one module, as the scanner's corner need not fall on the exact pixel.
        EXPECT_NEAR(s.corners[0], expected[turns][0], SCALE) << turns * 90 << " degrees";
        EXPECT_NEAR(s.corners[1], expected[turns][1], SCALE) << turns * 90 << " degrees";
        // Clockwise on screen: TL -> TR -> BR has a positive turn with y down.
        const long ax = s.corners[2] - s.corners[0], ay = s.corners[3] - s.corners[1];
        const long bx = s.corners[4] - s.corners[2], by = s.corners[5] - s.corners[3];
        // For the upright code the two edges are about (84, 0) and (0, 84), which gives 84 * 84 =
        // 7056. Corners listed in the opposite order would make the result negative.
        EXPECT_GT(ax * by - ay * bx, 0) << turns * 90 << " degrees";
        // A code's size is 4 * version + 17, so 21 modules give version 1. Version and mask are
        // checked at each turn because the scanner has to find them in the turned image.
        EXPECT_EQ(log.count("- version: " + std::to_string((code.getSize() - 17) / 4)), 1) << turns * 90;
        EXPECT_EQ(log.count("- mask: " + std::to_string(code.getMask())), 1) << turns * 90;
    }
}

TEST(QrcodeScan, JoinedPayloadIsCutAtTheLargestPayload) {
    // Four structured-append codes that ZBar joins into one 11,000-byte payload.
    const auto dir = test::make_temp_dir("qrcode_joined");
    // The numbers vary without being random, so each run encodes the same text. The loop stops at
    // or beyond 11,000 characters, and the cut makes the length exact.
    const std::string payload = [] {
        std::string text;
        for (int i = 0; text.size() < 11000; ++i)
            text += std::to_string(i * 7919 % 100000) + ",";
        return text.substr(0, 11000);
    }();
    std::ofstream(dir / "payload.txt", std::ios::binary) << payload;
    const std::string d = shell_quoted(dir.string());
    // A version 40 code at level L holds at most 2,953 bytes, so 11,000 bytes need four of them.
    // -S splits the input into numbered part files, and +append sets these side by side in one
    // image for a single scan.
    ASSERT_TRUE(run_tool("cd " + d + " && " + QRENCODE +
                         " -S -v 40 -l L -8 -s 2 -o part.png < payload.txt && " + CONVERT +
                         " part-01.png part-02.png part-03.png part-04.png +append all.png"));
    Grey g = load_png(dir / "all.png");
    ASSERT_GT(g.width, 0);
    // The 64 extra bytes are a guard zone: if the scan wrote beyond QRCODE_MAX_PAYLOAD, some of
    // the # characters would be gone.
    std::vector<char> buffer(qrcode::QRCODE_MAX_PAYLOAD + 64, '#');
    int length = -1;
    LogCapture log;
    ASSERT_TRUE(qrcode::scan_v1(g.pixels.data(), g.width, g.height, &length, buffer.data(), nullptr));
    // The caller gets the length after the cut, while the log reports the full 11,000 bytes.
    EXPECT_EQ(length, qrcode::QRCODE_MAX_PAYLOAD);
    EXPECT_EQ(std::string(buffer.data(), qrcode::QRCODE_MAX_PAYLOAD),
              payload.substr(0, qrcode::QRCODE_MAX_PAYLOAD));
    EXPECT_EQ(std::string(buffer.data() + qrcode::QRCODE_MAX_PAYLOAD, 64), std::string(64, '#'));
    // A joined code has no corners to read its format from.
    EXPECT_EQ(log.count("- ECC level: ?"), 1);
    EXPECT_EQ(log.count("- length: 11000"), 1);
}

TEST(QrcodeScan, ImagesWithoutACodeLeaveTheOutputsAndLogAlone) {
    Grey white{64, 48, std::vector<unsigned char>(64 * 48, 255)};
    LogCapture log;
    int length = 77;
    int corners[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    char payload[4] = {'a', 'b', 'c', 'd'};
    // Finding no code is still a success. A caller can tell it from a decoded code only by outputs
    // that have not changed, so it should set the length to a known value first. False is kept for
    // arguments that cannot be scanned.
    EXPECT_TRUE(qrcode::scan_v1(white.pixels.data(), 64, 48, &length, payload, corners));
    EXPECT_EQ(length, 77);
    EXPECT_EQ(corners[0], 1);
    EXPECT_EQ(payload[0], 'a');
    // The log is checked before the refused calls below, so the check covers only the scan that
    // found nothing.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(qrcode::scan_v1(nullptr, 64, 48, &length, payload, corners));
    EXPECT_FALSE(qrcode::scan_v1(white.pixels.data(), 0, 48, &length, payload, corners));
    EXPECT_FALSE(qrcode::scan_v1(white.pixels.data(), 64, -1, &length, payload, corners));
    EXPECT_STREQ(qrcode::get_version(), "1.0");
}

// A drawn code in an RGB texture, four pixels a module.
void make_rgb_code_texture(const char* text, TextureData* texture) {
    TextureData code;
    // ASSERT_TRUE returns from the function it stands in and needs that function to return void,
    // so the texture is filled through a pointer and not returned.
    ASSERT_TRUE(qrcode::gen_v1(text, &code, 1));
    const Grey g = scaled_texture(code, 4);
    ASSERT_TRUE(texture->image.create(g.width, g.height, 1, PIXEL_FORMAT_RGB_U8, false, true));
    for (std::size_t i = 0; i < g.pixels.size(); ++i) {
        // Dark modules a dim red, light ones a pale grey: the threshold decides.
        texture->image.pixels_u8[3 * i + 0] = g.pixels[i] ? 200 : 90;
        // The mean of a dark pixel is (90 + 20 + 20) / 3, about 43, and that of a light one is
        // 200. A threshold of 100 separates the two, while 250 lies above both.
        texture->image.pixels_u8[3 * i + 1] = g.pixels[i] ? 200 : 20;
        texture->image.pixels_u8[3 * i + 2] = g.pixels[i] ? 200 : 20;
    }
}

TEST(QrcodeScanTexture, ThresholdsColourPixelsAndCapsTheCopy) {
    TextureData texture;
    make_rgb_code_texture("texture payload", &texture);
    char payload[32];
    std::fill(std::begin(payload), std::end(payload), '#');
    // The length works both ways: on entry it is the most bytes to copy, on return the number
    // copied. With 7, only "texture" is written, and the # after it shows that no terminating null
    // is added.
    int length = 7;
    ASSERT_TRUE(qrcode::scan_v2(&texture, 100, &length, payload, nullptr));
    EXPECT_EQ(length, 7);
    EXPECT_EQ(std::string(payload, 8), "texture#");
    // A length of 0 on entry means no limit, so all 15 bytes are copied and the buffer must be
    // large enough for the whole payload.
    length = 0;
    ASSERT_TRUE(qrcode::scan_v2(&texture, 100, &length, payload, nullptr));
    EXPECT_EQ(length, 15);
    EXPECT_EQ(std::string(payload, 15), "texture payload");
    // Above every pixel's mean the image is all dark: no code.
    length = 5;
    EXPECT_TRUE(qrcode::scan_v2(&texture, 250, &length, payload, nullptr));
    EXPECT_EQ(length, 5);
}

TEST(QrcodeScanTexture, TakesOnlyByteFormatsItKnows) {
    TextureData bgra;
    // BGRA also stores one byte per channel, yet it is refused: the accepted formats are a fixed
    // set, not everything made of bytes.
    ASSERT_TRUE(bgra.image.create(8, 8, 1, PIXEL_FORMAT_BGRA_U8, true, true));
    int length = 3;
    EXPECT_FALSE(qrcode::scan_v2(&bgra, 128, &length, nullptr, nullptr));
    EXPECT_FALSE(qrcode::scan_v2(nullptr, 128, &length, nullptr, nullptr));
    TextureData white;
    ASSERT_TRUE(white.image.create(40, 40, 1, PIXEL_FORMAT_R_U8, true, true));
    // 40 * 40 pixels of one byte each make 1600. The format is accepted, so a blank image returns
    // true and leaves the length alone, as it does with scan_v1.
    std::fill(white.image.pixels_u8, white.image.pixels_u8 + 1600, 255);
    LogCapture log;
    EXPECT_TRUE(qrcode::scan_v2(&white, 128, &length, nullptr, nullptr));
    EXPECT_EQ(length, 3);
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
} // namespace qvk
