#pragma once
// Texture: the resource that stands for one GPU texture (1D, 2D, rectangle,
// cube map or 2D array). The texture is a thin handle; its pixels, sampler
// settings and GPU state live in a TextureData that several textures may
// share. Every GPU operation goes through the Renderer with that record.
//
// Pixel-changing operations set the record's pixels-changed flag when they
// succeed; the next bind re-sends the pixels to the GPU.
#include <cstdint>

#include "qvk/assets/image.h"
#include "qvk/api.h"
#include "qvk/core/resource.h"
#include "qvk/math/vec.h"
#include "qvk/assets/pixel_format.h"
#include "qvk/gpu/renderer_enums.h"
#include "qvk/gpu/texture_data.h"

namespace qvk {

class GpuRenderTarget;
class Renderer;

class QVK_API Texture : public Resource {
public:
    // Name "texture_<id>", a fresh record with this texture as its one user.
    Texture();
    // Drops the record when _cleanup has not done so already.
    ~Texture() override;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // --- node overrides -------------------------------------------------------
    // Replaces the record by a fresh one; true.
    bool _init(Renderer* renderer) override;
    // Drops the record (the last user unloads the GPU texture with the
    // renderer given and frees the pixels); true.
    bool _cleanup(Renderer* renderer) override;
    void set_name(const char* name) override;
    // The renderer that created the GPU texture, 0 when none did.
    int get_renderer_id() override;

    // --- virtual operations, in this order for good -----------------------------
    // Deep copy into the main image.
    virtual bool load_from_image(Image* image);
    // False for a face outside 0-5.
    virtual bool load_cubemap_face_image(CUBEMAP_FACE face, Image* image);
    virtual bool create_1d(std::uint64_t width, PIXEL_FORMAT format, bool allocate);
    virtual bool create_2d(std::uint64_t width, std::uint64_t height, PIXEL_FORMAT format, bool allocate);
    // Logs "texture 2D array: failed to allocate memory for layer %d" at the
    // first layer that cannot be made; the type is then left unchanged.
    virtual bool create_2d_array(std::uint64_t width, std::uint64_t height, std::uint64_t layers,
                                 PIXEL_FORMAT format, bool allocate);
    virtual bool create_2d_rectangle(std::uint64_t width, std::uint64_t height, PIXEL_FORMAT format,
                                     bool allocate);
    // False when any face could not be made.
    virtual bool create_cubemap(std::uint64_t size, PIXEL_FORMAT format, bool allocate);
    // The texture shows the target's texture without owning it.
    virtual bool init_color_texture_from_render_target(GpuRenderTarget* target, std::uint64_t attachment);
    virtual bool init_color_texture_from_render_target_v2(Renderer* renderer, GpuRenderTarget* target,
                                                          std::uint64_t attachment);
    virtual bool init_depth_texture_from_render_target(GpuRenderTarget* target);
    virtual bool init_depth_texture_from_render_target_v2(Renderer* renderer, GpuRenderTarget* target);
    // Re-sends the CPU pixels; the pixels-changed flag is cleared only when
    // the renderer took them, so a failed update is retried at the next bind.
    virtual bool gpu_memory_update(Renderer* renderer);
    // Re-creates the GPU texture first when a renderer asked for a reload,
    // binds, then re-sends changed pixels. False when any step fails.
    virtual bool bind(Renderer* renderer, std::uint64_t unit);
    virtual bool unbind(Renderer* renderer, std::uint64_t unit);
    virtual bool activate(Renderer* renderer, std::uint64_t unit);
    virtual bool image_bind(Renderer* renderer, std::uint64_t unit, DATA_ACCESS_TYPE access);
    virtual bool image_unbind(Renderer* renderer, std::uint64_t unit);

    // --- record ---------------------------------------------------------------
    bool init_texture_data(Renderer* renderer);
    bool cleanup_texture_data(Renderer* renderer);
    // Drops the current record, then uses the given one (one more user).
    // False for null.
    bool _set_texture_data(Renderer* renderer, TextureData* data);
    // False for null or a texture without a record.
    bool share_texture_data(Renderer* renderer, Texture* other);
    TextureData* get_data_ptr() const { return data_; }
    // Null when the texture has no record.
    Image* get_image_ptr() const;
    // Null for a face outside 0-5 or without a record.
    Image* get_cubemap_image_ptr(CUBEMAP_FACE face) const;

    void set_audio_video_block_id(int id) { audio_video_block_id_ = id; }
    int get_audio_video_block_id() const { return audio_video_block_id_; }

    // --- CPU pixels -----------------------------------------------------------
    bool fill_with_noise(std::uint64_t count, const vec4& base, const vec4& noise, unsigned seed);
    // On success the pixels-changed flag takes the given value.
    bool flip_horizontal(bool mark_changed);
    bool flip_vertical(bool mark_changed);
    // The other texture's red channel becomes this texture's alpha.
    bool inject_opacity_map_to_alpha_channel(Texture* other);
    bool update_alpha_channel_binary(vec4 key, float tolerance);
    bool update_alpha_channel_smooth(float threshold);
    bool update_pixel_format(PIXEL_FORMAT format);

    // Copy width x height pixels of that layout into the main image.
    bool update_pixmap_r_u8(void* pixels);
    bool update_pixmap_rgb_u8(void* pixels);
    bool update_pixmap_rgba_u8(void* pixels);
    bool update_pixmap_r_f32(void* pixels);
    bool update_pixmap_rgb_f32(void* pixels);
    bool update_pixmap_rgba_f32(void* pixels);
    // The same into one layer; false at or above the layer count.
    bool update_pixmap_r_u8_2d_array(std::uint64_t layer, void* pixels);
    bool update_pixmap_rgb_u8_2d_array(std::uint64_t layer, void* pixels);
    bool update_pixmap_rgba_u8_2d_array(std::uint64_t layer, void* pixels);
    bool update_pixmap_r_f32_2d_array(std::uint64_t layer, void* pixels);
    bool update_pixmap_rgb_f32_2d_array(std::uint64_t layer, void* pixels);
    bool update_pixmap_rgba_f32_2d_array(std::uint64_t layer, void* pixels);

    // Texels as four floats (8-bit channels divided by 255).
    bool get_texel_1d(std::uint64_t index, float* out);
    bool get_texel_2d_v1(std::uint64_t index, float* out);
    bool get_texel_2d_v2(std::uint64_t x, std::uint64_t y, float* out);
    bool get_texel_2d_array_v1(std::uint64_t layer, std::uint64_t index, float* out);
    bool get_texel_2d_array_v2(std::uint64_t layer, std::uint64_t x, std::uint64_t y, float* out);
    // The vec4 and float[4] forms store the values unchanged (0-255 for 8-bit
    // formats); the _v3 forms convert per format.
    bool set_texel_1d(std::uint64_t index, const vec4& value);
    bool set_texel_1d_v2(std::uint64_t index, float* value);
    bool set_texel_2d(std::uint64_t x, std::uint64_t y, const vec4& value);
    bool set_texel_2d_v2(std::uint64_t x, std::uint64_t y, float* value);
    bool set_texel_2d_v3(std::uint64_t index, float* value);
    bool set_texel_2d_array_v1(std::uint64_t layer, std::uint64_t x, std::uint64_t y, const vec4& value);
    bool set_texel_2d_array_v2(std::uint64_t layer, std::uint64_t x, std::uint64_t y, float* value);
    bool set_texel_2d_array_v3(std::uint64_t layer, std::uint64_t index, float* value);

    // The main image uses an outside buffer that it does not own.
    void set_pixmap_u8_ptr(unsigned char* pixels);
    void set_pixmap_f32_ptr(float* pixels);
    unsigned char* get_pixmap_u8_ptr() const;
    float* get_pixmap_f32_ptr() const;

    // Read-back into the main image (re-created at the source's size when
    // needed); each answers the renderer's result.
    bool update_pixmap_rgb_u8_from_render_target(Renderer* renderer, GpuRenderTarget* target,
                                                 std::uint64_t attachment);
    bool update_pixmap_rgba_u8_from_render_target(Renderer* renderer, GpuRenderTarget* target,
                                                  std::uint64_t attachment);
    // The main image uses the target's colour buffer without owning it.
    bool update_pixmap_rgba_u8_from_render_target_v2(Renderer* renderer, GpuRenderTarget* target,
                                                     std::uint64_t attachment);
    bool update_pixmap_rgba_u8_from_framebuffer(Renderer* renderer);

    // --- settings -------------------------------------------------------------
    // With a renderer the value is also applied to the GPU texture.
    void set_filtering_mode(Renderer* renderer, SAMPLER_FILTERING_MODE mode);
    void set_addressing_mode(Renderer* renderer, SAMPLER_ADDRESSING_MODE mode);
    void set_anisotropy(Renderer* renderer, float anisotropy);
    SAMPLER_FILTERING_MODE get_filtering_mode() const;
    SAMPLER_ADDRESSING_MODE get_addressing_mode() const;
    float get_anisotropy() const;
    void gen_mipmaps(bool on);
    void set_mipmap_levels(int base, int max);
    int get_mipmap_base_level() const;
    int get_mipmap_max_level() const;
    int get_max_number_of_mipmaps() const;
    bool set_compression_format(const char* format);
    const char* get_compression_format() const;
    void set_gpu_compression_state(bool on);
    bool get_gpu_compression_state() const;
    void set_filename(const char* file);
    // Null when the texture has no record or no file name.
    const char* get_filename() const;

    // --- queries (0 without a record) -----------------------------------------
    std::uint64_t get_width() const;
    std::uint64_t get_height() const;
    std::uint64_t get_depth() const;
    std::uint64_t get_cubemap_size() const;
    PIXEL_FORMAT get_pixel_format() const;
    TEXTURE_TYPE get_type() const;
    bool is_loaded_in_gpu_memory() const;
    std::uint64_t get_gpu_memory_size() const;
    std::uint64_t get_gpu_memory_size_compressed() const;

    // --- GPU operations (false without a renderer) ------------------------------
    bool upload(Renderer* renderer, std::uint64_t unit, bool flag);
    bool unload(Renderer* renderer);

private:
    void drop_data(Renderer* renderer);
    // Runs an operation on the main image and marks the pixels changed on success.
    template <typename Op> bool change_pixels(Op op);
    template <typename Op> bool change_layer(std::uint64_t layer, Op op);

    TextureData* data_ = nullptr;
    int audio_video_block_id_ = 0;
};

} // namespace qvk
