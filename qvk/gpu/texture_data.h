#pragma once
// TextureData: the pixels and GPU state of a texture, shared by every Texture
// that uses it and counting those users. Renderers read the pixels and write
// their texture name, upload buffers, loaded flag and memory sizes straight
// into the public fields; the library itself goes through the operations.
//
// A 1D, 2D or rectangle texture keeps its pixels in `image`, a cube map in
// the six `cubemap_faces`, a 2D array in `layers`.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qvk/assets/image.h"
#include "qvk/api.h"
#include "qvk/math/vec.h"
#include "qvk/assets/pixel_format.h"
#include "qvk/gpu/renderer_enums.h"

namespace qvk {

// 3 and 5 are the renderer's 3D and 2D multisample kinds; no texture
// operation creates them.
enum TEXTURE_TYPE : std::int32_t {
    TEXTURE_TYPE_1D = 1,
    TEXTURE_TYPE_2D = 2,
    TEXTURE_TYPE_3D = 3,
    TEXTURE_TYPE_CUBEMAP = 4,
    TEXTURE_TYPE_2D_MULTISAMPLE = 5,
    TEXTURE_TYPE_2D_RECTANGLE = 6,
    TEXTURE_TYPE_2D_ARRAY = 7,
};

enum CUBEMAP_FACE : std::int32_t {
    CUBEMAP_FACE_POSITIVE_X = 0,
    CUBEMAP_FACE_NEGATIVE_X = 1,
    CUBEMAP_FACE_POSITIVE_Y = 2,
    CUBEMAP_FACE_NEGATIVE_Y = 3,
    CUBEMAP_FACE_POSITIVE_Z = 4,
    CUBEMAP_FACE_NEGATIVE_Z = 5,
};

inline constexpr int TEXTURE_CUBEMAP_NUM_FACES = 6;
// Longest texture name kept, and longest compression format name, in characters.
inline constexpr std::size_t TEXTURE_NAME_MAX_CHARS = 127;
inline constexpr std::size_t TEXTURE_COMPRESSION_FORMAT_MAX_CHARS = 31;
// Largest pixel store a texture creation accepts (all faces or layers
// together), in bytes: larger requests are refused instead of being tried.
inline constexpr std::uint64_t TEXTURE_MAX_BYTES = std::uint64_t(1) << 34;

// Most layers a 2D-array texture takes (each layer is a record of its own).
inline constexpr std::uint64_t TEXTURE_MAX_LAYERS = 65536;

// True when width x height x count pixels of that format stay within
// TEXTURE_MAX_BYTES (formats without a size count one byte a pixel).
QVK_API bool texture_size_fits(std::uint64_t width, std::uint64_t height, std::uint64_t count,
                               PIXEL_FORMAT format);

struct QVK_API TextureCubeMapFace {
    bool enabled = true;
    Image image;
};

// The layers of a 2D-array texture. Not copyable: a copy would free the
// same layer array twice.
struct QVK_API TextureArray {
    int reserved = 1;
    Image* layers = nullptr;
    std::uint64_t num_layers = 0;

    TextureArray() = default;
    ~TextureArray();
    TextureArray(const TextureArray&) = delete;
    TextureArray& operator=(const TextureArray&) = delete;

    // Frees every layer's pixels and the array; the count becomes 0.
    void cleanup();
    // Frees the previous layers and makes `count` empty ones; false when
    // memory runs out (no layers are left then).
    bool allocate(std::uint64_t count);
    Image* get(std::uint64_t layer) const { return layer < num_layers ? &layers[layer] : nullptr; }
};

struct QVK_API TextureSampler {
    int id;
    SAMPLER_FILTERING_MODE filtering_mode = SAMPLER_FILTERING_MODE_LINEAR;
    SAMPLER_ADDRESSING_MODE addressing_mode[3] = {
        SAMPLER_ADDRESSING_MODE_REPEAT, SAMPLER_ADDRESSING_MODE_REPEAT, SAMPLER_ADDRESSING_MODE_REPEAT};
    float anisotropy = 1.0f;
    std::uint64_t handles[2] = {0, 0};

    TextureSampler();
    int getid() const { return id; }
};

class QVK_API TextureData {
public:
    TextureData();
    // A copy holds its own copy of the pixels, the same settings and the same
    // GPU names and handle, no users and an id of its own. It shows the
    // original's GPU texture without owning it, so dropping it leaves that
    // texture in place.
    TextureData(const TextureData& other);
    TextureData& operator=(const TextureData&) = delete;
    ~TextureData();

    // --- users ----------------------------------------------------------------
    int inc_ref();
    // Never below 0.
    int dec_ref();
    int get_ref() const { return ref_count_; }
    int getid() const { return id_; }

    // --- identity -------------------------------------------------------------
    // A non-null name replaces the name (at most 127 characters); the id is
    // stored in any case.
    void set_texture_name_and_id(const char* name, int id);
    const char* get_texture_name() const { return name; }
    int get_texture_id() const { return texture_id; }
    // Null or empty changes nothing.
    void set_texture_filename(const char* file);
    // Null when no file name was set.
    const char* get_texture_filename() const { return filename.empty() ? nullptr : filename.c_str(); }

    // --- sizes and formats ----------------------------------------------------
    // Of the first layer when layered, else of the main image.
    std::uint64_t get_width() const;
    std::uint64_t get_height() const;
    std::uint64_t get_depth() const;
    std::uint64_t get_cubemap_size() const { return cubemap_faces[0].image.width; }
    std::uint64_t get_num_layers() const { return layers.num_layers; }
    // First layer when layered, face 0 for a cube map, else the main image.
    PIXEL_FORMAT get_pixel_format() const;
    std::uint64_t get_pixel_format_size() const;
    // floor(log2(max(width, height))) + 1; 0 for an empty image.
    int get_max_number_of_mipmaps() const;
    // The six faces of a cube map, every layer of a 2D array, else the main
    // image. False when any conversion fails.
    bool update_pixel_format(PIXEL_FORMAT format);

    // --- pixel buffers --------------------------------------------------------
    // Of the first layer when layered, else of the main image; the 8-bit form
    // gives the codec-owned pixels when the image has no buffer of its own.
    std::uint8_t* get_pixmap_u8_ptr() const;
    float* get_pixmap_f32_ptr() const;
    // 8-bit buffer for formats 1-4, 11, 12, else the float buffer.
    void* get_pixmap_ptr() const;
    // Null for a layer at or above the count.
    std::uint8_t* get_layer_pixmap_u8_ptr(std::uint64_t layer) const;
    float* get_layer_pixmap_f32_ptr(std::uint64_t layer) const;
    void* get_layer_pixmap_ptr(std::uint64_t layer) const;
    // The main image uses an outside buffer that it does not own.
    void set_pixmap_u8_ptr(std::uint8_t* pixels) { image.set_u8_ptr(pixels); }
    void set_pixmap_f32_ptr(float* pixels) { image.set_f32_ptr(pixels); }
    bool fill_with_noise(std::uint64_t count, const vec4& base, const vec4& noise, std::uint32_t seed) {
        return image.fill_with_noise(count, base, noise, seed);
    }

    // --- GPU state ------------------------------------------------------------
    // Stores the name and clears the pixels-changed flag.
    bool set_opengl_texture_id(unsigned id);
    unsigned get_opengl_texture_id() const { return gl_texture_id; }
    void set_loaded_in_gpu_memory_state(bool on) { loaded_in_gpu_memory = on; }
    bool is_loaded_in_gpu_memory() const { return loaded_in_gpu_memory; }
    void set_mipmap_levels(int base, int max) {
        mipmap_base_level = base;
        mipmap_max_level = max;
    }
    int get_mipmap_base_level() const { return mipmap_base_level; }
    int get_mipmap_max_level() const { return mipmap_max_level; }
    // False for null; an empty text clears the name, a non-empty one (at most
    // 31 characters kept) also turns GPU compression on.
    bool set_compression_format(const char* format);
    const char* get_compression_format() const { return compression_format; }
    void set_gpu_compression_state(bool on) { gpu_compression = on; }
    bool get_gpu_compression_state() const { return gpu_compression; }
    void set_s3tc_compression_state(bool on) { s3tc_compression = on; }
    bool get_s3tc_compression_state() const { return s3tc_compression; }
    std::uint64_t get_gpu_memory_size() const { return gpu_memory_size; }
    std::uint64_t get_gpu_memory_size_compressed() const { return gpu_memory_size_compressed; }

    // --- freeing --------------------------------------------------------------
    // Pixels of the faces, the main image and the layers (and the layer
    // array), and the file name.
    void cleanup();
    void cleanup_cubemap_data();

    // --- fields, in record order ----------------------------------------------
    char name[TEXTURE_NAME_MAX_CHARS + 1] = {};
    int texture_id = 0;
    std::string filename;
    Image image;
    TextureCubeMapFace cubemap_faces[TEXTURE_CUBEMAP_NUM_FACES];
    TextureArray layers;
    bool loaded_in_gpu_memory = false;
    // Kept adjacent: renderers clear both after an upload.
    bool pixels_changed = true;
    bool reload_requested = false;
    TEXTURE_TYPE texture_type = TEXTURE_TYPE_2D;
    bool gen_mipmaps = true;
    int mipmap_base_level = 0;
    // -1: every level.
    int mipmap_max_level = -1;
    SAMPLER_FILTERING_MODE filtering_mode = SAMPLER_FILTERING_MODE_LINEAR;
    SAMPLER_ADDRESSING_MODE addressing_mode = SAMPLER_ADDRESSING_MODE_REPEAT;
    float anisotropy = 1.0f;
    unsigned gl_texture_id = 0;
    // Pixel-unpack buffer and a second upload buffer of the renderer.
    unsigned upload_buffers[2] = {0, 0};
    // Bindless or GUI handle.
    std::uint64_t handle = 0;
    int image_bind_mip_level = 0;
    bool use_upload_buffer = false;
    int renderer_id = 0;
    char compression_format[TEXTURE_COMPRESSION_FORMAT_MAX_CHARS + 1] = {};
    bool gpu_compression = false;
    bool s3tc_compression = true;
    std::uint64_t gpu_memory_size = 0;
    std::uint64_t gpu_memory_size_compressed = 0;
    // Free for renderers; the library never reads or changes them.
    std::uint64_t renderer_reserved[8] = {};
    // The GPU texture belongs to a render target that this record only
    // shows: dropping the record must not delete it.
    bool borrows_gpu_texture = false;

private:
    const Image* first_image() const;

    int ref_count_ = 0;
    int id_;
};

} // namespace qvk
