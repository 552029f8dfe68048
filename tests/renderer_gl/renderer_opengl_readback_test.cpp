// Read-back of the OpenGL renderer: every read is bounded by the surface that
// is current on the calling thread, whoever made it current, and writes
// exactly width x height x 4 bytes, checked against sentinels after the
// buffer and against the pixels GL holds.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "common/log_capture.h"
#include "common/temp_dir.h"
#include "qvk/assets/image_codec_stb.h"
#include "qvk/gpu/render_window.h"
#include "qvk/gpu/texture_mgr.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qvk {
namespace {

using test::GlContext;
using test::GlContextOptions;
using test::GREEN;
using test::LogCapture;
using test::RED;
using test::Rgba;

constexpr uint8_t SENTINEL = 0xAB;
constexpr size_t TAIL = 64;

// A destination of exactly `bytes`, followed by sentinel bytes.
struct Destination {
    explicit Destination(size_t bytes) : size(bytes), memory(bytes + TAIL, SENTINEL) {}
    uint8_t* data() { return memory.data(); }
    bool tail_untouched() const {
        for (size_t i = size; i < memory.size(); ++i)
            if (memory[i] != SENTINEL) return false;
        return true;
    }
    Rgba pixel(int width, int x, int y) const {
        const size_t at = (static_cast<size_t>(y) * width + x) * 4;
        return {memory[at], memory[at + 1], memory[at + 2], memory[at + 3]};
    }
    size_t size;
    std::vector<uint8_t> memory;
};

RenderWindowData window_data(int width, int height) {
    RenderWindowData data;
    data.width = width;
    data.height = height;
    data.major_version = 4;
    data.minor_version = 5;
    return data;
}

// Columns alternate red and green, so a row that lands one pixel off shows.
void paint_columns(int width, int height) {
    glEnable(GL_SCISSOR_TEST);
    for (int x = 0; x < width; ++x) {
        glScissor(x, 0, 1, height);
        if (x % 2 == 0)
            glClearColor(1, 0, 0, 1);
        else
            glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

class ReadbackTest : public test::GlRendererTest {
protected:
    void SetUp() override {
        GlRendererTest::SetUp();
        if (HasFatalFailure()) return;
        paint_columns(64, 64);
    }
};

// Odd widths give RGBA rows of 4 x width bytes, a multiple of 4 but not of 8:
// any pack alignment above 4 would pad them and GL would write past the end.
TEST_F(ReadbackTest, OddWidthsFillExactlyTheirBytesRowAfterRow) {
    for (int width : {1, 3, 5, 7, 13}) {
        const int height = 3;
        Destination rect(static_cast<size_t>(width) * height * 4);
        ASSERT_TRUE(renderer.read_pixels_rgba_u8_rect(rect.data(), 2, 1, width, height)) << width;
        EXPECT_TRUE(rect.tail_untouched()) << width;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(rect.pixel(width, x, y), (x + 2) % 2 == 0 ? RED : GREEN)
                    << width << " " << x << "," << y;

        renderer.set_viewport(nullptr, 2, 1, width, height);
        Destination whole(static_cast<size_t>(width) * height * 4);
        ASSERT_TRUE(renderer.read_pixels_rgba_u8(whole.data())) << width;
        EXPECT_TRUE(whole.tail_untouched()) << width;
        EXPECT_EQ(whole.memory, rect.memory) << width;
    }
}

// A host sizes its buffer from the viewport, as documented, without asking
// read_pixels_get_buffer_size first.
TEST_F(ReadbackTest, WholeViewportReadNeedsNoPriorSizeCall) {
    renderer.set_viewport(nullptr, 4, 2, 9, 5);
    Destination pixels(9 * 5 * 4);
    ASSERT_TRUE(renderer.read_pixels_rgba_u8(pixels.data()));
    EXPECT_TRUE(pixels.tail_untouched());
    EXPECT_EQ(pixels.pixel(9, 0, 0), RED); // column 4
    EXPECT_EQ(pixels.pixel(9, 8, 4), RED); // column 12
    EXPECT_EQ(pixels.pixel(9, 1, 4), GREEN);
}

TEST_F(ReadbackTest, ViewportOutsideTheSurfaceIsRefused) {
    std::vector<uint8_t> buffer(128 * 128 * 4, SENTINEL);
    LogCapture log;
    renderer.set_viewport(nullptr, 0, 0, 65, 64);
    EXPECT_FALSE(renderer.read_pixels_rgba_u8(buffer.data()));
    renderer.set_viewport(nullptr, -1, 0, 8, 8);
    EXPECT_FALSE(renderer.read_pixels_rgba_u8(buffer.data()));
    EXPECT_TRUE(
        log.contains("read_pixels_rgba_u8() - rectangle (0, 0, 65 x 64) outside the 64 x 64 surface"));
    EXPECT_EQ(log.count_containing("read_pixels_rgba_u8()"), 2u);
    EXPECT_EQ(buffer[0], SENTINEL);
}

// The host makes a surface of its own current through EGL: reads are bounded
// by that one, not by anything the renderer made.
TEST_F(ReadbackTest, HostSurfaceMadeCurrentThroughEglBoundsTheRead) {
    GlContextOptions options;
    options.width = 20;
    options.height = 10;
    GlContext host(options);
    ASSERT_TRUE(host.ok()) << host.error();
    paint_columns(20, 10);
    std::vector<uint8_t> buffer(32 * 32 * 4, SENTINEL);
    EXPECT_FALSE(renderer.read_pixels_rgba_u8_rect(buffer.data(), 0, 0, 32, 32));
    EXPECT_FALSE(renderer.read_pixels_rgba_u8_rect(buffer.data(), 19, 0, 2, 1));
    ASSERT_TRUE(renderer.read_pixels_rgba_u8_rect(buffer.data(), 18, 9, 2, 1));
    EXPECT_EQ(Rgba({buffer[4], buffer[5], buffer[6], buffer[7]}), GREEN);
}

TEST(Readback, NoSurfaceCurrentMeansNothingToRead) {
    ASSERT_TRUE(platform::egl_context_make_current(nullptr, false));
    RendererOpenGL renderer;
    std::vector<uint8_t> buffer(64, SENTINEL);
    EXPECT_FALSE(renderer.read_pixels_rgba_u8_rect(buffer.data(), 0, 0, 2, 2));
    EXPECT_FALSE(renderer.read_pixels_rgba_u8(buffer.data()));
    EXPECT_EQ(buffer[0], SENTINEL);
}

// Windows A (64 x 48) then B (96 x 80) on one renderer, A made current
// through the renderer: B was made last, yet A's surface is the one read.
class ReadbackTwoWindows : public ::testing::Test {
protected:
    void SetUp() override {
        a = renderer.render_window_create();
        const RenderWindowData data_a = window_data(64, 48);
        ASSERT_TRUE(renderer.render_window_create_context(a, &data_a, nullptr));
        b = renderer.render_window_create();
        const RenderWindowData data_b = window_data(96, 80);
        ASSERT_TRUE(renderer.render_window_create_context(b, &data_b, nullptr));
        ASSERT_TRUE(renderer.start());
        ASSERT_TRUE(renderer.render_window_make_current(a, true));
        renderer.clear_color_buffer_4f(0, 1, 0, 1);
    }
    void TearDown() override {
        renderer.stop();
        renderer.render_window_killall();
    }
    RendererOpenGL renderer;
    RenderWindow* a = nullptr;
    RenderWindow* b = nullptr;
};

TEST_F(ReadbackTwoWindows, RectangleReadIsBoundedByTheWindowMadeCurrent) {
    std::vector<uint8_t> buffer(16 * 16 * 4, SENTINEL);
    LogCapture log;
    EXPECT_FALSE(renderer.read_pixels_rgba_u8_rect(buffer.data(), 60, 44, 16, 16));
    EXPECT_TRUE(log.contains("outside the 64 x 48 surface"));
    EXPECT_EQ(buffer[0], SENTINEL);
    ASSERT_TRUE(renderer.read_pixels_rgba_u8_rect(buffer.data(), 48, 32, 16, 16));
    EXPECT_EQ(Rgba({buffer[0], buffer[1], buffer[2], buffer[3]}), GREEN);

    ASSERT_TRUE(renderer.render_window_make_current(b, true));
    EXPECT_TRUE(renderer.read_pixels_rgba_u8_rect(buffer.data(), 60, 44, 16, 16));
}

TEST_F(ReadbackTwoWindows, ScreenshotsOutsideTheCurrentWindowWriteAndQueueNothing) {
    const std::filesystem::path dir = test::make_temp_dir("readback");
    TextureMgr* mgr = TextureMgr::get();
    mgr->set_current_image_codec_name("stb");
    ImageCodecStb* stb = new ImageCodecStb();
    ASSERT_TRUE(mgr->register_image_codec_plugin(stb));
    const std::string direct = (dir / "direct.png").string();
    const std::string queued = (dir / "queued.png").string();

    EXPECT_FALSE(mgr->do_screenshot_v2(&renderer, direct.c_str(), 60, 44, 16, 16, false, "png", ""));
    EXPECT_FALSE(mgr->do_screenshot_v4(&renderer, "stb", queued.c_str(), 60, 44, 16, 16, false, "png", ""));
    EXPECT_EQ(mgr->screenshot_get_image_queue_size(), 0u);
    mgr->stop_save_image_thread();
    EXPECT_FALSE(std::filesystem::exists(direct));
    EXPECT_FALSE(std::filesystem::exists(queued));

    // Inside the window both work.
    EXPECT_TRUE(mgr->do_screenshot_v2(&renderer, direct.c_str(), 48, 32, 16, 16, false, "png", ""));
    EXPECT_TRUE(std::filesystem::exists(direct));

    mgr->stop_save_image_thread();
    mgr->unregister_all_image_codec_plugins();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace
} // namespace qvk
