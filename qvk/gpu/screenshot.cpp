// Screenshots of the texture manager: the direct forms read the frame buffer
// and write the file on the calling thread; do_screenshot_v4 reads at once
// and queues the image for the saver thread, so that a host can record image
// sequences without waiting for the encoder.
#include <cstring>

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gpu/texture_data.h"
#include "qvk/gpu/texture_mgr.h"
#include "qvk/gpu/texture_mgr_private.h"
#include "qvk/platform/clock.h"

namespace qvk {

namespace {

// An idle saver sleeps this long between looks at the queue, so a new entry or a stop request can
// wait about that long to be noticed.
constexpr std::uint64_t SAVER_IDLE_POLL_MS = 2;

// The read-back buffer of a w x h rectangle; false (and a log line) for a
// rectangle that is empty or too large to hold.
bool screenshot_size_ok(const char* what, int width, int height) {
    // The sign test must come first: a negative int cast to 64 bits would turn into a huge size.
    if (width > 0 && height > 0 &&
        texture_size_fits(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), 1,
                          PIXEL_FORMAT_RGBA_U8))
        return true;
    LogMgr::get().tracef_error("*** TextureMgr - %s: no screenshot of %d x %d pixels", what, width, height);
    return false;
}

// The pixels come from the frame buffer as red, green, blue, alpha bytes:
// the image records them so, and the writers keep the colours.
bool prepare_screenshot_image(Image& image, int width, int height) {
    const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    // With the same size and format and a live buffer, the image is reused and the next read-back
    // overwrites its pixels, so repeated shots of one size create no new image.
    if (image.width == w && image.height == h && image.pixel_format == PIXEL_FORMAT_RGBA_U8 &&
        image.pixels_u8)
        return true;
    image.cleanup();
    return image.create(w, h, 1, PIXEL_FORMAT_RGBA_U8, false, true);
}

// Every listed codec that bears `name`, in list order, until one writes the file.
bool write_with_named_codecs(const std::vector<ImageCodec*>& codecs, const std::string& name, Image& image,
                             const char* file, const char* format, const char* options) {
    // A failed write does not end the search, as a later codec of the same name still gets its
    // turn. A name that matches nothing gives false without a log line.
    for (ImageCodec* codec : codecs)
        if (name == codec->get_name() && codec->save_image_to_file(&image, file, format, options))
            return true;
    return false;
}

} // namespace

// --- direct screenshots ---------------------------------------------------------------

bool TextureMgr::do_screenshot(Renderer* renderer, const char* file, bool flip, const char* format,
                               const char* options) {
    if (!renderer || !file) return false;
    unsigned bytes = 0;
    // The zeros make the size check refuse the shot if the renderer writes no size.
    int width = 0, height = 0;
    renderer->read_pixels_get_buffer_size(&bytes, &width, &height);
    if (!screenshot_size_ok("do_screenshot", width, height)) return false;
    // The renderer fills its own byte count: the buffer must hold it.
    if (bytes > static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4) {
        // A 4 x 2 image holds 32 bytes: a count of 33 ends here, while 32 or less goes on to the
        // read.
        LogMgr::get().tracef_error(
            "*** TextureMgr - do_screenshot: read-back of %u bytes for %d x %d refused", bytes, width,
            height);
        return false;
    }
    // The direct forms share this one image, so each call overwrites the pixels of the one before,
    // and two of them must not run at once on the same manager.
    Image& image = p_->screenshot_image;
    if (!prepare_screenshot_image(image, width, height)) return false;
    if (!renderer->read_pixels_rgba_u8(image.pixels_u8)) return false;
    if (flip) image.flip_vertical();
    if (write_with_named_codecs(p_->codecs, p_->current_codec_name, image, file, format, options))
        return true;
    // The fallback is tried only under a different name; otherwise the codecs that just failed
    // would run again.
    return p_->fallback_codec_name != p_->current_codec_name &&
           write_with_named_codecs(p_->codecs, p_->fallback_codec_name, image, file, format, options);
}

bool TextureMgr::do_screenshot_v2(Renderer* renderer, const char* file, int x, int y, int width, int height,
                                  bool flip, const char* format, const char* options) {
    if (!renderer || !file || !screenshot_size_ok("do_screenshot_v2", width, height)) return false;
    Image& image = p_->screenshot_image;
    if (!prepare_screenshot_image(image, width, height)) return false;
    if (!renderer->read_pixels_rgba_u8_rect(image.pixels_u8, x, y, width, height)) return false;
    if (flip) image.flip_vertical();
    // An empty file name is turned away only after the read-back, so the shared image has been
    // refilled by then.
    if (!*file) return false;
    if (write_with_named_codecs(p_->codecs, p_->current_codec_name, image, file, format, options))
        return true;
    return p_->fallback_codec_name != p_->current_codec_name &&
           write_with_named_codecs(p_->codecs, p_->fallback_codec_name, image, file, format, options);
}

// Only codecs bearing the given name are tried, with no fallback, and an unknown name is noticed
// only after the pixels have been read.
bool TextureMgr::do_screenshot_v3(Renderer* renderer, const char* codec_name, const char* file, int x, int y,
                                  int width, int height, bool flip, const char* format, const char* options) {
    if (!renderer || !codec_name || !file || !*file) return false;
    if (!screenshot_size_ok("do_screenshot_v3", width, height)) return false;
    Image& image = p_->screenshot_image;
    if (!prepare_screenshot_image(image, width, height)) return false;
    if (!renderer->read_pixels_rgba_u8_rect(image.pixels_u8, x, y, width, height)) return false;
    // Rows are turned only for the codec named "stb"; with another name flip changes nothing and
    // the codec gets the rows as they were read.
    if (flip && std::strcmp(codec_name, "stb") == 0) image.flip_vertical();
    return write_with_named_codecs(p_->codecs, codec_name, image, file, format, options);
}

// --- the saver thread ---------------------------------------------------------------

// Runs until the stop flag is set and the queue is empty: screenshots
// queued before a stop are still written.
void TextureMgr::SaverQueue::run() {
    for (;;) {
        std::unique_ptr<ScreenshotEntry> entry;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (queue.empty() && stop) return;
            if (!queue.empty()) {
                entry = std::move(queue.front());
                queue.pop_front();
                // The pop, the byte count and busy_codec change under one lock, so
                // saver_uses_codec finds the codec either in the queue or here, never in neither
                // place.
                queued_bytes -= entry->bytes;
                busy_codec = entry->codec;
            }
        }
        if (!entry) {
            platform::sleep_ms(SAVER_IDLE_POLL_MS);
            continue;
        }
        // Encoding and writing run outside the lock: the host keeps queueing.
        if (entry->flip) entry->image.flip_vertical();
        // The has_ flags keep a text that was not given, passed as null, apart from an empty one.
        const bool written = entry->codec->save_image_to_file(
            &entry->image, entry->file.c_str(), entry->has_format ? entry->format.c_str() : nullptr,
            entry->has_options ? entry->options.c_str() : nullptr);
        if (!written)
            LogMgr::get().tracef_error("*** TextureMgr - unable to save screenshot (%s)",
                                       entry->file.c_str());
        // The pixels are released before the lock is taken again, while busy_codec still marks the
        // codec as in use.
        entry.reset();
        std::lock_guard<std::mutex> guard(lock);
        // A failed write is logged but neither counted nor tried again.
        if (written) ++saved;
        busy_codec = nullptr;
    }
}

// Entries hold plain codec pointers, so a codec must stay alive as long as this answers true for
// it.
bool TextureMgr::Private::saver_uses_codec(const ImageCodec* codec) const {
    if (!saver) return false;
    std::lock_guard<std::mutex> guard(saver->lock);
    if (saver->busy_codec == codec) return true;
    for (const auto& entry : saver->queue)
        if (entry->codec == codec) return true;
    return false;
}

// True means that the image was read and queued, not that the file exists: a later write failure
// shows only in the log and in the saved count.
bool TextureMgr::do_screenshot_v4(Renderer* renderer, const char* codec_name, const char* file, int x, int y,
                                  int width, int height, bool flip, const char* format, const char* options) {
    if (!renderer || !codec_name || !file || !*file) return false;
    ImageCodec* codec = nullptr;
    for (ImageCodec* c : p_->codecs)
        if (std::strcmp(c->get_name(), codec_name) == 0) {
            codec = c;
            break;
        }
    if (!codec) {
        LogMgr::get().tracef_error("*** TextureMgr - do_screenshot_v4: no image codec named \"%s\"",
                                   codec_name);
        return false;
    }
    if (!screenshot_size_ok("do_screenshot_v4", width, height)) return false;
    // Widening comes before the product: 40000 x 40000 x 4 is 6,400,000,000, which does not fit in
    // 32 bits.
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    if (p_->saver) {
        // Both limits are tested before the image is created, so a full queue costs no allocation
        // and no read-back. The entry being written has already left both counts.
        std::lock_guard<std::mutex> guard(p_->saver->lock);
        if (p_->saver->queue.size() >= TEXTURE_MGR_SCREENSHOT_QUEUE_MAX ||
            p_->saver->queued_bytes + bytes > TEXTURE_MGR_SCREENSHOT_QUEUE_MAX_BYTES) {
            LogMgr::get().tracef_warning(
                "TextureMgr - do_screenshot_v4: the saver queue is full, (%s) not queued", file);
            return false;
        }
    }
    auto entry = std::make_unique<ScreenshotEntry>();
    if (!entry->image.create(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), 1,
                             PIXEL_FORMAT_RGBA_U8, false, true))
        return false;
    if (!renderer->read_pixels_rgba_u8_rect(entry->image.pixels_u8, x, y, width, height)) return false;
    entry->file = file;
    entry->flip = flip;
    entry->codec = codec;
    entry->bytes = bytes;

    if (!p_->saver) p_->saver = std::make_unique<SaverQueue>();
    SaverQueue& q = *p_->saver;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        // A given text stays with the queue: after one call with format "a", a call with null also
        // gets "a". The memory ends when the saver is stopped.
        if (format) q.has_format = true, q.format = format;
        if (options) q.has_options = true, q.options = options;
        // The entry takes its own copies because the saver reads them outside the lock, when a
        // later call may be changing the queue's texts.
        entry->has_format = q.has_format;
        entry->format = q.format;
        entry->has_options = q.has_options;
        entry->options = q.options;
        // The size is added before the move, which leaves entry null.
        q.queued_bytes += entry->bytes;
        q.queue.push_back(std::move(entry));
    }
    // The thread starts with its first entry already queued and stays joinable until the stop, so
    // later calls start no second one.
    if (!q.thread.joinable()) q.thread = std::thread(&SaverQueue::run, &q);
    return true;
}

// Counts waiting entries only, without the one being encoded. With no saver, the answer is the
// value kept at the last stop.
std::uint64_t TextureMgr::screenshot_get_image_queue_size() {
    if (!p_->saver) return p_->last_queue_size;
    std::lock_guard<std::mutex> guard(p_->saver->lock);
    return p_->saver->queue.size();
}

std::uint64_t TextureMgr::screenshot_get_num_image_saved() {
    if (!p_->saver) return p_->last_saved;
    std::lock_guard<std::mutex> guard(p_->saver->lock);
    return p_->saver->saved;
}

void TextureMgr::screenshot_reset_num_image_saved_counter() {
    // Both counters are cleared, since one answers while a saver exists and the other after it is
    // gone. A write still in progress can add one after the reset.
    p_->last_saved = 0;
    if (!p_->saver) return;
    std::lock_guard<std::mutex> guard(p_->saver->lock);
    p_->saver->saved = 0;
}

bool TextureMgr::screenshot_stop_image_saving_thread() {
    stop_save_image_thread();
    return true;
}

// Blocks the caller until each queued image has been tried, which can take long with a full queue.
void TextureMgr::stop_save_image_thread() {
    if (!p_->saver) return;
    SaverQueue& q = *p_->saver;
    {
        // This lock must be released before the join: the saver needs it to see the flag, and
        // holding it would leave both threads waiting forever.
        std::lock_guard<std::mutex> guard(q.lock);
        q.stop = true;
    }
    if (q.thread.joinable()) q.thread.join();
    // After the join no saver thread touches these fields, so no lock is needed. The loop ends
    // only on an empty queue, so the kept size is 0, and the saved count replaces the one from an
    // earlier saver.
    p_->last_saved = q.saved;
    p_->last_queue_size = q.queue.size();
    p_->saver.reset();
}

} // namespace qvk
