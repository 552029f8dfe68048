// WebcamWin32 through a stand-in frame source (CI has no camera), and the
// V4L2 source over a folder without devices.
#include "qvk/services/webcam.h"

#include "qvk/core/node_type.h"
#include "qvk/platform/video_capture.h"

#include "common/log_capture.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

namespace qvk {
namespace {

using test::LogCapture;

// What the stand-in source saw and what it answers; the test keeps it while
// the webcam owns the source.
struct Script {
    // Devices are numbered from 1 in start() but from 0 in open(), so these two names make numbers
    // 1 and 2 valid and "Cam B" is index 1.
    std::vector<std::string> names = {"Cam A", "Cam B"};
    int native_width = 4, native_height = 2;
    // When false, open() ignores the requested size and reports the native one, like a driver that
    // refuses a format.
    bool honour_size = true;
    int pending_starts = 0; // PENDING answers before STARTED; -1 for ever
    bool silent = false;
    int frame_width = 0, frame_height = 0;
    // Opened device index, wait asked for by the last read, closes seen.
    int opened = -1;
    // Stays -1 until read_newest() runs, so a test can tell a grab that reached the source from
    // one that returned earlier.
    int last_timeout_ms = -1;
    int closes = 0;
};

// Pixel bytes of the test pattern: every byte tells its channel, column and row.
std::uint8_t pattern(int channel, int x, int y) {
    // The cast keeps the low 8 bits, so large positions wrap: channel 2, x 640, y 2 gives 160 +
    // 4480 + 62 = 4702, stored as 94.
    return static_cast<std::uint8_t>(channel * 80 + x * 7 + y * 31);
}

// Holds a plain pointer to the Script, which therefore has to outlive the webcam that owns this
// source. The tests declare the Script first, so it is destroyed last and its counters stay
// readable.
class StandInSource final : public platform::VideoFrameSource {
public:
    explicit StandInSource(Script* script) : s_(script) {}
    bool list_devices(std::vector<platform::VideoCaptureDevice>* devices) override {
        devices->clear();
        for (const std::string& name : s_->names)
            devices->push_back({name, "/dev/null"});
        return true;
    }
    bool open(std::size_t index, int width, int height) override {
        s_->opened = static_cast<int>(index);
        // Both dimensions must be positive for the request to count: 0x480 falls back to the
        // native 4x2 just as 0x0 does.
        const bool take = width > 0 && height > 0 && s_->honour_size;
        s_->frame_width = take ? width : s_->native_width;
        s_->frame_height = take ? height : s_->native_height;
        return true;
    }
    platform::VideoStartResult start(int* code) override {
        *code = 0;
        // A positive count runs down by one per call, so 3 gives three PENDING answers and then
        // STARTED. A negative count is nonzero but is not decremented, so it stays PENDING for
        // good.
        if (s_->pending_starts != 0) {
            if (s_->pending_starts > 0) --s_->pending_starts;
            return platform::VideoStartResult::PENDING;
        }
        return platform::VideoStartResult::STARTED;
    }
    platform::VideoReadResult read_newest(int timeout_ms, platform::VideoFrame* frame) override {
        // Recorded before the silent check, so the wait asked for is visible even when no frame
        // comes.
        s_->last_timeout_ms = timeout_ms;
        // Answers TIMEOUT at once instead of sleeping, which keeps the silent-device test fast,
        // and leaves *frame untouched.
        if (s_->silent) return platform::VideoReadResult::TIMEOUT;
        // Rows carry 5 bytes past the pixels, as drivers' strides may.
        const int w = s_->frame_width, h = s_->frame_height;
        stride_ = std::uint64_t(w) * 3 + 5;
        // The filler 0xEE differs from the zero padding expected in the output, so a copy that
        // dragged stride bytes along would show up. The frame handed out points into this buffer
        // and holds until the next read or the end of the source.
        pixels_.assign(stride_ * h, 0xEE);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    pixels_[y * stride_ + x * 3 + c] = pattern(c, x, y);
        *frame = {pixels_.data(), w, h, stride_};
        return platform::VideoReadResult::FRAME;
    }
    // Counts calls without resetting the size or the opened index, so tests can still read those
    // after a stop.
    void close() override { ++s_->closes; }
    int frame_width() const override { return s_->frame_width; }
    int frame_height() const override { return s_->frame_height; }

private:
    Script* s_;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t stride_ = 0;
};

// Ownership of the source passes to the webcam, while the Script stays with the test as its way to
// steer and observe it.
std::unique_ptr<platform::VideoFrameSource> stand_in(Script* script) {
    return std::make_unique<StandInSource>(script);
}

TEST(Webcam, FramesComeBottomUpInBlueGreenRedWithRowsPaddedToFour) {
    // These widths need padding: 3, 9, 15 and 1923 pixel bytes grow to rows of 4, 12, 16 and 1924.
    // Height 3 has a middle row, so a flip has to keep that one in place and swap the outer two.
    for (const int width : {1, 3, 5, 641}) {
        Script script;
        WebcamWin32 cam(stand_in(&script));
        const int height = 3;
        ASSERT_TRUE(cam.start(1, width, height));
        ASSERT_TRUE(cam.grab_frame());
        ASSERT_EQ(cam.get_frame_width(), width);
        ASSERT_EQ(cam.get_frame_height(), height);
        // Rounds the row up to a multiple of 4: width 3 gives (9 + 3) / 4 * 4 = 12, so three
        // padding bytes follow the pixels.
        const int row = (width * 3 + 3) / 4 * 4;
        const unsigned char* frame = cam.get_frame();
        ASSERT_NE(frame, nullptr);
        for (int r = 0; r < height; ++r) {
            // Output row 0 is the last source row, here 2. Channels are compared at the same
            // index, so the rows are flipped but the bytes within a pixel keep their order.
            const int source_row = height - 1 - r;
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(frame[r * row + x * 3 + c], pattern(c, x, source_row))
                        << "width " << width << " row " << r << " x " << x << " channel " << c;
            // Padding has to be zero, neither left over from an earlier frame nor taken from the
            // source's stride bytes.
            for (int pad = width * 3; pad < row; ++pad)
                EXPECT_EQ(frame[r * row + pad], 0) << "width " << width;
        }
    }
}

TEST(Webcam, SilentDeviceIsStoppedAfterTheWait) {
    Script script;
    script.silent = true;
    WebcamWin32 cam(stand_in(&script));
    ASSERT_TRUE(cam.start(2, 0, 0));
    LogCapture log;
    EXPECT_FALSE(cam.grab_frame());
    // The grab passes the whole wait to the source in its last read.
    EXPECT_EQ(script.last_timeout_ms, WEBCAM_WAIT_MS);
    EXPECT_EQ(
        log.count("[Webcam module] - capture device 2 (Cam B): unable to grab a frame - device stopped."), 1);
    // One failed grab closes the source exactly once and also drops the frame pointer, so callers
    // must not keep using a frame from before the failure.
    EXPECT_EQ(script.closes, 1);
    EXPECT_EQ(cam.get_frame(), nullptr);
    // Stopped: a grab fails at once, start opens it again.
    script.last_timeout_ms = -1;
    EXPECT_FALSE(cam.grab_frame());
    // Still the -1 set above, so the second grab failed without asking the source for anything.
    EXPECT_EQ(script.last_timeout_ms, -1);
    script.silent = false;
    // The same object can be started again after the failure, without terminate() in between.
    ASSERT_TRUE(cam.start(2, 0, 0));
    EXPECT_TRUE(cam.grab_frame());
}

TEST(Webcam, DeviceThatNeverStartsStreamingFailsAfterTheWait) {
    Script script;
    script.pending_starts = -1;
    WebcamWin32 cam(stand_in(&script));
    LogCapture log;
    EXPECT_FALSE(cam.start(1, 0, 0));
    // The source itself reports code 0 with each PENDING, so the 1 in this line does not come from
    // it.
    EXPECT_EQ(log.count("[Webcam module] - capture device 1 (Cam A) startup FAILED (code=1)!"), 1);
    EXPECT_FALSE(cam.grab_frame());
}

TEST(Webcam, DeviceThatStartsAfterAFewAnswersOfNotYetStarts) {
    Script script;
    // start() has to ask the source a fourth time to see STARTED, so a single PENDING must not
    // count as failure.
    script.pending_starts = 3;
    WebcamWin32 cam(stand_in(&script));
    LogCapture log;
    EXPECT_TRUE(cam.start(1, 0, 0));
    EXPECT_EQ(log.count("[Webcam module] - capture device 1 (Cam A) started ok."), 1);
}

TEST(Webcam, StartListsDevicesLogsSizesAndKeepsTheNumberAsGiven) {
    Script script;
    WebcamWin32 cam(stand_in(&script));
    EXPECT_EQ(cam.get_type(), NODE_TYPE_WEBCAM_WIN32);
    LogCapture log;
    // A negative number still opens a device, here the first one at index 0, yet the log lines
    // keep printing -3 as the caller gave it.
    ASSERT_TRUE(cam.start(-3, 640, 480));
    EXPECT_EQ(script.opened, 0);
    // The whole list is compared, so order matters: devices as they are listed, the count, the
    // size, then the start.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "[Webcam module] - capture device 1: Cam A",
                  "[Webcam module] - capture device 2: Cam B",
                  "[Webcam module] initialization - found 2 capture device(s).",
                  "[Webcam module] - capture size (640x480) set for capture device -3 (Cam A) ok.",
                  "[Webcam module] - capture device -3 (Cam A) started ok.",
              }));
    EXPECT_STREQ(cam.get_device_name(), "Cam A");
    EXPECT_STREQ(cam.get_device_name_w(), L"Cam A");
    // The width is known right after start(), before any frame has been grabbed.
    EXPECT_EQ(cam.get_frame_width(), 640);
    // Started: a second start changes nothing.
    log.clear();
    EXPECT_TRUE(cam.start(2, 320, 240));
    EXPECT_TRUE(log.lines().empty());
    // Device 2 would have opened index 1, so the 0 shows that the running device was kept and the
    // new size ignored.
    EXPECT_EQ(script.opened, 0);
    EXPECT_TRUE(cam.stop());
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"[Webcam module] - stopping capture device -3 (Cam A)."}));
}

TEST(Webcam, RefusedSizeIsLoggedWithTheDevicesOwnAndNoSizeKeepsIt) {
    Script script;
    script.honour_size = false;
    {
        // The inner scope destroys the first webcam before a second one uses the same Script.
        WebcamWin32 cam(stand_in(&script));
        LogCapture log;
        ASSERT_TRUE(cam.start(1, 1920, 1080));
        EXPECT_EQ(
            log.count(
                "[Webcam module] - unable to set the capture size (1920x1080). Default capture size: 4x2"),
            1);
    }
    WebcamWin32 cam(stand_in(&script));
    LogCapture log;
    // A zero width means no size is requested, so neither the success nor the refusal line may
    // appear and the native width 4 stands.
    ASSERT_TRUE(cam.start(1, 0, 480));
    EXPECT_FALSE(log.contains_prefix("[Webcam module] - unable to set"));
    EXPECT_FALSE(log.contains_prefix("[Webcam module] - capture size"));
    EXPECT_EQ(cam.get_frame_width(), 4);
}

TEST(Webcam, NumbersOutsideTheListOpenNothing) {
    // The two numbers just outside the valid range 1 to 2. Zero is refused even though a negative
    // number is accepted.
    for (const int number : {0, 3}) {
        Script script;
        WebcamWin32 cam(stand_in(&script));
        EXPECT_FALSE(cam.start(number, 0, 0)) << number;
        // The number is checked before the source is opened, so the index keeps its initial -1.
        EXPECT_EQ(script.opened, -1) << number;
    }
}

TEST(Webcam, LongDeviceNamesAreCutAt127Characters) {
    Script script;
    script.names = {std::string(200, 'n')};
    WebcamWin32 cam(stand_in(&script));
    ASSERT_TRUE(cam.start(1, 0, 0));
    // Checks the wide copy against the constant and the narrow copy against a literal 127, so a
    // change to the limit has to be made in both places.
    EXPECT_EQ(std::wcslen(cam.get_device_name_w()), WEBCAM_DEVICE_NAME_W_MAX_CHARS);
    EXPECT_EQ(std::string(cam.get_device_name()), std::string(127, 'n'));
}

TEST(Webcam, NeverStartedObjectGrabsNothingAndStopsSilently) {
    Script script;
    WebcamWin32 cam(stand_in(&script));
    LogCapture log;
    EXPECT_FALSE(cam.grab_frame());
    EXPECT_EQ(cam.get_frame(), nullptr);
    // Stopping without a started device counts as success and writes no log line, and terminate()
    // succeeds afterwards too.
    EXPECT_TRUE(cam.stop());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(cam.terminate());
}

TEST(Webcam, NoDevicesInTheV4l2FolderGivesZeroAndTheLine) {
    const auto dir = test::make_temp_dir("webcam_v4l2");
    WebcamWin32 cam(platform::video_capture_v4l2(dir.c_str()));
    LogCapture log;
    EXPECT_EQ(cam.get_num_webcams(), 0u);
    EXPECT_EQ(log.count("[Webcam module] initialization - found 0 capture device(s)."), 1);
    // With no devices found, start() fails with a line of its own, which names the number asked
    // for.
    EXPECT_FALSE(cam.start(2, 640, 480));
    EXPECT_EQ(log.count("[Webcam module] - found 0 capture device. Unable to start device 2"), 1);
    // terminate forgets the count: the folder is listed again.
    EXPECT_TRUE(cam.terminate());
    log.clear();
    EXPECT_EQ(cam.get_num_webcams(), 0u);
    EXPECT_EQ(log.count("[Webcam module] initialization - found 0 capture device(s)."), 1);
}

TEST(Webcam, V4l2SourceSkipsNodesThatAreNotCaptureDevices) {
    // Plain files named like device nodes answer no capability query.
    const auto dir = test::make_temp_dir("webcam_v4l2_files");
    // The first two names look like video nodes and the last two do not, so both the name filter
    // and the capability query are exercised.
    for (const char* name : {"video0", "video10", "videoX", "media0"})
        std::ofstream(dir / name) << "x";
    auto source = platform::video_capture_v4l2(dir.c_str());
    std::vector<platform::VideoCaptureDevice> devices;
    EXPECT_TRUE(source->list_devices(&devices));
    EXPECT_TRUE(devices.empty());
    EXPECT_FALSE(source->open(0, 0, 0));
    // A folder that cannot be listed is a failure, unlike an existing folder without devices,
    // which succeeds with an empty list.
    EXPECT_FALSE(platform::video_capture_v4l2((dir / "missing").c_str())->list_devices(&devices));
}

} // namespace
} // namespace qvk
