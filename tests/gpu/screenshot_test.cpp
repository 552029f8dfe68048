// Screenshots of the texture manager: the direct forms and the saver thread,
// with a renderer whose frame buffer holds a known picture and ImageMagick
// decoding the files written.
#include "common/log_capture.h"
#include "common/reference_tools.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/recording_renderer.h"
#include "qvk/assets/image_codec_stb.h"
#include "qvk/gpu/texture_mgr.h"

using namespace qvk;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Pixel (x, y) of the frame buffer, y counted from the bottom row as the
// frame buffer delivers them.
void frame_pixel(int x, int y, std::uint8_t* out) {
    // Red tells the column and green the row, so in the 6 by 4 frame no two pixels are alike and a
    // flip or a shifted rectangle changes the bytes. Larger positions wrap at 256: column 56 has
    // red 0, and row 5 has green 300 - 256 = 44.
    out[0] = static_cast<std::uint8_t>(200 + x);
    out[1] = static_cast<std::uint8_t>(y * 60);
    out[2] = static_cast<std::uint8_t>(10 + x * 5);
    out[3] = 255;
}

// Rows as written into memory: bottom row first.
Bytes frame_rows(int x0, int y0, int w, int h, bool top_first) {
    Bytes out;
    for (int r = 0; r < h; ++r) {
        // For y0 = 2 and h = 2 this gives rows 3, 2 with the top row first and rows 2, 3
        // otherwise.
        const int y = top_first ? y0 + h - 1 - r : y0 + r;
        for (int x = x0; x < x0 + w; ++x) {
            std::uint8_t px[4];
            frame_pixel(x, y, px);
            out.insert(out.end(), px, px + 4);
        }
    }
    return out;
}

// Each override calls the recorder first, so the call can still be counted, and then delivers the
// computed picture in place of the recorder's answer.
class FrameRenderer : public test::RecordingRenderer {
public:
    // Open to the tests, which can set a side to 0 to get an empty frame.
    int width = 6, height = 4;
    unsigned read_pixels_get_buffer_size(unsigned* bytes, int* w, int* h) override {
        RecordingRenderer::read_pixels_get_buffer_size(bytes, w, h);
        *bytes = static_cast<unsigned>(width * height * 4);
        *w = width;
        *h = height;
        // For the default frame this is 6 * 4 * 4 = 96 bytes.
        return *bytes;
    }
    // The destination must hold width * height * 4 bytes; nothing here can check that.
    bool read_pixels_rgba_u8(void* dst) override {
        RecordingRenderer::read_pixels_rgba_u8(dst);
        const Bytes rows = frame_rows(0, 0, width, height, false);
        std::memcpy(dst, rows.data(), rows.size());
        return true;
    }
    // The rectangle is not held to the frame size: pixels come from a formula, so a 64 by 64
    // request on the 6 by 4 frame is filled as well.
    bool read_pixels_rgba_u8_rect(void* dst, int x, int y, int w, int h) override {
        RecordingRenderer::read_pixels_rgba_u8_rect(dst, x, y, w, h);
        const Bytes rows = frame_rows(x, y, w, h, false);
        std::memcpy(dst, rows.data(), rows.size());
        return true;
    }
};

// The "stb" writer behind a gate the test opens, counting what it wrote.
class GatedCodec : public ImageCodecStb {
public:
    // Shared by all gated codecs and by two threads, the test's and the saver's, hence static and
    // atomic. Static values also outlive a test, so SetUp sets the gate and the write count again.
    static inline std::atomic<bool> open{true};
    static inline std::atomic<int> writes{0};
    // Calls now held at the gate. It needs no reset, because each call takes its own count back on
    // leaving.
    static inline std::atomic<int> waiting{0};
    // The name is what the manager finds a codec by, so the same writer can be registered beside
    // "stb".
    explicit GatedCodec(const char* name) { set_name(name); }
    bool save_image_to_file(Image* image, const char* file, const char* format,
                            const char* options) override {
        // Counted before the wait, so a test that sees 1 here knows that the saver has taken a
        // request and is held.
        ++waiting;
        while (!open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --waiting;
        const bool ok = ImageCodecStb::save_image_to_file(image, file, format, options);
        // Counts finished calls, failed ones included.
        ++writes;
        return ok;
    }
};

// The texture manager is one instance for all tests, so codecs, counters and a running saver would
// carry over to the next test if they were not cleared here.
class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qvk::test::make_temp_dir("screenshot");
        mgr_ = TextureMgr::get();
        mgr_->set_current_image_codec_name("stb");
        stb_ = new ImageCodecStb();
        ASSERT_TRUE(mgr_->register_image_codec_plugin(stb_));
        GatedCodec::open = true;
        GatedCodec::writes = 0;
    }
    void TearDown() override {
        // The gate has to open first: stopping waits for the queued writes, and a saver held at a
        // closed gate would never finish them. Counter, codecs and directory follow once no thread
        // uses them. The error code keeps a failed removal from throwing.
        GatedCodec::open = true;
        mgr_->stop_save_image_thread();
        mgr_->screenshot_reset_num_image_saved_counter();
        mgr_->unregister_all_image_codec_plugins();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The saver thread logs too.
    bool logged(const std::string& part) const { return log_.contains(part); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    Bytes magick_read(const std::string& file) {
        Bytes pixels;
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed read is only
        // noted and the caller's comparison goes on.
        EXPECT_TRUE(qvk::test::magick_read(file, &pixels));
        return pixels;
    }
    std::string identify(const std::string& file, const char* what) {
        return qvk::test::magick_identify(file, what);
    }
    // The saver writes in the background; a generous limit keeps slow
    // sanitizer builds from failing.
    bool wait_saved(std::uint64_t n) {
        // At most 5000 waits of 2 ms, so about 10 seconds before giving up.
        for (int i = 0; i < 5000 && mgr_->screenshot_get_num_image_saved() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The count is read once more, so a save that ends during the last wait still counts.
        return mgr_->screenshot_get_num_image_saved() >= n;
    }

    fs::path dir_;
    test::LogCapture log_;
    TextureMgr* mgr_ = nullptr;
    ImageCodecStb* stb_ = nullptr;
    FrameRenderer r_;
};

TEST_F(ScreenshotTest, DirectScreenshotsKeepTheColoursAndFlipOnRequest) {
    const std::string whole = path("whole.png");
    ASSERT_TRUE(mgr_->do_screenshot(&r_, whole.c_str(), false, "png", nullptr));
    // Without the flip the file starts with the frame's bottom row, just as the renderer delivers
    // it.
    EXPECT_EQ(magick_read(whole), frame_rows(0, 0, 6, 4, false));
    const std::string flipped = path("flipped.png");
    ASSERT_TRUE(mgr_->do_screenshot(&r_, flipped.c_str(), true, "png", nullptr));
    EXPECT_EQ(magick_read(flipped), frame_rows(0, 0, 6, 4, true));

    const std::string rect = path("rect.bmp");
    // The rectangle covers columns 1 to 3 of rows 2 and 3; flipped, row 3 comes first in the file.
    ASSERT_TRUE(mgr_->do_screenshot_v2(&r_, rect.c_str(), 1, 2, 3, 2, true, "bmp", nullptr));
    EXPECT_EQ(magick_read(rect), frame_rows(1, 2, 3, 2, true));
    // With neither a format text nor an extension the result is a JPEG. Its pixels are not
    // compared, since that format does not keep them exactly.
    const std::string jpg = path("shot");
    ASSERT_TRUE(mgr_->do_screenshot_v2(&r_, jpg.c_str(), 0, 0, 6, 4, false, nullptr, nullptr));
    EXPECT_EQ(identify(jpg, "%m"), "JPEG");
}

TEST_F(ScreenshotTest, DirectScreenshotsRefuseBadArguments) {
    EXPECT_FALSE(mgr_->do_screenshot(nullptr, path("a.png").c_str(), false, "png", nullptr));
    EXPECT_FALSE(mgr_->do_screenshot(&r_, nullptr, false, "png", nullptr));
    EXPECT_FALSE(mgr_->do_screenshot_v2(&r_, "", 0, 0, 2, 2, false, "png", nullptr));
    EXPECT_FALSE(mgr_->do_screenshot_v2(&r_, path("zero.png").c_str(), 0, 0, 0, 2, false, "png", nullptr));
    // 2^30 * 2^30 pixels of 4 bytes make 2^62 bytes, so the size must be worked out without
    // overflow to be refused.
    EXPECT_FALSE(
        mgr_->do_screenshot_v2(&r_, path("huge.png").c_str(), 0, 0, 1 << 30, 1 << 30, false, "png", nullptr));
    EXPECT_FALSE(
        mgr_->do_screenshot_v3(&r_, nullptr, path("a.png").c_str(), 0, 0, 2, 2, false, "png", nullptr));
    EXPECT_FALSE(
        mgr_->do_screenshot_v3(&r_, "none", path("a.png").c_str(), 0, 0, 2, 2, false, "png", nullptr));
    EXPECT_FALSE(mgr_->do_screenshot_v2(&r_, path("a.webp").c_str(), 0, 0, 2, 2, false, "webp", nullptr));
    // An empty frame is refused just like an empty rectangle.
    r_.width = 0;
    EXPECT_FALSE(mgr_->do_screenshot(&r_, path("empty.png").c_str(), false, "png", nullptr));
    // A refusal must not leave an empty or partly written file behind.
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(ScreenshotTest, V3FlipsOnlyForTheStbCodec) {
    // The codec writes exactly as "stb" does, so the difference in row order below can come only
    // from the manager looking at the name.
    ASSERT_TRUE(mgr_->register_image_codec_plugin(new GatedCodec("other")));
    const std::string stb = path("stb.png"), other = path("other.png");
    ASSERT_TRUE(mgr_->do_screenshot_v3(&r_, "stb", stb.c_str(), 0, 0, 6, 4, true, "png", nullptr));
    ASSERT_TRUE(mgr_->do_screenshot_v3(&r_, "other", other.c_str(), 0, 0, 6, 4, true, "png", nullptr));
    EXPECT_EQ(magick_read(stb), frame_rows(0, 0, 6, 4, true));
    EXPECT_EQ(magick_read(other), frame_rows(0, 0, 6, 4, false));
}

TEST_F(ScreenshotTest, QueuedScreenshotWithAnUnknownCodecReadsAndQueuesNothing) {
    EXPECT_FALSE(
        mgr_->do_screenshot_v4(&r_, "nope", path("a.png").c_str(), 0, 0, 2, 2, false, "png", nullptr));
    // The codec is looked up before the frame is read, so a bad name costs no read from the GPU.
    EXPECT_EQ(r_.count("read_pixels_rgba_u8_rect"), 0u);
    EXPECT_EQ(mgr_->screenshot_get_image_queue_size(), 0u);
    EXPECT_FALSE(mgr_->do_screenshot_v4(&r_, "stb", "", 0, 0, 2, 2, false, "png", nullptr));
    EXPECT_FALSE(
        mgr_->do_screenshot_v4(nullptr, "stb", path("a.png").c_str(), 0, 0, 2, 2, false, "png", nullptr));
}

TEST_F(ScreenshotTest, QueuedScreenshotsKeepTheirOwnOptionsAndFlip) {
    // The closed gate holds the saver at the first request while the others queue behind it. A
    // saver that used the latest options or flip at writing time would then give the first files
    // the wrong ones.
    GatedCodec::open = false;
    auto* gated = new GatedCodec("gated");
    ASSERT_TRUE(mgr_->register_image_codec_plugin(gated));
    const std::string low = path("low.jpg"), high = path("high.jpg"), up = path("up.png"),
                      down = path("down.png");
    ASSERT_TRUE(mgr_->do_screenshot_v4(&r_, "gated", low.c_str(), 0, 0, 64, 64, false, "jpg", "quality_10"));
    ASSERT_TRUE(
        mgr_->do_screenshot_v4(&r_, "gated", high.c_str(), 0, 0, 64, 64, false, "jpg", "quality_100"));
    // Without texts a request takes the latest ones given: still JPEG here.
    ASSERT_TRUE(
        mgr_->do_screenshot_v4(&r_, "gated", path("inherit").c_str(), 0, 0, 8, 8, false, nullptr, nullptr));
    ASSERT_TRUE(mgr_->do_screenshot_v4(&r_, "stb", up.c_str(), 0, 0, 6, 4, false, "png", nullptr));
    ASSERT_TRUE(mgr_->do_screenshot_v4(&r_, "stb", down.c_str(), 0, 0, 6, 4, true, "png", nullptr));
    GatedCodec::open = true;
    ASSERT_TRUE(wait_saved(5));
    mgr_->stop_save_image_thread();
    // The quality is read back from the files, so 10 and 100 show that each request kept its own
    // options.
    EXPECT_EQ(identify(low, "%Q"), "10");
    EXPECT_EQ(identify(high, "%Q"), "100");
    EXPECT_EQ(identify(path("inherit"), "%m"), "JPEG");
    EXPECT_EQ(magick_read(up), frame_rows(0, 0, 6, 4, false));
    EXPECT_EQ(magick_read(down), frame_rows(0, 0, 6, 4, true));
}

TEST_F(ScreenshotTest, SavedCountStartsAgainAfterAReset) {
    ASSERT_TRUE(mgr_->do_screenshot_v4(&r_, "stb", path("0.png").c_str(), 0, 0, 4, 4, false, "png", nullptr));
    ASSERT_TRUE(wait_saved(1));
    // The reset happens while the saver is running. Without it the wait below would already end
    // after two of the three new files, as 1 + 2 = 3.
    mgr_->screenshot_reset_num_image_saved_counter();
    EXPECT_EQ(mgr_->screenshot_get_num_image_saved(), 0u);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(mgr_->do_screenshot_v4(&r_, "stb", path(std::to_string(i) + ".png").c_str(), 0, 0, 4, 4,
                                           false, "png", nullptr));
    ASSERT_TRUE(wait_saved(3));
    EXPECT_EQ(mgr_->screenshot_get_num_image_saved(), 3u);
    // Once stopped, the getters give the last known values; a new saver starts from 0.
    mgr_->stop_save_image_thread();
    EXPECT_EQ(mgr_->screenshot_get_num_image_saved(), 3u);
    EXPECT_EQ(mgr_->screenshot_get_image_queue_size(), 0u);
    mgr_->screenshot_reset_num_image_saved_counter();
    ASSERT_TRUE(mgr_->do_screenshot_v4(&r_, "stb", path("4.png").c_str(), 0, 0, 4, 4, false, "png", nullptr));
    ASSERT_TRUE(wait_saved(1));
    EXPECT_EQ(mgr_->screenshot_get_num_image_saved(), 1u);
}

TEST_F(ScreenshotTest, StoppingWritesTheScreenshotsStillWaiting) {
    GatedCodec::open = false;
    ASSERT_TRUE(mgr_->register_image_codec_plugin(new GatedCodec("gated")));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(mgr_->do_screenshot_v4(&r_, "gated", path(std::to_string(i) + ".png").c_str(), 0, 0, 4, 4,
                                           false, "png", nullptr));
    // Until the saver reaches the gate the queue may still hold all five, so its size is checked
    // only after that, when 5 - 1 = 4 is certain.
    for (int i = 0; i < 5000 && GatedCodec::waiting.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(mgr_->screenshot_get_image_queue_size(), 4u); // one is being written
    // Stopping blocks until the queue is written, so another thread has to open the gate. The 30
    // ms give the stop time to begin with requests still waiting.
    std::thread opener([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        GatedCodec::open = true;
    });
    EXPECT_TRUE(mgr_->screenshot_stop_image_saving_thread());
    // A thread object that is still joinable when destroyed ends the program, so the join is
    // required.
    opener.join();
    EXPECT_EQ(mgr_->screenshot_get_num_image_saved(), 5u);
    EXPECT_EQ(mgr_->screenshot_get_image_queue_size(), 0u);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(fs::exists(path(std::to_string(i) + ".png"))) << i;
}

TEST_F(ScreenshotTest, AFailedWriteIsLoggedAndNotCounted) {
    const std::string nowhere = path("no/such/dir/shot.png");
    // Queueing succeeds although the directory does not exist: the file is opened later by the
    // saver, and the caller learns of the failure only from the log and the count.
    ASSERT_TRUE(mgr_->do_screenshot_v4(&r_, "stb", nowhere.c_str(), 0, 0, 4, 4, false, "png", nullptr));
    ASSERT_TRUE(
        mgr_->do_screenshot_v4(&r_, "stb", path("ok.png").c_str(), 0, 0, 4, 4, false, "png", nullptr));
    // Stopping handles both requests before it returns, so no wait is needed ahead of the count.
    mgr_->stop_save_image_thread();
    EXPECT_EQ(mgr_->screenshot_get_num_image_saved(), 1u);
    EXPECT_TRUE(logged("*** TextureMgr - unable to save screenshot"));
}

TEST_F(ScreenshotTest, TheQueueIsBounded) {
    GatedCodec::open = false;
    ASSERT_TRUE(mgr_->register_image_codec_plugin(new GatedCodec("gated")));
    std::uint64_t accepted = 0;
    // The limit of twice the maximum ends the loop even if the queue never refuses, and the checks
    // below then fail instead of the test hanging.
    while (accepted < 2 * TEXTURE_MGR_SCREENSHOT_QUEUE_MAX &&
           mgr_->do_screenshot_v4(&r_, "gated", path("q" + std::to_string(accepted) + ".png").c_str(), 0, 0,
                                  2, 2, false, "png", nullptr))
        ++accepted;
    // The one being written has left the queue.
    EXPECT_GE(accepted, TEXTURE_MGR_SCREENSHOT_QUEUE_MAX);
    // The extra one depends on timing: the saver may or may not have taken the first request
    // before the queue filled up.
    EXPECT_LE(accepted, TEXTURE_MGR_SCREENSHOT_QUEUE_MAX + 1);
    EXPECT_LE(mgr_->screenshot_get_image_queue_size(), TEXTURE_MGR_SCREENSHOT_QUEUE_MAX);
    EXPECT_TRUE(logged("the saver queue is full"));
    GatedCodec::open = true;
    mgr_->stop_save_image_thread();
    // Each accepted request must end up as a file; only the refused one is lost.
    EXPECT_EQ(mgr_->screenshot_get_num_image_saved(), accepted);
}

TEST_F(ScreenshotTest, UnregisteringACodecWritesItsQueuedScreenshotsFirst) {
    GatedCodec::open = false;
    auto* gated = new GatedCodec("gated");
    gated->add_ref(); // the test's own, so the codec outlives the manager's
    ASSERT_TRUE(mgr_->register_image_codec_plugin(gated));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(mgr_->do_screenshot_v4(&r_, "gated", path("u" + std::to_string(i) + ".png").c_str(), 0, 0,
                                           4, 4, false, "png", nullptr));
    // Unregistering waits for the codec's queued writes, so the gate has to be opened from a
    // second thread.
    std::thread opener([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        GatedCodec::open = true;
    });
    EXPECT_TRUE(mgr_->unregister_image_codec_plugin(gated));
    // Checked straight after the call returns, since the three writes must be done by then and not
    // merely soon after.
    EXPECT_EQ(GatedCodec::writes.load(), 3);
    opener.join();
    // The answer 0 shows that this was the last reference, so the manager and the finished
    // requests have given theirs back.
    EXPECT_EQ(gated->release(), 0);
}

} // namespace
