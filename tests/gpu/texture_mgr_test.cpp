// TextureMgr against real files: ImageMagick writes the images the manager
// loads through the "stb" codec and decodes the files it writes; a real
// TrueType font is baked into the glyph atlas. The registry, the codec list,
// the release rules and the GPU update go through the recording renderer.
#include "common/log_capture.h"
#include "common/reference_tools.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/recording_renderer.h"
#include "qvk/assets/image_codec_stb.h"
#include "qvk/core/plugin_mgr.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr.h"

using namespace qvk;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, not an error.
Bytes read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The second buffer carries no length, so it must hold at least a.size() bytes. The result is the
// largest gap at any single byte, not a sum: {10, 20} against {12, 15} gives 5.
int max_difference(const Bytes& a, const std::uint8_t* b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// A codec that leaves its pixels with itself, as outside codecs may: the
// manager must hand them back through free_image_resources.
class CodecOwningPixels : public ImageCodec {
public:
    // Static, so that the count does not depend on a codec object that the manager may already
    // have deleted. It carries over between tests, and a test that reads it sets it to zero first.
    static inline int frees = 0;
    CodecOwningPixels() {
        // This is the name a test passes to set_current_image_codec_name to have its loads go to
        // this codec.
        set_name("owning");
        set_type(PLUGIN_TYPE_IMAGE_CODEC);
    }
    // The file is never opened; only its name matters. A name containing "missing" fails before
    // the image is touched, and any other gives a 2x2 RGB picture with every byte 40.
    bool load_image_from_file(Image* image, const char* file, bool, PIXEL_FORMAT) override {
        if (std::strstr(file, "missing")) return false;
        image->cleanup();
        image->width = 2;
        image->height = 2;
        image->depth = 1;
        image->pixel_format = PIXEL_FORMAT_RGB_U8;
        // 2 * 2 pixels of 3 bytes make 12. The block is announced through codec_pixels alone, and
        // it must be released by this class with delete[], as it was allocated here.
        image->codec_pixels = new std::uint8_t[12];
        std::memset(image->codec_pixels, 40, 12);
        return true;
    }
    // Loads from memory, HDR loads and saving are refused, so this codec serves only the plain
    // file path.
    bool load_image_from_memory(Image*, const unsigned char*, std::uint64_t, bool, PIXEL_FORMAT) override {
        return false;
    }
    bool load_hdr_image_from_file(Image*, const char*, bool, PIXEL_FORMAT) override { return false; }
    bool load_hdr_image_from_memory(Image*, const unsigned char*, std::uint64_t, bool,
                                    PIXEL_FORMAT) override {
        return false;
    }
    bool save_image_to_file(Image*, const char*, const char*, const char*) override { return false; }
    bool free_image_resources(Image* image) override {
        if (!image->codec_pixels) return false;
        delete[] image->codec_pixels;
        // Clearing the pointer makes a second call for the same image answer false, so neither the
        // delete nor the count can happen twice for one block.
        image->codec_pixels = nullptr;
        ++frees;
        return true;
    }
};

class TextureMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qvk::test::make_temp_dir("texture_mgr");
        mgr_ = TextureMgr::get();
        mgr_->set_current_image_codec_name("stb");
        // The manager's reference is the only one to this codec. The pointer stays good until the
        // codecs are unregistered, and no test may delete it.
        stb_ = new ImageCodecStb();
        ASSERT_TRUE(mgr_->register_image_codec_plugin(stb_));
        // Tests compare against this count instead of zero, because the manager is a shared object
        // and may already list resources.
        base_count_ = mgr_->get_num_resources();
    }
    void TearDown() override {
        // Textures are killed before the codecs go, because pixels a codec still owns have to be
        // handed back to it.
        mgr_->kill_all_resources(nullptr, nullptr);
        mgr_->unregister_all_image_codec_plugins(); // the last reference: the codecs go
        // The manager outlives the fixture, and some tests choose another codec name; left in
        // place, that name would reach whatever runs next.
        mgr_->set_current_image_codec_name("stb");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    bool logged(const std::string& part) const { return log_.contains(part); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // ImageMagick turns raw RGBA bytes into `name`, in the format its extension names.
    std::string magick_write(const Bytes& rgba, int w, int h, const std::string& name,
                             const std::string& options = "") {
        const std::string out = path(name);
        EXPECT_TRUE(qvk::test::magick_write(rgba, w, h, out, options));
        return out;
    }
    Bytes magick_read(const std::string& file, const char* layout = "rgba") {
        Bytes pixels;
        EXPECT_TRUE(qvk::test::magick_read(file, &pixels, "", layout));
        return pixels;
    }

    // Each channel follows one coordinate: red and blue change with x, green and alpha with y.
    // Pixel (1, 0) is 50, 0, 235, 255 and pixel (0, 1) is 0, 70, 255, 225, so swapped rows,
    // columns or channels show up. In larger pictures the values wrap: red at x = 6 is 300 - 256 =
    // 44.
    static Bytes picture(int w, int h) {
        Bytes rgba;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                rgba.insert(rgba.end(), {std::uint8_t(x * 50), std::uint8_t(y * 70),
                                         std::uint8_t(255 - x * 20), std::uint8_t(255 - y * 30)});
        return rgba;
    }

    fs::path dir_;
    test::LogCapture log_;
    TextureMgr* mgr_ = nullptr;
    ImageCodecStb* stb_ = nullptr;
    std::uint64_t base_count_ = 0;
};

TEST_F(TextureMgrTest, LoadsFilesWrittenByImageMagickWithTheirPixels) {
    struct Case {
        const char* file;
        PIXEL_FORMAT format;
        // The largest gap allowed per byte. The lossless formats must match exactly, while two
        // JPEG decoders may round the same file differently.
        int tolerance;
        const char* options; // ImageMagick marks its TGA rows bottom-up unless told
    } cases[] = {{"a.png", PIXEL_FORMAT_RGBA_U8, 0, ""},
                 {"b.png", PIXEL_FORMAT_RGB_U8, 0, ""},
                 {"c.tga", PIXEL_FORMAT_RGBA_U8, 0, "-orient TopLeft"},
                 {"d.bmp", PIXEL_FORMAT_RGB_U8, 0, ""},
                 {"e.jpg", PIXEL_FORMAT_RGB_U8, 40, ""}};
    const int w = 5, h = 3;
    const Bytes rgba = picture(w, h);
    for (const Case& c : cases) {
        const std::string file = magick_write(rgba, w, h, c.file, c.options);
        Texture* tex = mgr_->create_texture_2d_from_file(file.c_str(), false, c.format);
        ASSERT_NE(tex, nullptr) << c.file;
        EXPECT_TRUE(mgr_->has_resource(tex)) << c.file;
        EXPECT_EQ(tex->get_ref(), 1) << c.file;
        EXPECT_EQ(tex->get_type(), TEXTURE_TYPE_2D);
        EXPECT_EQ(tex->get_width(), std::uint64_t(w));
        EXPECT_EQ(tex->get_height(), std::uint64_t(h));
        EXPECT_EQ(tex->get_pixel_format(), c.format);
        // The image remembers which codec made it, so that pixels lent by that codec can find
        // their way back.
        EXPECT_EQ(tex->get_image_ptr()->codec_id, stb_->get_id());
        EXPECT_EQ(mgr_->get_last_image_codec_plugin(), stb_);
        // The expected bytes come from ImageMagick's reading of the same file and not from
        // picture(), because the JPEG step has already changed the pixels. The layout must match
        // the requested format, or the comparison would run over bytes of another channel.
        const Bytes expected = c.format == PIXEL_FORMAT_RGB_U8 ? magick_read(file, "rgb") : magick_read(file);
        EXPECT_LE(max_difference(expected, tex->get_pixmap_u8_ptr()), c.tolerance) << c.file;
    }
}

TEST_F(TextureMgrTest, FallbackCodecLoadsWhenTheCurrentNameHasNoCodec) {
    const std::string file = magick_write(picture(2, 2), 2, 2, "f.png");
    // No codec of this name is registered by the fixture, so the load below has to fall back. The
    // null that follows is ignored and the name stays as it was.
    mgr_->set_current_image_codec_name("tinyexr");
    mgr_->set_current_image_codec_name(nullptr);
    EXPECT_STREQ(mgr_->get_current_image_codec_name(), "tinyexr");
    EXPECT_STREQ(mgr_->get_fallback_image_codec_name(), "stb");
    Texture* tex = mgr_->create_texture_2d_from_file(file.c_str(), false, PIXEL_FORMAT_RGBA_U8);
    ASSERT_NE(tex, nullptr);
    // Byte 4 is the red of pixel 1, x * 50 = 50, which shows that the fallback really decoded the
    // picture.
    EXPECT_EQ(tex->get_pixmap_u8_ptr()[4], 50);
}

TEST_F(TextureMgrTest, BadFilesGiveNullWithALogLineAndLeaveTheRegistryAsItWas) {
    const std::string good = magick_write(picture(16, 16), 16, 16, "good.png");
    const Bytes bytes = read_bytes(good);
    write_bytes(path("empty.png"), {});
    write_bytes(path("truncated.png"), Bytes(bytes.begin(), bytes.begin() + bytes.size() / 2));
    Bytes corrupt = bytes;
    // The first 8 bytes are the PNG signature. Keeping them lets the file pass as a PNG, so that
    // the load fails inside the decoder. Every later byte changes, since XOR with a value other
    // than zero never gives the same byte.
    for (std::size_t i = 8; i < corrupt.size(); ++i)
        corrupt[i] ^= 0x5A;
    write_bytes(path("corrupt.png"), corrupt);
    // The path exists, so a check for existence alone would let it through, yet there is no image
    // to read.
    fs::create_directories(path("directory.png"));
    for (const char* name : {"missing.png", "empty.png", "truncated.png", "corrupt.png", "directory.png"}) {
        // Cleared for each file, or the log line of the previous one would satisfy the check
        // below.
        log_.clear();
        EXPECT_EQ(mgr_->create_texture_2d_from_file(path(name).c_str(), false, PIXEL_FORMAT_RGB_U8), nullptr)
            << name;
        // A texture created for a load that then failed must not stay listed.
        EXPECT_EQ(mgr_->get_num_resources(), base_count_) << name;
        EXPECT_TRUE(logged("*** ")) << name;
    }
    EXPECT_EQ(mgr_->create_texture_2d_from_file(nullptr, false, PIXEL_FORMAT_RGB_U8), nullptr);
    EXPECT_EQ(mgr_->create_texture_2d_from_memory(const_cast<std::uint8_t*>(bytes.data()), 0, false,
                                                  PIXEL_FORMAT_RGB_U8),
              nullptr);
    EXPECT_EQ(mgr_->create_texture_2d_from_memory(corrupt.data(), corrupt.size(), false, PIXEL_FORMAT_RGB_U8),
              nullptr);
    EXPECT_EQ(mgr_->get_num_resources(), base_count_);

    // A failed load into an existing texture leaves its pixels alone.
    Texture* tex = mgr_->create_texture_2d(2, 2, PIXEL_FORMAT_R_U8, true);
    // Four pixels of one byte each, so this is the last one. Both the mark and the one-byte format
    // have to survive the failed load, which asks for RGB.
    tex->get_pixmap_u8_ptr()[3] = 9;
    EXPECT_FALSE(
        mgr_->load_texture_2d_from_file(tex, path("corrupt.png").c_str(), false, PIXEL_FORMAT_RGB_U8));
    EXPECT_EQ(tex->get_pixel_format(), PIXEL_FORMAT_R_U8);
    EXPECT_EQ(tex->get_pixmap_u8_ptr()[3], 9);
}

TEST_F(TextureMgrTest, MemoryAndRawLoads) {
    const std::string file = magick_write(picture(4, 2), 4, 2, "m.png");
    Bytes encoded = read_bytes(file);
    Texture* tex =
        mgr_->create_texture_2d_from_memory(encoded.data(), encoded.size(), false, PIXEL_FORMAT_RGBA_U8);
    ASSERT_NE(tex, nullptr);
    // PNG is lossless, so the result can be held against the source picture itself, alpha
    // included.
    EXPECT_EQ(max_difference(picture(4, 2), tex->get_pixmap_u8_ptr()), 0);

    Bytes raw = {1, 2, 3, 4, 5, 6};
    Texture* r = mgr_->create_texture_2d_from_raw_memory(raw.data(), 2, 1, PIXEL_FORMAT_RGB_U8);
    ASSERT_NE(r, nullptr);
    // 2 * 1 pixels of 3 bytes use all six bytes; the last one shows that the copy reached the end.
    EXPECT_EQ(r->get_pixmap_u8_ptr()[5], 6);
    EXPECT_EQ(r->get_type(), TEXTURE_TYPE_2D);
    const std::uint64_t before = mgr_->get_num_resources();
    EXPECT_EQ(mgr_->create_texture_2d_from_raw_memory(raw.data(), 0, 1, PIXEL_FORMAT_RGB_U8), nullptr);
    // 2^40 * 2^40 is 2^80, which wraps to 0 in 64 bits. A size computed without an overflow check
    // would look tiny, so the refusal has to come before any copying.
    EXPECT_EQ(mgr_->create_texture_2d_from_raw_memory(raw.data(), std::uint64_t(1) << 40,
                                                      std::uint64_t(1) << 40, PIXEL_FORMAT_RGB_U8),
              nullptr);
    EXPECT_EQ(mgr_->create_texture_2d_from_raw_memory(nullptr, 2, 1, PIXEL_FORMAT_RGB_U8), nullptr);
    EXPECT_EQ(mgr_->get_num_resources(), before);
}

TEST_F(TextureMgrTest, HdrLoadsGiveFloatPixels) {
    // One pure red pixel followed by one pure green pixel.
    const std::string file = magick_write({255, 0, 0, 255, 0, 255, 0, 255}, 2, 1, "h.hdr");
    auto* tex = mgr_->create_texture();
    ASSERT_TRUE(mgr_->load_hdr_texture_2d_from_file(tex, file.c_str(), false, PIXEL_FORMAT_RGB_F32));
    EXPECT_EQ(tex->get_pixel_format(), PIXEL_FORMAT_RGB_F32);
    ASSERT_NE(tex->get_pixmap_f32_ptr(), nullptr);
    // With three floats per pixel, index 0 is the red of the first pixel, 1 its green and 4 the
    // green of the second. The wide bounds leave room for the rounding of the HDR format.
    EXPECT_GT(tex->get_pixmap_f32_ptr()[0], 0.5f);
    EXPECT_LT(tex->get_pixmap_f32_ptr()[1], 0.1f);
    EXPECT_GT(tex->get_pixmap_f32_ptr()[4], 0.5f);
    Bytes encoded = read_bytes(file);
    auto* mem = mgr_->create_texture();
    ASSERT_TRUE(mgr_->load_hdr_texture_2d_from_memory(mem, encoded.data(), encoded.size(), false,
                                                      PIXEL_FORMAT_RGBA_F32));
    EXPECT_EQ(mem->get_pixel_format(), PIXEL_FORMAT_RGBA_F32);
    EXPECT_FALSE(
        mgr_->load_hdr_texture_2d_from_file(tex, path("missing.hdr").c_str(), false, PIXEL_FORMAT_RGB_F32));
    // The missing file leaves the earlier picture's format in place.
    EXPECT_EQ(tex->get_pixel_format(), PIXEL_FORMAT_RGB_F32);
}

TEST_F(TextureMgrTest, RegisteringAllCodecsTwiceHoldsEachOnce) {
    auto* second = new ImageCodecStb();
    second->set_name("stb_second");
    PluginMgr& plugins = PluginMgr::get();
    // The plug-in list is shared by the whole process, so the count is taken relative to what is
    // already there.
    const int before = plugins.get_num_plugins_by_type(PLUGIN_TYPE_IMAGE_CODEC);
    plugins.insert_plugin(stb_);
    plugins.insert_plugin(second);
    // The fixture registered stb_ already, and it still counts here: the answer is the number of
    // codecs found, not of those newly added. That is why the second call gives the same number.
    const std::uint64_t first = mgr_->register_all_image_codec_plugins();
    EXPECT_EQ(first, std::uint64_t(before) + 2);
    EXPECT_EQ(mgr_->register_all_image_codec_plugins(), first);
    EXPECT_EQ(stb_->get_ref(), 2); // the plug-in list and the manager
    EXPECT_EQ(second->get_ref(), 2);
    EXPECT_EQ(mgr_->get_image_codec_plugin("stb_second"), second);
    EXPECT_TRUE(mgr_->register_image_codec_plugin(second));
    // Registering a codec the manager already holds succeeds without taking another reference, so
    // one unregister is enough to let it go.
    EXPECT_EQ(second->get_ref(), 2);
    EXPECT_FALSE(mgr_->register_image_codec_plugin(nullptr));

    EXPECT_TRUE(mgr_->unregister_image_codec_plugin(second));
    // The manager's reference is gone and the plug-in list's remains. The second attempt fails
    // because the manager no longer knows the codec.
    EXPECT_EQ(second->get_ref(), 1);
    EXPECT_FALSE(mgr_->unregister_image_codec_plugin(second));
    EXPECT_FALSE(mgr_->unregister_image_codec_plugin(nullptr));
    // The shared list must not keep pointers to objects that are about to go. stb_ is still
    // registered and is left to the teardown, while second has no holder in the manager any more
    // and is deleted here.
    plugins.remove_plugin(stb_);
    plugins.remove_plugin(second);
    delete second;
}

TEST_F(TextureMgrTest, CubeFromFilesStopsAtTheFirstMissingFace) {
    const std::string face = magick_write(picture(4, 4), 4, 4, "face.png");
    // The gap at index 4 splits the cube: faces 0 to 3 load before it is reached and keep their
    // pixels, although the load as a whole fails.
    const char* files[6] = {face.c_str(), face.c_str(), face.c_str(), face.c_str(), nullptr, face.c_str()};
    Texture* tex = mgr_->create_texture();
    EXPECT_FALSE(mgr_->load_texture_cube_from_files(tex, files, false));
    // The texture has become a cube map even though the load failed, so false does not mean that
    // it is unchanged.
    EXPECT_EQ(tex->get_type(), TEXTURE_TYPE_CUBEMAP);
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(tex->get_cubemap_image_ptr(CUBEMAP_FACE(f))->width, 4u) << f;
    EXPECT_EQ(tex->get_cubemap_image_ptr(CUBEMAP_FACE_POSITIVE_Z)->width, 0u);
    // Faces are asked for RGB 8-bit whatever the file holds.
    EXPECT_EQ(tex->get_cubemap_image_ptr(CUBEMAP_FACE_POSITIVE_X)->pixel_format, PIXEL_FORMAT_RGB_U8);

    const std::uint64_t before = mgr_->get_num_resources();
    // Unlike the load into an existing texture, the create call drops its half-filled texture and
    // leaves the registry as it was.
    EXPECT_EQ(mgr_->create_texture_cube_from_files(files, false), nullptr);
    EXPECT_EQ(mgr_->get_num_resources(), before);
    files[4] = face.c_str();
    Texture* cube = mgr_->create_texture_cube_from_files(files, false);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->get_cubemap_size(), 4u);

    Bytes encoded = read_bytes(face);
    unsigned char* data[6];
    std::uint64_t sizes[6];
    // All six faces read the same buffer, which works because loading only reads from it. Setting
    // one size to 0 then breaks just that face, and the log line must name its index.
    for (int f = 0; f < 6; ++f)
        data[f] = encoded.data(), sizes[f] = encoded.size();
    sizes[2] = 0;
    log_.clear();
    EXPECT_EQ(mgr_->create_texture_cube_from_memory(data, sizes, false), nullptr);
    EXPECT_TRUE(logged("unable to load cubemap face 2 from memory buffer"));
    sizes[2] = encoded.size();
    EXPECT_NE(mgr_->create_texture_cube_from_memory(data, sizes, false), nullptr);
}

TEST_F(TextureMgrTest, WritesOnly2dTexturesAndImageMagickReadsThem) {
    Bytes raw = picture(3, 2);
    Texture* tex = mgr_->create_texture_2d_from_raw_memory(raw.data(), 3, 2, PIXEL_FORMAT_RGBA_U8);
    ASSERT_NE(tex, nullptr);
    const std::string out = path("out.png");
    ASSERT_TRUE(mgr_->write_texture_2d_to_file(tex, out.c_str(), "png", nullptr));
    // Raw pixels written as PNG and read back by another program must be the same bytes, alpha
    // included.
    EXPECT_EQ(magick_read(out), raw);

    Texture* cube = mgr_->create_texture_cube(2, PIXEL_FORMAT_RGB_U8, true);
    EXPECT_FALSE(mgr_->write_texture_2d_to_file(cube, path("cube.png").c_str(), "png", nullptr));
    // The refusal has to come before the file is opened, or an empty file would be left behind.
    EXPECT_FALSE(fs::exists(path("cube.png")));
    // The picture is fine here; it is the format name that the codec does not write.
    EXPECT_FALSE(mgr_->write_image_to_file(tex->get_image_ptr(), out.c_str(), "webp", nullptr));
    EXPECT_FALSE(mgr_->write_image_to_file(nullptr, out.c_str(), "png", nullptr));
}

TEST_F(TextureMgrTest, TrueTypeAtlasBakesGlyphsOrRefusesWithALogLine) {
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(fs::exists(font)) << "no " << font << ": the Debian package fonts-dejavu-core brings it";
    Texture* atlas = mgr_->create_texture_from_truetype_file(font, 24.0f, 512, 512);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->get_pixel_format(), PIXEL_FORMAT_R_U8);
    EXPECT_EQ(atlas->get_width(), 512u);
    EXPECT_EQ(atlas->get_type(), TEXTURE_TYPE_2D);
    const std::uint8_t* px = atlas->get_pixmap_u8_ptr();
    // The atlas holds one byte per pixel, so 512 * 512 bytes cover it. Counting bright pixels
    // shows that glyphs were drawn without tying the test to exact shapes.
    const auto lit = std::count_if(px, px + 512 * 512, [](std::uint8_t v) { return v > 128; });
    EXPECT_GT(lit, 2000);

    const Bytes font_bytes = read_bytes(font);
    // The cut file starts like a real font, but the tables its directory points to lie past the
    // end. The text file has no font signature, and five bytes are less than the 12 of the font
    // header.
    write_bytes(path("cut.ttf"), Bytes(font_bytes.begin(), font_bytes.begin() + 4096));
    write_bytes(path("text.ttf"), Bytes(300, 'x'));
    write_bytes(path("tiny.ttf"), Bytes(font_bytes.begin(), font_bytes.begin() + 5));
    // One texture serves all the cases. A successful bake would turn it into R_U8, so the RGB
    // format checked after each case shows that the refusal left it alone.
    Texture* tex = mgr_->create_texture_2d(2, 2, PIXEL_FORMAT_RGB_U8, true);
    // The first four fail because of the file. The others use a good font with bad sizes: glyphs
    // too large for 32x32, glyphs wider than 24, no width, 2^20 * 2^20 = 2^40 pixels, and a glyph
    // height of 0.
    struct Case {
        std::string file;
        float pixels;
        int w, h;
    } cases[] = {{path("missing.ttf"), 24, 256, 256},
                 {path("cut.ttf"), 24, 256, 256},
                 {path("text.ttf"), 24, 256, 256},
                 {path("tiny.ttf"), 24, 256, 256},
                 {font, 64, 32, 32},
                 // Glyphs wider than the atlas (stb would assert on them).
                 {font, 30, 24, 8192},
                 {font, 24, 0, 256},
                 {font, 24, 1 << 20, 1 << 20},
                 {font, 0, 256, 256}};
    for (const Case& c : cases) {
        log_.clear();
        EXPECT_FALSE(mgr_->load_texture_2d_from_truetype_file(tex, c.file.c_str(), c.pixels, c.w, c.h))
            << c.file << " " << c.w;
        EXPECT_TRUE(logged("*** ")) << c.file << " " << c.w;
        EXPECT_EQ(tex->get_pixel_format(), PIXEL_FORMAT_RGB_U8) << c.file;
    }
    EXPECT_FALSE(mgr_->load_texture_2d_from_truetype_file(tex, nullptr, 24, 64, 64));
}

TEST_F(TextureMgrTest, ReleaseAllFreesOnlyTheTexturesItReleases) {
    Texture* kept = mgr_->create_texture_2d(2, 2, PIXEL_FORMAT_RGB_U8, true);
    Texture* dropped = mgr_->create_texture_2d(2, 2, PIXEL_FORMAT_RGB_U8, true);
    kept->add_ref(); // someone else still draws with it
    // The id is read now because the pointer may not be used once the texture has been released.
    const int dropped_id = dropped->get_id();
    EXPECT_TRUE(mgr_->release_all_textures(nullptr, nullptr));
    EXPECT_TRUE(mgr_->has_resource(kept));
    EXPECT_FALSE(mgr_->has_resource(dropped_id));
    ASSERT_NE(kept->get_pixmap_u8_ptr(), nullptr);
    // A new texture starts with zeroed pixels; reading one shows that the memory is still there.
    EXPECT_EQ(kept->get_pixmap_u8_ptr()[0], 0);
    kept->remove_ref();

    EXPECT_EQ(mgr_->release_texture(nullptr, nullptr, nullptr), 0);
    kept->add_ref();
    // While someone else holds the texture, release_texture answers with the count and frees
    // nothing, and it does not lower the count either. The holder has to call remove_ref, which
    // brings 2 down to 1, and only then does the next release free it and give 0.
    EXPECT_EQ(mgr_->release_texture(nullptr, kept, nullptr), 2);
    EXPECT_NE(kept->get_pixmap_u8_ptr(), nullptr);
    kept->remove_ref();
    EXPECT_EQ(mgr_->release_texture(nullptr, kept, nullptr), 0);
    EXPECT_EQ(mgr_->get_num_resources(), base_count_);

    // Not listed: the manager holds no reference and touches nothing.
    auto* stranger = new Texture();
    ASSERT_TRUE(stranger->create_2d(1, 1, PIXEL_FORMAT_R_U8, true));
    // The answer -1 sets an unlisted texture apart from one that was freed, which gives 0. The
    // test created it and so has to release it itself.
    EXPECT_EQ(mgr_->release_texture(nullptr, stranger, nullptr), -1);
    EXPECT_NE(stranger->get_pixmap_u8_ptr(), nullptr);
    stranger->release(nullptr);
}

TEST_F(TextureMgrTest, GpuUpdateFromFileSendsTheDecodedPixelsOnly) {
    test::RecordingRenderer r;
    const std::string file = magick_write(picture(3, 3), 3, 3, "u.png");
    Texture* tex = mgr_->create_texture_2d(8, 8, PIXEL_FORMAT_RGB_U8, true);
    // Cleared after the creation, so that a set flag further down could only come from the update.
    tex->get_data_ptr()->pixels_changed = false;
    ASSERT_TRUE(mgr_->update_gpu_memory_from_file(&r, tex, file.c_str(), false, PIXEL_FORMAT_RGBA_U8));
    const test::RecordedCall* call = r.find("texture_2d_update_from_memory");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->ptr(0), tex->get_data_ptr());
    // The size sent is that of the decoded 3x3 file, not the 8x8 of the texture.
    EXPECT_EQ(call->integer(3), 3);
    EXPECT_EQ(call->integer(4), 3);
    EXPECT_EQ(call->integer(5), PIXEL_FORMAT_RGBA_U8);
    EXPECT_NE(call->ptr(6), nullptr);
    // The update changes the recorded format but keeps the texture's own size, as the file covers
    // only a part of it.
    EXPECT_EQ(tex->get_width(), 8u);
    EXPECT_EQ(tex->get_pixel_format(), PIXEL_FORMAT_RGBA_U8);
    // The old CPU pixels must not be sent over the new ones at the next bind.
    EXPECT_FALSE(tex->get_data_ptr()->pixels_changed);
    // Forgets the update itself, so that the count below holds only what the bind sends.
    r.clear_calls();
    EXPECT_TRUE(tex->bind(&r, 0));
    EXPECT_EQ(r.count("texture_2d_update"), 0u);

    // From here on the renderer refuses the update, and the manager has to pass that failure on to
    // its caller.
    r.set_answer("texture_2d_update_from_memory", false);
    EXPECT_FALSE(mgr_->update_gpu_memory_from_file(&r, tex, file.c_str(), false, PIXEL_FORMAT_RGBA_U8));
    EXPECT_FALSE(mgr_->update_gpu_memory_from_file(nullptr, tex, file.c_str(), false, PIXEL_FORMAT_RGBA_U8));
    EXPECT_FALSE(
        mgr_->update_gpu_memory_from_file(&r, tex, path("missing.png").c_str(), false, PIXEL_FORMAT_RGBA_U8));
}

TEST_F(TextureMgrTest, ArrayLayersLoadOnlyImagesOfTheArraysSize) {
    const std::string fits = magick_write(picture(4, 2), 4, 2, "fits.png");
    const std::string other = magick_write(picture(5, 5), 5, 5, "other.png");
    // Three layers of 4x2, with indices 0 to 2; index 3, used further down, is the first one out
    // of range.
    Texture* tex = mgr_->create_texture_2d_array(4, 2, 3, PIXEL_FORMAT_RGBA_U8, true);
    EXPECT_TRUE(mgr_->load_texture_2d_array_layer_from_file(tex, 1, fits.c_str(), false));
    EXPECT_EQ(max_difference(picture(4, 2), tex->get_data_ptr()->get_layer_pixmap_u8_ptr(1)), 0);
    log_.clear();
    EXPECT_FALSE(mgr_->load_texture_2d_array_layer_from_file(tex, 2, other.c_str(), false));
    EXPECT_TRUE(logged("*** "));
    // The refused 5x5 picture must not replace the layer's size, because all layers of an array
    // share one size.
    EXPECT_EQ(tex->get_data_ptr()->layers.get(2)->width, 4u);
    EXPECT_FALSE(mgr_->load_texture_2d_array_layer_from_file(tex, 3, fits.c_str(), false));

    // 4 * 2 pixels of 4 bytes make 32, so byte 31 is the last. The raw load is given no length,
    // and the caller must supply a full layer.
    Bytes raw(4 * 2 * 4, 200);
    EXPECT_TRUE(mgr_->load_texture_2d_array_layer_from_raw_memory(tex, 0, raw.data()));
    EXPECT_EQ(tex->get_data_ptr()->get_layer_pixmap_u8_ptr(0)[31], 200);
    EXPECT_FALSE(mgr_->load_texture_2d_array_layer_from_raw_memory(tex, 3, raw.data()));
}

TEST_F(TextureMgrTest, CodecOwnedPixelsOfImagesAndFacesGoBackToTheirCodec) {
    // The manager takes over the codec with the registration, so the test never deletes it; the
    // fixture's teardown lets it go.
    auto* owning = new CodecOwningPixels();
    ASSERT_TRUE(mgr_->register_image_codec_plugin(owning));
    mgr_->set_current_image_codec_name("owning");
    CodecOwningPixels::frees = 0;

    // No such file exists; the codec makes up its picture from any name.
    Texture* flat = mgr_->create_texture_2d_from_file("any.raw", false, PIXEL_FORMAT_RGB_U8);
    ASSERT_NE(flat, nullptr);
    // The codec set only codec_pixels, so reading 40 here shows that the texture gives access to
    // pixels it does not own.
    EXPECT_EQ(flat->get_pixmap_u8_ptr()[0], 40);
    // A second load hands the first pixels back before taking the new ones.
    EXPECT_TRUE(mgr_->load_texture_2d_from_file(flat, "again.raw", false, PIXEL_FORMAT_RGB_U8));
    EXPECT_EQ(CodecOwningPixels::frees, 1);
    EXPECT_EQ(mgr_->release_texture(nullptr, flat, nullptr), 0);
    EXPECT_EQ(CodecOwningPixels::frees, 2);

    // Each face gets a block of its own, so the release hands back six: 2 + 6 = 8.
    const char* files[6] = {"1", "2", "3", "4", "5", "6"};
    Texture* cube = mgr_->create_texture_cube_from_files(files, false);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(mgr_->release_texture(nullptr, cube, nullptr), 0);
    EXPECT_EQ(CodecOwningPixels::frees, 8);
}

} // namespace
