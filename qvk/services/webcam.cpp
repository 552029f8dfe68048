/*
 * Pulls single frames from a platform video source and keeps the last one as a bottom-up,
 * row-padded bitmap in a buffer the node owns. The devices are listed once, one of them is opened
 * and started, and each grab then copies a frame out. A failed read goes through stop, so the
 * caller has to start the device again. All state sits in one Private block without a lock, so
 * calls on one object must not overlap.
 */
#include "qvk/services/webcam.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/node_type.h"
#include "qvk/core/text_encoding.h"
#include "qvk/platform/clock.h"
#include "qvk/platform/video_capture.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace qvk {

struct WebcamWin32::Private {
    std::unique_ptr<platform::VideoFrameSource> source;
    std::vector<platform::VideoCaptureDevice> devices;
    // Owned array: grab_frame allocates it and stop frees it. A pointer taken from get_frame is
    // dead after a stop or after a grab whose frame needs another size.
    unsigned char* frame = nullptr;
    std::uint64_t frame_size = 0;
    int frame_width = 0;
    int frame_height = 0;
    bool initialized = false;
    bool started = false;
    // The source has a device open (it may not stream yet).
    bool opened = false;
    int device_count = 0;
    char device_name[WEBCAM_DEVICE_NAME_MAX_CHARS + 1] = {};
    wchar_t device_name_w[WEBCAM_DEVICE_NAME_W_MAX_CHARS + 1] = {};
    // Kept as the caller gave it, so it can be negative or out of range; it only feeds log lines.
    int device_number = -1;
};

namespace {

// Windows bitmaps pad each row to a multiple of 4 bytes.
std::uint64_t padded_row_bytes(int width) {
    // Rounds up to the next multiple of 4: width 5 gives 15 bytes, and 18 with its low two bits
    // cleared is 16; width 4 stays at 12.
    return (std::uint64_t(width) * 3 + 3) & ~std::uint64_t(3);
}

// The name as the system reports it, wide form first (at most 127 characters)
// and the narrow one converted from it, so both name the same characters.
void copy_device_name(const std::string& utf8, wchar_t* wide, char* narrow) {
    utils::utf8_to_widechar(utf8.c_str(), wide, WEBCAM_DEVICE_NAME_W_MAX_CHARS + 1);
    utils::widechar_to_utf8(wide, narrow, WEBCAM_DEVICE_NAME_MAX_CHARS + 1);
}

} // namespace

WebcamWin32::WebcamWin32() : WebcamWin32(nullptr) {}

WebcamWin32::WebcamWin32(std::unique_ptr<platform::VideoFrameSource> source) : p_(new Private) {
    set_type(NODE_TYPE_WEBCAM_WIN32);
    p_->source = source ? std::move(source) : platform::video_capture_v4l2();
}

WebcamWin32::~WebcamWin32() {
    // Must run while p_ is alive: it closes the device and frees the frame, a raw pointer that
    // deleting Private would leave behind.
    stop();
    terminate();
    delete p_;
}

bool WebcamWin32::initialize() {
    if (p_->initialized) return true;
    // A failed listing leaves initialized false, so the next call tries again.
    if (!p_->source->list_devices(&p_->devices)) return false;
    // Names go to the log in UTF-8: a wide argument would need the C locale
    // to know every character of the name.
    int position = 0;
    for (const platform::VideoCaptureDevice& device : p_->devices)
        LogMgr::get().tracef("[Webcam module] - capture device %d: %s", ++position, device.name.c_str());
    p_->device_count = static_cast<int>(p_->devices.size());
    LogMgr::get().tracef("[Webcam module] initialization - found %d capture device(s).", p_->device_count);
    p_->initialized = true;
    return true;
}

std::uint64_t WebcamWin32::get_num_webcams() {
    // The result is ignored: after a failed listing the count is still the last good one, or 0 if
    // there was none.
    initialize();
    return static_cast<std::uint64_t>(p_->device_count);
}

bool WebcamWin32::start(int device_number, int width, int height) {
    // A running device is kept and the arguments are ignored; changing device or size takes a stop
    // first.
    if (p_->started) return true;
    initialize();
    p_->device_number = device_number;
    if (p_->device_count == 0) {
        LogMgr::get().tracef_error("[Webcam module] - found 0 capture device. Unable to start device %d",
                                   device_number);
        return false;
    }
    // With two devices, -1 becomes position 1 and index 0, 2 becomes index 1, and both 0 and 3 are
    // refused.
    const int position = device_number < 0 ? 1 : device_number;
    if (position == 0 || position > p_->device_count) return false;
    const std::size_t index = static_cast<std::size_t>(position - 1);
    // Copied before the open so that the messages below can name the device.
    copy_device_name(p_->devices[index].name, p_->device_name_w, p_->device_name);

    const bool sized = width > 0 && height > 0;
    // The size counts only as a pair: 640x0 is passed on as 0x0.
    if (!p_->source->open(index, sized ? width : 0, sized ? height : 0)) return false;
    // Set before streaming begins, so stop closes the device even if the startup below fails.
    p_->opened = true;
    if (sized) {
        const int got_width = p_->source->frame_width();
        const int got_height = p_->source->frame_height();
        if (got_width != width || got_height != height)
            LogMgr::get().tracef_error(
                "[Webcam module] - unable to set the capture size (%dx%d). Default capture size: %dx%d",
                width, height, got_width, got_height);
        else
            LogMgr::get().tracef("[Webcam module] - capture size (%dx%d) set for capture device %d (%s) ok.",
                                 width, height, device_number, p_->device_name);
    }

    // A device that keeps answering "not yet" would otherwise hold the
    // caller for good.
    const std::uint64_t deadline = platform::clock_monotonic_ms() + WEBCAM_WAIT_MS;
    int code = 0;
    platform::VideoStartResult result;
    while ((result = p_->source->start(&code)) == platform::VideoStartResult::PENDING) {
        if (platform::clock_monotonic_ms() >= deadline) {
            // The result stays PENDING, so the check after the loop treats the timeout as a failed
            // start.
            code = 1; // "still changing state"
            break;
        }
        platform::sleep_ms(1);
    }
    if (result != platform::VideoStartResult::STARTED) {
        LogMgr::get().tracef("[Webcam module] - capture device %d (%s) startup FAILED (code=%d)!",
                             device_number, p_->device_name, code);
        return false;
    }
    p_->frame_width = p_->source->frame_width();
    p_->frame_height = p_->source->frame_height();
    LogMgr::get().tracef("[Webcam module] - capture device %d (%s) started ok.", device_number,
                         p_->device_name);
    p_->started = true;
    return true;
}

bool WebcamWin32::grab_frame() {
    if (!p_->started) return false;
    platform::VideoFrame frame;
    const platform::VideoReadResult result = p_->source->read_newest(WEBCAM_WAIT_MS, &frame);
    // The copy below reads width * 3 bytes from each row, so a shorter stride is refused like a
    // missing frame.
    if (result != platform::VideoReadResult::FRAME || frame.pixels == nullptr || frame.width <= 0 ||
        frame.height <= 0 || frame.stride < std::uint64_t(frame.width) * 3) {
        const int number = p_->device_number;
        // Frees the frame as well, so get_frame returns null after a failed read; the device name
        // survives for the message.
        stop();
        LogMgr::get().tracef(
            "[Webcam module] - capture device %d (%s): unable to grab a frame - device stopped.", number,
            p_->device_name);
        return false;
    }
    const std::uint64_t row = padded_row_bytes(frame.width);
    const std::uint64_t size = row * std::uint64_t(frame.height);
    // Only the byte count matters: 320x240 needs 960 * 240 = 230400 bytes and 240x320 needs 720 *
    // 320, the same, so the buffer is reused.
    if (p_->frame == nullptr || p_->frame_size != size) {
        delete[] p_->frame;
        p_->frame = new (std::nothrow) unsigned char[size];
        // A size of 0 goes with the null pointer. The device stays started, and the next grab
        // tries the allocation again.
        p_->frame_size = p_->frame ? size : 0;
        if (p_->frame == nullptr) return false;
    }
    const std::uint64_t pixel_bytes = std::uint64_t(frame.width) * 3;
    for (int y = 0; y < frame.height; ++y) {
        // Turns the picture upside down: at height 240, source row 0 lands in row 239 of the
        // buffer.
        unsigned char* out = p_->frame + row * std::uint64_t(frame.height - 1 - y);
        std::memcpy(out, frame.pixels + frame.stride * std::uint64_t(y), pixel_bytes);
        std::memset(out + pixel_bytes, 0, row - pixel_bytes);
    }
    p_->frame_width = frame.width;
    p_->frame_height = frame.height;
    return true;
}

unsigned char* WebcamWin32::get_frame() {
    return p_->frame;
}
int WebcamWin32::get_frame_width() const {
    return p_->frame_width;
}
int WebcamWin32::get_frame_height() const {
    return p_->frame_height;
}
const char* WebcamWin32::get_device_name() const {
    return p_->device_name;
}
const wchar_t* WebcamWin32::get_device_name_w() const {
    return p_->device_name_w;
}

bool WebcamWin32::stop() {
    // The name is empty until start has picked a device, so destroying an unused node logs
    // nothing.
    if (p_->device_name_w[0] != 0)
        LogMgr::get().tracef("[Webcam module] - stopping capture device %d (%s).", p_->device_number,
                             p_->device_name);
    // Closes the device but keeps the source object, so a later start can open it again.
    if (p_->opened) p_->source->close();
    p_->opened = false;
    delete[] p_->frame;
    p_->frame = nullptr;
    p_->frame_size = 0;
    p_->frame_width = 0;
    p_->frame_height = 0;
    p_->started = false;
    return true;
}

bool WebcamWin32::terminate() {
    // Clears the flag alone; the old count stays readable until a new listing succeeds.
    p_->initialized = false;
    return true;
}

} // namespace qvk
