// Files that used to get past the stb codec's checks into stb_image's faults:
// Softimage PIC packets without their pixels (the decoder converted a freed
// buffer), a BMP compression field stb reads as negative (decoded as plain
// pixels that are not there), and JPEG byte streams that reached stb's own
// JPEG code (which writes past its Huffman table on damaged headers).
//
// stb's entry points are wrapped here: the library's calls bind to this
// executable's definitions first, so the wrappers see every byte stream the
// codec hands to stb and pass it on to Debian's libstb.
#include "common/bounded_child.h"
#include "common/log_capture.h"
#include "common/reference_tools.h"
#include "common/temp_dir.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qvk/assets/image.h"
#include "qvk/assets/image_codec_stb.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What stb's own format test takes for JPEG: 0xFF bytes, then 0xD8.
bool stb_takes_as_jpeg(const unsigned char* data, std::size_t size) {
    // Counts the leading 0xFF bytes, however many there are. The size bound ends the walk in a
    // buffer of nothing but 0xFF. FF FF D8 gives at = 2 and a match, while D8 alone gives at = 0
    // and none.
    std::size_t at = 0;
    while (at < size && data[at] == 0xff)
        ++at;
    return at > 0 && at < size && data[at] == 0xd8;
}

// Shared by the five wrappers below, which count through look_at, and by the JPEG tests, which set
// it back to zero before a measurement.
int g_jpeg_streams_seen_by_stb = 0;

// The size arrives as stb's signed int. Null and sizes of zero or less are dropped before the
// cast, since a negative int would turn into a huge std::size_t.
void look_at(const unsigned char* data, int size) {
    if (data && size > 0 && stb_takes_as_jpeg(data, static_cast<std::size_t>(size)))
        ++g_jpeg_streams_seen_by_stb;
}

// RTLD_NEXT searches the objects loaded after this executable, so it finds the library's function
// and not the wrapper of the same name. A plain call by name would come back to the wrapper
// without end.
template <typename F> F next_definition(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

// Default visibility and the unmangled C name are both needed for the library's call to bind here.
// If either is lost, the real function is called directly and the counter stays at zero without a
// test noticing.
__attribute__((visibility("default"))) int stbi_info_from_memory(stbi_uc const* buffer, int len, int* x,
                                                                 int* y, int* comp) {
    look_at(buffer, len);
    // Looked up once, on the first call. The function type is spelled out by hand and the cast
    // checks nothing, so it has to match the declaration in stb_image.h.
    static auto real =
        next_definition<int (*)(stbi_uc const*, int, int*, int*, int*)>("stbi_info_from_memory");
    return real(buffer, len, x, y, comp);
}

__attribute__((visibility("default"))) stbi_uc* stbi_load_from_memory(stbi_uc const* buffer, int len, int* x,
                                                                      int* y, int* comp, int req) {
    // Counted before the real decoder runs, so a stream is recorded even if decoding it then
    // fails.
    look_at(buffer, len);
    static auto real =
        next_definition<stbi_uc* (*)(stbi_uc const*, int, int*, int*, int*, int)>("stbi_load_from_memory");
    return real(buffer, len, x, y, comp, req);
}

__attribute__((visibility("default"))) float* stbi_loadf_from_memory(stbi_uc const* buffer, int len, int* x,
                                                                     int* y, int* comp, int req) {
    // The float loader has an entry point of its own, so without this wrapper float requests would
    // go by uncounted.
    look_at(buffer, len);
    static auto real =
        next_definition<float* (*)(stbi_uc const*, int, int*, int*, int*, int)>("stbi_loadf_from_memory");
    return real(buffer, len, x, y, comp, req);
}

__attribute__((visibility("default"))) int stbi_info_from_file(FILE* f, int* x, int* y, int* comp) {
    // The stream may not be at its start, so its position is kept and put back after the peek.
    // Otherwise stb would begin reading up to 64 bytes too late.
    const long at = std::ftell(f);
    unsigned char head[64];
    // A file shorter than 64 bytes gives a smaller count, and only the bytes read are looked at.
    // The seek that follows also clears the end-of-file mark such a read leaves.
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fseek(f, at, SEEK_SET);
    look_at(head, static_cast<int>(got));
    static auto real = next_definition<int (*)(FILE*, int*, int*, int*)>("stbi_info_from_file");
    return real(f, x, y, comp);
}

__attribute__((visibility("default"))) int stbi_info(char const* filename, int* x, int* y, int* comp) {
    // Peeks through a handle of its own, so the real function opens the file afresh. A file that
    // cannot be opened is not counted, and reporting it is left to the real function.
    if (FILE* f = std::fopen(filename, "rb")) {
        unsigned char head[64];
        look_at(head, static_cast<int>(std::fread(head, 1, sizeof head, f)));
        std::fclose(f);
    }
    static auto real = next_definition<int (*)(char const*, int*, int*, int*)>("stbi_info");
    return real(filename, x, y, comp);
}

} // extern "C"

namespace qvk {
namespace {

namespace fs = std::filesystem;

// Two digits make one byte, so "ffd8" gives FF D8. A last odd digit is dropped, and a pair that
// does not start with a hex digit makes std::stoi throw.
Bytes from_hex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Stream buffer iterators take raw bytes, so white space in a picture is kept. A file that cannot
// be opened gives an empty vector, which is why callers check sizes or decode under ASSERT.
Bytes read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces an existing file. The stream's destructor flushes and closes it, so the bytes are
// complete on disk when this returns.
void write_bytes(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Covers one to four channels in 8 bits, one, three and four in float, and a blue-first order, so
// a refusal is tested whichever output the caller asks for.
const PIXEL_FORMAT EVERY_REQUEST[] = {PIXEL_FORMAT_RGB_U8, PIXEL_FORMAT_RGBA_U8, PIXEL_FORMAT_R_U8,
                                      PIXEL_FORMAT_RG_U8,  PIXEL_FORMAT_RGB_F32, PIXEL_FORMAT_RGBA_F32,
                                      PIXEL_FORMAT_R_F32,  PIXEL_FORMAT_BGR_U8};

// --- Softimage PIC ------------------------------------------------------------------

// A 4 x 4 PIC header, one packet record of 8-bit R, G, B in `type`'s
// compression, then `pixels`.
Bytes pic(std::uint8_t type, const Bytes& pixels, std::uint8_t channels = 0xe0) {
    // The header is 104 bytes: the magic at 0, "PICT" at 88, then width and height as big-endian
    // 16-bit numbers at 92 and 94, of which only the low bytes need setting.
    Bytes b(104, 0);
    const std::uint8_t magic[] = {0x53, 0x80, 0xf6, 0x34};
    std::copy(std::begin(magic), std::end(magic), b.begin());
    std::copy_n("PICT", 4, b.begin() + 88);
    b[93] = 4; // width, big-endian
    b[95] = 4; // height
    // The packet record: 0 for no further record, 8 bits per channel, the compression, and the
    // channel mask, whose top three bits in 0xe0 stand for R, G and B. With no pixels the file is
    // 104 + 4 = 108 bytes.
    b.insert(b.end(), {0, 8, type, channels});
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// Pixel i of the 4 x 4 test picture, in R, G, B.
Bytes without_last(Bytes b, std::size_t n) {
    // Works on its own copy, so the caller's bytes stay whole for the next case. n must not exceed
    // the size, or the unsigned subtraction wraps to a huge length.
    b.resize(b.size() - n);
    return b;
}

Bytes pic_rgb() {
    Bytes out;
    // The sixteen pixels differ from each other and fit a byte without wrapping: pixel 15 is (240,
    // 240, 45). That makes 48 bytes, so a shifted or swapped channel shows in the comparison.
    for (int i = 0; i < 16; ++i)
        out.insert(out.end(), {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i * 3)});
    return out;
}

Bytes pic_mixed_runs() {
    // Each row: one run of four of a colour (0x83 = 4 repeats), that colour R, G, B.
    Bytes out;
    // The reds are 0, 60, 120 and 180, one for each row, in 4 x 4 = 16 bytes. Each run ends
    // exactly at the row's end.
    for (int row = 0; row < 4; ++row)
        out.insert(out.end(), {0x83, static_cast<std::uint8_t>(row * 60), 7, 9});
    return out;
}

struct PicCase {
    const char* name;
    Bytes bytes;
    // The text expected right after "[stb] unable to decode image: " in the log.
    const char* refusal; // null: decodes
};

TEST(StbCodecFaults, PicPacketsAreWalkedBeforeDecoding) {
    const Bytes rgb = pic_rgb();
    const Bytes runs = pic_mixed_runs();
    // The cut cases sit on edges: 47 of 48 pixel bytes, 14 of 16 run bytes, and 107 of 108 header
    // bytes. 0x84 means five repeats where 0x83 means four, one more than the row is wide. The
    // mask 0x00 names no channel, so the four bytes after it belong to nothing.
    const std::vector<PicCase> cases = {
        {"plain", pic(0, rgb), nullptr},
        {"runs", pic(2, runs), nullptr},
        // The header and its packet records, and no pixels: 108 bytes.
        {"no pixels", pic(0, {}), "the packets of the 4 x 4 picture are cut short"},
        {"one byte short", pic(0, without_last(rgb, 1)), "the data of the 4 x 4 picture is cut short"},
        {"runs cut short", pic(2, without_last(runs, 2)), "the data of the 4 x 4 picture is cut short"},
        {"packet record cut short", without_last(pic(0, {}), 1),
         "the packets of the 4 x 4 picture are cut short"},
        {"run past the row", pic(2, {0x84, 1, 2, 3}), "row 0 of the 4 x 4 picture runs past its width"},
        {"unknown compression", pic(3, rgb), "a packet of the 4 x 4 picture has no known compression"},
        // Pixels from no data at all.
        {"no channel", pic(0, {1, 2, 3, 4}, 0x00), "no channel in the packets of the 4 x 4 picture"},
    };
    ImageCodecStb stb;
    for (const PicCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes& bytes = c.bytes;
        // The decoder's fault killed the process: each request in a child.
        for (PIXEL_FORMAT format : EVERY_REQUEST) {
            // A failed EXPECT in the child would not reach the parent's test result, so the
            // outcome travels as an exit code: 0 is right, 1 a good file refused or of the wrong
            // size, 2 a bad file loaded or the image touched, 3 a refusal for another reason.
            const int code = qvk::test::run_in_bounded_child([&] {
                qvk::test::LogCapture log;
                Image image;
                const bool loaded =
                    stb.load_image_from_memory(&image, bytes.data(), bytes.size(), false, format);
                if (!c.refusal) return loaded && image.width == 4 && image.height == 4 ? 0 : 1;
                if (loaded || image.width != 0) return 2;
                return log.contains_prefix(std::string("[stb] unable to decode image: ") + c.refusal) ? 0 : 3;
            });
            EXPECT_EQ(code, 0) << "format " << format << " (-1: the process died)";
        }
    }
    // The pixels themselves, as the file holds them.
    Bytes plain = pic(0, rgb);
    // Decoded in this process, once the loop has run the same two files in children.
    Image image;
    ASSERT_TRUE(stb.load_image_from_memory(&image, plain.data(), plain.size(), false, PIXEL_FORMAT_RGB_U8));
    // 48 bytes must match in order. The ASSERT before it matters, since a failed load would leave
    // no pixels to read.
    EXPECT_EQ(Bytes(image.get_u8_ptr(), image.get_u8_ptr() + rgb.size()), rgb);
    const Bytes mixed = pic(2, runs);
    ASSERT_TRUE(stb.load_image_from_memory(&image, mixed.data(), mixed.size(), false, PIXEL_FORMAT_RGB_U8));
    // Row 3 starts at pixel 3 * 4 = 12, which is byte 36 at three bytes each, and its red is 3 *
    // 60 = 180. Had the second load left the first picture in place, this would read 192.
    EXPECT_EQ(image.get_u8_ptr()[3 * 12], 180); // row 3's red
}

// --- BMP compression field ----------------------------------------------------------

TEST(StbCodecFaults, BmpFieldsReadAsNegativeAreBoundLikePlainPixels) {
    // 8192 x 8192 at 24 bits, compression 0xFFFFFFFF, in 54 bytes.
    const Bytes claim = from_hex("424d36000000000000003600000028000000002000000020000001001800ffffffff" +
                                 std::string(40, '0'));
    // 34 bytes are spelled out and the 40 zero digits add 20, so this is a 14-byte file header and
    // a 40-byte info header with no pixel behind them. The claim would need 8192 * 8192 * 3 =
    // 201326592 bytes.
    ASSERT_EQ(claim.size(), 54u);
    ImageCodecStb stb;
    for (PIXEL_FORMAT format : {PIXEL_FORMAT_RGB_U8, PIXEL_FORMAT_RGBA_F32}) {
        qvk::test::LogCapture log;
        Image image;
        EXPECT_FALSE(stb.load_image_from_memory(&image, claim.data(), claim.size(), false, format));
        // The refusal comes before the image is given a size.
        EXPECT_EQ(image.width, 0u);
        EXPECT_TRUE(log.contains_prefix("[stb] unable to decode image: the header claims 8192 x 8192 pixels, "
                                        "more than its 54 bytes can hold"));
    }
    // Stored top-down (a negative height), the same claim: 8 x 4194316 pixels.
    Bytes top_down = claim;
    // Both numbers are little-endian: F4 FF BF FF is 0xFFBFFFF4, which as a signed int is
    // -4194316. They go to bytes 18 to 25, where the info header keeps width and height.
    const std::uint8_t fields[] = {8, 0, 0, 0, 0xf4, 0xff, 0xbf, 0xff}; // width 8, height -4194316
    std::copy(std::begin(fields), std::end(fields), top_down.begin() + 18);
    // Compression is cleared so that the negative height is the only odd field left, and this
    // refusal does not lean on the one tested above.
    std::fill(top_down.begin() + 30, top_down.begin() + 34, 0); // plain pixels
    ASSERT_EQ(top_down.size(), 54u);
    {
        qvk::test::LogCapture log;
        Image image;
        EXPECT_FALSE(
            stb.load_image_from_memory(&image, top_down.data(), top_down.size(), false, PIXEL_FORMAT_RGB_U8));
        EXPECT_TRUE(log.contains_prefix("[stb] unable to decode image: the header claims 8 x 4194316 pixels, "
                                        "more than its 54 bytes can hold"));
        int w = 0, h = 0;
        // The size query reports the height without its sign, so callers can multiply it as a
        // plain count.
        ASSERT_TRUE(ImageCodecStb::get_claimed_size(top_down.data(), top_down.size(), &w, &h));
        EXPECT_EQ(h, 4194316);
    }
    // A whole file with the same field still decodes: the decoder reads it plainly.
    const fs::path dir = qvk::test::make_temp_dir("stb_faults_bmp");
    const Bytes pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 8, 7, 255};
    ASSERT_TRUE(qvk::test::magick_write(pixels, 2, 2, dir / "plain.bmp"));
    Bytes bmp = read_bytes(dir / "plain.bmp");
    ASSERT_GT(bmp.size(), 34u);
    // Bytes 22 and 30 are patched below as height and compression, which holds for this header
    // layout, so the test stops if ImageMagick writes an unexpected one.
    ASSERT_EQ(bmp[14], 40) << "a BITMAPINFOHEADER";
    std::fill(bmp.begin() + 30, bmp.begin() + 34, 0xff);
    Image image;
    ASSERT_TRUE(stb.load_image_from_memory(&image, bmp.data(), bmp.size(), false, PIXEL_FORMAT_RGBA_U8));
    EXPECT_EQ(Bytes(image.get_u8_ptr(), image.get_u8_ptr() + 16), pixels);
    // The whole file top-down: its rows come out the other way round.
    bmp[22] = 0xfe, bmp[23] = bmp[24] = bmp[25] = 0xff; // height -2
    // The height is now 0xFFFFFFFE, or -2, while the stored pixels have not moved. The row stored
    // first, formerly the bottom one, is now read as the top.
    ASSERT_TRUE(stb.load_image_from_memory(&image, bmp.data(), bmp.size(), false, PIXEL_FORMAT_RGBA_U8));
    // Blue and (9, 8, 7) come first, then red and green: the two rows of `pixels` swapped, each
    // still running left to right.
    const Bytes flipped = {0, 0, 255, 255, 9, 8, 7, 255, 255, 0, 0, 255, 0, 255, 0, 255};
    EXPECT_EQ(Bytes(image.get_u8_ptr(), image.get_u8_ptr() + 16), flipped);
    fs::remove_all(dir);
}

// --- PNM header numbers ------------------------------------------------------------

TEST(StbCodecFaults, PnmHeaderNumbersBeyondAnIntAreRefused) {
    // 4294967297 wraps to 1 in the decoder's int.
    const std::string cases[] = {"P6\n4294967297 1\n255\n", "P5 1 4294967297 255\n", "P6 1 1 4294967551\n"};
    // The three headers put the oversized number in the width, the height and the maximum in turn.
    // The last, 4294967551, is 2^32 + 255 and would wrap to an ordinary 255.
    ImageCodecStb stb;
    for (const std::string& header : cases) {
        SCOPED_TRACE(header);
        Bytes bytes(header.begin(), header.end());
        // Enough pixel data for the 1 x 1 picture a wrapped header would describe. A size check
        // after the wrap would therefore pass, and only a check on the number itself can refuse.
        bytes.insert(bytes.end(), {10, 20, 30});
        qvk::test::LogCapture log;
        Image image;
        EXPECT_FALSE(
            stb.load_image_from_memory(&image, bytes.data(), bytes.size(), false, PIXEL_FORMAT_RGB_U8));
        EXPECT_TRUE(
            log.contains_prefix("[stb] unable to decode image: a number in the PNM header is beyond"));
        int w = 0, h = 0;
        // The size query has to refuse as well, or a caller would be told the wrapped size.
        EXPECT_FALSE(ImageCodecStb::get_claimed_size(bytes.data(), bytes.size(), &w, &h));
    }
    // Leading zeros are no overflow.
    const std::string zeros = "P6 000000000001 0000000000001 00000000255\n";
    // The numbers have up to thirteen digits but small values, so a limit on digits instead of on
    // value would fail here.
    Bytes bytes(zeros.begin(), zeros.end());
    bytes.insert(bytes.end(), {10, 20, 30});
    Image image;
    ASSERT_TRUE(stb.load_image_from_memory(&image, bytes.data(), bytes.size(), false, PIXEL_FORMAT_RGB_U8));
    EXPECT_EQ(Bytes(image.get_u8_ptr(), image.get_u8_ptr() + 3), Bytes({10, 20, 30}));
}

// --- JPEG byte streams --------------------------------------------------------------

class JpegStreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qvk::test::make_temp_dir("stb_faults_jpeg");
        // The counter is global and outlives a test, so what earlier tests counted is cleared.
        g_jpeg_streams_seen_by_stb = 0;
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a failed cleanup cannot break the
        // teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Everything the codec does with bytes, from memory and from a file.
    void run_every_entry(const Bytes& bytes, const std::string& name) {
        // Results are ignored on purpose: damaged streams may be refused, and the caller only
        // reads the counter afterwards. The file is written first because two of the calls below
        // read it by path.
        const fs::path file = dir_ / name;
        write_bytes(file, bytes);
        int w = 0, h = 0;
        ImageCodecStb::get_claimed_size(bytes.data(), bytes.size(), &w, &h);
        ImageCodecStb::get_claimed_size_of_file(file.c_str(), &w, &h);
        // An 8-bit and a float request, each through three loads, so the separate 8-bit and float
        // entry points of stb would both be noticed. Fresh images keep one load from affecting the
        // next.
        for (PIXEL_FORMAT format : {PIXEL_FORMAT_RGB_U8, PIXEL_FORMAT_RGBA_F32}) {
            Image image;
            stb_.load_image_from_memory(&image, bytes.data(), bytes.size(), false, format);
            Image hdr;
            stb_.load_hdr_image_from_memory(&hdr, bytes.data(), bytes.size(), false, format);
            Image from_file;
            stb_.load_image_from_file(&from_file, file.c_str(), false, format);
        }
    }

    fs::path dir_;
    ImageCodecStb stb_;
};

TEST_F(JpegStreamsTest, NoJpegStreamReachesStb) {
    // 16 x 16 RGBA, 1024 bytes of a repeatable pattern.
    const Bytes noise = [] {
        Bytes b;
        for (int i = 0; i < 16 * 16 * 4; ++i)
            b.push_back(static_cast<std::uint8_t>((i * 7919) >> 3));
        return b;
    }();
    ASSERT_TRUE(qvk::test::magick_write(noise, 16, 16, dir_ / "ref.jpg"));
    const Bytes jpeg = read_bytes(dir_ / "ref.jpg");
    Bytes padded = jpeg;
    // The stream now starts FF FF D8, which stb's own test still takes for JPEG, so a codec check
    // for FF D8 at the very start would let it through.
    padded.insert(padded.begin(), 0xff);
    // A Huffman table segment of length 0x13 = 19: two length bytes, one table number and sixteen
    // code counts. The first two counts are 255 each, 510 codes in a table that can hold 256.
    const Bytes damaged_table = from_hex("ffd8ffc4001300ffff0000000000000000000000000000ffd900");
    ASSERT_EQ(damaged_table.size(), 26u);
    const std::pair<const char*, Bytes> cases[] = {
        {"whole.jpg", jpeg}, {"fill_byte.jpg", padded}, {"damaged_table.jpg", damaged_table}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Cleared for each stream, so a failure names the one that got through.
        g_jpeg_streams_seen_by_stb = 0;
        run_every_entry(bytes, name);
        EXPECT_EQ(g_jpeg_streams_seen_by_stb, 0);
    }
}

TEST_F(JpegStreamsTest, FillBytesBeforeTheStartMarkerDecodeAsTheFileWithout) {
    Bytes rgb;
    for (int i = 0; i < 24 * 24; ++i)
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i * 5), static_cast<std::uint8_t>(i * 11 >> 2),
                               static_cast<std::uint8_t>(255 - i / 3)});
    ASSERT_TRUE(qvk::test::magick_write(rgb, 24, 24, dir_ / "ref.jpg", "", "rgb"));
    const Bytes jpeg = read_bytes(dir_ / "ref.jpg");
    // The unpadded decode is the reference. Comparing with it, and not with `rgb`, leaves JPEG's
    // own loss out of the test.
    Image plain;
    ASSERT_TRUE(stb_.load_image_from_memory(&plain, jpeg.data(), jpeg.size(), false, PIXEL_FORMAT_RGB_U8));
    int w = 0, h = 0;
    for (std::size_t fill : {1, 3}) {
        SCOPED_TRACE(fill);
        Bytes padded = jpeg;
        // Inserts `fill` copies in front, so D8 is preceded by two or four FF bytes in all.
        padded.insert(padded.begin(), fill, 0xff);
        Image image;
        ASSERT_TRUE(
            stb_.load_image_from_memory(&image, padded.data(), padded.size(), false, PIXEL_FORMAT_RGB_U8));
        ASSERT_EQ(image.width, 24u);
        EXPECT_EQ(Bytes(image.get_u8_ptr(), image.get_u8_ptr() + rgb.size()),
                  Bytes(plain.get_u8_ptr(), plain.get_u8_ptr() + rgb.size()));
        ASSERT_TRUE(ImageCodecStb::get_claimed_size(padded.data(), padded.size(), &w, &h));
        EXPECT_EQ(w, 24);
        EXPECT_EQ(h, 24);
        write_bytes(dir_ / "padded.jpg", padded);
        // Cleared so that the answer of the memory query above cannot pass for the answer of the
        // file query.
        w = h = 0;
        ASSERT_TRUE(ImageCodecStb::get_claimed_size_of_file((dir_ / "padded.jpg").c_str(), &w, &h));
        EXPECT_EQ(w, 24);
        EXPECT_EQ(h, 24);
    }
    // The damaged table is no picture for either reader.
    const Bytes damaged_table = from_hex("ffd8ffc4001300ffff0000000000000000000000000000ffd900");
    // The stream has a start marker but no frame header, so there is no size to report.
    EXPECT_FALSE(ImageCodecStb::get_claimed_size(damaged_table.data(), damaged_table.size(), &w, &h));
}

// The decoder writes RGB and RGBA (and grey from grey) itself; the other
// requests are converted from its RGB. Both must agree.
TEST_F(JpegStreamsTest, EveryRequestAgreesWithTheRgbDecode) {
    Bytes rgb;
    for (int i = 0; i < 20 * 12; ++i)
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(200 - i / 2),
                               static_cast<std::uint8_t>(i * 7 >> 1)});
    // The first pass writes a colour file, the second a grey one, to reach the grey-from-grey path
    // as well.
    for (const char* options : {"", "-colorspace gray"}) {
        SCOPED_TRACE(options);
        ASSERT_TRUE(qvk::test::magick_write(rgb, 20, 12, dir_ / "ref.jpg", options, "rgb"));
        const Bytes jpeg = read_bytes(dir_ / "ref.jpg");
        // The pixels are copied out because the image ends with the lambda. EXPECT is used since
        // ASSERT cannot leave a function that returns a value. The length follows the format
        // actually delivered, so a wrong one shows in the size checks below.
        const auto decode = [&](PIXEL_FORMAT format) {
            Image image;
            EXPECT_TRUE(stb_.load_image_from_memory(&image, jpeg.data(), jpeg.size(), false, format));
            const std::uint64_t n = image.width * image.height * image.get_pixel_format_size();
            return Bytes(image.get_u8_ptr(), image.get_u8_ptr() + n);
        };
        const Bytes three = decode(PIXEL_FORMAT_RGB_U8), four = decode(PIXEL_FORMAT_RGBA_U8);
        const Bytes two = decode(PIXEL_FORMAT_RG_U8), one = decode(PIXEL_FORMAT_R_U8);
        ASSERT_EQ(three.size(), 20u * 12 * 3);
        ASSERT_EQ(four.size(), 20u * 12 * 4);
        ASSERT_EQ(one.size(), 20u * 12);
        int wrong = 0;
        for (std::size_t i = 0; i < 20 * 12; ++i) {
            const std::uint8_t* p = &three[i * 3];
            // The weights add up to 256, so the shift by 8 divides by their sum: white stays 255,
            // a grey pixel keeps its value, and pure red gives 255 * 77 >> 8 = 76.
            const int grey = (p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8;
            // A pixel adds at most one here and one below. Counting them gives a single failure
            // with a number in place of hundreds of lines.
            wrong += four[i * 4] != p[0] || four[i * 4 + 1] != p[1] || four[i * 4 + 2] != p[2] ||
                     four[i * 4 + 3] != 255;
            wrong += one[i] != grey || two[i * 2] != grey || two[i * 2 + 1] != 255;
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
} // namespace qvk
