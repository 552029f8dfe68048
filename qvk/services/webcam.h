#pragma once
// WebcamWin32: still frames pulled from a video capture
// device for the host's scripts. It is a scene node (type 40) that draws
// nothing. There is no capture thread: each grab_frame takes the newest frame
// the device has.
//
// Frames are three bytes a pixel in the order blue, green, red, rows from the
// bottom up, each row padded to a multiple of 4 bytes. Devices are numbered
// from 1 in the order the frame source lists them.
#include "qvk/api.h"
#include "qvk/core/node.h"

#include <cstdint>
#include <memory>

namespace qvk {

namespace platform {
class VideoFrameSource;
}

// Longest device names kept, in characters (each field holds one more).
inline constexpr std::size_t WEBCAM_DEVICE_NAME_MAX_CHARS = 255;
inline constexpr std::size_t WEBCAM_DEVICE_NAME_W_MAX_CHARS = 127;
// Longest wait for a device to start streaming and for a frame, in ms.
inline constexpr int WEBCAM_WAIT_MS = 2000;

class QVK_API WebcamWin32 : public Node {
public:
    // The system's capture devices.
    WebcamWin32();
    // Frames from another source (a test's stand-in); null gives the system's.
    explicit WebcamWin32(std::unique_ptr<platform::VideoFrameSource> source);
    ~WebcamWin32() override;

    // Lists and counts the devices; true at once when done already.
    bool initialize();
    std::uint64_t get_num_webcams();
    // A negative number opens device 1; width or height <= 0 keeps the
    // device's own size. True at once when started.
    bool start(int device_number, int width, int height);
    // Copies the newest frame into the frame buffer; a device that sends
    // nothing within WEBCAM_WAIT_MS is stopped.
    bool grab_frame();
    // Null before the first grab.
    unsigned char* get_frame();
    int get_frame_width() const;
    int get_frame_height() const;
    const char* get_device_name() const;
    const wchar_t* get_device_name_w() const;
    // Stops streaming and frees the frame; the count, number and names stay.
    // Always true.
    bool stop();
    // Forgets the count: the next initialize lists the devices again. It does
    // not stop a running device.
    bool terminate();

private:
    struct Private;
    Private* p_;
};

} // namespace qvk
