#pragma once
// Video capture devices as the webcam service sees them: a list of devices, a
// device opened at a wanted size, and the newest frame within a time limit.
// The real source is V4L2 (through libv4l2, which converts whatever the
// device speaks into BGR24); tests hand the webcam a source of their own.
//
// Frames come top row first, three bytes a pixel in the order blue, green,
// red, each row `stride` bytes long (at least width * 3).
#include "qvk/api.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvk::platform {

struct VideoCaptureDevice {
    std::string name; // what the device calls itself (UTF-8)
    std::string path;
};

enum class VideoStartResult {
    STARTED,
    // The device accepted the request but does not stream yet: ask again.
    PENDING,
    FAILED,
};

enum class VideoReadResult {
    FRAME,
    TIMEOUT,
    FAILED,
};

// A frame lent by the source; valid until the next call on the source.
struct VideoFrame {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::uint64_t stride = 0;
};

class QVK_API VideoFrameSource {
public:
    virtual ~VideoFrameSource() = default;

    // The capture devices in their order; false when they cannot be listed.
    virtual bool list_devices(std::vector<VideoCaptureDevice>* devices) = 0;
    // Opens the device at `index` of the last list. With a positive width and
    // height the device is asked for that size; it may pick another, which
    // frame_width/frame_height then tell.
    virtual bool open(std::size_t index, int width, int height) = 0;
    // Starts streaming; `code` gets the system's error number on failure.
    virtual VideoStartResult start(int* code) = 0;
    // Waits at most timeout_ms for a frame and gives the newest one, older
    // queued frames being dropped.
    virtual VideoReadResult read_newest(int timeout_ms, VideoFrame* frame) = 0;
    // Stops streaming and closes the device; nothing when none is open.
    virtual void close() = 0;
    virtual int frame_width() const = 0;
    virtual int frame_height() const = 0;
};

// Capture devices are the folder's video<N> nodes that can capture, in the
// order of N; each is named by the card name its driver reports.
QVK_API std::unique_ptr<VideoFrameSource> video_capture_v4l2(const char* device_folder = "/dev");

} // namespace qvk::platform
