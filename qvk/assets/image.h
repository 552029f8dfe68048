#pragma once
// Image: the CPU-side pixel map. Codecs decode into it and write files from
// it, textures keep their pixels in it, screenshots are read back into it.
//
// Pixels are stored row after row, channels of a pixel consecutive, no row
// padding, in an 8-bit buffer or a 32-bit float buffer depending on the
// pixel format. Formats 2 and 4 hold blue in channel 0: the per-pixel
// accessors, fills and alpha operations work on channels in storage order,
// while format conversion and file writing know where red and blue are.
//
// The public fields are read and set directly by the texture and screenshot
// code. A buffer handed over through a field with `owns` set must come from
// new[] of the element type; the image frees it with delete[].
#include <cstddef>
#include <cstdint>

#include "qvk/api.h"
#include "qvk/math/vec.h"
#include "qvk/assets/pixel_format.h"

namespace qvk {

class QVK_API Image {
public:
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t depth = 0;
    PIXEL_FORMAT pixel_format = static_cast<PIXEL_FORMAT>(0);
    // One flag for both buffers, as the texture code reads it.
    bool owns = false;
    std::uint8_t* pixels_u8 = nullptr;
    float* pixels_f32 = nullptr;
    // 8-bit pixels that a codec decoded and still owns; never freed here.
    std::uint8_t* codec_pixels = nullptr;
    std::int32_t codec_id = 0;

    Image();
    Image(const Image& other);
    Image& operator=(const Image& other);
    virtual ~Image();

    bool cleanup();

    // --- creation -----------------------------------------------------------
    bool create(std::uint64_t w, std::uint64_t h, std::uint64_t d, PIXEL_FORMAT format, bool zero_fill,
                bool allocate);

    // --- buffers --------------------------------------------------------------
    std::uint8_t* get_u8_ptr() const;
    float* get_f32_ptr() const;
    void set_u8_ptr(std::uint8_t* p);
    void set_f32_ptr(float* p);
    void set_codec_id(std::int32_t id);
    std::int32_t get_codec_id() const;

    bool update_pixmap_rgb_u8(const void* src);
    bool update_pixmap_rgba_u8(const void* src);
    bool update_pixmap_r_u8(const void* src);
    bool update_pixmap_rg_u8(const void* src);
    bool update_pixmap_rgb_f32(const void* src);
    bool update_pixmap_rgba_f32(const void* src);
    bool update_pixmap_r_f32(const void* src);

    std::uint64_t get_pixel_format_num_channels() const;
    std::uint64_t get_pixel_format_size() const;

    // --- pixel access ---------------------------------------------------------
    // Four floats out; 8-bit channels come back divided by 255.
    bool get_pixel(std::uint64_t i, float* out) const;
    bool get_pixel_2d(std::uint64_t x, std::uint64_t y, float* out) const;
    // Channel 0 of pixel i; -1.0 when it cannot be read.
    float get_r(std::uint64_t i) const;
    // 8-bit formats take 0..255 here (not 0..1), clamped.
    bool set_pixel_v2(std::uint64_t i, const float* v);
    bool set_pixel(std::uint64_t i, const vec4& v);
    bool set_pixel_1d(std::uint64_t i, const vec4& v);
    bool set_pixel_1d_v2(std::uint64_t i, const float* v);
    bool set_pixel_2d(std::uint64_t x, std::uint64_t y, const vec4& v);
    bool set_pixel_2d_v2(std::uint64_t x, std::uint64_t y, const float* v);

    // --- fills ----------------------------------------------------------------
    bool fill_color_r_u8(std::uint8_t r);
    bool fill_color_rg_u8(std::uint8_t r, std::uint8_t g);
    bool fill_color_rgb_u8(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    bool fill_color_rgba_u8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
    bool fill_color_rgb_f32(float r, float g, float b);
    bool fill_color_rgba_f32(float r, float g, float b, float a);

    // Colours 0..1; the same seed and size give the same image.
    bool fill_with_noise(std::uint64_t count, const vec4& base, const vec4& noise, std::uint32_t seed);
    bool fill_with_noise_r_u8(std::uint64_t count, std::uint8_t base, std::uint8_t noise, std::uint32_t seed);
    bool fill_with_noise_rg_u8(std::uint64_t count, const vec2u8& base, const vec2u8& noise,
                               std::uint32_t seed);
    bool fill_with_noise_rgb_u8(std::uint64_t count, const vec3u8& base, const vec3u8& noise,
                                std::uint32_t seed);
    bool fill_with_noise_rgba_u8(std::uint64_t count, const vec4u8& base, const vec4u8& noise,
                                 std::uint32_t seed);
    bool fill_with_noise_rgb_f32(std::uint64_t count, const vec3& base, const vec3& noise,
                                 std::uint32_t seed);
    bool fill_with_noise_rgba_f32(std::uint64_t count, const vec4& base, const vec4& noise,
                                  std::uint32_t seed);

    // --- flips ----------------------------------------------------------------
    bool flip_horizontal();
    bool flip_vertical();

    // --- alpha channel --------------------------------------------------------
    // Key and tolerance in 0..255 units for 8-bit images, float units for float.
    bool update_alpha_channel_binary(const vec4& key, float tolerance);
    bool update_alpha_channel_smooth(float threshold);
    bool inject_opacity_map_to_alpha_channel(const Image* map);
    bool convert_rgba_to_grey_alpha();

    // --- conversion -----------------------------------------------------------
    bool update_pixel_format(PIXEL_FORMAT target);

private:
    // What the image knows of a buffer behind one of the pointer fields: the
    // element count of the block it allocated itself, and the pointer it was
    // last asked to adopt. Fields changed from outside simply stop matching.
    struct BufferRecord {
        const void* allocated = nullptr;
        std::uint64_t count = 0;
        const void* adopted = nullptr;
    };

    bool _create_no_alloc(std::uint64_t w, std::uint64_t h, std::uint64_t d, PIXEL_FORMAT format);
    bool _create_rgb_u8(std::uint64_t w, std::uint64_t h, std::uint64_t d, bool zero_fill);
    bool _create_rgba_u8(std::uint64_t w, std::uint64_t h, std::uint64_t d, bool zero_fill);
    bool _create_rgb_f32(std::uint64_t w, std::uint64_t h, std::uint64_t d, bool zero_fill);
    bool _create_rgba_f32(std::uint64_t w, std::uint64_t h, std::uint64_t d, bool zero_fill);
    bool _create_r_f32(std::uint64_t w, std::uint64_t h, std::uint64_t d, bool zero_fill);
    bool _create_r_u8(std::uint64_t w, std::uint64_t h, std::uint64_t d, bool zero_fill);
    bool _create_rg_u8(std::uint64_t w, std::uint64_t h, std::uint64_t d, bool zero_fill);
    bool create_u8(std::uint64_t w, std::uint64_t h, std::uint64_t d, std::uint64_t channels, bool zero_fill,
                    int format);
    bool create_f32(std::uint64_t w, std::uint64_t h, std::uint64_t d, std::uint64_t channels,
                     bool zero_fill, int format);
    void _delete_u8_ptr();
    void _delete_f32_ptr();
    void install_u8(std::uint8_t* p, std::uint64_t count);
    void install_f32(float* p, std::uint64_t count);

    // Readable 8-bit pixels (own buffer, else codec pixels) or float pixels
    // holding at least `count` elements; null when there are not enough.
    const std::uint8_t* read_u8(std::uint64_t count, bool codec_fallback) const;
    const float* read_f32(std::uint64_t count) const;
    std::uint8_t* write_u8(std::uint64_t count, bool codec_fallback);
    float* write_f32(std::uint64_t count);
    // Pixel counts, or 0 when the product does not fit.
    std::uint64_t layer_pixels() const;
    std::uint64_t all_pixels() const;
    bool materialize_codec_pixels();
    bool update_pixmap(const void* src, std::uint64_t channels, bool is_float);
    bool fill_pixels(const void* value, std::uint64_t channels, bool is_float);
    template <typename T, std::size_t N>
    bool fill_with_noise_pixels(std::uint64_t count, const T (&base)[N], const T (&noise)[N], std::uint32_t seed);

    BufferRecord u8_record_;
    BufferRecord f32_record_;
};

} // namespace qvk
