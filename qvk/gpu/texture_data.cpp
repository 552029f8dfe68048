/*
 * Holds what a texture record does with its pixels: copying, measuring, converting, handing out
 * pointers and freeing. Size and pixel queries go through first_image(), so the main image answers
 * only while there are no layers, while get_pixel_format() also knows cube maps. TextureArray owns
 * the layer images, and its count and pointer change together, which the bounds check in get()
 * relies on. The reference count is a plain number: nothing here deletes the record when it
 * reaches 0, so that decision belongs to the caller.
 */
#include "qvk/gpu/texture_data.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qvk/core/id_generator.h"

namespace qvk {

namespace {

bool is_u8_format(PIXEL_FORMAT format) {
    switch (format) {
    case PIXEL_FORMAT_RGB_U8:
    case PIXEL_FORMAT_BGR_U8:
    case PIXEL_FORMAT_RGBA_U8:
    case PIXEL_FORMAT_BGRA_U8:
    case PIXEL_FORMAT_R_U8:
    case PIXEL_FORMAT_RG_U8:
        return true;
    default:
        return false;
    }
}

void* pixmap_of(const Image& image, PIXEL_FORMAT format) {
    return is_u8_format(format) ? static_cast<void*>(image.get_u8_ptr())
                                : static_cast<void*>(image.get_f32_ptr());
}

// dst needs room for max_chars + 1 bytes. The limit is tested before src[n] is read, so a
// 200-character text copied with a limit of 127 keeps characters 0 to 126 and puts the terminator
// at dst[127].
void copy_text(char* dst, std::size_t max_chars, const char* src) {
    std::size_t n = 0;
    while (n < max_chars && src[n])
        ++n;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

} // namespace

bool texture_size_fits(std::uint64_t width, std::uint64_t height, std::uint64_t count, PIXEL_FORMAT format) {
    Image probe;
    probe.pixel_format = format;
    // A factor of 0 would make any size pass, hence the 1.
    const std::uint64_t bpp = probe.get_pixel_format_size() ? probe.get_pixel_format_size() : 1;
    std::uint64_t r = 0;
    // Each product is checked before the next one, so a wrapped value can't pass as a small one:
    // 2^33 x 2^31 would wrap to 0. At 4 bytes a pixel, 65536 x 65536 x 1 gives exactly 2^34 and is
    // accepted; six such faces are refused.
    if (__builtin_mul_overflow(width, height, &r) || __builtin_mul_overflow(r, count, &r) ||
        __builtin_mul_overflow(r, bpp, &r))
        return false;
    return r <= TEXTURE_MAX_BYTES;
}

// --- TextureArray ---------------------------------------------------------------

TextureArray::~TextureArray() {
    cleanup();
}

void TextureArray::cleanup() {
    delete[] layers; // each Image frees its own pixels
    layers = nullptr;
    num_layers = 0;
}

bool TextureArray::allocate(std::uint64_t count) {
    cleanup();
    if (count == 0) return true;
    // nothrow turns a failed array allocation into null. The count is set only after that test, so
    // it never promises layers that don't exist.
    layers = new (std::nothrow) Image[count];
    if (!layers) return false;
    num_layers = count;
    return true;
}

// --- TextureSampler -------------------------------------------------------------

TextureSampler::TextureSampler() : id(GenId()) {}

// --- TextureData ----------------------------------------------------------------

TextureData::TextureData() : id_(GenId()) {}

// The user count is left out of the list and starts at its default of 0. A copy of a record with
// GL texture 7 is marked as borrowing even when the original owns it; with GL texture 0 the mark
// is simply inherited.
TextureData::TextureData(const TextureData& other)
    : texture_id(other.texture_id), filename(other.filename), image(other.image),
      loaded_in_gpu_memory(other.loaded_in_gpu_memory), pixels_changed(other.pixels_changed),
      reload_requested(other.reload_requested), texture_type(other.texture_type),
      gen_mipmaps(other.gen_mipmaps), mipmap_base_level(other.mipmap_base_level),
      mipmap_max_level(other.mipmap_max_level), filtering_mode(other.filtering_mode),
      addressing_mode(other.addressing_mode), anisotropy(other.anisotropy),
      gl_texture_id(other.gl_texture_id), handle(other.handle),
      image_bind_mip_level(other.image_bind_mip_level), use_upload_buffer(other.use_upload_buffer),
      renderer_id(other.renderer_id), gpu_compression(other.gpu_compression),
      s3tc_compression(other.s3tc_compression), gpu_memory_size(other.gpu_memory_size),
      gpu_memory_size_compressed(other.gpu_memory_size_compressed),
      borrows_gpu_texture(other.borrows_gpu_texture || other.gl_texture_id != 0), id_(GenId()) {
    std::memcpy(name, other.name, sizeof name);
    std::memcpy(compression_format, other.compression_format, sizeof compression_format);
    std::memcpy(upload_buffers, other.upload_buffers, sizeof upload_buffers);
    std::memcpy(renderer_reserved, other.renderer_reserved, sizeof renderer_reserved);
    for (int f = 0; f < TEXTURE_CUBEMAP_NUM_FACES; ++f)
        cubemap_faces[f] = other.cubemap_faces[f];
    // TextureArray can't be copied, so the copy gets an array of its own and the images are
    // assigned one by one.
    if (other.layers.num_layers && layers.allocate(other.layers.num_layers))
        for (std::uint64_t i = 0; i < layers.num_layers; ++i)
            layers.layers[i] = other.layers.layers[i];
}

TextureData::~TextureData() = default;

int TextureData::inc_ref() {
    return ++ref_count_;
}

// The count is not atomic: threads sharing a record must do their own locking.
int TextureData::dec_ref() {
    if (ref_count_ > 0) --ref_count_;
    return ref_count_;
}

void TextureData::set_texture_name_and_id(const char* text, int id) {
    if (text) copy_text(name, TEXTURE_NAME_MAX_CHARS, text);
    texture_id = id;
}

void TextureData::set_texture_filename(const char* file) {
    if (!file || !*file) return;
    filename = file;
}

// A cube map without layers ends up at the main image here, so its face size has to be read with
// get_cubemap_size().
const Image* TextureData::first_image() const {
    return layers.num_layers ? &layers.layers[0] : &image;
}

std::uint64_t TextureData::get_width() const {
    return first_image()->width;
}

std::uint64_t TextureData::get_height() const {
    return first_image()->height;
}

std::uint64_t TextureData::get_depth() const {
    return first_image()->depth;
}

PIXEL_FORMAT TextureData::get_pixel_format() const {
    if (layers.num_layers) return layers.layers[0].pixel_format;
    if (texture_type == TEXTURE_TYPE_CUBEMAP) return cubemap_faces[0].image.pixel_format;
    return image.pixel_format;
}

std::uint64_t TextureData::get_pixel_format_size() const {
    return first_image()->get_pixel_format_size();
}

int TextureData::get_max_number_of_mipmaps() const {
    std::uint64_t size = std::max(get_width(), get_height());
    int levels = 0;
    // Counts the halvings until nothing is left: 5 goes 2, 1, 0 and gives 3 levels, 1024 gives 11.
    while (size) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

bool TextureData::update_pixel_format(PIXEL_FORMAT format) {
    bool ok = true;
    if (texture_type == TEXTURE_TYPE_CUBEMAP) {
        // The conversion stands left of &&, so one failing face doesn't keep the later ones from
        // being converted. The layer loop below works the same way.
        for (TextureCubeMapFace& face : cubemap_faces)
            ok = face.image.update_pixel_format(format) && ok;
        return ok;
    }
    if (layers.num_layers) {
        for (std::uint64_t i = 0; i < layers.num_layers; ++i)
            ok = layers.layers[i].update_pixel_format(format) && ok;
        return ok;
    }
    return image.update_pixel_format(format);
}

std::uint8_t* TextureData::get_pixmap_u8_ptr() const {
    return first_image()->get_u8_ptr();
}

float* TextureData::get_pixmap_f32_ptr() const {
    return first_image()->get_f32_ptr();
}

void* TextureData::get_pixmap_ptr() const {
    return pixmap_of(*first_image(), get_pixel_format());
}

std::uint8_t* TextureData::get_layer_pixmap_u8_ptr(std::uint64_t layer) const {
    const Image* img = layers.get(layer);
    return img ? img->get_u8_ptr() : nullptr;
}

float* TextureData::get_layer_pixmap_f32_ptr(std::uint64_t layer) const {
    const Image* img = layers.get(layer);
    return img ? img->get_f32_ptr() : nullptr;
}

// The buffer is picked by layer 0's format, so all layers are expected to share one format.
void* TextureData::get_layer_pixmap_ptr(std::uint64_t layer) const {
    const Image* img = layers.get(layer);
    return img ? pixmap_of(*img, get_pixel_format()) : nullptr;
}

bool TextureData::set_opengl_texture_id(unsigned id) {
    gl_texture_id = id;
    pixels_changed = false;
    return true;
}

bool TextureData::set_compression_format(const char* format) {
    if (!format) return false;
    // Clearing the whole array leaves no tail of a longer earlier name. An empty text stops after
    // this, with the GPU compression flag as it was.
    std::memset(compression_format, 0, sizeof compression_format);
    if (*format) {
        copy_text(compression_format, TEXTURE_COMPRESSION_FORMAT_MAX_CHARS, format);
        gpu_compression = true;
    }
    return true;
}

// GPU names, settings and the texture type stay. Pixels held by a codec need
// TextureMgr::free_image_resource() first, because the codecs are known only there.
void TextureData::cleanup() {
    cleanup_cubemap_data();
    image.cleanup();
    layers.cleanup();
    filename.clear();
}

void TextureData::cleanup_cubemap_data() {
    for (TextureCubeMapFace& face : cubemap_faces)
        face.image.cleanup();
}

} // namespace qvk
