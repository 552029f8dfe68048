// The built-in image codecs against real files: ImageMagick writes the
// reference files at test time and decodes the files the codecs write.
#include "common/log_capture.h"
#include "common/reference_tools.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "qvk/assets/image.h"
#include "qvk/assets/image_codec_stb.h"
#include "qvk/assets/image_codec_tinyexr.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A 4 x 2 RGBA picture with distinct channels and a few alpha levels.
const std::uint64_t W = 4, H = 2;
// Row 0 is red, green, blue and white. Row 1 starts at pixel 4, (10, 20, 30, 128), and ends with
// the opaque pixel 7. Tests below address pixels by these indexes.
const Bytes PICTURE = {255, 0,  0,  255, 0,   255, 0,  255, 0, 0, 255, 255, 255, 255, 255, 255,
                       10,  20, 30, 128, 200, 100, 50, 64,  0, 0, 0,   0,   90,  180, 45,  255};

// Drops each fourth byte, so 32 bytes become 24. The size must be a multiple of four.
Bytes rgb_of(const Bytes& rgba) {
    Bytes out;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        out.insert(out.end(), rgba.begin() + i, rgba.begin() + i + 3);
    return out;
}

// Returns an empty vector for a file that cannot be opened, so tests check the size before they
// index the result.
Bytes read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Given no bytes it still creates the file, which is how the empty-file cases are made.
void write_bytes(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A size mismatch gives 256, one more than two bytes can differ, so it fails whatever tolerance
// the caller allows. The casts to int keep 10 - 20 at -10 before the absolute value is taken.
int max_difference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// GoogleTest builds a new fixture for each test, so codecs, log and directory start fresh. The log
// capture lives as long as the fixture, which is why loops that check log lines clear it
// themselves.
class CodecTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = qvk::test::make_temp_dir("image_codec"); }
    void TearDown() override {
        // With an error code, remove_all reports failure without throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Returns a temporary string, so a c_str() taken from it directly is valid only until the end
    // of the statement it is used in.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    bool logged(const std::string& part) const { return log_.contains(part); }

    // ImageMagick turns raw RGBA bytes into `name`, in the format its extension names.
    std::string magick_write(const Bytes& rgba, std::uint64_t w, std::uint64_t h, const std::string& name,
                             const std::string& options = "") {
        // EXPECT and not ASSERT, because the helper returns a value. After a failure the path
        // still comes back, and the test then fails on reading it.
        const std::string out = path(name);
        EXPECT_TRUE(test::magick_write(rgba, w, h, out, options));
        return out;
    }

    // ImageMagick's decoding of a file, as 8-bit RGBA.
    Bytes magick_read(const std::string& file) {
        // -auto-orient turns the picture upright when the file stores an orientation, so the bytes
        // compare row for row with the source.
        Bytes pixels;
        EXPECT_TRUE(test::magick_read(file, &pixels, "-auto-orient"));
        return pixels;
    }

    static Image make_image(PIXEL_FORMAT format, const Bytes& pixels, std::uint64_t w = W,
                            std::uint64_t h = H) {
        // The copy relies on create having made a buffer for w * h pixels of this format. `pixels`
        // must not be longer than that: 4 x 2 RGBA takes exactly 32 bytes.
        Image img;
        EXPECT_TRUE(img.create(w, h, 1, format, false, true));
        std::memcpy(img.get_u8_ptr(), pixels.data(), pixels.size());
        return img;
    }

    fs::path dir_;
    test::LogCapture log_;
    ImageCodecStb stb_;
    ImageCodecTinyEXR exr_;
};

// The length comes from the image's own format, so a codec that delivers an unexpected channel
// count shows up as a size difference. The bytes are copied and outlive the image.
Bytes image_bytes(const Image& img) {
    return {img.get_u8_ptr(), img.get_u8_ptr() + img.width * img.height * img.get_pixel_format_size()};
}

// --- plug-in records --------------------------------------------------------------

TEST_F(CodecTest, Record_NamesKindVersionAndBuildInfo) {
    // Holds the codecs by their base type, so both are asked through the plug-in interface.
    struct Case {
        Plugin* codec;
        const char* name;
        const char* description;
    };
    const Case cases[] = {
        {&stb_, "stb",
         "STB image loader. Supported formats: *.JPEG, *.PNG, *.TGA, *.BMP, *.PSD, *.GIF, *.HDR, *.PIC"},
        {&exr_, "tinyexr", "EXR image loader."}};
    for (const Case& c : cases) {
        EXPECT_STREQ(c.codec->get_name(), c.name);
        EXPECT_STREQ(c.codec->get_description(), c.description);
        EXPECT_EQ(c.codec->get_type(), PLUGIN_TYPE_IMAGE_CODEC);
        EXPECT_EQ(c.codec->get_version_major(), 0);
        EXPECT_EQ(c.codec->get_version_minor(), 1);
        EXPECT_EQ(c.codec->get_version_patch(), 0);
        // Both codecs must name the same author. Comparing with the stb codec avoids repeating the
        // text here, and the next check rules out two empty strings.
        EXPECT_STREQ(c.codec->get_author(), stb_.get_author());
        EXPECT_GT(std::strlen(c.codec->get_author()), 0u);
        // The pattern must match the whole string. It follows the compiler's __DATE__ and
        // __TIME__, where a day below 10 is padded with a space, hence [ 0-9] before the second
        // digit.
        EXPECT_TRUE(std::regex_match(
            c.codec->get_build_info(),
            std::regex(R"(BUILD_DATE: \[[A-Z][a-z]{2} [ 0-9]\d \d{4}\] - BUILD_TIME: \[\d\d:\d\d:\d\d\])")))
            << c.codec->get_build_info();
        EXPECT_FALSE(c.codec->get_core_plugin_state());
    }
}

TEST_F(CodecTest, InitializeTracesDescriptionOnceAndTerminateClears) {
    EXPECT_TRUE(stb_.initialize());
    EXPECT_TRUE(stb_.is_initialized());
    // A second call succeeds but must not log the description again.
    EXPECT_TRUE(stb_.initialize());
    // Counted line by line, because `logged` could not tell one trace from two.
    int traced = 0;
    for (const std::string& l : log_.lines())
        traced += l.find("[stb] STB image loader.") != std::string::npos;
    EXPECT_EQ(traced, 1);
    EXPECT_TRUE(stb_.terminate());
    EXPECT_FALSE(stb_.is_initialized());
    // Terminating a codec that is already terminated also reports success.
    EXPECT_TRUE(stb_.terminate());
}

// --- decoding files made by ImageMagick -------------------------------------------

TEST_F(CodecTest, Decode_LosslessFilesGiveTheExactPixels) {
    struct Case {
        const char* name;
        const char* options;
        // False where the file is written without alpha; then only the colours are compared.
        bool alpha;
    };
    // ImageMagick writes TGA rows top-down but marks them bottom-up unless told
    // the orientation; its PSD writer alters translucent pixels, so PSD is opaque.
    const Case cases[] = {{"ref.png", "", true},
                          {"ref.bmp", "-alpha off -define bmp:format=bmp3", false},
                          {"ref.tga", "-orient TopLeft", true},
                          {"ref_rle.tga", "-orient TopLeft -compress RLE", true},
                          {"ref_bottom_up.tga", "-flip -orient BottomLeft", true},
                          {"ref.psd", "-alpha off", false},
                          {"ref.gif", "-alpha off", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extension picks ImageMagick's encoder, so the case name also selects the format
        // under test.
        const std::string file = magick_write(PICTURE, W, H, c.name, c.options);
        Image img;
        ASSERT_TRUE(stb_.load_image_from_file(&img, file.c_str(), false, PIXEL_FORMAT_RGBA_U8));
        EXPECT_EQ(img.pixel_format, PIXEL_FORMAT_RGBA_U8);
        EXPECT_EQ(img.width, W);
        EXPECT_EQ(img.height, H);
        EXPECT_EQ(img.depth, 1u);
        const Bytes got = image_bytes(img);
        if (c.alpha) {
            // This includes the pixels with alpha 128, 64 and 0, whose colours must come through
            // unmultiplied.
            EXPECT_EQ(got, PICTURE);
        } else {
            EXPECT_EQ(rgb_of(got), rgb_of(PICTURE));
        }
    }
}

TEST_F(CodecTest, Decode_JpegIsCloseToTheSource) {
    // Full quality and 1x1 sampling keep the loss small. Shared chroma would smear the saturated
    // neighbours of this tiny picture far past the tolerance of 12.
    const std::string file = magick_write(PICTURE, W, H, "ref.jpg", "-quality 100 -sampling-factor 1x1");
    Image img;
    ASSERT_TRUE(stb_.load_image_from_file(&img, file.c_str(), false, PIXEL_FORMAT_RGB_U8));
    EXPECT_EQ(img.pixel_format, PIXEL_FORMAT_RGB_U8);
    EXPECT_LE(max_difference(image_bytes(img), rgb_of(PICTURE)), 12);
}

TEST_F(CodecTest, Decode_RequestedFormatPicksChannelsAndKind) {
    const std::string file = magick_write(PICTURE, W, H, "req.png");
    struct Case {
        PIXEL_FORMAT requested, result;
    };
    // RGB, RG and R in 8 bits and the three float formats listed come back as asked. The
    // blue-first orders, half floats and no format at all fall back to RGB_U8, so a caller must
    // read the image's format and not assume its request was met.
    const Case cases[] = {
        {PIXEL_FORMAT_RGB_U8, PIXEL_FORMAT_RGB_U8},     {PIXEL_FORMAT_BGRA_U8, PIXEL_FORMAT_RGB_U8},
        {PIXEL_FORMAT_BGR_U8, PIXEL_FORMAT_RGB_U8},     {PIXEL_FORMAT_RGB_F16, PIXEL_FORMAT_RGB_U8},
        {PIXEL_FORMAT_NONE, PIXEL_FORMAT_RGB_U8},       {PIXEL_FORMAT_RG_U8, PIXEL_FORMAT_RG_U8},
        {PIXEL_FORMAT_R_U8, PIXEL_FORMAT_R_U8},         {PIXEL_FORMAT_RGB_F32, PIXEL_FORMAT_RGB_F32},
        {PIXEL_FORMAT_RGBA_F32, PIXEL_FORMAT_RGBA_F32}, {PIXEL_FORMAT_R_F32, PIXEL_FORMAT_R_F32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.requested));
        Image img;
        ASSERT_TRUE(stb_.load_image_from_file(&img, file.c_str(), false, c.requested));
        EXPECT_EQ(img.pixel_format, c.result);
    }
    Image rgb;
    ASSERT_TRUE(stb_.load_image_from_file(&rgb, file.c_str(), false, PIXEL_FORMAT_RGB_U8));
    // Pixel 4 stays (10, 20, 30) although its alpha is 128, so alpha is cut off and not blended
    // in.
    EXPECT_EQ(image_bytes(rgb), rgb_of(PICTURE)); // alpha dropped by the decoder
    Image f;
    ASSERT_TRUE(stb_.load_image_from_file(&f, file.c_str(), false, PIXEL_FORMAT_RGBA_F32));
    float px[4];
    ASSERT_TRUE(f.get_pixel(4, px)); // (10, 20, 30, 128)
    // Alpha is a plain ratio, 128 / 255 or about 0.502.
    EXPECT_NEAR(px[3], 128 / 255.0f, 1e-6);
    // Only the order of red 10 and blue 30 is checked, which holds under whatever rising curve is
    // used to turn 8-bit colour into float.
    EXPECT_LT(px[0], px[2]);
}

TEST_F(CodecTest, DecodeHdr_GivesFloatsCloseToTheSource) {
    const std::string file = magick_write(PICTURE, W, H, "ref.hdr");
    Image img;
    ASSERT_TRUE(stb_.load_hdr_image_from_file(&img, file.c_str(), false, PIXEL_FORMAT_RGBA_F32));
    EXPECT_EQ(img.pixel_format, PIXEL_FORMAT_RGBA_F32);
    Image rgb;
    // An 8-bit request keeps its channel count but not its kind: this entry still delivers floats.
    ASSERT_TRUE(stb_.load_hdr_image_from_file(&rgb, file.c_str(), false, PIXEL_FORMAT_RGB_U8));
    EXPECT_EQ(rgb.pixel_format, PIXEL_FORMAT_RGB_F32);
    float px[4];
    ASSERT_TRUE(rgb.get_pixel(0, px)); // pure red; ImageMagick stores linear light
    // The bounds are loose because the .hdr format stores three 8-bit mantissas with one shared
    // exponent.
    EXPECT_GT(px[0], 0.9f);
    EXPECT_LT(px[1], 0.01f);
    EXPECT_LT(px[2], 0.01f);
}

TEST_F(CodecTest, DecodeFromMemory_MatchesTheFileDecode) {
    const std::string file = magick_write(PICTURE, W, H, "mem.png");
    const Bytes encoded = read_bytes(file);
    Image img;
    // Only the bytes are handed over here, so the decoder has to find the format from the content,
    // without a file name.
    ASSERT_TRUE(
        stb_.load_image_from_memory(&img, encoded.data(), encoded.size(), false, PIXEL_FORMAT_RGBA_U8));
    EXPECT_EQ(image_bytes(img), PICTURE);
}

// --- bad input --------------------------------------------------------------------

TEST_F(CodecTest, BadFiles_FailWithALogLineAndLeaveTheImageAlone) {
    const Bytes png = read_bytes(magick_write(PICTURE, W, H, "good.png"));
    write_bytes(path("empty.png"), {});
    write_bytes(path("truncated.png"), Bytes(png.begin(), png.begin() + png.size() / 2));
    Bytes corrupt = png;
    // The 8-byte PNG signature is left alone, so the file is still recognised as PNG and fails
    // inside its chunks. noise.bin covers content that matches no signature.
    for (std::size_t i = 8; i < corrupt.size(); ++i)
        corrupt[i] ^= 0x5a;
    write_bytes(path("corrupt.png"), corrupt);
    write_bytes(path("noise.bin"), Bytes(300, 0x77));
    fs::create_directories(path("folder.png"));
    for (const char* name :
         {"missing.png", "empty.png", "truncated.png", "corrupt.png", "noise.bin", "folder.png"}) {
        SCOPED_TRACE(name);
        // Each name needs its own log line, so lines from the previous file are removed.
        log_.clear();
        Image img;
        // The image starts out as a 1 x 1 grey one, so there is something to lose. A load that
        // released or replaced it before failing would change the pointer or the format checked
        // below.
        ASSERT_TRUE(img.create(1, 1, 1, PIXEL_FORMAT_R_U8, true, true));
        std::uint8_t* before = img.get_u8_ptr();
        EXPECT_FALSE(stb_.load_image_from_file(&img, path(name).c_str(), false, PIXEL_FORMAT_RGBA_U8));
        EXPECT_FALSE(stb_.load_hdr_image_from_file(&img, path(name).c_str(), false, PIXEL_FORMAT_RGBA_F32));
        EXPECT_EQ(img.get_u8_ptr(), before);
        EXPECT_EQ(img.pixel_format, PIXEL_FORMAT_R_U8);
        EXPECT_TRUE(logged("*** [stb] unable to load image file (" + path(name) + ")"));
    }
}

TEST_F(CodecTest, DecodeFromMemory_EveryTruncationOfEachFormatFailsOrGivesAWholeImage) {
    for (const char* name : {"cut.png", "cut.bmp", "cut.tga", "cut.gif", "cut.psd", "cut.jpg", "cut.hdr"}) {
        SCOPED_TRACE(name);
        const Bytes full = read_bytes(magick_write(PICTURE, W, H, name, "-orient TopLeft"));
        ASSERT_FALSE(full.empty());
        // Goes through the lengths from one byte to one short of the whole file. Length zero is
        // refused as a bad argument, which has its own test.
        for (std::size_t n = 1; n < full.size(); ++n) {
            // A private copy of exactly n bytes, so a read past the end is caught.
            const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            Image img;
            // Success is allowed, since a cut may only lose bytes the picture does not need. What
            // is ruled out is an image of another size; the pixels are not compared.
            if (stb_.load_image_from_memory(&img, part.data(), part.size(), false, PIXEL_FORMAT_RGBA_U8)) {
                EXPECT_EQ(img.width, W);
                EXPECT_EQ(img.height, H);
            }
        }
    }
}

TEST_F(CodecTest, BadArguments_FailWithoutTouchingAnything) {
    const Bytes png = read_bytes(magick_write(PICTURE, W, H, "args.png"));
    Image img;
    // Each call has one bad argument and the rest in order, so a failure points to the check that
    // let it through.
    EXPECT_FALSE(stb_.load_image_from_file(nullptr, path("args.png").c_str(), false, PIXEL_FORMAT_RGB_U8));
    EXPECT_FALSE(stb_.load_image_from_file(&img, nullptr, false, PIXEL_FORMAT_RGB_U8));
    EXPECT_FALSE(stb_.load_image_from_file(&img, "", false, PIXEL_FORMAT_RGB_U8));
    EXPECT_FALSE(stb_.load_image_from_memory(&img, nullptr, 10, false, PIXEL_FORMAT_RGB_U8));
    EXPECT_FALSE(stb_.load_image_from_memory(&img, png.data(), 0, false, PIXEL_FORMAT_RGB_U8));
    EXPECT_FALSE(
        stb_.load_hdr_image_from_memory(nullptr, png.data(), png.size(), false, PIXEL_FORMAT_RGB_F32));
    EXPECT_EQ(img.width, 0u);
}

TEST_F(CodecTest, DecodeFromMemory_RefusesCountsBeyondTheDecodersRange) {
    // A count that does not fit the decoder's int must not be cut down to a
    // small one (2^32 + 64 would become 64); nothing is read past the bytes.
    const Bytes png = read_bytes(magick_write(PICTURE, W, H, "size.png"));
    Image img;
    // The low 32 bits equal the true size, so a count cut down to 32 bits would decode this PNG
    // without a complaint. The buffer is far shorter than the count, so the refusal has to come
    // before the data is read.
    const std::uint64_t huge = (std::uint64_t{1} << 32) + png.size();
    EXPECT_FALSE(stb_.load_image_from_memory(&img, png.data(), huge, false, PIXEL_FORMAT_RGBA_U8));
    EXPECT_FALSE(stb_.load_hdr_image_from_memory(&img, png.data(), huge, false, PIXEL_FORMAT_RGBA_F32));
    EXPECT_EQ(img.width, 0u);
    EXPECT_TRUE(logged("too large"));
}

// --- writing ----------------------------------------------------------------------

struct SaveCase {
    // The format word handed to the codec, which chooses the encoder.
    const char* word;
    const char* extension;
    // The bytes the file must start with. TGA has no signature, so its list is empty and matches
    // trivially; the check of byte 2 stands in for it.
    Bytes magic;
    // Zero asks for exact pixels, otherwise the largest allowed difference per channel.
    int tolerance;
};

TEST_F(CodecTest, Save_WritesEachFormatReadableByImageMagickAndByUs) {
    const SaveCase cases[] = {{"png", "png", {0x89, 'P', 'N', 'G'}, 0},
                              {"bmp", "bmp", {'B', 'M'}, 0},
                              {"tga", "tga", {}, 0},
                              {"jpg", "jpg", {0xff, 0xd8, 0xff}, 40}};
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.word);
        Image img = make_image(PIXEL_FORMAT_RGBA_U8, PICTURE);
        const std::string file = path(std::string("out.") + c.extension);
        ASSERT_TRUE(stb_.save_image_to_file(&img, file.c_str(), c.word, "quality_100"));
        const Bytes written = read_bytes(file);
        // 18 bytes is the length of a TGA header, and enough for the signatures and for byte 2
        // read below.
        ASSERT_GE(written.size(), 18u);
        EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), written.begin()));
        if (std::string(c.word) == "tga") {
            EXPECT_EQ(written[2], 10); // run-length-encoded true colour
        }

        // A second, independent reader: if our writer and reader made the same mistake, it would
        // cancel out between them but not here.
        const Bytes theirs = magick_read(file);
        Image ours;
        ASSERT_TRUE(stb_.load_image_from_file(&ours, file.c_str(), false, PIXEL_FORMAT_RGBA_U8));
        if (c.tolerance == 0) {
            // Our own reading is held to all four channels, ImageMagick's only to the colours.
            EXPECT_EQ(image_bytes(ours), PICTURE);
            EXPECT_EQ(rgb_of(theirs), rgb_of(PICTURE));
        } else {
            EXPECT_LE(max_difference(rgb_of(image_bytes(ours)), rgb_of(PICTURE)), c.tolerance);
            EXPECT_LE(max_difference(rgb_of(theirs), rgb_of(PICTURE)), c.tolerance);
        }
    }
}

TEST_F(CodecTest, Save_GreyAndGreyAlphaImages) {
    const Bytes grey = {0, 50, 100, 150, 200, 250, 7, 9};
    Image r = make_image(PIXEL_FORMAT_R_U8, grey);
    ASSERT_TRUE(stb_.save_image_to_file(&r, path("grey.png").c_str(), "png", nullptr));
    // Used for both loads, so the second must replace the pixels and size of the first.
    Image back;
    ASSERT_TRUE(stb_.load_image_from_file(&back, path("grey.png").c_str(), false, PIXEL_FORMAT_R_U8));
    EXPECT_EQ(image_bytes(back), grey);

    // Pairs of grey and alpha. The third, (30, 0), checks that a grey value under zero alpha is
    // kept.
    const Bytes ga = {10, 255, 20, 128, 30, 0, 40, 1, 50, 2, 60, 3, 70, 4, 80, 5};
    Image rg = make_image(PIXEL_FORMAT_RG_U8, ga);
    ASSERT_TRUE(stb_.save_image_to_file(&rg, path("ga.png").c_str(), "png", nullptr));
    ASSERT_TRUE(stb_.load_image_from_file(&back, path("ga.png").c_str(), false, PIXEL_FORMAT_RG_U8));
    EXPECT_EQ(image_bytes(back), ga);
}

TEST_F(CodecTest, Save_BgrImagesKeepRedAndBlueInPlace) {
    // Swapping bytes 0 and 2 turns pixel 4 from (10, 20, 30, 128) into (30, 20, 10, 128). The
    // saved file must read back in the original order.
    Bytes bgra = PICTURE;
    for (std::size_t i = 0; i < bgra.size(); i += 4)
        std::swap(bgra[i], bgra[i + 2]);
    Image img = make_image(PIXEL_FORMAT_BGRA_U8, bgra);
    ASSERT_TRUE(stb_.save_image_to_file(&img, path("bgra.png").c_str(), "png", nullptr));
    EXPECT_EQ(magick_read(path("bgra.png")), PICTURE);
    EXPECT_EQ(image_bytes(img), bgra); // the caller's pixels stay in their order

    // rgb_of keeps the first three bytes of each pixel whatever they mean, so on BGRA bytes it
    // yields BGR.
    Image bgr = make_image(PIXEL_FORMAT_BGR_U8, rgb_of(bgra));
    ASSERT_TRUE(stb_.save_image_to_file(&bgr, path("bgr.bmp").c_str(), "bmp", nullptr));
    EXPECT_EQ(rgb_of(magick_read(path("bgr.bmp"))), rgb_of(PICTURE));
}

TEST_F(CodecTest, Save_FloatImagesAreConvertedWithClampingAndKeepTheirFormatWord) {
    Image img;
    ASSERT_TRUE(img.create(2, 1, 1, PIXEL_FORMAT_RGBA_F32, false, true));
    // Out-of-range values are clamped and the rest cut down, not rounded: 1.5 gives 255, -0.5
    // gives 0, 0.25 * 255 = 63.75 gives 63, and 0.5 * 255 = 127.5 gives 127. 0.2 gives 51.
    const float px[8] = {1.5f, -0.5f, 0.25f, 0.2f, 0.0f, 1.0f, 0.5f, 1.0f};
    ASSERT_TRUE(img.update_pixmap_rgba_f32(px));
    ASSERT_TRUE(stb_.save_image_to_file(&img, path("float.png").c_str(), "png", nullptr));
    const Bytes written = read_bytes(path("float.png"));
    ASSERT_GE(written.size(), 4u);
    // The signature shows that the word "png" still picked the encoder after the pixels were
    // converted.
    EXPECT_EQ(written[0], 0x89);
    EXPECT_EQ(written[1], 'P');
    EXPECT_EQ(magick_read(path("float.png")), (Bytes{255, 0, 63, 51, 0, 255, 127, 255}));
    EXPECT_EQ(img.pixel_format, PIXEL_FORMAT_RGBA_F32); // the caller's image is not converted

    Image rgb;
    ASSERT_TRUE(rgb.create(1, 1, 1, PIXEL_FORMAT_RGB_F32, false, true));
    // Green 2.0 is clamped to 255 and blue 0.2 becomes 51, now without an alpha channel.
    ASSERT_TRUE(rgb.fill_color_rgb_f32(0.0f, 2.0f, 0.2f));
    ASSERT_TRUE(stb_.save_image_to_file(&rgb, path("float.tga").c_str(), "tga", nullptr));
    EXPECT_EQ(rgb_of(magick_read(path("float.tga"))), (Bytes{0, 255, 51}));
}

TEST_F(CodecTest, Save_FormatWordsAreExactAndNullMeansJpeg) {
    Image img = make_image(PIXEL_FORMAT_RGB_U8, rgb_of(PICTURE));
    // Wrong case, a longer spelling, a format without a writer, and a mere beginning of "png". A
    // comparison that ignored case or matched only a prefix would accept some of these.
    for (const char* word : {"JPG", "jpeg", "Png", "gif", "pn"}) {
        SCOPED_TRACE(word);
        log_.clear();
        EXPECT_FALSE(stb_.save_image_to_file(&img, path("word.img").c_str(), word, nullptr));
        // The word is checked before the file is opened, so a refusal leaves no empty file behind.
        EXPECT_FALSE(fs::exists(path("word.img")));
        EXPECT_TRUE(logged("[stb] unable to save image"));
    }
    // The cast gives the list one element type. The path ends in .img, so the choice of JPEG
    // cannot come from the extension.
    for (const char* word : {static_cast<const char*>(nullptr), ""}) {
        ASSERT_TRUE(stb_.save_image_to_file(&img, path("null.img").c_str(), word, nullptr));
        const Bytes written = read_bytes(path("null.img"));
        ASSERT_GE(written.size(), 3u);
        EXPECT_EQ(written[0], 0xff);
        EXPECT_EQ(written[1], 0xd8);
        // Removed so that the next word cannot pass on the file this one wrote.
        fs::remove(path("null.img"));
    }
}

TEST_F(CodecTest, Save_QualityOptionsAreMatchedWhole) {
    // A noisy picture so that quality changes the size.
    Bytes noisy(64 * 64 * 3);
    // A fixed seed makes the same noise on each run, so the size comparisons below are repeatable.
    std::mt19937 gen(3);
    for (auto& b : noisy)
        b = static_cast<std::uint8_t>(gen());
    Image img = make_image(PIXEL_FORMAT_RGB_U8, noisy, 64, 64);
    // The option is part of the file name, which keeps the results apart.
    const auto size_with = [&](const char* options) {
        const std::string file = path(std::string("q_") + (options ? options : "null") + ".jpg");
        EXPECT_TRUE(stb_.save_image_to_file(&img, file.c_str(), "jpg", options));
        return read_bytes(file);
    };
    // The baseline for the next three checks. No option, "quality_75" and a capital Q must give
    // exactly these bytes, so unmatched words mean quality 90 and the number inside them is not
    // parsed.
    const Bytes q90 = size_with("quality_90");
    EXPECT_EQ(size_with(nullptr), q90);
    EXPECT_EQ(size_with("quality_75"), q90);
    EXPECT_EQ(size_with("Quality_10"), q90);
    // 10, 50, 90 and 100 must each give a larger file than the one before, which shows that the
    // matched words reach the encoder.
    EXPECT_LT(size_with("quality_10").size(), size_with("quality_50").size());
    EXPECT_LT(size_with("quality_50").size(), q90.size());
    EXPECT_LT(q90.size(), size_with("quality_100").size());
}

TEST_F(CodecTest, Save_RefusesWhatItCannotWrite) {
    // One channel of float, unlike the RGB and RGBA floats that are converted and saved above.
    Image rf;
    ASSERT_TRUE(rf.create(2, 2, 1, PIXEL_FORMAT_R_F32, true, true));
    Image empty;
    ASSERT_TRUE(empty.create(0, 0, 1, PIXEL_FORMAT_RGB_U8, true, true));
    // Has a size and a writable format but no pixels to write.
    Image no_pixels;
    no_pixels.create(4, 4, 1, PIXEL_FORMAT_RGBA_U8, false, false);
    Image half;
    half.create(4, 4, 1, PIXEL_FORMAT_RGBA_F16, false, false);
    for (Image* img : {&rf, &empty, &no_pixels, &half}) {
        log_.clear();
        EXPECT_FALSE(stb_.save_image_to_file(img, path("refused.png").c_str(), "png", nullptr));
        // The second writer is held to the same refusals, with the null word it accepts for good
        // images.
        EXPECT_FALSE(stb_.save_image_to_file_tmp(img, path("refused.jpg").c_str(), nullptr, nullptr));
        EXPECT_TRUE(logged("[stb] unable to save image"));
    }
    // With an image that can be saved, the failures below are down to the null arguments and the
    // missing directory.
    Image ok = make_image(PIXEL_FORMAT_RGB_U8, rgb_of(PICTURE));
    EXPECT_FALSE(stb_.save_image_to_file(nullptr, path("x.png").c_str(), "png", nullptr));
    EXPECT_FALSE(stb_.save_image_to_file(&ok, nullptr, "png", nullptr));
    EXPECT_FALSE(stb_.save_image_to_file(&ok, path("no/such/dir/x.png").c_str(), "png", nullptr));
    EXPECT_FALSE(stb_.save_image_to_file_tmp(&ok, path("no/such/dir/x.jpg").c_str(), nullptr, nullptr));
}

// --- the libjpeg-turbo writer -----------------------------------------------------

// Lossy writers are compared on a smooth picture: chroma subsampling smears
// the saturated 4 x 2 one beyond any fair tolerance.
Bytes gradient_rgba(std::uint64_t w, std::uint64_t h) {
    // At 16 x 16 each step is 255 / 15 = 17, so red runs from 0 to 255 across and green down. w
    // and h must be at least 2, or the division is by zero.
    Bytes out;
    for (std::uint64_t y = 0; y < h; ++y)
        for (std::uint64_t x = 0; x < w; ++x)
            out.insert(out.end(), {static_cast<std::uint8_t>(x * 255 / (w - 1)),
                                   static_cast<std::uint8_t>(y * 255 / (h - 1)), 64, 255});
    return out;
}

TEST_F(CodecTest, SaveTmp_WritesJpegForEachChannelCount) {
    const std::uint64_t w = 16, h = 16;
    const Bytes rgba = gradient_rgba(w, h), rgb = rgb_of(rgba);
    Bytes bgr = rgb;
    for (std::size_t i = 0; i < bgr.size(); i += 3)
        std::swap(bgr[i], bgr[i + 2]);
    struct Case {
        PIXEL_FORMAT format;
        // What a reader should see in the file, in R, G, B order whatever order the source had.
        Bytes pixels, expected_rgb;
        bool ok;
    };
    // Grey 77 must read back as (77, 77, 77). Two channels are refused, so that case has no
    // expected picture.
    const Case cases[] = {{PIXEL_FORMAT_RGB_U8, rgb, rgb, true},
                          {PIXEL_FORMAT_BGR_U8, bgr, rgb, true},
                          {PIXEL_FORMAT_RGBA_U8, rgba, rgb, true},
                          {PIXEL_FORMAT_R_U8, Bytes(w * h, 77), Bytes(w * h * 3, 77), true},
                          {PIXEL_FORMAT_RG_U8, Bytes(w * h * 2, 77), {}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        Image img = make_image(c.format, c.pixels, w, h);
        // Named .png and saved with the word "png", so the JPEG start checked below shows that
        // this writer follows neither.
        const std::string file = path("tmp_" + std::to_string(static_cast<int>(c.format)) + ".png");
        EXPECT_EQ(stb_.save_image_to_file_tmp(&img, file.c_str(), "png", "quality_100"), c.ok);
        if (!c.ok) {
            // A refusal must not leave a file behind.
            EXPECT_FALSE(fs::exists(file));
            continue;
        }
        const Bytes written = read_bytes(file);
        ASSERT_GE(written.size(), 3u);
        EXPECT_EQ(written[0], 0xff); // a JPEG whatever the word says
        EXPECT_EQ(written[1], 0xd8);
        EXPECT_LE(max_difference(rgb_of(magick_read(file)), c.expected_rgb), 12);
        Image ours;
        ASSERT_TRUE(stb_.load_image_from_file(&ours, file.c_str(), false, PIXEL_FORMAT_RGB_U8));
        EXPECT_LE(max_difference(image_bytes(ours), c.expected_rgb), 12);
    }
}

TEST_F(CodecTest, SaveTmp_WritesCodecPixelsAndFloatImages) {
    // Declared before the image that borrows it, so the vector outlives the image.
    Bytes codec = rgb_of(gradient_rgba(16, 16));
    Image img;
    img.create(16, 16, 1, PIXEL_FORMAT_RGB_U8, false, false);
    // The image has no pixels of its own here, so the writer has to take them from codec_pixels.
    img.codec_pixels = codec.data();
    ASSERT_TRUE(stb_.save_image_to_file_tmp(&img, path("codec.jpg").c_str(), nullptr, "quality_100"));
    EXPECT_LE(max_difference(rgb_of(magick_read(path("codec.jpg"))), codec), 12);
    // The vector owns these bytes, so the image lets go of them before it is destroyed.
    img.codec_pixels = nullptr;

    Image f;
    ASSERT_TRUE(f.create(2, 2, 1, PIXEL_FORMAT_RGB_F32, false, true));
    // Blue 5.0 is clamped to 1.0, so the four pixels come out as (0, 0, 255) within JPEG's loss.
    ASSERT_TRUE(f.fill_color_rgb_f32(0.0f, 0.0f, 5.0f));
    ASSERT_TRUE(stb_.save_image_to_file_tmp(&f, path("float.jpg").c_str(), nullptr, nullptr));
    EXPECT_LE(max_difference(rgb_of(magick_read(path("float.jpg"))),
                             (Bytes{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255})),
              8);
}

// --- codec pixels -----------------------------------------------------------------

TEST_F(CodecTest, FreeImageResources_FreesOnlyCodecPixels) {
    Image img;
    // With nothing to free the stb codec returns false, and likewise for a null image. The tinyexr
    // codec returns true for the same empty image.
    EXPECT_FALSE(stb_.free_image_resources(&img));
    EXPECT_FALSE(stb_.free_image_resources(nullptr));
    EXPECT_TRUE(exr_.free_image_resources(&img));
    // Taken from malloc because stb's default release function is free.
    img.codec_pixels = static_cast<std::uint8_t*>(std::malloc(12));
    EXPECT_TRUE(stb_.free_image_resources(&img));
    // The pointer is cleared as well, so a later call finds nothing and cannot free the same
    // memory twice.
    EXPECT_EQ(img.codec_pixels, nullptr);
}

// --- OpenEXR ----------------------------------------------------------------------

TEST_F(CodecTest, Exr_LoadsImageMagickFilesAsRgbaFloat) {
    const std::string file = magick_write(PICTURE, W, H, "ref.exr");
    // The requested format makes no difference: three different requests give RGBA floats.
    for (PIXEL_FORMAT requested : {PIXEL_FORMAT_RGB_U8, PIXEL_FORMAT_RGBA_F32, PIXEL_FORMAT_R_U8}) {
        log_.clear();
        Image img;
        ASSERT_TRUE(exr_.load_image_from_file(&img, file.c_str(), false, requested));
        EXPECT_EQ(img.pixel_format, PIXEL_FORMAT_RGBA_F32);
        EXPECT_EQ(img.width, W);
        EXPECT_EQ(img.height, H);
        float px[4];
        ASSERT_TRUE(img.get_pixel(1, px)); // pure green, opaque
        EXPECT_NEAR(px[0], 0.0f, 1e-3);
        // Wider than the other tolerances, because full green passes through ImageMagick's colour
        // conversion while zero and full alpha do not depend on it.
        EXPECT_NEAR(px[1], 1.0f, 1e-2);
        EXPECT_NEAR(px[3], 1.0f, 1e-3);
        // Pixel 7 is the last one of the second row, so this also shows that the rows were read to
        // the end.
        ASSERT_TRUE(img.get_pixel(7, px));
        EXPECT_NEAR(px[3], 1.0f, 1e-3);
        EXPECT_TRUE(logged("[tinyexr] EXR image (" + file + ") loaded - Size: 4 x 2"));
    }
}

TEST_F(CodecTest, Exr_BadFilesAndUnsupportedOperations) {
    const Bytes exr = read_bytes(magick_write(PICTURE, W, H, "good.exr"));
    // Half of a valid file still starts with the right magic number, so it gets past recognition
    // and fails later.
    write_bytes(path("truncated.exr"), Bytes(exr.begin(), exr.begin() + exr.size() / 2));
    write_bytes(path("empty.exr"), {});
    for (const char* name : {"missing.exr", "truncated.exr", "empty.exr"}) {
        SCOPED_TRACE(name);
        log_.clear();
        Image img;
        EXPECT_FALSE(exr_.load_image_from_file(&img, path(name).c_str(), false, PIXEL_FORMAT_RGBA_F32));
        // A failed load leaves the fresh image without a size.
        EXPECT_EQ(img.width, 0u);
        EXPECT_TRUE(logged("[tinyexr] loading " + path(name) + " failed"));
    }
    Image img;
    EXPECT_FALSE(exr_.load_image_from_file(&img, nullptr, false, PIXEL_FORMAT_RGBA_F32));
    EXPECT_FALSE(exr_.load_image_from_file(&img, "", false, PIXEL_FORMAT_RGBA_F32));
    // These three calls are given the valid file or its bytes, so it is the operation that is
    // refused and not the input. The codec only loads from a file through the plain entry.
    EXPECT_FALSE(exr_.load_image_from_memory(&img, exr.data(), exr.size(), false, PIXEL_FORMAT_RGBA_F32));
    EXPECT_FALSE(exr_.load_hdr_image_from_file(&img, path("good.exr").c_str(), false, PIXEL_FORMAT_RGBA_F32));
    EXPECT_FALSE(exr_.load_hdr_image_from_memory(&img, exr.data(), exr.size(), false, PIXEL_FORMAT_RGBA_F32));
    // An image the stb codec saves without trouble, so the failure comes from this codec's lack of
    // a writer.
    Image rgba = make_image(PIXEL_FORMAT_RGBA_U8, PICTURE);
    EXPECT_FALSE(exr_.save_image_to_file(&rgba, path("x.exr").c_str(), "exr", nullptr));
}

} // namespace
} // namespace qvk
