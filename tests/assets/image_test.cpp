// Image: creation, ownership, pixel access, fills, noise, flips, alpha
// operations and format conversion.
#include "qvk/assets/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "qvk/math/math.h"

namespace qvk {
namespace {

// Lets the tables below pass plain integers as formats, including values such as 13 or 30 that
// create() refuses when asked to allocate.
PIXEL_FORMAT pf(int v) {
    return static_cast<PIXEL_FORMAT>(v);
}

const PIXEL_FORMAT RGB8 = PIXEL_FORMAT_RGB_U8, BGR8 = PIXEL_FORMAT_BGR_U8, RGBA8 = PIXEL_FORMAT_RGBA_U8,
                   BGRA8 = PIXEL_FORMAT_BGRA_U8, RGBF = PIXEL_FORMAT_RGB_F32, RGBAF = PIXEL_FORMAT_RGBA_F32,
                   RF = PIXEL_FORMAT_R_F32, RGB16F = PIXEL_FORMAT_RGB_F16, R8 = PIXEL_FORMAT_R_U8,
                   RG8 = PIXEL_FORMAT_RG_U8;

// Copies the first n bytes out so that a failed comparison prints the contents and not an address.
// Nothing is checked here: the image must hold a byte buffer or codec pixels of at least n bytes.
// The braces pick the iterator-pair constructor, because pointers do not convert to byte elements.
std::vector<std::uint8_t> bytes_of(const Image& img, std::size_t n) {
    return {img.get_u8_ptr(), img.get_u8_ptr() + n};
}

// Same contract as bytes_of(), but n counts floats, so a 2x1 RGBA float image needs n = 8.
std::vector<float> floats_of(const Image& img, std::size_t n) {
    return {img.get_f32_ptr(), img.get_f32_ptr() + n};
}

// --- creation and ownership -------------------------------------------------------

TEST(Image, NewImageIsEmpty) {
    Image img;
    EXPECT_EQ(img.width, 0u);
    EXPECT_EQ(img.height, 0u);
    EXPECT_EQ(img.depth, 0u);
    EXPECT_EQ(static_cast<int>(img.pixel_format), 0);
    // An empty image owns nothing, so destroying it has no buffer to release.
    EXPECT_FALSE(img.owns);
    EXPECT_EQ(img.get_u8_ptr(), nullptr);
    EXPECT_EQ(img.get_f32_ptr(), nullptr);
    EXPECT_EQ(img.get_codec_id(), 0);
}

TEST(Image, Create_AllocatesTheBufferOfEachFormat) {
    struct Case {
        int format;
        // size is in bytes per pixel: format 5 has 3 channels of 4 bytes each, which gives 12.
        std::uint64_t channels, size;
        bool is_float;
    };
    // Raw numbers tie each numeric format value to its layout, so renumbering the enum would fail
    // here even if every name still compiled.
    const Case cases[] = {{1, 3, 3, false}, {2, 3, 3, false},  {3, 4, 4, false},
                          {4, 4, 4, false}, {5, 3, 12, true},  {6, 4, 16, true},
                          {7, 1, 4, true},  {11, 1, 1, false}, {12, 2, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Image img;
        // The last argument asks for allocation. The fifth is true because the test goes on to
        // read a pixel it never wrote; tests that pass false write their pixels before reading
        // them.
        ASSERT_TRUE(img.create(3, 2, 1, pf(c.format), true, true));
        EXPECT_EQ(img.width, 3u);
        EXPECT_EQ(img.height, 2u);
        EXPECT_EQ(img.depth, 1u);
        EXPECT_EQ(static_cast<int>(img.pixel_format), c.format);
        EXPECT_TRUE(img.owns);
        EXPECT_EQ(img.get_pixel_format_num_channels(), c.channels);
        EXPECT_EQ(img.get_pixel_format_size(), c.size);
        // Exactly one of the two buffers exists after the first create(): floats for a float
        // format, bytes for the others.
        EXPECT_EQ(img.get_f32_ptr() != nullptr, c.is_float);
        EXPECT_EQ(img.get_u8_ptr() != nullptr, !c.is_float);
        // The last pixel is addressable and zero-filled.
        float px[4] = {9, 9, 9, 9};
        // 3 * 2 * 1 pixels make 5 the last valid index. The 9s placed in px beforehand show that
        // the zero below was really written by get_pixel().
        ASSERT_TRUE(img.get_pixel(5, px));
        EXPECT_EQ(px[0], 0.0f);
    }
}

TEST(Image, Create_RefusesFormatsWithoutPixmapAndLeavesImageUnchanged) {
    for (int f : {0, 8, 9, 10, 13, 30}) {
        SCOPED_TRACE(f);
        Image img;
        ASSERT_TRUE(img.create(2, 2, 1, RGB8, false, true));
        // Kept to show that a refused create() neither frees nor replaces the buffer already
        // there.
        std::uint8_t* before = img.get_u8_ptr();
        // A refusal must come before any member changes; otherwise the image would claim 4x4
        // pixels over a 2x2 buffer.
        EXPECT_FALSE(img.create(4, 4, 1, pf(f), false, true));
        EXPECT_EQ(img.width, 2u);
        EXPECT_EQ(img.pixel_format, RGB8);
        EXPECT_EQ(img.get_u8_ptr(), before);
        // Without allocation any value is recorded.
        EXPECT_TRUE(img.create(4, 4, 1, pf(f), false, false));
        EXPECT_EQ(img.width, 4u);
        EXPECT_EQ(static_cast<int>(img.pixel_format), f);
    }
}

TEST(Image, Create_RefusesSizesWhoseByteCountOverflows) {
    const std::uint64_t big = std::uint64_t{1} << 32;
    struct Case {
        std::uint64_t w, h, d;
        int format;
    };
    // In powers of two, the first row has 2^64 pixels. The second has 2^63 per layer and 2^65 over
    // four layers. The third has 3 * 2^62 pixels, and three bytes for each give 9 * 2^62. All
    // exceed 64 bits, so plain multiplication would yield 0, 0 and 2^62, and a later write could
    // run past a buffer sized from that.
    const Case cases[] = {{big, big, 1, 3},     // w*h wraps to 0
                          {big, big / 2, 4, 6}, // wraps only once channels and float size count
                          {std::uint64_t{1} << 31, std::uint64_t{1} << 31, 3, 1}}; // beyond any address space
    for (const Case& c : cases) {
        Image img;
        EXPECT_FALSE(img.create(c.w, c.h, c.d, pf(c.format), false, true));
        EXPECT_EQ(img.width, 0u);
        EXPECT_EQ(img.get_u8_ptr(), nullptr);
        EXPECT_EQ(img.get_f32_ptr(), nullptr);
    }
}

TEST(Image, CreateWithoutAllocation_LargerThanBuffer_OperationsStayInsideTheBuffer) {
    Image img;
    ASSERT_TRUE(img.create(2, 2, 1, RGBA8, true, true));
    // Changes only the recorded size. The buffer keeps its 2 * 2 * 4 = 16 bytes while the image
    // now claims 64 * 64 * 4 = 16384, so the operations below cannot rely on width and height
    // alone.
    ASSERT_TRUE(img.create(64, 64, 1, RGBA8, false, false));
    EXPECT_FALSE(img.fill_color_rgba_u8(1, 2, 3, 4));
    EXPECT_FALSE(img.flip_vertical());
    EXPECT_FALSE(img.update_alpha_channel_smooth(10));
    float px[4];
    // Pixel 4032 is inside the claimed size but would start at byte 16128, far beyond the 16 that
    // exist.
    EXPECT_FALSE(img.get_pixel(63 * 64, px));
    // get_r() has no separate status, so -1 is its failure value. A float image can legitimately
    // hold -1, which makes the result ambiguous there.
    EXPECT_EQ(img.get_r(63 * 64), -1.0f);
    EXPECT_FALSE(img.update_pixel_format(RGBAF));
    Image copy(img); // copies what there is and zero-fills the rest
    // Index 4095 is the last claimed pixel. Reading it succeeds only if the copy allocated the
    // full claimed size and not just the 16 bytes of the source.
    ASSERT_TRUE(copy.get_pixel(63 * 64 + 63, px));
    EXPECT_EQ(px[0], 0.0f);
}

TEST(Image, Copy_DeepCopiesPixelsAndCodecId) {
    Image src;
    ASSERT_TRUE(src.create(2, 1, 1, RGBA8, true, true));
    ASSERT_TRUE(src.fill_color_rgba_u8(10, 20, 30, 40));
    src.set_codec_id(7);
    Image dst(src);
    EXPECT_NE(dst.get_u8_ptr(), src.get_u8_ptr());
    EXPECT_EQ(bytes_of(dst, 8), bytes_of(src, 8));
    EXPECT_TRUE(dst.owns);
    EXPECT_EQ(dst.get_codec_id(), 7);
    // Overwriting the source after the copy proves the two buffers are independent; the copy must
    // still start with 10.
    src.fill_color_rgba_u8(0, 0, 0, 0);
    EXPECT_EQ(dst.get_u8_ptr()[0], 10);

    // Repeats the check for the float buffer, this time through assignment instead of the copy
    // constructor.
    Image fsrc;
    ASSERT_TRUE(fsrc.create(1, 1, 1, RGBF, false, true));
    ASSERT_TRUE(fsrc.fill_color_rgb_f32(0.5f, 1.5f, -2.0f));
    Image fdst;
    fdst = fsrc;
    EXPECT_NE(fdst.get_f32_ptr(), fsrc.get_f32_ptr());
    EXPECT_EQ(floats_of(fdst, 3), (std::vector<float>{0.5f, 1.5f, -2.0f}));
    fdst = fdst; // self-assignment keeps the pixels
    EXPECT_EQ(floats_of(fdst, 3), (std::vector<float>{0.5f, 1.5f, -2.0f}));
}

TEST(Image, Copy_OfCodecPixelsOnlySharesThePointer) {
    // 2 * 2 pixels of 3 bytes. Image never takes ownership of codec pixels, so the block has to
    // outlive every image that points at it; declaring it first makes it the last to be destroyed.
    std::uint8_t codec[12] = {1, 2, 3};
    Image src;
    src.create(2, 2, 1, RGB8, false, false);
    src.codec_pixels = codec;
    Image dst;
    dst = src;
    // With no pixels_u8 of its own, get_u8_ptr() falls back to codec_pixels. Copying the image
    // therefore copies only the pointer, and both images see the same bytes.
    EXPECT_EQ(dst.get_u8_ptr(), codec);
    EXPECT_EQ(dst.pixels_u8, nullptr);
    EXPECT_FALSE(dst.owns);
}

TEST(Image, AdoptedBuffer_IsNeverFreedEvenAfterOwnedAllocations) {
    // Freeing a caller's block here would be caught by the sanitizers.
    float outside[16] = {};
    {
        Image img;
        // Adopting a pointer clears owns: the array lives on this stack frame and must not be
        // freed by the image.
        img.set_f32_ptr(outside);
        EXPECT_FALSE(img.owns);
        // Adds an owned byte buffer next to the adopted float one. A single flag now covers both,
        // so owns == true does not by itself mean that both may be freed.
        ASSERT_TRUE(img.create(2, 2, 1, RGB8, true, true)); // sets the shared owns flag
        EXPECT_TRUE(img.owns);
        EXPECT_EQ(img.get_f32_ptr(), outside);
        // Has to release the byte buffer and leave the outside array alone. The destructor then
        // runs at the end of this scope, so a second release would show up as well.
        EXPECT_TRUE(img.cleanup());
    }
    std::uint8_t outside_u8[16] = {};
    Image img;
    // The mirror case: the float buffer is allocated by the image and the byte buffer is adopted,
    // so owns reads false although one allocation still belongs to the image.
    ASSERT_TRUE(img.create(2, 2, 1, RGBF, true, true));
    img.set_u8_ptr(outside_u8);
    EXPECT_FALSE(img.owns);
    ASSERT_TRUE(img.update_pixel_format(RGB8)); // float buffer replaced, adopted one untouched
    EXPECT_NE(img.get_u8_ptr(), outside_u8);
}

TEST(Image, Cleanup_FreesOwnedBuffersAndKeepsSize) {
    Image img;
    ASSERT_TRUE(img.create(2, 2, 1, RGBA8, false, true));
    EXPECT_TRUE(img.cleanup());
    // Size and format outlive the pixels, so a non-zero width is no proof that there is a buffer
    // to read.
    EXPECT_EQ(img.get_u8_ptr(), nullptr);
    EXPECT_EQ(img.width, 2u);
    EXPECT_EQ(img.pixel_format, RGBA8);
}

// --- pixel access -----------------------------------------------------------------

TEST(Image, GetPixel_ScalesBytesAndFillsMissingChannels) {
    Image img;
    ASSERT_TRUE(img.create(2, 1, 1, RGB8, true, true));
    // Byte formats are written in units of 0 to 255 but read back as 0 to 1: the 51 stored here
    // returns as 51 / 255 = 0.2. Passing a value from get_pixel() straight back to a setter would
    // darken the image.
    const float v[4] = {255, 0, 51, 0};
    ASSERT_TRUE(img.set_pixel_v2(1, v));
    // The fourth component has no place in a three-channel format and is dropped. Pixel 1 starts
    // at byte 3, and pixel 0 stays zero.
    EXPECT_EQ(bytes_of(img, 6), (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 51}));
    float px[4];
    ASSERT_TRUE(img.get_pixel(1, px));
    EXPECT_FLOAT_EQ(px[0], 1.0f);
    EXPECT_FLOAT_EQ(px[1], 0.0f);
    EXPECT_FLOAT_EQ(px[2], 0.2f);
    // A missing alpha reads as opaque, while a missing colour channel reads as 0, as the
    // two-channel image below shows.
    EXPECT_FLOAT_EQ(px[3], 1.0f);
    // Two pixels allow indices 0 and 1, so 2 is the first one out of range.
    EXPECT_FALSE(img.get_pixel(2, px));
    EXPECT_FALSE(img.get_pixel(0, nullptr));
    EXPECT_EQ(img.get_r(2), -1.0f);
    EXPECT_FLOAT_EQ(img.get_r(1), 1.0f);

    Image rg;
    ASSERT_TRUE(rg.create(1, 1, 1, RG8, true, true));
    // 102 / 255 = 0.4. The two 7s fall outside the format's channels and must not reach memory or
    // reappear on reading.
    ASSERT_TRUE(rg.set_pixel(0, vec4(255, 102, 7, 7)));
    ASSERT_TRUE(rg.get_pixel_2d(0, 0, px));
    EXPECT_FLOAT_EQ(px[1], 0.4f);
    EXPECT_EQ(px[2], 0.0f);
    EXPECT_EQ(px[3], 1.0f);
}

TEST(Image, SetPixel_ClampsOutOfRangeBytesInsteadOfWrapping) {
    Image img;
    ASSERT_TRUE(img.create(1, 1, 1, RGBA8, true, true));
    // 300 clamps to 255 and -5 to 0. NaN fails every ordered comparison, so a clamp has to handle
    // it deliberately; here it becomes 0. 254.9 gives 254 because the fraction is cut off, not
    // rounded.
    const float v[4] = {300.0f, -5.0f, std::nanf(""), 254.9f};
    ASSERT_TRUE(img.set_pixel_1d_v2(0, v));
    EXPECT_EQ(bytes_of(img, 4), (std::vector<std::uint8_t>{255, 0, 0, 254}));
}

TEST(Image, PixelAccess_FloatFormatsStoreValuesUnchanged) {
    Image img;
    ASSERT_TRUE(img.create(2, 2, 1, RGBAF, true, true));
    // Float formats are neither scaled nor clamped, so 2.5 and -1 are legal values. Position (1,
    // 1) in a width of 2 is linear index 1 + 1 * 2 = 3, which is read back below.
    ASSERT_TRUE(img.set_pixel_2d(1, 1, vec4(2.5f, -1.0f, 0.5f, 0.25f)));
    float px[4];
    ASSERT_TRUE(img.get_pixel(3, px));
    EXPECT_EQ(px[0], 2.5f);
    EXPECT_EQ(px[3], 0.25f);
    EXPECT_EQ(img.get_r(3), 2.5f);

    Image r;
    ASSERT_TRUE(r.create(1, 1, 1, RF, true, true));
    ASSERT_TRUE(r.set_pixel(0, vec4(0.75f, 9, 9, 9)));
    ASSERT_TRUE(r.get_pixel(0, px));
    EXPECT_EQ(px[0], 0.75f);
    EXPECT_EQ(px[1], 0.0f);
    EXPECT_EQ(px[3], 1.0f);
}

TEST(Image, PixelAccess_ReadsTheBufferOfTheFormatsKind) {
    // Both buffers present: a float format must not read the bytes.
    Image img;
    ASSERT_TRUE(img.create(1, 1, 1, RGB8, false, true));
    img.fill_color_rgb_u8(255, 255, 255);
    // Creating in the other kind of format leaves the byte buffer in place. Its white pixel would
    // read as 1.0, whereas the new float buffer is zeroed, so the value read tells which buffer
    // was used.
    ASSERT_TRUE(img.create(1, 1, 1, RGBF, true, true));
    ASSERT_NE(img.pixels_u8, nullptr);
    float px[4];
    ASSERT_TRUE(img.get_pixel(0, px));
    EXPECT_EQ(px[0], 0.0f);
}

// --- raw updates and fills --------------------------------------------------------

TEST(Image, UpdatePixmap_CopiesOnlyIntoItsOwnLayout) {
    const std::uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Image img;
    ASSERT_TRUE(img.create(2, 1, 1, RGB8, true, true));
    EXPECT_FALSE(img.update_pixmap_rgba_u8(rgba)); // would write 8 bytes into 6
    // The source is an untyped pointer, so the image's own format is the only thing an update can
    // check. The caller must supply enough data in the right element type.
    EXPECT_FALSE(img.update_pixmap_rgb_f32(rgba));
    EXPECT_FALSE(img.update_pixmap_rgb_u8(nullptr));
    // The refused updates must not have written even part of the data.
    EXPECT_EQ(bytes_of(img, 6), std::vector<std::uint8_t>(6, 0));
    ASSERT_TRUE(img.update_pixmap_rgb_u8(rgba));
    EXPECT_EQ(bytes_of(img, 6), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));

    struct Case {
        PIXEL_FORMAT format;
        bool (Image::*update)(const void*);
    };
    // Eight floats are 32 bytes, exactly what the largest case reads: 2 pixels of 4 floats. The
    // byte cases read the start of the same memory as raw bytes.
    const float src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // BGRA8 goes with the rgba_u8 update because these calls copy memory as it is: only channel
    // count and element type must match, and no channels are swapped.
    const Case cases[] = {{R8, &Image::update_pixmap_r_u8},        {RG8, &Image::update_pixmap_rg_u8},
                          {BGRA8, &Image::update_pixmap_rgba_u8},  {RGBF, &Image::update_pixmap_rgb_f32},
                          {RGBAF, &Image::update_pixmap_rgba_f32}, {RF, &Image::update_pixmap_r_f32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        Image other;
        ASSERT_TRUE(other.create(2, 1, 1, c.format, true, true));
        EXPECT_TRUE((other.*c.update)(src));
        // Tries the other five updates on each image. R8 and RF have the same channel count, so a
        // check on channels alone would let a float copy of 8 bytes into a 2-byte buffer.
        for (const Case& wrong : cases) {
            if (&wrong == &c) continue;
            EXPECT_FALSE((other.*wrong.update)(src));
        }
    }
}

TEST(Image, Fill_NeedsTheMatchingLayout) {
    Image img;
    ASSERT_TRUE(img.create(2, 2, 1, RGB8, true, true));
    EXPECT_FALSE(img.fill_color_rgba_u8(1, 2, 3, 4));
    EXPECT_FALSE(img.fill_color_r_u8(1));
    // Three channels match here, but floats would need 48 bytes where the image has 12.
    EXPECT_FALSE(img.fill_color_rgb_f32(1, 2, 3));
    EXPECT_EQ(bytes_of(img, 12), std::vector<std::uint8_t>(12, 0));
    ASSERT_TRUE(img.fill_color_rgb_u8(1, 2, 3));
    EXPECT_EQ(bytes_of(img, 6), (std::vector<std::uint8_t>{1, 2, 3, 1, 2, 3}));

    Image f;
    ASSERT_TRUE(f.create(1, 2, 1, RGBAF, true, true));
    EXPECT_FALSE(f.fill_color_rgb_f32(1, 2, 3));
    ASSERT_TRUE(f.fill_color_rgba_f32(1, 2, 3, 4));
    EXPECT_EQ(floats_of(f, 8), (std::vector<float>{1, 2, 3, 4, 1, 2, 3, 4}));
    Image rg;
    ASSERT_TRUE(rg.create(1, 1, 1, RG8, true, true));
    ASSERT_TRUE(rg.fill_color_rg_u8(9, 8));
    EXPECT_EQ(bytes_of(rg, 2), (std::vector<std::uint8_t>{9, 8}));
}

// --- noise ------------------------------------------------------------------------

TEST(Image, FillWithNoise_DrawsAtMostOnePositionPerPixel) {
    const std::uint64_t w = 5, h = 3;
    // The image has 15 pixels, so the counts cover no draws, fewer draws than pixels, and 1000,
    // which must be cut to 15.
    for (std::uint64_t count : {std::uint64_t{0}, std::uint64_t{4}, std::uint64_t{1000}}) {
        SCOPED_TRACE(count);
        Image img;
        ASSERT_TRUE(img.create(w, h, 1, RGBA8, false, true));
        // Colours are given as 0 to 1 even for byte formats: first the background, then the noise
        // colour. The last argument is the seed.
        ASSERT_TRUE(img.fill_with_noise(count, vec4(0, 0, 0, 1), vec4(1, 1, 1, 1), 42));
        // Replay the documented draw sequence.
        std::vector<std::uint8_t> expected(w * h * 4, 0);
        for (std::uint64_t i = 0; i < w * h; ++i)
            expected[i * 4 + 3] = 255;
        // Math holds one shared random sequence. The seed must be set after the fill and directly
        // before the replay, or the positions would not line up.
        Math::srnd(42);
        for (std::uint64_t k = 0; k < std::min<std::uint64_t>(count, w * h); ++k) {
            // The column is drawn before the row. Swapping the two calls would consume the same
            // numbers but place the pixels elsewhere.
            const auto x = static_cast<std::uint64_t>(Math::rnd(0.0f, float(w)));
            const auto y = static_cast<std::uint64_t>(Math::rnd(0.0f, float(h)));
            // A position can be drawn more than once, so even 15 draws may leave some of the 15
            // pixels in the background colour.
            std::memset(&expected[(x + y * w) * 4], 255, 4);
        }
        EXPECT_EQ(bytes_of(img, w * h * 4), expected);
    }
}

TEST(Image, FillWithNoise_SameSeedGivesSameImageAndRestartsMathSequence) {
    Image a, b;
    ASSERT_TRUE(a.create(8, 8, 1, RGBF, false, true));
    ASSERT_TRUE(b.create(8, 8, 1, RGBF, false, true));
    ASSERT_TRUE(a.fill_with_noise(20, vec4(0.1f, 0.2f, 0.3f, 1), vec4(2, 3, 4, 1), 7));
    // Taken straight after the fill to record where the shared sequence stands.
    const float after_a = Math::rnd16(0.0f, 1.0f);
    ASSERT_TRUE(b.fill_with_noise(20, vec4(0.1f, 0.2f, 0.3f, 1), vec4(2, 3, 4, 1), 7));
    const float after_b = Math::rnd16(0.0f, 1.0f);
    EXPECT_EQ(floats_of(a, 192), floats_of(b, 192));
    EXPECT_EQ(after_a, after_b);
    Math::srnd(7);
    // Equals the first number after seeding with 7, although the fill drew 20 positions in
    // between. The fill thus leaves the sequence restarted, and callers that draw afterwards get
    // numbers fixed by its seed.
    EXPECT_EQ(Math::rnd16(0.0f, 1.0f), after_a);
}

TEST(Image, FillWithNoise_RefusesFormatsAndLayoutsItDoesNotHandle) {
    Image r;
    ASSERT_TRUE(r.create(2, 2, 1, R8, false, true));
    EXPECT_FALSE(r.fill_with_noise(1, vec4(), vec4(), 1));
    // Single-channel bytes are handled only by the dedicated call, which takes plain byte values
    // instead of colour vectors.
    EXPECT_TRUE(r.fill_with_noise_r_u8(1, 10, 200, 1));
    EXPECT_FALSE(r.fill_with_noise_rgba_u8(1, vec4u8(), vec4u8(), 1));
    Image rgb;
    ASSERT_TRUE(rgb.create(2, 2, 1, RGB8, false, true));
    // Colours above 1 saturate instead of wrapping.
    ASSERT_TRUE(rgb.fill_with_noise(0, vec4(2.0f, -1.0f, 0.5f, 1), vec4(), 1));
    // A count of 0 leaves pure background, so the first pixel is predictable: 2.0 saturates to
    // 255, -1 becomes 0, and 0.5 * 255 = 127.5 is cut to 127.
    EXPECT_EQ(bytes_of(rgb, 3), (std::vector<std::uint8_t>{255, 0, 127}));
}

// --- flips ------------------------------------------------------------------------

TEST(Image, Flips_MoveWholePixels) {
    Image img;
    // An odd width leaves a middle pixel that has to stay put: row 1 2 3 becomes 3 2 1.
    ASSERT_TRUE(img.create(3, 2, 1, RGB8, false, true));
    const std::uint8_t px[18] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6};
    ASSERT_TRUE(img.update_pixmap_rgb_u8(px));
    ASSERT_TRUE(img.flip_horizontal());
    EXPECT_EQ(bytes_of(img, 18),
              (std::vector<std::uint8_t>{3, 3, 3, 2, 2, 2, 1, 1, 1, 6, 6, 6, 5, 5, 5, 4, 4, 4}));
    // Works on the already mirrored image, so the two rows just trade places and the total effect
    // is a half turn.
    ASSERT_TRUE(img.flip_vertical());
    EXPECT_EQ(bytes_of(img, 18),
              (std::vector<std::uint8_t>{6, 6, 6, 5, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1}));

    Image f;
    ASSERT_TRUE(f.create(2, 1, 1, RGBAF, false, true));
    // Four different values per pixel reveal whether channels keep their order inside a moved
    // pixel, which the equal triples above cannot show.
    const float fp[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(f.update_pixmap_rgba_f32(fp));
    ASSERT_TRUE(f.flip_horizontal());
    EXPECT_EQ(floats_of(f, 8), (std::vector<float>{5, 6, 7, 8, 1, 2, 3, 4}));
    ASSERT_TRUE(f.flip_vertical()); // one row: unchanged
    EXPECT_EQ(floats_of(f, 8), (std::vector<float>{5, 6, 7, 8, 1, 2, 3, 4}));

    Image none;
    none.create(2, 2, 1, RGB16F, false, false);
    EXPECT_FALSE(none.flip_vertical());
}

TEST(Image, Flip_OfCodecPixelsWorksOnAPrivateCopy) {
    std::uint8_t codec[4] = {1, 2, 3, 4};
    Image img;
    img.create(1, 2, 1, RG8, false, false);
    img.codec_pixels = codec;
    // The image has no buffer of its own, so it first copies the codec pixels and flips the copy.
    // From then on get_u8_ptr() returns pixels_u8 in preference to codec_pixels.
    ASSERT_TRUE(img.flip_vertical());
    EXPECT_NE(img.pixels_u8, nullptr);
    EXPECT_TRUE(img.owns);
    EXPECT_EQ(bytes_of(img, 4), (std::vector<std::uint8_t>{3, 4, 1, 2}));
    EXPECT_EQ(codec[0], 1);
}

// --- alpha channel ----------------------------------------------------------------

TEST(Image, AlphaBinary_KeysExactlyTheMatchingPixels) {
    Image img;
    ASSERT_TRUE(img.create(3, 1, 1, RGBA8, false, true));
    // Alpha starts at 9, a value the call never writes, so both outcomes, 0 and 255, are visible
    // as changes.
    const std::uint8_t px[12] = {255, 0, 255, 9, 255, 1, 255, 9, 0, 0, 0, 9};
    ASSERT_TRUE(img.update_pixmap_rgba_u8(px));
    // The key is in byte units. Its alpha is 0 while the pixel's is 9, and the first pixel still
    // matches at tolerance 0, so alpha takes no part in the comparison.
    ASSERT_TRUE(img.update_alpha_channel_binary(vec4(255, 0, 255, 0), 0.0f));
    EXPECT_EQ(img.get_u8_ptr()[3], 0);
    EXPECT_EQ(img.get_u8_ptr()[7], 255);
    EXPECT_EQ(img.get_u8_ptr()[11], 255);
    ASSERT_TRUE(img.update_alpha_channel_binary(vec4(255, 0, 255, 0), 1.0f)); // inclusive ends
    // Green differs from the key by 1, which now equals the tolerance and counts as a match. Alpha
    // is rewritten on every call, so the earlier 255 does not persist.
    EXPECT_EQ(img.get_u8_ptr()[7], 0);

    Image f;
    ASSERT_TRUE(f.create(2, 1, 1, RGBAF, false, true));
    const float fp[8] = {0.5f, 0.5f, 0.5f, 0.3f, 0.9f, 0.5f, 0.5f, 0.3f};
    ASSERT_TRUE(f.update_pixmap_rgba_f32(fp));
    // For float images the key and tolerance are in the image's own units. The second pixel's red
    // is 0.4 away from the key, beyond 0.1, so it becomes opaque with 1.0 rather than 255.
    ASSERT_TRUE(f.update_alpha_channel_binary(vec4(0.5f, 0.5f, 0.5f, 0), 0.1f));
    EXPECT_EQ(f.get_f32_ptr()[3], 0.0f);
    EXPECT_EQ(f.get_f32_ptr()[7], 1.0f);

    Image rgb;
    ASSERT_TRUE(rgb.create(1, 1, 1, RGB8, true, true));
    EXPECT_FALSE(rgb.update_alpha_channel_binary(vec4(), 0));
}

TEST(Image, AlphaSmooth_UsesMeanBelowThreshold) {
    Image img;
    ASSERT_TRUE(img.create(2, 1, 1, BGRA8, false, true));
    const std::uint8_t px[8] = {10, 20, 31, 0, 240, 240, 240, 0};
    ASSERT_TRUE(img.update_pixmap_rgba_u8(px));
    ASSERT_TRUE(img.update_alpha_channel_smooth(100.0f));
    // (10 + 20 + 31) / 3 = 20.33, cut to 20. The old alpha of 0 is left out, since averaging four
    // channels would give 15.
    EXPECT_EQ(img.get_u8_ptr()[3], 20);
    EXPECT_EQ(img.get_u8_ptr()[7], 255);
    ASSERT_TRUE(img.update_alpha_channel_smooth(1000.0f)); // saturates to 255, no wrap to 232
    // With the threshold held at 255, the mean 240 lies below it and is stored. A threshold
    // wrapped to 232 would have put 240 above it and produced 255.
    EXPECT_EQ(img.get_u8_ptr()[7], 240);
}

TEST(Image, InjectOpacity_WritesMapRedIntoAlpha) {
    Image map;
    ASSERT_TRUE(map.create(2, 1, 1, R8, false, true));
    const std::uint8_t m[2] = {0, 51};
    ASSERT_TRUE(map.update_pixmap_r_u8(m));

    Image img;
    ASSERT_TRUE(img.create(2, 1, 1, RGBA8, true, true));
    ASSERT_TRUE(img.inject_opacity_map_to_alpha_channel(&map));
    EXPECT_EQ(img.get_u8_ptr()[3], 0);
    EXPECT_EQ(img.get_u8_ptr()[7], 51);

    Image rg;
    ASSERT_TRUE(rg.create(2, 1, 1, RG8, true, true));
    ASSERT_TRUE(rg.inject_opacity_map_to_alpha_channel(&map));
    // In a two-channel image the second channel serves as alpha, so pixel 1 keeps it at byte 3.
    EXPECT_EQ(rg.get_u8_ptr()[3], 51);

    Image f;
    ASSERT_TRUE(f.create(2, 1, 1, RGBAF, true, true));
    ASSERT_TRUE(f.inject_opacity_map_to_alpha_channel(&map));
    // The map value is converted to the target's units: byte 51 becomes 51 / 255 = 0.2 in a float
    // image.
    EXPECT_FLOAT_EQ(f.get_f32_ptr()[7], 0.2f);

    Image wrong;
    // The map is matched pixel by pixel, so its dimensions must equal the image's; 3x1 against 2x1
    // is refused.
    ASSERT_TRUE(wrong.create(3, 1, 1, R8, false, true));
    EXPECT_FALSE(img.inject_opacity_map_to_alpha_channel(&wrong));
    EXPECT_FALSE(img.inject_opacity_map_to_alpha_channel(nullptr));
    Image unreadable;
    unreadable.create(2, 1, 1, R8, false, false);
    EXPECT_FALSE(img.inject_opacity_map_to_alpha_channel(&unreadable));
    Image rgb;
    ASSERT_TRUE(rgb.create(2, 1, 1, RGB8, true, true));
    EXPECT_FALSE(rgb.inject_opacity_map_to_alpha_channel(&map));
}

TEST(Image, GreyAlpha_KeepsChannelZeroAndAlpha) {
    Image img;
    ASSERT_TRUE(img.create(2, 1, 1, RGBA8, false, true));
    const std::uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(img.update_pixmap_rgba_u8(px));
    ASSERT_TRUE(img.convert_rgba_to_grey_alpha());
    EXPECT_EQ(img.pixel_format, RG8);
    EXPECT_EQ(img.get_pixel_format_size(), 2u);
    // Grey is channel 0 copied as it is, not an average: 1 2 3 4 becomes 1 4. The pixels are
    // packed to two bytes each and the format changes to match.
    EXPECT_EQ(bytes_of(img, 4), (std::vector<std::uint8_t>{1, 4, 5, 8}));
    Image rgb;
    ASSERT_TRUE(rgb.create(2, 1, 1, RGB8, true, true));
    EXPECT_FALSE(rgb.convert_rgba_to_grey_alpha());
}

// --- conversion -------------------------------------------------------------------

struct ConversionCase {
    // Also becomes part of the generated test name, so it must be unique in the list and use only
    // characters GoogleTest accepts there.
    const char* name;
    PIXEL_FORMAT from;
    std::vector<float> src; // one pixel, in the source's units
    PIXEL_FORMAT to;
    std::vector<float> expected; // the same pixel, in the target's units
};

// Names the case in test listings; without it GoogleTest prints the
// object's bytes, pointers included, so the names CTest records change at
// every discovery.
void PrintTo(const ConversionCase& c, std::ostream* out) {
    *out << c.name;
}

// Adds no state of its own; it only gives the parameterised test a suite name to be instantiated
// under.
class ImageConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ImageConversion, UpdatePixelFormat_ConvertsOnePixel) {
    const ConversionCase& c = GetParam();
    Image img;
    ASSERT_TRUE(img.create(1, 1, 1, c.from, false, true));
    float v[4] = {0, 0, 0, 0};
    std::copy(c.src.begin(), c.src.end(), v);
    // Fills the source directly through whichever buffer create() made, so the result depends on
    // the conversion alone and not on set_pixel() or the update calls.
    if (img.get_f32_ptr())
        std::copy(c.src.begin(), c.src.end(), img.get_f32_ptr());
    else
        for (std::size_t k = 0; k < c.src.size(); ++k)
            img.get_u8_ptr()[k] = static_cast<std::uint8_t>(v[k]);

    ASSERT_TRUE(img.update_pixel_format(c.to));
    EXPECT_EQ(img.pixel_format, c.to);
    EXPECT_TRUE(img.owns);
    std::vector<float> got;
    // Bytes per channel identify the target's kind: 12 / 3 = 4 means float, 2 / 2 = 1 means bytes.
    if (img.get_pixel_format_size() / img.get_pixel_format_num_channels() == 4) {
        // Conversion leaves only the buffer of the new kind, so no stale pixels in the old layout
        // remain reachable.
        EXPECT_EQ(img.pixels_u8, nullptr);
        got = floats_of(img, c.expected.size());
    } else {
        EXPECT_EQ(img.get_f32_ptr(), nullptr);
        for (std::size_t k = 0; k < c.expected.size(); ++k)
            got.push_back(img.get_u8_ptr()[k]);
    }
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_FLOAT_EQ(got[k], c.expected[k]) << "channel " << k;
}

const float NaN = std::numeric_limits<float>::quiet_NaN();

// Channel values are listed in memory order, so BGR {10, 20, 30} has red = 30. Float to byte
// clamps and then cuts the fraction: 0.25 * 255 = 63.75 gives 63. Added channels are 0 for colour
// and full for alpha. The closing lambda takes each test's name from its row.
INSTANTIATE_TEST_SUITE_P(
    Image, ImageConversion,
    ::testing::Values(
        ConversionCase{"RgbToBgraSwapsRedAndBlue", RGB8, {10, 20, 30}, BGRA8, {30, 20, 10, 255}},
        ConversionCase{"BgrToRgbSwapsRedAndBlue", BGR8, {10, 20, 30}, RGB8, {30, 20, 10}},
        ConversionCase{"RgbaToBgraKeepsAlpha", RGBA8, {1, 2, 3, 4}, BGRA8, {3, 2, 1, 4}},
        ConversionCase{
            "FloatToBytesClampsAndCarriesAlpha", RGBAF, {1.5f, -0.5f, 0.25f, 0.2f}, RGBA8, {255, 0, 63, 51}},
        ConversionCase{"FloatNaNBecomesZero", RGBF, {NaN, 1.0f, 0.5f}, RGB8, {0, 255, 127}},
        ConversionCase{"BytesToFloatCarriesAlpha", RGBA8, {255, 0, 51, 102}, RGBAF, {1.0f, 0.0f, 0.2f, 0.4f}},
        ConversionCase{"BgraToFloatPutsRedFirst", BGRA8, {51, 0, 255, 255}, RGBAF, {1.0f, 0.0f, 0.2f, 1.0f}},
        ConversionCase{"FloatToBgrPutsBlueFirst", RGBF, {1.0f, 0.0f, 0.2f}, BGR8, {51, 0, 255}},
        ConversionCase{
            "RgbFloatToRgbaFloatAddsOpaqueAlpha", RGBF, {0.1f, 0.2f, 0.3f}, RGBAF, {0.1f, 0.2f, 0.3f, 1.0f}},
        ConversionCase{"RToRgbaFillsZeros", R8, {9}, RGBA8, {9, 0, 0, 255}},
        ConversionCase{"RFloatToRg", RF, {0.5f}, RG8, {127, 0}},
        ConversionCase{"BgrToRTakesRed", BGR8, {10, 20, 30}, R8, {30}},
        ConversionCase{"RgbaToRFloat", RGBA8, {255, 1, 2, 3}, RF, {1.0f}},
        ConversionCase{"RgToRgbFloat", RG8, {255, 51}, RGBF, {1.0f, 0.2f, 0.0f}}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

TEST(Image, UpdatePixelFormat_LabelOnlyCasesAndRefusals) {
    Image img;
    ASSERT_TRUE(img.create(1, 1, 1, RGB8, true, true));
    std::uint8_t* before = img.get_u8_ptr();
    EXPECT_TRUE(img.update_pixel_format(RGB8));
    // Converting to the current format succeeds without reallocating, so pointers taken earlier
    // stay valid. A real conversion gives no such assurance.
    EXPECT_EQ(img.get_u8_ptr(), before);
    for (int f : {0, 8, 9, 10, 13})
        EXPECT_FALSE(img.update_pixel_format(pf(f)));
    EXPECT_EQ(img.pixel_format, RGB8);
    EXPECT_EQ(img.get_u8_ptr(), before);

    Image half;
    half.create(1, 1, 1, RGB16F, false, false);
    // With no pixels to convert, this source format is simply relabelled. The call returns true
    // yet leaves no float buffer, so success alone does not mean there are pixels to read.
    EXPECT_TRUE(half.update_pixel_format(RGBF));
    EXPECT_EQ(half.pixel_format, RGBF);
    EXPECT_EQ(half.get_f32_ptr(), nullptr);

    Image missing; // size but no pixels: nothing to read from
    missing.create(4, 4, 1, RGBA8, false, false);
    EXPECT_FALSE(missing.update_pixel_format(RGBAF));
    EXPECT_EQ(missing.pixel_format, RGBA8);
}

TEST(Image, UpdatePixelFormat_ReadsCodecPixelsAndKeepsThem) {
    std::uint8_t codec[3] = {255, 0, 51};
    Image img;
    img.create(1, 1, 1, RGB8, false, false);
    img.codec_pixels = codec;
    ASSERT_TRUE(img.update_pixel_format(RGBF));
    // The codec block is only read. The converted pixels go to a new float buffer, and the pointer
    // to the caller's bytes survives.
    EXPECT_EQ(img.codec_pixels, codec);
    EXPECT_FLOAT_EQ(img.get_f32_ptr()[2], 0.2f);
}

TEST(Image, UpdatePixelFormat_CoversEveryLayer) {
    Image img;
    ASSERT_TRUE(img.create(2, 2, 3, RGBA8, true, true));
    const float v[4] = {255, 0, 0, 255};
    // 2 * 2 * 3 = 12 pixels, so index 11 is the last one of the third layer. A conversion that
    // counted only width * height would stop after 4 pixels and miss it.
    ASSERT_TRUE(img.set_pixel_v2(11, v));
    ASSERT_TRUE(img.update_pixel_format(RGBF));
    float px[4];
    ASSERT_TRUE(img.get_pixel(11, px));
    EXPECT_EQ(px[0], 1.0f);
}

} // namespace
} // namespace qvk
