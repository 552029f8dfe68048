// V4L2 capture through libv4l2: the library converts the device's own pixel
// format into BGR24 and hands out converted buffers through its mmap calls.
#include "qvk/platform/video_capture.h"

#include <libv4l2.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qvk::platform {
namespace {

// Driver buffers queued at once: enough to keep streaming while one is read.
constexpr unsigned BUFFER_COUNT = 4;

// Repeats a request that a signal interrupted, so callers see -1 only for other errors, with errno
// still set.
int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = v4l2_ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

// N of "videoN", or -1 for any other name.
long video_node_number(const std::string& name) {
    constexpr std::string_view prefix = "video";
    // The size test also refuses a bare "video", whose empty digit string would pass the all_of
    // check below.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
    const std::string digits = name.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
    // Nine digits at most stay below the 32-bit limit, so strtol cannot overflow.
    if (digits.size() > 9) return -1;
    return std::strtol(digits.c_str(), nullptr, 10);
}

// The card name when the node streams video frames; metadata and output
// nodes share the videoN names.
bool query_capture_node(const std::string& path, std::string* card) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    v4l2_capability cap{};
    const bool queried = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    ::close(fd);
    if (!queried) return false;
    // A driver that sets V4L2_CAP_DEVICE_CAPS describes this very node in device_caps, while
    // capabilities covers the whole device. Without the choice, a metadata node could pass for a
    // capture node.
    const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) return false;
    // The card name is a fixed-size byte field, so its length is bounded by the field rather than
    // by a terminator alone.
    const char* text = reinterpret_cast<const char*>(cap.card);
    *card = std::string(text, strnlen(text, sizeof(cap.card)));
    return true;
}

// One capture device at a time, used in the order list_devices, open, start, read_newest, close.
// An fd_ of -1 means closed. Frames point straight into the mapped driver buffers, so a buffer
// stays out of the driver's queue while its frame is lent.
class V4l2Source final : public VideoFrameSource {
public:
    explicit V4l2Source(std::string folder) : folder_(std::move(folder)) {}
    ~V4l2Source() override { close(); }

    bool list_devices(std::vector<VideoCaptureDevice>* devices) override {
        devices->clear();
        std::error_code error;
        // With the error code passed in, a missing or unreadable folder is reported as false
        // instead of thrown.
        std::filesystem::directory_iterator it(folder_, error);
        if (error) return false;
        std::vector<std::pair<long, std::string>> nodes;
        for (const auto& entry : it) {
            const long number = video_node_number(entry.path().filename().string());
            if (number >= 0) nodes.emplace_back(number, entry.path().string());
        }
        // Pairs sort by number first, so video2 comes before video10, which sorting by path would
        // reverse.
        std::sort(nodes.begin(), nodes.end());
        for (const auto& node : nodes) {
            std::string card;
            if (query_capture_node(node.second, &card)) devices->push_back({card, node.second});
        }
        // This copy is what open indexes, so an index keeps its meaning until the next listing
        // even if nodes come or go.
        listed_ = *devices;
        return true;
    }

    bool open(std::size_t index, int width, int height) override {
        // The previous device is released before the index is checked, so a failed open also
        // leaves nothing open.
        close();
        if (index >= listed_.size()) return false;
        // Non-blocking mode is what lets the drain loop in read_newest end with EAGAIN once no
        // filled buffer is left.
        fd_ = v4l2_open(listed_[index].path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return false;
        // The format comes first because it determines the buffer sizes. On failure, close also
        // unmaps the buffers mapped so far.
        if (!set_format(width, height) || !map_buffers()) {
            close();
            return false;
        }
        return true;
    }

    VideoStartResult start(int* code) override {
        *code = 0;
        if (fd_ < 0) return VideoStartResult::FAILED;
        // The buffers are queued before streaming starts, so the driver has memory to fill from
        // the first frame on.
        for (std::uint32_t i = 0; i < buffers_.size(); ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (xioctl(fd_, VIDIOC_QBUF, &buf) != 0) return fail(code);
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd_, VIDIOC_STREAMON, &type) != 0) return fail(code);
        streaming_ = true;
        return VideoStartResult::STARTED;
    }

    VideoReadResult read_newest(int timeout_ms, VideoFrame* frame) override {
        // Succeeds only after start; the flag is cleared again by close.
        if (!streaming_) return VideoReadResult::FAILED;
        pollfd p{fd_, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, timeout_ms);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0 || (p.revents & (POLLERR | POLLNVAL))) return VideoReadResult::FAILED;
        if (ready == 0) return VideoReadResult::TIMEOUT;
        // Drain the queue so the frame handed out is the newest one.
        bool got = false;
        v4l2_buffer newest{};
        for (;;) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            if (xioctl(fd_, VIDIOC_DQBUF, &buf) != 0) {
                if (errno == EAGAIN) break;
                return VideoReadResult::FAILED;
            }
            // Once a newer frame is out, the one before it goes back to the driver: with three
            // waiting, the first two are requeued and the third is kept.
            if (got && xioctl(fd_, VIDIOC_QBUF, &newest) != 0) return VideoReadResult::FAILED;
            newest = buf;
            got = true;
        }
        if (!got) return VideoReadResult::TIMEOUT;
        // The buffer lent earlier is given back only now that a newer one is in hand, so a timeout
        // does not take it away.
        if (held_ >= 0) requeue(static_cast<std::uint32_t>(held_));
        held_ = static_cast<int>(newest.index);
        // A frame must fill its rows: 640x480 with a stride of 1920 needs 921600 bytes. A shorter
        // one is refused, but held_ already names its buffer, so the next successful drain gives
        // it back.
        if (newest.index >= buffers_.size() || newest.bytesused < stride_ * std::uint64_t(height_))
            return VideoReadResult::FAILED;
        frame->pixels = static_cast<const std::uint8_t*>(buffers_[newest.index].start);
        frame->width = width_;
        frame->height = height_;
        frame->stride = stride_;
        return VideoReadResult::FRAME;
    }

    void close() override {
        if (fd_ < 0) return;
        // Streaming stops before the buffers are unmapped, so the driver is no longer filling
        // them.
        if (streaming_) {
            int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            xioctl(fd_, VIDIOC_STREAMOFF, &type);
        }
        for (const Buffer& b : buffers_)
            v4l2_munmap(b.start, b.length);
        buffers_.clear();
        v4l2_close(fd_);
        fd_ = -1;
        streaming_ = false;
        held_ = -1;
        width_ = height_ = 0;
    }

    int frame_width() const override { return width_; }
    int frame_height() const override { return height_; }

private:
    struct Buffer {
        void* start;
        std::size_t length;
    };

    // Must run directly after the failing request, while errno still belongs to it.
    VideoStartResult fail(int* code) {
        *code = errno;
        return VideoStartResult::FAILED;
    }

    bool set_format(int width, int height) {
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Starting from the current format keeps the device's own size when no positive width and
        // height are given.
        if (xioctl(fd_, VIDIOC_G_FMT, &fmt) != 0) return false;
        if (width > 0 && height > 0) {
            fmt.fmt.pix.width = static_cast<std::uint32_t>(width);
            fmt.fmt.pix.height = static_cast<std::uint32_t>(height);
        }
        fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        if (xioctl(fd_, VIDIOC_S_FMT, &fmt) != 0) return false;
        // The driver may change what was asked and writes its choice back into fmt, so the pixel
        // format is checked and the size is read from there.
        if (fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24) return false;
        width_ = static_cast<int>(fmt.fmt.pix.width);
        height_ = static_cast<int>(fmt.fmt.pix.height);
        // Rows may be padded, so the driver's row length is used unless it is below three bytes a
        // pixel: a width of 640 gives at least 1920.
        stride_ = std::max<std::uint64_t>(fmt.fmt.pix.bytesperline, std::uint64_t(width_) * 3);
        return width_ > 0 && height_ > 0;
    }

    bool map_buffers() {
        v4l2_requestbuffers req{};
        req.count = BUFFER_COUNT;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // The driver may grant a different number of buffers than asked; the loop below follows
        // the count it wrote back.
        if (xioctl(fd_, VIDIOC_REQBUFS, &req) != 0 || req.count == 0) return false;
        for (std::uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            // Fills in the length and offset that the mapping below needs.
            if (xioctl(fd_, VIDIOC_QUERYBUF, &buf) != 0) return false;
            void* start =
                v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
            if (start == MAP_FAILED) return false;
            // Entries are stored in index order, so a dequeued buffer's index finds its mapping
            // directly.
            buffers_.push_back({start, buf.length});
        }
        return true;
    }

    // Hands a buffer back to the driver to be filled again; the result is not reported to the
    // caller.
    void requeue(std::uint32_t index) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = index;
        xioctl(fd_, VIDIOC_QBUF, &buf);
    }

    std::string folder_;
    std::vector<VideoCaptureDevice> listed_;
    int fd_ = -1;
    bool streaming_ = false;
    // The buffer lent out by the last read, given back at the next one.
    int held_ = -1;
    int width_ = 0;
    int height_ = 0;
    // Bytes from one row to the next, kept in 64 bits so that the product with the height does not
    // overflow.
    std::uint64_t stride_ = 0;
    std::vector<Buffer> buffers_;
};

} // namespace

std::unique_ptr<VideoFrameSource> video_capture_v4l2(const char* device_folder) {
    // A null folder falls back to the same default as the declaration.
    return std::make_unique<V4l2Source>(device_folder ? device_folder : "/dev");
}

} // namespace qvk::platform
