// Sections: life; pixel-changing helpers; CPU images; pixmap updates; texels; settings and
// queries; GPU operations; render targets.
#include "qvk/gpu/texture.h"

#include <climits>
#include <cstdio>

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/gpu_render_target.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gpu/texture_mgr.h"

namespace qvk {

namespace {

// Renderer operations take sizes as int; larger images cannot be sent anyway.
int as_int(std::uint64_t v) {
    // The comparison is made in 64 bits before narrowing, so 3,000,000,000 becomes 2,147,483,647
    // instead of wrapping to a negative size.
    return v > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

// Render targets and the frame buffer report their sizes as int. A negative value becomes 0 here;
// a plain cast would turn -1 into 18,446,744,073,709,551,615.
std::uint64_t as_size(int v) {
    return v > 0 ? static_cast<std::uint64_t>(v) : 0;
}

// Tells the read-back methods whether they can write into the present buffer. An image of the
// right size and format but without 8-bit memory does not qualify, so the caller re-creates it
// before handing its pointer to the renderer.
bool has_size(const Image& image, PIXEL_FORMAT format, std::uint64_t w, std::uint64_t h) {
    return image.pixel_format == format && image.width == w && image.height == h && image.get_u8_ptr();
}

// Looks through the main image, the cube map faces and the array layers, and stops at the first
// hit. One codec-owned image is enough for drop_data to involve the manager.
bool holds_codec_pixels(const TextureData& data) {
    if (data.image.codec_pixels) return true;
    for (const TextureCubeMapFace& face : data.cubemap_faces)
        if (face.image.codec_pixels) return true;
    for (std::uint64_t i = 0; i < data.layers.num_layers; ++i)
        if (data.layers.layers[i].codec_pixels) return true;
    return false;
}

// Guards the RGBA read-backs from a render target. Whichever of these formats the target has, the
// image that receives the pixels is described as RGBA_U8.
bool is_rgba_target_format(PIXEL_FORMAT f) {
    return f == PIXEL_FORMAT_RGBA_U8 || f == PIXEL_FORMAT_BGRA_U8 || f == PIXEL_FORMAT_100;
}

} // namespace

// --- life -------------------------------------------------------------------------

Texture::Texture() : data_(new TextureData()) {
    set_type(NODE_TYPE_TEXTURE);
    // Counts this texture as a user of the record; drop_data gives the count back.
    data_->inc_ref();
    // The longest possible result is 8 characters of prefix, 11 for the smallest int and the
    // terminator, 20 bytes in all.
    char name[32];
    std::snprintf(name, sizeof name, "texture_%d", get_id());
    // Must follow the creation of the record, since set_name also writes the name into it. Called
    // from a constructor, it runs Texture's version even when a derived class overrides it.
    set_name(name);
}

Texture::~Texture() {
    // Does nothing when _cleanup already dropped the record. Without a renderer no texture_unload
    // call is made, so a GPU texture that should be deleted needs _cleanup with its renderer
    // beforehand.
    drop_data(nullptr);
}

// Gives up this texture's share of the record and leaves data_ null on each path. While other
// textures still use the record, only the count changes. The last user returns codec pixels,
// unloads the GPU texture, then frees the record, in that order because the earlier steps still
// need its contents.
void Texture::drop_data(Renderer* renderer) {
    TextureData* data = data_;
    // With no record the test stops before dec_ref, so a second call is harmless. With two users
    // the count falls to 1 and the record lives on; with one it falls to 0 and the code below
    // frees it.
    if (!data || data->dec_ref() > 0) {
        data_ = nullptr;
        return;
    }
    // Pixels a codec still owns go back to it by the codec id, which the
    // record's own cleanup does not know; the manager does. A texture freed
    // without the manager (killed, re-initialised) would lose them otherwise.
    if (holds_codec_pixels(*data)) TextureMgr::get()->free_image_resource(this);
    // Cleared only now because the manager was handed this texture, not the record, and the record
    // is reachable from the texture through data_.
    data_ = nullptr;
    // A record that only shows a render target's texture must not delete it:
    // the target still owns that texture.
    if (renderer && !data->borrows_gpu_texture) renderer->texture_unload(data);
    data->cleanup();
    delete data;
}

bool Texture::_init(Renderer* renderer) {
    return init_texture_data(renderer);
}

// Starts over with an empty record that carries over only the name and id; pixels and settings are
// those of a new TextureData. Textures that shared the old record keep it, so this also ends the
// sharing for this texture.
bool Texture::init_texture_data(Renderer* renderer) {
    auto* fresh = new TextureData();
    fresh->inc_ref();
    fresh->set_texture_name_and_id(get_name(), get_id());
    drop_data(renderer);
    data_ = fresh;
    return true;
}

bool Texture::_cleanup(Renderer* renderer) {
    return cleanup_texture_data(renderer);
}

// Afterwards the texture has no record: getters answer their fallback values and the create and
// load methods return false until init_texture_data, _set_texture_data or share_texture_data
// supplies one.
bool Texture::cleanup_texture_data(Renderer* renderer) {
    drop_data(renderer);
    return true;
}

// A null record is refused before anything is touched, so the current one stays in use.
bool Texture::_set_texture_data(Renderer* renderer, TextureData* data) {
    if (!data) return false;
    // Counted before the old record is dropped, so that handing a texture its
    // own record does not free it on the way.
    data->inc_ref();
    // For a texture given its own record, the count goes from 1 to 2 above and back to 1 here;
    // data_, now null, is set again below.
    drop_data(renderer);
    data_ = data;
    return true;
}

// Both textures then point at the same record, so pixels, sampler settings, file name and pending
// flags changed through one are seen through the other. Neither is the main owner: the record goes
// when its last user drops it.
bool Texture::share_texture_data(Renderer* renderer, Texture* other) {
    if (!other || !other->data_) return false;
    return _set_texture_data(renderer, other->data_);
}

void Texture::set_name(const char* name) {
    // The name is held twice, by the node and by the record. On a shared record the last texture
    // to be named also decides the record's name and id.
    Node::set_name(name);
    if (data_) data_->set_texture_name_and_id(name, get_id());
}

int Texture::get_renderer_id() {
    return data_ ? data_->renderer_id : 0;
}

// The pointer leads into the record and is not the caller's to free. It becomes invalid once the
// record's last user drops it, for instance through init_texture_data.
Image* Texture::get_image_ptr() const {
    return data_ ? &data_->image : nullptr;
}

Image* Texture::get_cubemap_image_ptr(CUBEMAP_FACE face) const {
    // The range test comes before the indexing, as a face number outside the array would address
    // memory beyond the record's faces.
    if (!data_ || face < 0 || face >= TEXTURE_CUBEMAP_NUM_FACES) return nullptr;
    return &data_->cubemap_faces[face].image;
}

// --- pixel-changing helpers -----------------------------------------------------------

template <typename Op> bool Texture::change_pixels(Op op) {
    // The operation runs only when there is a record, and its result decides the flag. A failed
    // operation leaves the flag as it was, so an earlier change still waiting to be sent is not
    // lost.
    if (!data_ || !op(data_->image)) return false;
    data_->pixels_changed = true;
    return true;
}

template <typename Op> bool Texture::change_layer(std::uint64_t layer, Op op) {
    // A missing record and a layer that does not exist both end up as a null image, so the single
    // test below covers both. The flag belongs to the whole record: changing one layer marks the
    // entire texture.
    Image* image = data_ ? data_->layers.get(layer) : nullptr;
    if (!image || !op(*image)) return false;
    data_->pixels_changed = true;
    return true;
}

namespace {

// Deep copy that reports a failed allocation: Image's assignment leaves the
// buffer out on failure, so the destination is emptied rather than keeping
// the new size over an old, smaller buffer.
bool copy_image(Image& dst, const Image& src) {
    // Copying an image onto itself must stop here, because the cleanup below would destroy the
    // source before it is read.
    if (&dst == &src) return true;
    dst.cleanup();
    dst = src;
    // Only a buffer that the source has and the copy lacks counts as lost. A source with a size
    // but no pixels is therefore copied successfully.
    const bool lost = (src.pixels_u8 && !dst.pixels_u8) || (src.pixels_f32 && !dst.pixels_f32);
    if (!lost) return true;
    // Leaves an empty image of size 0 x 0 x 0, so no later code trusts a width and height that
    // have no buffer behind them.
    dst.cleanup();
    dst.width = dst.height = dst.depth = 0;
    return false;
}

} // namespace

// --- CPU images -------------------------------------------------------------------------

bool Texture::load_from_image(Image* image) {
    if (!image) return false;
    // Loading the texture's own main image changes no pixels but still succeeds and sets the flag,
    // which makes the next bind send it again. The texture type is not touched here.
    return change_pixels([image](Image& dst) { return copy_image(dst, *image); });
}

bool Texture::load_cubemap_face_image(CUBEMAP_FACE face, Image* image) {
    Image* dst = get_cubemap_image_ptr(face);
    // A null dst also covers a texture without a record, which is why data_ can be used below
    // without its own test.
    if (!dst || !image || !copy_image(*dst, *image)) return false;
    data_->pixels_changed = true;
    return true;
}

namespace {

// Shared entry test of the create methods, run before any image is touched, so a refused size
// leaves the old pixels in place. Unused dimensions are passed as 1: a 1D texture of 256 arrives
// as 256 x 1 x 1, while a cube map passes its face count as layers so that the limit applies to
// all faces together.
bool check_size(const char* what, const char* name, std::uint64_t w, std::uint64_t h, std::uint64_t layers,
                PIXEL_FORMAT format) {
    if (w == 0 || h == 0 || layers == 0) {
        LogMgr::get().tracef_error("texture %s: cannot create a %s texture of size %llu x %llu x %llu", name,
                                   what, static_cast<unsigned long long>(w),
                                   static_cast<unsigned long long>(h),
                                   static_cast<unsigned long long>(layers));
        return false;
    }
    // The layer limit is tested first, so the size calculation never sees a layer count above
    // TEXTURE_MAX_LAYERS.
    if (layers > TEXTURE_MAX_LAYERS || !texture_size_fits(w, h, layers, format)) {
        LogMgr::get().tracef_error("texture %s: a %s texture of size %llu x %llu x %llu is too large", name,
                                   what, static_cast<unsigned long long>(w),
                                   static_cast<unsigned long long>(h),
                                   static_cast<unsigned long long>(layers));
        return false;
    }
    return true;
}

} // namespace

// Prepares the CPU image only; the GPU is reached later through upload or bind. The type is set
// after the image was made, so a failure leaves the previous type standing.
bool Texture::create_1d(std::uint64_t width, PIXEL_FORMAT format, bool allocate) {
    if (!data_ || !check_size("1D", get_name(), width, 1, 1, format)) return false;
    if (!change_pixels([&](Image& img) { return img.create(width, 1, 1, format, true, allocate); }))
        return false;
    data_->texture_type = TEXTURE_TYPE_1D;
    return true;
}

bool Texture::create_2d(std::uint64_t width, std::uint64_t height, PIXEL_FORMAT format, bool allocate) {
    if (!data_ || !check_size("2D", get_name(), width, height, 1, format)) return false;
    if (!change_pixels([&](Image& img) { return img.create(width, height, 1, format, true, allocate); }))
        return false;
    data_->texture_type = TEXTURE_TYPE_2D;
    return true;
}

// The image is made exactly as for create_2d; only the recorded type tells the two apart.
bool Texture::create_2d_rectangle(std::uint64_t width, std::uint64_t height, PIXEL_FORMAT format,
                                  bool allocate) {
    if (!data_ || !check_size("rectangle", get_name(), width, height, 1, format)) return false;
    if (!change_pixels([&](Image& img) { return img.create(width, height, 1, format, true, allocate); }))
        return false;
    data_->texture_type = TEXTURE_TYPE_2D_RECTANGLE;
    return true;
}

// Faces are square, so the one size serves as both width and height.
bool Texture::create_cubemap(std::uint64_t size, PIXEL_FORMAT format, bool allocate) {
    if (!data_ || !check_size("cube map", get_name(), size, size, TEXTURE_CUBEMAP_NUM_FACES, format))
        return false;
    bool ok = true;
    // The create call stands to the left of the && so that it runs for each face even after one
    // has failed; the other way round, the first failure would skip the rest.
    for (TextureCubeMapFace& face : data_->cubemap_faces)
        ok = face.image.create(size, size, 1, format, true, allocate) && ok;
    data_->texture_type = TEXTURE_TYPE_CUBEMAP;
    data_->pixels_changed = true;
    return ok;
}

bool Texture::create_2d_array(std::uint64_t width, std::uint64_t height, std::uint64_t layers,
                              PIXEL_FORMAT format, bool allocate) {
    if (!data_ || !check_size("2D array", get_name(), width, height, layers, format)) return false;
    // Reserves the layer entries before any of them gets its image. A failure here is logged as
    // layer 0, since no layer could be made.
    if (!data_->layers.allocate(layers)) {
        LogMgr::get().tracef_error("texture 2D array: failed to allocate memory for layer %d", 0);
        return false;
    }
    // Layers are made one at a time with equal size and format. If layer 3 of 8 fails, the log
    // names 3 and layers 0 to 2 are released with the rest.
    for (std::uint64_t i = 0; i < layers; ++i) {
        if (!data_->layers.layers[i].create(width, height, 1, format, true, allocate)) {
            LogMgr::get().tracef_error("texture 2D array: failed to allocate memory for layer %d",
                                       static_cast<int>(i));
            // Half-made layers would give the texture the size of none.
            data_->layers.cleanup();
            return false;
        }
    }
    // Reached only when all layers exist, so the type changes to an array only together with a
    // complete set of layers.
    data_->texture_type = TEXTURE_TYPE_2D_ARRAY;
    data_->pixels_changed = true;
    return true;
}

bool Texture::fill_with_noise(std::uint64_t count, const vec4& base, const vec4& noise, unsigned seed) {
    return change_pixels([&](Image& img) { return img.fill_with_noise(count, base, noise, seed); });
}

// Does not go through change_pixels because the caller chooses the flag. The value is assigned,
// not combined: passing false also clears a flag set by an earlier change.
bool Texture::flip_horizontal(bool mark_changed) {
    if (!data_ || !data_->image.flip_horizontal()) return false;
    data_->pixels_changed = mark_changed;
    return true;
}

bool Texture::flip_vertical(bool mark_changed) {
    if (!data_ || !data_->image.flip_vertical()) return false;
    data_->pixels_changed = mark_changed;
    return true;
}

bool Texture::inject_opacity_map_to_alpha_channel(Texture* other) {
    if (!other || !other->data_) return false;
    // Only the other texture's main image is read, through a const pointer; its record and its
    // flag stay as they are.
    const Image* map = &other->data_->image;
    return change_pixels([map](Image& img) { return img.inject_opacity_map_to_alpha_channel(map); });
}

bool Texture::update_alpha_channel_binary(vec4 key, float tolerance) {
    return change_pixels([&](Image& img) { return img.update_alpha_channel_binary(key, tolerance); });
}

bool Texture::update_alpha_channel_smooth(float threshold) {
    return change_pixels([&](Image& img) { return img.update_alpha_channel_smooth(threshold); });
}

bool Texture::update_pixel_format(PIXEL_FORMAT format) {
    // Handed to the record instead of the main image alone, so change_pixels does not fit and the
    // flag is set by hand.
    if (!data_ || !data_->update_pixel_format(format)) return false;
    data_->pixels_changed = true;
    return true;
}

// --- pixmap updates ---------------------------------------------------------------------

#define QVK_TEXTURE_PIXMAP_UPDATE(name)                                                                      \
    bool Texture::name(void* pixels) {                                                                       \
        if (!pixels) return false;                                                                           \
        return change_pixels([pixels](Image& img) { return img.name(pixels); });                            \
    }                                                                                                        \
    bool Texture::name##_2d_array(std::uint64_t layer, void* pixels) {                                       \
        if (!pixels) return false;                                                                           \
        return change_layer(layer, [pixels](Image& img) { return img.name(pixels); });                      \
    }

// Each use defines two methods: update_pixmap_r_u8 for the main image and
// update_pixmap_r_u8_2d_array for one layer. Both call the Image method of the same name, so a new
// layout needs that method and two declarations in the class. The source must hold the full image:
// for 4 x 4 pixels that is 16 bytes as r_u8, 64 as rgba_u8 and 192 as rgb_f32.
QVK_TEXTURE_PIXMAP_UPDATE(update_pixmap_r_u8)
QVK_TEXTURE_PIXMAP_UPDATE(update_pixmap_rgb_u8)
QVK_TEXTURE_PIXMAP_UPDATE(update_pixmap_rgba_u8)
QVK_TEXTURE_PIXMAP_UPDATE(update_pixmap_r_f32)
QVK_TEXTURE_PIXMAP_UPDATE(update_pixmap_rgb_f32)
QVK_TEXTURE_PIXMAP_UPDATE(update_pixmap_rgba_f32)
#undef QVK_TEXTURE_PIXMAP_UPDATE

// --- texels -----------------------------------------------------------------------------

bool Texture::get_texel_1d(std::uint64_t index, float* out) {
    // Reading leaves the pixels-changed flag alone. The output must have room for four floats,
    // whatever the pixel format.
    return data_ && out && data_->image.get_pixel(index, out);
}

bool Texture::get_texel_2d_v1(std::uint64_t index, float* out) {
    return get_texel_1d(index, out);
}

bool Texture::get_texel_2d_v2(std::uint64_t x, std::uint64_t y, float* out) {
    return data_ && out && data_->image.get_pixel_2d(x, y, out);
}

bool Texture::get_texel_2d_array_v1(std::uint64_t layer, std::uint64_t index, float* out) {
    // A missing layer gives a null image, and the test below turns that into false without writing
    // to out.
    const Image* img = data_ ? data_->layers.get(layer) : nullptr;
    return img && out && img->get_pixel(index, out);
}

bool Texture::get_texel_2d_array_v2(std::uint64_t layer, std::uint64_t x, std::uint64_t y, float* out) {
    const Image* img = data_ ? data_->layers.get(layer) : nullptr;
    return img && out && img->get_pixel_2d(x, y, out);
}

// Reading and writing use different scales for 8-bit formats: a channel stored as 255 is read back
// as 1.0, but writing 1.0 through this form stores 1. Multiply by 255 before writing a value that
// was read.
bool Texture::set_texel_1d(std::uint64_t index, const vec4& value) {
    return change_pixels([&](Image& img) { return img.set_pixel_1d(index, value); });
}

bool Texture::set_texel_1d_v2(std::uint64_t index, float* value) {
    if (!value) return false;
    return change_pixels([&](Image& img) { return img.set_pixel_1d_v2(index, value); });
}

bool Texture::set_texel_2d(std::uint64_t x, std::uint64_t y, const vec4& value) {
    return change_pixels([&](Image& img) { return img.set_pixel_2d(x, y, value); });
}

bool Texture::set_texel_2d_v2(std::uint64_t x, std::uint64_t y, float* value) {
    if (!value) return false;
    return change_pixels([&](Image& img) { return img.set_pixel_2d_v2(x, y, value); });
}

// Unlike set_texel_2d_v2, this goes to Image::set_pixel_v2, which converts the values for the
// pixel format, so the two are not interchangeable for the same float array.
bool Texture::set_texel_2d_v3(std::uint64_t index, float* value) {
    if (!value) return false;
    return change_pixels([&](Image& img) { return img.set_pixel_v2(index, value); });
}

bool Texture::set_texel_2d_array_v1(std::uint64_t layer, std::uint64_t x, std::uint64_t y,
                                    const vec4& value) {
    return change_layer(layer, [&](Image& img) { return img.set_pixel_2d(x, y, value); });
}

bool Texture::set_texel_2d_array_v2(std::uint64_t layer, std::uint64_t x, std::uint64_t y, float* value) {
    if (!value) return false;
    return change_layer(layer, [&](Image& img) { return img.set_pixel_2d_v2(x, y, value); });
}

// Takes a flat index within the one layer, not across the whole array.
bool Texture::set_texel_2d_array_v3(std::uint64_t layer, std::uint64_t index, float* value) {
    if (!value) return false;
    return change_layer(layer, [&](Image& img) { return img.set_pixel_v2(index, value); });
}

// The caller keeps ownership and must keep the buffer alive for as long as the image uses it. No
// flag is set in this method, unlike in the update_pixmap methods, which copy.
void Texture::set_pixmap_u8_ptr(unsigned char* pixels) {
    if (data_) data_->set_pixmap_u8_ptr(pixels);
}

void Texture::set_pixmap_f32_ptr(float* pixels) {
    if (data_) data_->set_pixmap_f32_ptr(pixels);
}

unsigned char* Texture::get_pixmap_u8_ptr() const {
    return data_ ? data_->get_pixmap_u8_ptr() : nullptr;
}

float* Texture::get_pixmap_f32_ptr() const {
    return data_ ? data_->get_pixmap_f32_ptr() : nullptr;
}

// --- settings and queries ---------------------------------------------------------------

void Texture::set_filtering_mode(Renderer* renderer, SAMPLER_FILTERING_MODE mode) {
    if (!data_) return;
    data_->filtering_mode = mode;
    if (renderer) renderer->texture_set_filtering_mode(data_, mode);
}

void Texture::set_addressing_mode(Renderer* renderer, SAMPLER_ADDRESSING_MODE mode) {
    if (!data_) return;
    data_->addressing_mode = mode;
    if (renderer) renderer->texture_set_addressing_mode(data_, mode);
}

void Texture::set_anisotropy(Renderer* renderer, float anisotropy) {
    if (!data_) return;
    data_->anisotropy = anisotropy;
    if (renderer) renderer->texture_set_anisotropy(data_, anisotropy);
}

SAMPLER_FILTERING_MODE Texture::get_filtering_mode() const {
    // Without a record the sampler getters answer linear filtering, repeat addressing and an
    // anisotropy of 1.
    return data_ ? data_->filtering_mode : SAMPLER_FILTERING_MODE_LINEAR;
}

SAMPLER_ADDRESSING_MODE Texture::get_addressing_mode() const {
    return data_ ? data_->addressing_mode : SAMPLER_ADDRESSING_MODE_REPEAT;
}

float Texture::get_anisotropy() const {
    return data_ ? data_->anisotropy : 1.0f;
}

void Texture::gen_mipmaps(bool on) {
    if (data_) data_->gen_mipmaps = on;
}

void Texture::set_mipmap_levels(int base, int max) {
    if (data_) data_->set_mipmap_levels(base, max);
}

int Texture::get_mipmap_base_level() const {
    return data_ ? data_->mipmap_base_level : 0;
}

int Texture::get_mipmap_max_level() const {
    // Without a record the answer is -1, not 0, so it cannot be mistaken for a real level.
    return data_ ? data_->mipmap_max_level : -1;
}

int Texture::get_max_number_of_mipmaps() const {
    return data_ ? data_->get_max_number_of_mipmaps() : 0;
}

bool Texture::set_compression_format(const char* format) {
    return data_ && data_->set_compression_format(format);
}

const char* Texture::get_compression_format() const {
    return data_ ? data_->get_compression_format() : nullptr;
}

void Texture::set_gpu_compression_state(bool on) {
    if (data_) data_->gpu_compression = on;
}

bool Texture::get_gpu_compression_state() const {
    return data_ && data_->gpu_compression;
}

void Texture::set_filename(const char* file) {
    if (data_) data_->set_texture_filename(file);
}

const char* Texture::get_filename() const {
    return data_ ? data_->get_texture_filename() : nullptr;
}

std::uint64_t Texture::get_width() const {
    return data_ ? data_->get_width() : 0;
}

std::uint64_t Texture::get_height() const {
    return data_ ? data_->get_height() : 0;
}

std::uint64_t Texture::get_depth() const {
    return data_ ? data_->get_depth() : 0;
}

std::uint64_t Texture::get_cubemap_size() const {
    return data_ ? data_->get_cubemap_size() : 0;
}

PIXEL_FORMAT Texture::get_pixel_format() const {
    return data_ ? data_->get_pixel_format() : PIXEL_FORMAT_NONE;
}

TEXTURE_TYPE Texture::get_type() const {
    return data_ ? data_->texture_type : static_cast<TEXTURE_TYPE>(0);
}

bool Texture::is_loaded_in_gpu_memory() const {
    return data_ && data_->loaded_in_gpu_memory;
}

std::uint64_t Texture::get_gpu_memory_size() const {
    return data_ ? data_->gpu_memory_size : 0;
}

std::uint64_t Texture::get_gpu_memory_size_compressed() const {
    return data_ ? data_->gpu_memory_size_compressed : 0;
}

// --- GPU operations ---------------------------------------------------------------------

bool Texture::upload(Renderer* renderer, std::uint64_t unit, bool flag) {
    if (!renderer || !data_) return false;
    if (renderer->get_api_type() == QVK_API3D_OTHER)
        return renderer->texture_upload_v2(nullptr, data_, unit, flag);
    return renderer->texture_upload(nullptr, data_, unit);
}

// Asks the renderer to remove the GPU texture only. The record stays attached with its settings,
// so upload can be called again later, which is not possible after _cleanup.
bool Texture::unload(Renderer* renderer) {
    if (!renderer || !data_) return false;
    return renderer->texture_unload(data_);
}

// Works in a fixed order: re-create if asked, bind, then send changed pixels. A failure at any
// step ends the call with false, and the steps after it do not run.
bool Texture::bind(Renderer* renderer, std::uint64_t unit) {
    if (!renderer || !data_) return false;
    if (data_->reload_requested) {
        // The result is ignored on purpose of the order alone: whether or not there was something
        // to unload, the upload that follows decides success.
        renderer->texture_unload(data_);
        // Re-created on the unit being bound: any other unit (0 above all)
        // keeps the texture the caller bound there.
        if (!upload(renderer, unit, false)) return false;
        // Cleared only after a successful upload, so a failed one is tried again at the next bind.
        data_->reload_requested = false;
    }
    if (!renderer->texture_bind(data_, unit)) return false;
    // The update runs after the bind, and its result becomes the result of the whole call. False
    // can therefore mean that the texture is bound but its new pixels were not sent.
    if (data_->pixels_changed) return gpu_memory_update(renderer);
    return true;
}

bool Texture::activate(Renderer* renderer, std::uint64_t unit) {
    return bind(renderer, unit);
}

// Needs no record, so it also works after cleanup. It does not check that this texture is the one
// bound to the unit.
bool Texture::unbind(Renderer* renderer, std::uint64_t unit) {
    if (!renderer) return false;
    return renderer->texture_bind(nullptr, unit);
}

// The type chooses the renderer call, and each one covers the whole texture: the 2D case starts at
// 0, 0 with full width and height, since no record is kept of which pixels changed.
bool Texture::gpu_memory_update(Renderer* renderer) {
    if (!renderer || !data_) return false;
    bool sent = false;
    switch (data_->texture_type) {
    case TEXTURE_TYPE_2D:
        sent = renderer->texture_2d_update(data_, 0, 0, as_int(data_->get_width()),
                                           as_int(data_->get_height()), true);
        break;
    case TEXTURE_TYPE_1D:
        sent = renderer->texture_1d_update(data_, 0, as_int(data_->get_width()));
        break;
    case TEXTURE_TYPE_CUBEMAP:
        sent = renderer->texture_cube_update(data_);
        break;
    default:
        // No update path exists for the other types: retrying cannot help.
        data_->pixels_changed = false;
        return false;
    }
    // A failed update keeps the flag, so the next bind sends the pixels again.
    if (sent) data_->pixels_changed = false;
    return sent;
}

bool Texture::image_bind(Renderer* renderer, std::uint64_t unit, DATA_ACCESS_TYPE access) {
    if (!renderer || !data_) return false;
    return renderer->texture_image_bind(data_, unit, access);
}

bool Texture::image_unbind(Renderer* renderer, std::uint64_t unit) {
    if (!renderer) return false;
    return renderer->texture_image_bind(nullptr, unit, DATA_ACCESS_TYPE_WRITE_ONLY);
}

// --- render targets ---------------------------------------------------------------------

namespace {

// Makes the record describe a texture that belongs to the render target. The image gets the
// target's size and format but no memory, so size queries work although there are no CPU pixels.
void show_target_texture(TextureData& data, const GpuRenderTarget& target, unsigned name) {
    data.set_opengl_texture_id(name);
    data.texture_type = TEXTURE_TYPE_2D;
    // The old pixels would not match the new size.
    data.image.cleanup();
    data.image.create(as_size(target.width), as_size(target.height), 1, target.pixel_format, false, false);
    data.loaded_in_gpu_memory = true;
    // Makes drop_data skip texture_unload, so dropping this record leaves the target's texture
    // alive.
    data.borrows_gpu_texture = true;
}

} // namespace

// Needs no renderer, because the target itself supplies the texture name for the chosen
// attachment.
bool Texture::init_color_texture_from_render_target(GpuRenderTarget* target, std::uint64_t attachment) {
    if (!target || !data_) return false;
    show_target_texture(*data_, *target, target->gl_get_color_texture(attachment));
    return true;
}

bool Texture::init_depth_texture_from_render_target(GpuRenderTarget* target) {
    if (!target || !data_) return false;
    show_target_texture(*data_, *target, target->gl_get_depth_texture());
    return true;
}

bool Texture::init_color_texture_from_render_target_v2(Renderer* renderer, GpuRenderTarget* target,
                                                       std::uint64_t attachment) {
    if (!renderer || !target || !data_) return false;
    // The renderer fills in the record here. The borrowed mark is set only after it succeeds, so a
    // failed call does not change who is taken to own the GPU texture.
    if (!renderer->texture_init_color_from_render_target(renderer->gpu_get_current(), data_, target,
                                                         attachment))
        return false;
    data_->borrows_gpu_texture = true;
    return true;
}

bool Texture::init_depth_texture_from_render_target_v2(Renderer* renderer, GpuRenderTarget* target) {
    if (!renderer || !target || !data_) return false;
    if (!renderer->texture_init_depth_from_render_target(renderer->gpu_get_current(), data_, target))
        return false;
    data_->borrows_gpu_texture = true;
    return true;
}

bool Texture::update_pixmap_rgb_u8_from_render_target(Renderer* renderer, GpuRenderTarget* target,
                                                      std::uint64_t) {
    if (!renderer || !target || !data_) return false;
    // Targets with RGB or BGR layout are accepted; the receiving image is RGB_U8 in both cases.
    if (target->pixel_format != PIXEL_FORMAT_RGB_U8 && target->pixel_format != PIXEL_FORMAT_BGR_U8)
        return false;
    const std::uint64_t w = as_size(target->width), h = as_size(target->height);
    Image& img = data_->image;
    // An image that already fits is reused, so repeated read-backs at a constant size do not
    // allocate again. After a resize of the target, the first call re-creates it.
    if (!has_size(img, PIXEL_FORMAT_RGB_U8, w, h) && !img.create(w, h, 1, PIXEL_FORMAT_RGB_U8, false, true))
        return false;
    return renderer->gpu_render_target_read_color_rgb_u8(target, img.get_u8_ptr());
}

bool Texture::update_pixmap_rgba_u8_from_render_target(Renderer* renderer, GpuRenderTarget* target,
                                                       std::uint64_t) {
    if (!renderer || !target || !data_ || !is_rgba_target_format(target->pixel_format)) return false;
    const std::uint64_t w = as_size(target->width), h = as_size(target->height);
    Image& img = data_->image;
    // The image must match before the read, because the renderer gets only a bare pointer and no
    // buffer size.
    if (!has_size(img, PIXEL_FORMAT_RGBA_U8, w, h)) {
        if (!img.create(w, h, 1, PIXEL_FORMAT_RGBA_U8, false, true)) return false;
        data_->texture_type = TEXTURE_TYPE_2D;
    }
    return renderer->gpu_render_target_read_color_rgba_u8(target, img.get_u8_ptr());
}

// Copies nothing: the image is pointed at the target's own colour buffer. The pointer is valid
// only as long as the target keeps that buffer, and it is fetched anew at each call.
bool Texture::update_pixmap_rgba_u8_from_render_target_v2(Renderer* renderer, GpuRenderTarget* target,
                                                          std::uint64_t) {
    if (!renderer || !target || !data_ || !is_rgba_target_format(target->pixel_format)) return false;
    const std::uint64_t w = as_size(target->width), h = as_size(target->height);
    Image& img = data_->image;
    // Does not use has_size, since it does not matter here whether the image has a buffer; only
    // size and format must be right before the pointer is replaced.
    if (img.width != w || img.height != h || img.pixel_format != PIXEL_FORMAT_RGBA_U8) {
        img.create(w, h, 1, PIXEL_FORMAT_RGBA_U8, false, false);
        data_->texture_type = TEXTURE_TYPE_2D;
    }
    unsigned char* pixels = renderer->gpu_render_target_get_color_buffer_ptr(target);
    // Set even when the target has no buffer: the image then holds a null pointer and the method
    // returns false.
    img.set_u8_ptr(pixels);
    return pixels != nullptr;
}

// The size comes from the renderer instead of a target. At 640 x 480 the limit is 1,228,800 bytes;
// a larger count is refused before the image is touched.
bool Texture::update_pixmap_rgba_u8_from_framebuffer(Renderer* renderer) {
    if (!renderer || !data_) return false;
    unsigned bytes = 0;
    int width = 0, height = 0;
    renderer->read_pixels_get_buffer_size(&bytes, &width, &height);
    const std::uint64_t w = as_size(width), h = as_size(height);
    // The renderer writes its byte count: a buffer of width x height x 4 must hold it.
    if (w == 0 || h == 0 || bytes > w * h * 4) {
        LogMgr::get().tracef_error("texture %s: frame buffer read-back of %d x %d (%u bytes) refused",
                                   get_name(), width, height, bytes);
        return false;
    }
    Image& img = data_->image;
    if (!has_size(img, PIXEL_FORMAT_RGBA_U8, w, h)) {
        if (!img.create(w, h, 1, PIXEL_FORMAT_RGBA_U8, false, true)) return false;
        data_->texture_type = TEXTURE_TYPE_2D;
    }
    return renderer->read_pixels_rgba_u8(img.get_u8_ptr());
}

} // namespace qvk
