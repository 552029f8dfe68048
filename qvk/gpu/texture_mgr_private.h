#pragma once
// The texture manager's own block, shared by its source files (registry and
// loads, glyph atlas, screenshots). Internal to the library.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qvk/assets/image.h"
#include "qvk/assets/image_codec.h"
#include "qvk/gpu/texture_mgr.h"

namespace qvk {

class Renderer;
class Texture;

namespace texture_mgr_detail {

enum class Decode { FILE, MEMORY, HDR_FILE, HDR_MEMORY };

struct Source {
    Decode kind;
    const char* file;
    const unsigned char* data;
    std::uint64_t size;
};

inline Source file_source(const char* file, bool hdr) {
    return {hdr ? Decode::HDR_FILE : Decode::FILE, file, nullptr, 0};
}

inline Source memory_source(const unsigned char* data, std::uint64_t size, bool hdr) {
    return {hdr ? Decode::HDR_MEMORY : Decode::MEMORY, nullptr, data, size};
}

bool decode(ImageCodec* codec, Image* image, const Source& source, bool flag, PIXEL_FORMAT format);
// An empty image already recorded as the codec's: the manager hands every
// codec pixel back through free_image_resources, so a codec may leave its own
// decoded block in it instead of copying.
Image decode_target(const ImageCodec* codec);
bool is_u8_format(PIXEL_FORMAT format);
// The pixels of `src` become those of `dst`, as a deep copy followed by
// freeing `src` would leave them: a buffer `src` allocated itself is handed
// over, so is a codec's block lent as the 8-bit buffer, and codec-owned
// pixels move with it (`src` no longer refers to them).
// False when a copy runs out of memory (`dst` is then empty).
bool image_take(Image& dst, Image& src);

} // namespace texture_mgr_detail

// One screenshot waiting for the saver thread. Each entry keeps the codec,
// format and options it was queued with.
struct ScreenshotEntry {
    std::string file;
    Image image;
    bool flip = false;
    ImageCodec* codec = nullptr;
    bool has_format = false;
    std::string format;
    bool has_options = false;
    std::string options;
    std::uint64_t bytes = 0;
};

// Shared by the host's thread and the saver thread; every member below the
// lock is read and written only under it.
struct TextureMgr::SaverQueue {
    std::mutex lock;
    std::deque<std::unique_ptr<ScreenshotEntry>> queue;
    std::uint64_t queued_bytes = 0;
    std::uint64_t saved = 0;
    bool stop = false;
    // Codec of the entry being written, so that unregistering it can wait.
    ImageCodec* busy_codec = nullptr;
    // Latest format and options given: a request without them uses these.
    bool has_format = false;
    std::string format;
    bool has_options = false;
    std::string options;

    std::thread thread;

    // The saver thread's body.
    void run();
};

struct TextureMgr::Private {
    std::vector<ImageCodec*> codecs; // one plug-in reference each
    ImageCodec* last_codec = nullptr;
    std::string current_codec_name = "stb";
    std::string fallback_codec_name = "stb";
    Image screenshot_image;
    std::unique_ptr<SaverQueue> saver;
    std::uint64_t last_saved = 0;
    std::uint64_t last_queue_size = 0;

    // First listed codec whose name matches over at most 127 characters.
    ImageCodec* find_codec(const char* name) const;
    ImageCodec* find_codec_by_id(int id) const;
    bool listed(const ImageCodec* codec) const;
    // What the codec named by the image's codec id left in it, if any.
    void free_codec_pixels(Image& image) const;
    // Codec pixels that a conversion left behind (the image reads its own
    // buffer now) go back at once rather than when the texture goes.
    void drop_unshown_codec_pixels(Image& image) const;
    // That, then the image's own pixels.
    void free_image_pixels(Image& image) const;

    // Runs `attempt` with the current codec, then with the fallback codec
    // when that is another codec: the same codec would fail the same way.
    template <typename Attempt> bool with_codecs(Attempt attempt) const {
        ImageCodec* current = find_codec(current_codec_name.c_str());
        if (current && attempt(current)) return true;
        ImageCodec* fallback = find_codec(fallback_codec_name.c_str());
        return fallback && fallback != current && attempt(fallback);
    }

    // One codec's attempt of each kind of load (the algorithms of the loads).
    bool load_2d(TextureMgr& mgr, Texture* texture, ImageCodec* codec,
                 const texture_mgr_detail::Source& source, bool flag, PIXEL_FORMAT format);
    bool load_face(Texture* texture, ImageCodec* codec, int face, const texture_mgr_detail::Source& source,
                   bool flag);
    bool load_layer(TextureMgr& mgr, Texture* texture, ImageCodec* codec, std::uint64_t layer,
                    const char* file, bool flag);
    bool update_gpu(Renderer* renderer, Texture* texture, ImageCodec* codec, const char* file, bool flag,
                    PIXEL_FORMAT format);

    // True when a queued or in-flight screenshot is to be written by `codec`.
    bool saver_uses_codec(const ImageCodec* codec) const;
};

} // namespace qvk
