// Textures from encoded images are refused from their header when the
// picture cannot be one: a header claiming more than its bytes hold, or a
// size beyond the largest texture of the listed renderer.
#include "common/log_capture.h"
#include "common/recording_renderer.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qvk/assets/image_codec_stb.h"
#include "qvk/core/plugin_mgr.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr.h"

using namespace qvk;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A renderer that tells its largest texture side, as a GL renderer does with
// a context current.
class SmallTextureRenderer : public test::RecordingRenderer {
public:
    // With a limit of 32, the pictures below probe both sides of the edge: 32 must pass, 33 and 64
    // must not.
    int get_max_texture_size() override { return 32; }
};

// TextureMgr and PluginMgr are reached through get() and outlive a single test, so what a test
// adds to them must be taken out again in TearDown, or the next test would start with a leftover
// codec, texture or size limit.
class TextureSizeLimitTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qvk::test::make_temp_dir("texture_size_limit");
        mgr_ = TextureMgr::get();
        mgr_->set_current_image_codec_name("stb");
        stb_ = new ImageCodecStb();
        ASSERT_TRUE(mgr_->register_image_codec_plugin(stb_));
    }
    void TearDown() override {
        // The renderer leaves the plug-in list before it is deleted, so the list never points at a
        // freed object. It is null in tests that never call list_renderer().
        if (renderer_) PluginMgr::get().remove_plugin(renderer_);
        delete renderer_;
        mgr_->kill_all_resources(nullptr, nullptr);
        mgr_->unregister_all_image_codec_plugins();
        // The error_code form keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // ImageMagick writes a PNG of the given size.
    std::string png(int w, int h) {
        const fs::path out = dir_ / ("p" + std::to_string(w) + "x" + std::to_string(h) + ".png");
        const std::string command = "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                    " gradient: png:" + out.string() + " 2>/dev/null";
        // A function that returns a value cannot use ASSERT_*, so a failed convert is only noted
        // here and the test goes on with a path that may not exist. The command is printed because
        // its own error output is discarded.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out.string();
    }
    static Bytes read_bytes(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void list_renderer() {
        // The pointer is stored before the insertion is checked, so TearDown frees the renderer
        // even when the plug-in manager refuses it.
        renderer_ = new SmallTextureRenderer();
        ASSERT_TRUE(PluginMgr::get().insert_plugin(renderer_));
    }
    // Takes the same file through both entry points, from memory and from disk. They must agree: a
    // picture accepted by just one of them is reported as a failure and answers false.
    bool loads(const std::string& file) {
        Bytes bytes = read_bytes(file);
        Texture* from_memory =
            mgr_->create_texture_2d_from_memory(bytes.data(), bytes.size(), false, PIXEL_FORMAT_RGBA_U8);
        Texture* from_file = mgr_->create_texture_2d_from_file(file.c_str(), false, PIXEL_FORMAT_RGBA_U8);
        EXPECT_EQ(from_memory != nullptr, from_file != nullptr) << file;
        return from_memory && from_file;
    }

    fs::path dir_;
    TextureMgr* mgr_ = nullptr;
    ImageCodecStb* stb_ = nullptr;
    SmallTextureRenderer* renderer_ = nullptr;
};

TEST_F(TextureSizeLimitTest, TinyBmpClaimingHugeSizeGivesNoTexture) {
    const fs::path file = dir_ / "claim.bmp";
    ASSERT_EQ(std::system(("convert -size 2x2 xc:red -alpha off bmp3:" + file.string()).c_str()), 0);
    Bytes bytes = read_bytes(file.string());
    // 14 bytes of file header, 40 of info header and two rows of 2 x 3 bytes, each padded to 8,
    // make 70. The check guarantees the layout that the fixed offsets below rely on.
    ASSERT_EQ(bytes.size(), 70u);
    for (std::size_t at : {18u, 22u}) // width and height: 20000
        bytes[at] = 0x20, bytes[at + 1] = 0x4e, bytes[at + 2] = 0, bytes[at + 3] = 0;
    // The four bytes are little-endian: 0x20 + 0x4e x 256 = 32 + 19968 = 20000.
    qvk::test::LogCapture log;
    EXPECT_EQ(mgr_->create_texture_2d_from_memory(bytes.data(), bytes.size(), false, PIXEL_FORMAT_RGBA_U8),
              nullptr);
    EXPECT_TRUE(log.contains_prefix("[stb] unable to decode image: the header claims 20000 x 20000 pixels"));
}

TEST_F(TextureSizeLimitTest, ImagesBeyondTheRenderersLargestTextureAreRefusedWithALine) {
    // One picture breaks the limit by width, one by height and by a single pixel, and the last
    // sits exactly on it.
    const std::string wide = png(64, 4), tall = png(4, 33), small = png(32, 32);
    // This has to run before list_renderer(), since the same picture is refused once a renderer is
    // listed.
    EXPECT_TRUE(loads(wide)) << "no renderer listed: no limit";
    list_renderer();
    qvk::test::LogCapture log;
    EXPECT_FALSE(loads(wide));
    EXPECT_TRUE(log.contains_prefix(
        "*** TextureMgr - image of 64 x 4 pixels is larger than the renderer's largest texture "
        "(32 x 32)"));
    EXPECT_FALSE(loads(tall));
    EXPECT_TRUE(loads(small));
}

} // namespace
