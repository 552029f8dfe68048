#pragma once
// TextureMgr: the process-wide registry of textures (one reference held on
// each) and of the image codec plug-ins that decode and write image files.
// Loads go to the codec named by the current codec name, then to the one
// named by the fallback name (both "stb" at start). It also takes
// screenshots, written at once or queued to a saver thread.
//
// The codec list and the texture registry have no lock: they are used from
// the host's thread. The screenshot queue has its own lock.
//
// The saver queue holds at most TEXTURE_MGR_SCREENSHOT_QUEUE_MAX screenshots
// and TEXTURE_MGR_SCREENSHOT_QUEUE_MAX_BYTES bytes of pixels: a request
// beyond either answers false (with a warning, nothing read back) instead of
// growing without bound when a host saves every frame faster than the
// encoder writes. Screenshot pixels are recorded as RGBA 8-bit, rows bottom
// first as the frame buffer gives them.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qvk/assets/image.h"
#include "qvk/api.h"
#include "qvk/core/resource_mgr.h"
#include "qvk/assets/pixel_format.h"

namespace qvk {

class GpuRenderTarget;
class ImageCodec;
class Renderer;
class Texture;
class Thread;

// Screenshots waiting in the saver queue at most (about 8 MB each at 1920x1080).
inline constexpr std::uint64_t TEXTURE_MGR_SCREENSHOT_QUEUE_MAX = 64;
// Pixel bytes waiting in the saver queue at most.
inline constexpr std::uint64_t TEXTURE_MGR_SCREENSHOT_QUEUE_MAX_BYTES = std::uint64_t(512) << 20;
// Longest codec name compared, in characters.
inline constexpr std::size_t TEXTURE_MGR_CODEC_NAME_MAX_CHARS = 127;

class QVK_API TextureMgr : public ResourceMgr {
public:
    static TextureMgr* get();

    // Frees only the manager's own block; textures and codec references are
    // the business of stop.
    ~TextureMgr() override;
    TextureMgr(const TextureMgr&) = delete;
    TextureMgr& operator=(const TextureMgr&) = delete;

    bool start(Renderer* renderer) override;
    // Ends the saver thread, releases the textures, drops the codecs.
    bool stop(Renderer* renderer) override;

    // --- registry and codecs ----------------------------------------------------
    bool add_texture(Texture* texture);
    // Appends every image codec plug-in not listed yet; answers how many
    // codec plug-ins the plug-in manager holds.
    std::uint64_t register_all_image_codec_plugins();
    bool register_image_codec_plugin(ImageCodec* codec);
    // Screenshots queued for that codec are written first (the saver thread
    // ends then), so the codec is never called after it went away.
    bool unregister_image_codec_plugin(ImageCodec* codec);
    bool unregister_all_image_codec_plugins();
    std::uint64_t get_num_image_codec_plugins() const;
    // First listed codec with that name; null when none.
    ImageCodec* get_image_codec_plugin(const char* name) const;
    // Codec of the last successful load; null when none.
    ImageCodec* get_last_image_codec_plugin() const;
    void set_current_image_codec_name(const char* name);
    const char* get_current_image_codec_name() const;
    const char* get_fallback_image_codec_name() const;

    // --- creating ---------------------------------------------------------------
    Texture* create_texture();
    Texture* create_texture_1d(std::uint64_t width, PIXEL_FORMAT format, bool allocate);
    Texture* create_texture_2d(std::uint64_t width, std::uint64_t height, PIXEL_FORMAT format, bool allocate);
    Texture* create_texture_2d_rectangle(std::uint64_t width, std::uint64_t height, PIXEL_FORMAT format,
                                         bool allocate);
    Texture* create_texture_2d_array(std::uint64_t width, std::uint64_t height, std::uint64_t layers,
                                     PIXEL_FORMAT format, bool allocate);
    Texture* create_texture_cube(std::uint64_t size, PIXEL_FORMAT format, bool allocate);
    Texture* create_color_texture_from_render_target(GpuRenderTarget* target, std::uint64_t attachment);
    Texture* create_depth_texture_from_render_target(GpuRenderTarget* target);
    // Null when the load fails; the new texture is then released again.
    Texture* create_texture_2d_from_file(const char* file, bool flag, PIXEL_FORMAT format);
    Texture* create_texture_2d_from_memory(unsigned char* data, std::uint64_t size, bool flag,
                                           PIXEL_FORMAT format);
    Texture* create_texture_2d_from_raw_memory(unsigned char* pixels, std::uint64_t width,
                                               std::uint64_t height, PIXEL_FORMAT format);
    Texture* create_texture_cube_from_files(const char** files, bool flag);
    Texture* create_texture_cube_from_memory(unsigned char** data, std::uint64_t* sizes, bool flag);
    Texture* create_texture_from_truetype_file(const char* font_file, float pixel_height, int width,
                                               int height);

    // --- loading into a texture ---------------------------------------------------
    bool load_texture_2d_from_file(Texture* texture, const char* file, bool flag, PIXEL_FORMAT format);
    bool load_texture_2d_from_memory(Texture* texture, unsigned char* data, std::uint64_t size, bool flag,
                                     PIXEL_FORMAT format);
    bool load_hdr_texture_2d_from_file(Texture* texture, const char* file, bool flag, PIXEL_FORMAT format);
    bool load_hdr_texture_2d_from_memory(Texture* texture, unsigned char* data, std::uint64_t size, bool flag,
                                         PIXEL_FORMAT format);
    // `pixels` holds width x height pixels of that format.
    bool load_texture_2d_from_raw_memory(Texture* texture, unsigned char* pixels, std::uint64_t width,
                                         std::uint64_t height, PIXEL_FORMAT format);
    // Faces in CUBEMAP_FACE order; faces loaded before a failing one stay loaded.
    bool load_texture_cube_from_files(Texture* texture, const char** files, bool flag);
    bool load_texture_cube_from_files(Texture* texture, const char* file0, const char* file1,
                                      const char* file2, const char* file3, const char* file4,
                                      const char* file5, bool flag);
    bool load_texture_cube_from_memory(Texture* texture, unsigned char** data, std::uint64_t* sizes,
                                       bool flag);
    bool load_texture_2d_array_layer_from_file(Texture* texture, std::uint64_t layer, const char* file,
                                               bool flag);
    // `pixels` holds one layer of the layer's size and format.
    bool load_texture_2d_array_layer_from_raw_memory(Texture* texture, std::uint64_t layer,
                                                     unsigned char* pixels);
    // A width x height single-channel atlas of characters 0 to 254; false
    // when the glyphs do not all fit.
    bool load_texture_2d_from_truetype_file(Texture* texture, const char* font_file, float pixel_height,
                                            int width, int height);
    // The decoded pixels replace the GPU texture's contents; the texture's
    // CPU pixels stay as they are.
    bool update_gpu_memory_from_file(Renderer* renderer, Texture* texture, const char* file, bool flag,
                                     PIXEL_FORMAT format);

    // --- writing ------------------------------------------------------------------
    bool write_image_to_file(Image* image, const char* file, const char* format, const char* options);
    // False unless the texture is 2D.
    bool write_texture_2d_to_file(Texture* texture, const char* file, const char* format,
                                  const char* options);

    // --- releasing ------------------------------------------------------------------
    // Frees the codec-owned and own pixels of the main image (of each layer
    // for a 2D array); false for null.
    bool free_image_resource(Texture* texture);
    // Frees the pixels when this is the last reference, then releases it.
    int release_texture(Renderer* renderer, Texture* texture, Thread* thread);
    // Releases every texture that nobody else holds; the pixels of the
    // survivors stay.
    bool release_all_textures(Renderer* renderer, Thread* thread);

    // --- screenshots ------------------------------------------------------------------
    // The whole viewport, written at once (current codec, then fallback).
    bool do_screenshot(Renderer* renderer, const char* file, bool flip, const char* format,
                       const char* options);
    bool do_screenshot_v2(Renderer* renderer, const char* file, int x, int y, int width, int height,
                          bool flip, const char* format, const char* options);
    // Written at once by the codecs of that name only; flipped only for "stb".
    bool do_screenshot_v3(Renderer* renderer, const char* codec_name, const char* file, int x, int y,
                          int width, int height, bool flip, const char* format, const char* options);
    // Read now, written by the saver thread; each request keeps its own
    // codec, format and options. True when queued.
    bool do_screenshot_v4(Renderer* renderer, const char* codec_name, const char* file, int x, int y,
                          int width, int height, bool flip, const char* format, const char* options);
    // Waiting screenshots (the last known value when no saver runs).
    std::uint64_t screenshot_get_image_queue_size();
    // Screenshots the saver wrote successfully (the last known value when no
    // saver runs).
    std::uint64_t screenshot_get_num_image_saved();
    void screenshot_reset_num_image_saved_counter();
    bool screenshot_stop_image_saving_thread();
    // Writes the screenshots still waiting, then ends the saver thread.
    void stop_save_image_thread();

private:
    TextureMgr();
    // The texture, or null after releasing it when its load failed.
    Texture* created_or_released(Texture* texture, bool loaded);
    // Listed here and not made by another renderer than the one given.
    bool may_free(Renderer* renderer, Texture* texture) const;

    struct Private;
    struct SaverQueue;
    Private* p_;

    static std::atomic<TextureMgr*> instance_;
};

} // namespace qvk
