// Pixels that the "stb" codec lends to a texture instead of copying them:
// each decoded block must go back to the codec exactly once, whichever way
// the texture ends (released, reloaded, killed, converted, copied). A block
// freed twice or never is caught by AddressSanitizer; the counting codec
// shows that the block really went through free_image_resources. The PNG
// files come from ImageMagick.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/reference_tools.h"
#include "qvk/assets/image_codec_stb.h"
#include "qvk/core/log_mgr.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr.h"

using namespace qvk;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The real codec, counting what it is handed back.
class CountingStb : public ImageCodecStb {
public:
    int returned = 0;
    // The base class runs first and its answer decides the count: a call for an image that holds
    // no lent block gives false and is not counted, so returned is the number of blocks that
    // really went back.
    bool free_image_resources(Image* image) override {
        const bool freed = ImageCodecStb::free_image_resources(image);
        if (freed) ++returned;
        return freed;
    }
};

class TextureCodecPixelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // Two random numbers in the name keep runs at the same time out of each other's directory.
        dir_ =
            fs::temp_directory_path() / ("qvk_codec_pixels_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_);
        LogMgr::get().start(nullptr, true);
        mgr_ = TextureMgr::get();
        mgr_->set_current_image_codec_name("stb");
        stb_ = new CountingStb();
        ASSERT_TRUE(mgr_->register_image_codec_plugin(stb_));
        stb_->add_ref(); // kept past unregistering, to read the count
        // Red and blue differ in every pixel, so a swapped channel order cannot pass unseen. Pixel
        // 1, for example, is 7, 254, 36; the values wrap at 256, so blue of pixel 9 is 284 - 256 =
        // 28.
        for (int i = 0; i < kW * kH; ++i)
            rgb_.insert(rgb_.end(), {std::uint8_t(i * 7), std::uint8_t(255 - i), std::uint8_t(i * 31 + 5)});
        png_ = path("picture.png");
        ASSERT_TRUE(qvk::test::magick_write(rgb_, kW, kH, png_, "", "rgb"));
    }
    void TearDown() override {
        // The textures go first, while the codec is still registered to take back the blocks they
        // hold. The fixture's own reference goes last, since it is what keeps stb_ alive after the
        // manager has let go.
        mgr_->kill_all_resources(nullptr, nullptr);
        mgr_->unregister_all_image_codec_plugins();
        stb_->release();
        std::error_code ec;
        // With the error code, a directory that cannot be removed does not throw out of the
        // teardown.
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    Bytes file_bytes() const {
        std::ifstream in(png_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Channel c of pixel i as the texture reads it back, in 0..255.
    static int texel(Texture* t, int i, int c) {
        float v[4] = {};
        // No byte equals -1, so a failed read shows up as a mismatch in the caller's comparison.
        if (!t->get_texel_1d(static_cast<std::uint64_t>(i), v)) return -1;
        // Adding 0.5 rounds to the nearest byte. Byte 36 comes back as 36/255, and that times 255
        // may land just under 36, which a plain cast would cut to 35.
        return static_cast<int>(v[c] * 255.0f + 0.5f);
    }
    void expect_picture(Texture* t, bool blue_first) const {
        for (int i = 0; i < kW * kH; ++i)
            for (int c = 0; c < 3; ++c) {
                // With blue first, channel 0 of the texture is compared with channel 2 of the
                // source: for pixel 1 that is rgb_[5], which is 36. A failed ASSERT here leaves
                // only this helper, and the calling test goes on.
                const int want = rgb_[static_cast<std::size_t>(i * 3 + (blue_first ? 2 - c : c))];
                ASSERT_EQ(texel(t, i, c), want) << "pixel " << i << " channel " << c;
            }
    }

    // A row of 5 RGB pixels takes 15 bytes, not a multiple of four, so any row padding would shift
    // the pixels of the later rows.
    static constexpr int kW = 5, kH = 3;
    fs::path dir_;
    TextureMgr* mgr_ = nullptr;
    CountingStb* stb_ = nullptr;
    Bytes rgb_;
    std::string png_;
};

TEST_F(TextureCodecPixelsTest, LoadedTextureShowsTheDecodersBlockAndReturnsItOnceOnRelease) {
    Texture* t = mgr_->create_texture_2d_from_file(png_.c_str(), false, PIXEL_FORMAT_RGB_U8);
    ASSERT_NE(t, nullptr);
    const Image* img = t->get_image_ptr();
    ASSERT_NE(img->codec_pixels, nullptr);
    EXPECT_EQ(img->pixels_u8, img->codec_pixels); // no copy was made
    EXPECT_EQ(img->get_codec_id(), stb_->get_id());
    expect_picture(t, false);

    // A reload hands the first block back before showing the new one.
    Bytes bytes = file_bytes();
    ASSERT_TRUE(mgr_->load_texture_2d_from_memory(t, bytes.data(), bytes.size(), false, PIXEL_FORMAT_RGB_U8));
    EXPECT_EQ(stb_->returned, 1);
    expect_picture(t, false);
    // The answer is the number of references left. Two decodes were made, so two blocks are back
    // in the end.
    EXPECT_EQ(mgr_->release_texture(nullptr, t, nullptr), 0);
    EXPECT_EQ(stb_->returned, 2);
}

TEST_F(TextureCodecPixelsTest, TexturesFreedWithoutTheReleaseStillReturnTheirBlocks) {
    Texture* killed = mgr_->create_texture_2d_from_file(png_.c_str(), false, PIXEL_FORMAT_RGBA_U8);
    Texture* reset = mgr_->create_texture_2d_from_file(png_.c_str(), false, PIXEL_FORMAT_R_U8);
    ASSERT_NE(killed, nullptr);
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(mgr_->kill_resource(nullptr, killed, nullptr));
    EXPECT_EQ(stb_->returned, 1);
    // Resetting the data gives the block back but leaves the texture in the manager's registry.
    // The kill below therefore meets it again and must not return the block a second time.
    EXPECT_TRUE(reset->init_texture_data(nullptr));
    EXPECT_EQ(stb_->returned, 2);
    mgr_->kill_all_resources(nullptr, nullptr);
    EXPECT_EQ(stb_->returned, 2);
}

TEST_F(TextureCodecPixelsTest, ConversionGivesOwnPixelsAndReturnsTheBlockAtOnce) {
    // The decoder's pixels must be reordered for BGR. The result lives in the image's own memory,
    // so the block is already back when the load returns, and the release below adds nothing to
    // the count.
    Texture* t = mgr_->create_texture_2d_from_file(png_.c_str(), false, PIXEL_FORMAT_BGR_U8);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(stb_->returned, 1);
    const Image* img = t->get_image_ptr();
    EXPECT_EQ(img->codec_pixels, nullptr);
    ASSERT_NE(img->pixels_u8, nullptr);
    EXPECT_EQ(img->pixel_format, PIXEL_FORMAT_BGR_U8);
    expect_picture(t, true);
    EXPECT_EQ(mgr_->release_texture(nullptr, t, nullptr), 0);
    EXPECT_EQ(stb_->returned, 1);
}

TEST_F(TextureCodecPixelsTest, CopiesOfALoadedTextureOwnTheirPixels) {
    Texture* loaded = mgr_->create_texture_2d_from_file(png_.c_str(), false, PIXEL_FORMAT_RGB_U8);
    ASSERT_NE(loaded, nullptr);
    Texture* copy = mgr_->create_texture();
    ASSERT_TRUE(copy->load_from_image(loaded->get_image_ptr()));
    EXPECT_EQ(copy->get_image_ptr()->codec_pixels, nullptr);
    EXPECT_NE(copy->get_image_ptr()->pixels_u8, loaded->get_image_ptr()->pixels_u8);
    // The record is a separate copy that lives to the end of the test. If it carried codec_pixels
    // along, two owners would hold the same block.
    TextureData record(*loaded->get_data_ptr());
    EXPECT_EQ(record.image.codec_pixels, nullptr);

    EXPECT_EQ(mgr_->release_texture(nullptr, loaded, nullptr), 0);
    EXPECT_EQ(stb_->returned, 1);
    // The copies still read the picture after the block went back.
    expect_picture(copy, false);
    // Byte 3 is the red of pixel 1, which is 7.
    EXPECT_EQ(record.image.pixels_u8[3], rgb_[3]);
    EXPECT_EQ(mgr_->release_texture(nullptr, copy, nullptr), 0);
    EXPECT_EQ(stb_->returned, 1);
}

TEST_F(TextureCodecPixelsTest, FacesAndLayersReturnEachBlockOnce) {
    const char* files[6] = {png_.c_str(), png_.c_str(), png_.c_str(),
                            png_.c_str(), png_.c_str(), png_.c_str()};
    Texture* cube = mgr_->create_texture_cube_from_files(files, false);
    ASSERT_NE(cube, nullptr);
    // The same file six times still means six decodes and six separate blocks, all held while the
    // cube lives.
    EXPECT_EQ(stb_->returned, 0);
    EXPECT_EQ(mgr_->release_texture(nullptr, cube, nullptr), 0);
    EXPECT_EQ(stb_->returned, 6);

    // Layer 0 keeps the decoder's format; layer 1 converts and so holds no block.
    Texture* array = mgr_->create_texture_2d_array(kW, kH, 2, PIXEL_FORMAT_RGB_U8, true);
    ASSERT_NE(array, nullptr);
    ASSERT_TRUE(mgr_->load_texture_2d_array_layer_from_file(array, 0, png_.c_str(), false));
    // The layer's own format decides what the load produces, so changing it by hand forces the
    // conversion for this layer alone.
    array->get_data_ptr()->layers.layers[1].pixel_format = PIXEL_FORMAT_BGR_U8;
    ASSERT_TRUE(mgr_->load_texture_2d_array_layer_from_file(array, 1, png_.c_str(), false));
    // Six from the cube and one from the converted layer; the block of layer 0 is still out and
    // makes it 8 at the release.
    EXPECT_EQ(stb_->returned, 7);
    EXPECT_EQ(array->get_data_ptr()->layers.layers[1].codec_pixels, nullptr);
    // In BGR the first byte is the blue of pixel 0, rgb_[2], which is 5.
    EXPECT_EQ(array->get_data_ptr()->get_layer_pixmap_u8_ptr(1)[0], rgb_[2]);
    EXPECT_EQ(mgr_->release_texture(nullptr, array, nullptr), 0);
    EXPECT_EQ(stb_->returned, 8);
}

TEST_F(TextureCodecPixelsTest, DirectDecodesOwnTheirPixelsAndLendOnlyToImagesMarkedForTheCodec) {
    Image plain;
    ASSERT_TRUE(stb_->load_image_from_file(&plain, png_.c_str(), false, PIXEL_FORMAT_RGB_U8));
    EXPECT_EQ(plain.codec_pixels, nullptr);
    EXPECT_TRUE(plain.owns);
    // Nothing was lent, so there is nothing to take back and the counter stays at 0.
    EXPECT_FALSE(stb_->free_image_resources(&plain));

    Image marked;
    // The codec id on the image is the mark that lets the codec lend its block; without it the
    // decode above copied.
    marked.set_codec_id(stb_->get_id());
    ASSERT_TRUE(stb_->load_image_from_file(&marked, png_.c_str(), false, PIXEL_FORMAT_RGB_U8));
    ASSERT_NE(marked.codec_pixels, nullptr);
    EXPECT_EQ(marked.pixels_u8, marked.codec_pixels);
    EXPECT_EQ(marked.pixels_u8[4], rgb_[4]);
    // A second decode keeps the first block (it would be lost) and copies.
    std::uint8_t* first = marked.codec_pixels;
    ASSERT_TRUE(stb_->load_image_from_file(&marked, png_.c_str(), false, PIXEL_FORMAT_RGBA_U8));
    EXPECT_EQ(marked.codec_pixels, first);
    EXPECT_NE(marked.pixels_u8, first);
    // Byte 7 is the alpha of pixel 1. The file was written from RGB, so the decoder fills in full
    // opacity.
    EXPECT_EQ(marked.pixels_u8[7], 255);
    EXPECT_TRUE(stb_->free_image_resources(&marked));
    EXPECT_EQ(marked.codec_pixels, nullptr);
    EXPECT_NE(marked.pixels_u8, nullptr); // its own copy stays

    // Float pixels are never lent: the image frees them itself.
    Image floats;
    floats.set_codec_id(stb_->get_id());
    ASSERT_TRUE(stb_->load_image_from_file(&floats, png_.c_str(), false, PIXEL_FORMAT_RGB_F32));
    EXPECT_EQ(floats.codec_pixels, nullptr);
    EXPECT_NE(floats.pixels_f32, nullptr);
    // Only the block of the marked image was counted, neither the plain image nor the float one.
    EXPECT_EQ(stb_->returned, 1);
}

} // namespace
