// Sections: private block; singleton and life; codecs; 2D loads; cube maps; 2D-array layers; GPU
// update; creating; writing; releasing.
#include "qvk/gpu/texture_mgr.h"

#include <cstring>

#include "qvk/assets/image_codec_stb.h"
#include "qvk/core/log_mgr.h"
#include "qvk/core/plugin_mgr.h"
#include "qvk/core/singleton.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr_private.h"

namespace qvk {

std::atomic<TextureMgr*> TextureMgr::instance_{nullptr};

// --- private block --------------------------------------------------------------------

ImageCodec* TextureMgr::Private::find_codec(const char* name) const {
    if (!name) return nullptr;
    // Registration order decides between equal names, and names that agree in their first
    // TEXTURE_MGR_CODEC_NAME_MAX_CHARS characters count as equal.
    for (ImageCodec* codec : codecs)
        if (std::strncmp(codec->get_name(), name, TEXTURE_MGR_CODEC_NAME_MAX_CHARS) == 0) return codec;
    return nullptr;
}

ImageCodec* TextureMgr::Private::find_codec_by_id(int id) const {
    for (ImageCodec* codec : codecs)
        if (codec->get_id() == id) return codec;
    return nullptr;
}

// Compares pointers, not names: two codecs with the same name can both be listed, and find_codec()
// then returns the one registered first.
bool TextureMgr::Private::listed(const ImageCodec* codec) const {
    for (const ImageCodec* c : codecs)
        if (c == codec) return true;
    return false;
}

// A codec's block can only go back to the codec that made it, which is looked up by the id stored
// in the image. Once that codec has left the list the lookup gives null and the block is not
// touched, so pixels must be freed before their codec is unregistered.
void TextureMgr::Private::free_codec_pixels(Image& image) const {
    if (!image.codec_pixels) return;
    if (ImageCodec* codec = find_codec_by_id(image.codec_id)) codec->free_image_resources(&image);
}

void TextureMgr::Private::drop_unshown_codec_pixels(Image& image) const {
    // Tells whether the image shows a buffer other than the codec's block. After a conversion to
    // float, pixels_f32 is set and the block is surplus. When pixels_u8 is the block itself, or
    // both buffers are null, the block holds the only pixels and must stay.
    const bool own_buffer = image.pixels_f32 || (image.pixels_u8 && image.pixels_u8 != image.codec_pixels);
    if (image.codec_pixels && own_buffer) free_codec_pixels(image);
}

void TextureMgr::Private::free_image_pixels(Image& image) const {
    // Comes first, while the image still carries the codec_pixels and codec_id needed to find the
    // codec.
    free_codec_pixels(image);
    image.cleanup();
}

using namespace texture_mgr_detail;

namespace {

// The largest side the first listed renderer takes; 0 when no renderer is
// listed or it cannot tell (no context current).
int renderer_max_texture_size() {
    // The cast gives null both when there is no such plugin and when the plugin is not a Renderer,
    // so one test covers the two cases.
    auto* renderer = dynamic_cast<Renderer*>(PluginMgr::get().get_plugin_by_type(PLUGIN_TYPE_RENDERER, 0));
    return renderer ? renderer->get_max_texture_size() : 0;
}

// A picture the renderer cannot take is refused from its header, before
// decoding costs its whole size.
bool fits_renderer(const Source& s) {
    const int limit = renderer_max_texture_size();
    // Without a known limit nothing is refused here, and the codec alone decides.
    if (limit <= 0) return true;
    int w = 0, h = 0;
    const bool known = s.file ? ImageCodecStb::get_claimed_size_of_file(s.file, &w, &h)
                              : ImageCodecStb::get_claimed_size(s.data, s.size, &w, &h);
    // A header that gives no size passes too, since another codec may still read the picture. A
    // side equal to the limit is fine: with a limit of 16384, 16384 x 100 passes and 16385 x 1
    // does not.
    if (!known || (w <= limit && h <= limit)) return true;
    LogMgr::get().tracef_error(
        "*** TextureMgr - image of %d x %d pixels is larger than the renderer's largest "
        "texture (%d x %d)",
        w, h, limit, limit);
    return false;
}

} // namespace

bool texture_mgr_detail::decode(ImageCodec* codec, Image* image, const Source& s, bool flag,
                                PIXEL_FORMAT format) {
    // The 2D, cube face, layer and GPU update loads all come through this function, so the size
    // check covers them whichever codec is tried.
    if (!fits_renderer(s)) return false;
    switch (s.kind) {
    case Decode::FILE:
        return codec->load_image_from_file(image, s.file, flag, format);
    case Decode::MEMORY:
        return codec->load_image_from_memory(image, s.data, s.size, flag, format);
    case Decode::HDR_FILE:
        return codec->load_hdr_image_from_file(image, s.file, flag, format);
    case Decode::HDR_MEMORY:
        return codec->load_hdr_image_from_memory(image, s.data, s.size, flag, format);
    }
    return false;
}

// Stamps the temporary with its codec, so that free_codec_pixels() can find the way back. Callers
// stamp it again after a successful decode, which keeps the id right whatever the load call left
// in the field.
Image texture_mgr_detail::decode_target(const ImageCodec* codec) {
    Image image;
    image.set_codec_id(codec->get_id());
    return image;
}

bool texture_mgr_detail::is_u8_format(PIXEL_FORMAT f) {
    // The range test relies on the four formats from RGB_U8 to BGRA_U8 having consecutive values.
    // The switch of the same name in texture_data.cpp lists the same six formats; change both
    // together, or the two will pick different buffers for one image.
    return (f >= PIXEL_FORMAT_RGB_U8 && f <= PIXEL_FORMAT_BGRA_U8) || f == PIXEL_FORMAT_R_U8 ||
           f == PIXEL_FORMAT_RG_U8;
}

// Moves the pixels when src has exactly one buffer that it owns or borrows from a codec, and
// copies them otherwise. Callers must give back dst's old codec block first, because
// dst.codec_pixels is overwritten here. After a successful call src no longer holds a codec block,
// so freeing its codec pixels afterwards does nothing.
bool texture_mgr_detail::image_take(Image& dst, Image& src) {
    // Without this, the cleanup below would destroy the very pixels to be taken.
    if (&dst == &src) return true;
    // A codec's block shown as the 8-bit buffer (adopted, never the image's
    // to free) moves as it is, like a buffer in a field with `owns` set.
    const bool lent = src.pixels_u8 && src.pixels_u8 == src.codec_pixels;
    // True for exactly one buffer: with none or with both set, the two sides of != are equal and
    // the assignment path is used.
    const bool one_buffer = (src.pixels_u8 != nullptr) != (src.pixels_f32 != nullptr);
    dst.cleanup();
    if (!one_buffer || !(lent || src.owns)) {
        dst = src;
        // The assignment reports no failure by itself; a buffer present in src and absent in dst
        // shows it. The sizes are then zeroed so that dst doesn't claim pixels it lacks, and src
        // keeps its codec block for the caller to free.
        if ((src.pixels_u8 && !dst.pixels_u8) || (src.pixels_f32 && !dst.pixels_f32)) {
            dst.width = dst.height = dst.depth = 0;
            return false;
        }
        // Codec pixels next to a buffer are not carried by the assignment.
        dst.codec_pixels = src.codec_pixels;
        // The block now belongs to dst alone. Left in src as well, the caller's
        // free_codec_pixels(src) would free it under dst.
        src.codec_pixels = nullptr;
        return true;
    }
    dst.width = src.width;
    dst.height = src.height;
    dst.depth = src.depth;
    dst.pixel_format = src.pixel_format;
    dst.codec_id = src.codec_id;
    dst.codec_pixels = src.codec_pixels;
    src.codec_pixels = nullptr;
    if (lent) {
        // Set as an outside buffer, so dst doesn't free it as its own; the block goes back to the
        // codec through codec_pixels.
        dst.set_u8_ptr(src.pixels_u8);
        src.set_u8_ptr(nullptr);
        return true;
    }
    // A buffer in a field with `owns` set is the image's to free (Image's rule).
    dst.pixels_u8 = src.pixels_u8;
    dst.pixels_f32 = src.pixels_f32;
    dst.owns = true;
    // Emptied so that the destruction of src doesn't free the buffers dst has just taken.
    src.pixels_u8 = nullptr;
    src.pixels_f32 = nullptr;
    return true;
}

// --- singleton and life -------------------------------------------------------------

TextureMgr* TextureMgr::get() {
    return singleton_get(instance_, [] { return new TextureMgr(); });
}

TextureMgr::TextureMgr() : p_(new Private) {}

TextureMgr::~TextureMgr() {
    // A running saver would outlive the block it reads.
    stop_save_image_thread();
    delete p_;
}

bool TextureMgr::start(Renderer*) {
    return true;
}

// The order matters. The saver thread stops first because it reads the private block. Textures go
// before the codecs because their codec pixels are returned by looking the codec up in the list,
// which is empty after unregister_all_image_codec_plugins(). The base class comes last.
bool TextureMgr::stop(Renderer* renderer) {
    stop_save_image_thread();
    p_->last_codec = nullptr;
    release_all_textures(renderer, nullptr);
    unregister_all_image_codec_plugins();
    ResourceMgr::stop(renderer);
    return true;
}

bool TextureMgr::add_texture(Texture* texture) {
    return add_resource(texture);
}

// --- codecs ---------------------------------------------------------------------------

std::uint64_t TextureMgr::register_all_image_codec_plugins() {
    PluginMgr& plugins = PluginMgr::get();
    std::uint64_t seen = 0;
    for (int i = 0; i < plugins.get_num_plugins(); ++i) {
        Plugin* plugin = plugins.get_plugin_by_index(i);
        if (!plugin || plugin->get_type() != PLUGIN_TYPE_IMAGE_CODEC) continue;
        ++seen;
        register_image_codec_plugin(static_cast<ImageCodec*>(plugin));
    }
    return seen;
}

bool TextureMgr::register_image_codec_plugin(ImageCodec* codec) {
    if (!codec) return false;
    // A listed codec gets no second reference, so the single release() when it is unregistered
    // balances the single add_ref() below.
    if (p_->listed(codec)) return true;
    codec->add_ref();
    p_->codecs.push_back(codec);
    return true;
}

bool TextureMgr::unregister_image_codec_plugin(ImageCodec* codec) {
    if (!codec || !p_->listed(codec)) return false;
    // Screenshots queued for this codec are written before it may go away.
    if (p_->saver_uses_codec(codec)) stop_save_image_thread();
    // Both places that remember the codec forget it before release(), which may drop its last
    // reference.
    if (p_->last_codec == codec) p_->last_codec = nullptr;
    std::erase(p_->codecs, codec);
    codec->release();
    return true;
}

bool TextureMgr::unregister_all_image_codec_plugins() {
    if (p_->saver && !p_->codecs.empty()) stop_save_image_thread();
    // The list is emptied before the first release(), so a lookup made while codecs are going away
    // finds none of them.
    std::vector<ImageCodec*> codecs;
    codecs.swap(p_->codecs);
    p_->last_codec = nullptr;
    for (ImageCodec* codec : codecs)
        codec->release();
    return true;
}

std::uint64_t TextureMgr::get_num_image_codec_plugins() const {
    return p_->codecs.size();
}

ImageCodec* TextureMgr::get_image_codec_plugin(const char* name) const {
    return p_->find_codec(name);
}

// Null until a load has succeeded, and again once that codec has been unregistered.
ImageCodec* TextureMgr::get_last_image_codec_plugin() const {
    return p_->last_codec;
}

// The name is stored without a lookup, so it may be set before its codec is registered.
void TextureMgr::set_current_image_codec_name(const char* name) {
    if (name) p_->current_codec_name = name;
}

// The pointer refers to the stored string: the next set_current_image_codec_name() can make it
// dangle.
const char* TextureMgr::get_current_image_codec_name() const {
    return p_->current_codec_name.c_str();
}

const char* TextureMgr::get_fallback_image_codec_name() const {
    return p_->fallback_codec_name.c_str();
}

// --- 2D loads ------------------------------------------------------------------------

bool TextureMgr::Private::load_2d(TextureMgr& mgr, Texture* texture, ImageCodec* codec, const Source& source,
                                  bool flag, PIXEL_FORMAT format) {
    // Decoding goes into a temporary, so a codec that can't read the source leaves the texture's
    // present pixels alone for the next attempt.
    Image decoded = decode_target(codec);
    if (!decode(codec, &decoded, source, flag, format)) return false;
    decoded.set_codec_id(codec->get_id());
    TextureData* data = texture->get_data_ptr();
    // Has to come before image_take(), which overwrites the pointer to this block.
    free_codec_pixels(data->image);
    const bool ok = image_take(data->image, decoded);
    // Left when the pixels were copied: the codec's share of the temporary.
    free_codec_pixels(decoded);
    if (ok) {
        data->pixels_changed = true;
        // Converts to the requested format when the codec delivered another one. That can give the
        // image a buffer of its own, which is why the surplus codec block is dropped only after
        // this step.
        texture->update_pixel_format(format);
        drop_unshown_codec_pixels(data->image);
    }
    // Also reached when taking the pixels failed. A texture from create_texture() was added
    // before, so add_texture() meets it a second time here.
    mgr.add_texture(texture);
    if (ok) last_codec = codec;
    return ok;
}

namespace {

void log_file_load_failed(const char* what, const char* file) {
    LogMgr::get().tracef_error("*** TextureMgr - unable to load %s from file (%s)", what, file);
}

} // namespace

// The lambda is one attempt with one codec, and its result tells whether that attempt worked. The
// type becomes 2D only after success, so a failed load keeps the earlier type.
bool TextureMgr::load_texture_2d_from_file(Texture* texture, const char* file, bool flag,
                                           PIXEL_FORMAT format) {
    if (!texture || !file || !texture->get_data_ptr()) return false;
    const Source s = file_source(file, false);
    if (!p_->with_codecs([&](ImageCodec* c) { return p_->load_2d(*this, texture, c, s, flag, format); })) {
        log_file_load_failed("texture", file);
        return false;
    }
    texture->get_data_ptr()->texture_type = TEXTURE_TYPE_2D;
    return true;
}

bool TextureMgr::load_hdr_texture_2d_from_file(Texture* texture, const char* file, bool flag,
                                               PIXEL_FORMAT format) {
    if (!texture || !file || !texture->get_data_ptr()) return false;
    // The true selects the HDR kinds of source, which decode() passes to the codec's separate HDR
    // calls.
    const Source s = file_source(file, true);
    if (!p_->with_codecs([&](ImageCodec* c) { return p_->load_2d(*this, texture, c, s, flag, format); })) {
        log_file_load_failed("HDR texture", file);
        return false;
    }
    texture->get_data_ptr()->texture_type = TEXTURE_TYPE_2D;
    return true;
}

bool TextureMgr::load_texture_2d_from_memory(Texture* texture, unsigned char* data, std::uint64_t size,
                                             bool flag, PIXEL_FORMAT format) {
    if (!texture || !data || size == 0 || !texture->get_data_ptr()) return false;
    // Set before decoding, so the texture stays 2D even when no codec can read the data.
    texture->get_data_ptr()->texture_type = TEXTURE_TYPE_2D;
    const Source s = memory_source(data, size, false);
    return p_->with_codecs([&](ImageCodec* c) { return p_->load_2d(*this, texture, c, s, flag, format); });
}

bool TextureMgr::load_hdr_texture_2d_from_memory(Texture* texture, unsigned char* data, std::uint64_t size,
                                                 bool flag, PIXEL_FORMAT format) {
    if (!texture || !data || size == 0 || !texture->get_data_ptr()) return false;
    texture->get_data_ptr()->texture_type = TEXTURE_TYPE_2D;
    const Source s = memory_source(data, size, true);
    return p_->with_codecs([&](ImageCodec* c) { return p_->load_2d(*this, texture, c, s, flag, format); });
}

bool TextureMgr::load_texture_2d_from_raw_memory(Texture* texture, unsigned char* pixels, std::uint64_t width,
                                                 std::uint64_t height, PIXEL_FORMAT format) {
    if (!texture || !pixels || width == 0 || height == 0 || !texture->get_data_ptr()) return false;
    // Besides limiting memory, this keeps the byte count computed below from wrapping, since the
    // product has been proved to stay within TEXTURE_MAX_BYTES.
    if (!texture_size_fits(width, height, 1, format)) {
        LogMgr::get().tracef_error("TextureMgr - raw pixels of %llu x %llu are too large",
                                   static_cast<unsigned long long>(width),
                                   static_cast<unsigned long long>(height));
        return false;
    }
    Image image;
    if (!image.create(width, height, 1, format, true, true)) return false;
    // The caller's buffer must hold this many bytes, with no padding between rows: 640 x 480 at 4
    // bytes a pixel is 1,228,800.
    const std::uint64_t bytes = width * height * image.get_pixel_format_size();
    if (is_u8_format(format))
        std::memcpy(image.get_u8_ptr(), pixels, bytes);
    else
        std::memcpy(image.get_f32_ptr(), pixels, bytes);
    const bool ok = texture->load_from_image(&image);
    texture->get_data_ptr()->texture_type = TEXTURE_TYPE_2D;
    return ok;
}

// --- cube maps ----------------------------------------------------------------------

bool TextureMgr::Private::load_face(Texture* texture, ImageCodec* codec, int face, const Source& source,
                                    bool flag) {
    Image* image = texture->get_cubemap_image_ptr(static_cast<CUBEMAP_FACE>(face));
    if (!image) return false;
    Image decoded = decode_target(codec);
    // Faces are requested as RGB_U8 whatever format the texture had before. As in load_2d(), the
    // old face survives a failed decode, and its codec block is returned before the new pixels
    // move in.
    if (!decode(codec, &decoded, source, flag, PIXEL_FORMAT_RGB_U8)) return false;
    decoded.set_codec_id(codec->get_id());
    free_codec_pixels(*image);
    const bool ok = image_take(*image, decoded);
    free_codec_pixels(decoded);
    if (ok) texture->get_data_ptr()->pixels_changed = true;
    return ok;
}

// The files follow the order of CUBEMAP_FACE: +X, -X, +Y, -Y, +Z, -Z. Loading stops at the first
// face that fails; the faces before it keep their new pixels and the texture stays a cube map.
bool TextureMgr::load_texture_cube_from_files(Texture* texture, const char** files, bool flag) {
    if (!texture || !files || !texture->get_data_ptr()) return false;
    texture->get_data_ptr()->texture_type = TEXTURE_TYPE_CUBEMAP;
    for (int face = 0; face < TEXTURE_CUBEMAP_NUM_FACES; ++face) {
        const char* file = files[face];
        if (!file) {
            LogMgr::get().tracef_error("*** TextureMgr - cubemap face %d has no file name", face);
            return false;
        }
        // This only logs that the current name matches no listed codec. The load below is still
        // attempted.
        if (!p_->find_codec(p_->current_codec_name.c_str()))
            LogMgr::get().tracef_error("unable to load cubemap face %d from file (%s)", face, file);
        const Source s = file_source(file, false);
        if (!p_->with_codecs([&](ImageCodec* c) { return p_->load_face(texture, c, face, s, flag); })) {
            log_file_load_failed("cubemap face", file);
            return false;
        }
    }
    return true;
}

bool TextureMgr::load_texture_cube_from_files(Texture* texture, const char* file0, const char* file1,
                                              const char* file2, const char* file3, const char* file4,
                                              const char* file5, bool flag) {
    const char* files[TEXTURE_CUBEMAP_NUM_FACES] = {file0, file1, file2, file3, file4, file5};
    return load_texture_cube_from_files(texture, files, flag);
}

bool TextureMgr::load_texture_cube_from_memory(Texture* texture, unsigned char** data, std::uint64_t* sizes,
                                               bool flag) {
    if (!texture || !data || !sizes || !texture->get_data_ptr()) return false;
    texture->get_data_ptr()->texture_type = TEXTURE_TYPE_CUBEMAP;
    for (int face = 0; face < TEXTURE_CUBEMAP_NUM_FACES; ++face) {
        const Source s = memory_source(data[face], sizes[face], false);
        // The tests stand before with_codecs(), so a null or empty buffer fails the face without
        // reaching a codec.
        const bool ok = data[face] && sizes[face] != 0 && p_->with_codecs([&](ImageCodec* c) {
            return p_->load_face(texture, c, face, s, flag);
        });
        if (!ok) {
            LogMgr::get().tracef_error("unable to load cubemap face %d from memory buffer", face);
            return false;
        }
    }
    return true;
}

// --- 2D-array layers ------------------------------------------------------------------

bool TextureMgr::Private::load_layer(TextureMgr& mgr, Texture* texture, ImageCodec* codec,
                                     std::uint64_t layer, const char* file, bool flag) {
    TextureData* data = texture->get_data_ptr();
    // Used without a null test: load_texture_2d_array_layer_from_file() has already checked the
    // layer against the count.
    Image* target = data->layers.get(layer);
    const PIXEL_FORMAT format = target->pixel_format;
    Image decoded = decode_target(codec);
    if (!decode(codec, &decoded, file_source(file, false), flag, format)) return false;
    decoded.set_codec_id(codec->get_id());
    // The renderer uploads every layer at the array's size: a layer of
    // another size or format would be read past its end.
    const std::uint64_t w = data->get_width(), h = data->get_height();
    // The array's size is that of layer 0. If that layer is 0 x 0, a picture of any size is
    // accepted; if it is 256 x 256, a 128 x 256 picture is refused.
    const bool size_ok = (w == 0 && h == 0) || (decoded.width == w && decoded.height == h);
    if (!size_ok) {
        LogMgr::get().tracef_error(
            "*** TextureMgr - layer image (%s) is %llu x %llu, the array is %llu x %llu", file,
            static_cast<unsigned long long>(decoded.width), static_cast<unsigned long long>(decoded.height),
            static_cast<unsigned long long>(w), static_cast<unsigned long long>(h));
    }
    // The layer's existing format is the one to keep, and NONE accepts whatever was decoded. The
    // conversion runs last, so it costs nothing when the size is wrong or the format already
    // matches.
    const bool format_ok = size_ok && (format == PIXEL_FORMAT_NONE || decoded.pixel_format == format ||
                                       decoded.update_pixel_format(format));
    bool ok = false;
    if (format_ok) {
        // The conversion may have left the codec's block unshown; it is dropped while still in the
        // temporary, so the layer receives only pixels it uses.
        drop_unshown_codec_pixels(decoded);
        free_codec_pixels(*target);
        ok = image_take(*target, decoded);
    }
    // Runs on the refused paths as well, where the temporary still holds its codec block.
    free_codec_pixels(decoded);
    if (!ok) return false;
    data->pixels_changed = true;
    mgr.add_texture(texture);
    last_codec = codec;
    return true;
}

bool TextureMgr::load_texture_2d_array_layer_from_file(Texture* texture, std::uint64_t layer,
                                                       const char* file, bool flag) {
    if (!texture || !file || !texture->get_data_ptr()) return false;
    // load_layer() depends on this check, because it uses the layer's image without testing it.
    if (layer >= texture->get_data_ptr()->get_num_layers()) return false;
    if (!p_->with_codecs(
            [&](ImageCodec* c) { return p_->load_layer(*this, texture, c, layer, file, flag); })) {
        log_file_load_failed("texture layer", file);
        return false;
    }
    return true;
}

bool TextureMgr::load_texture_2d_array_layer_from_raw_memory(Texture* texture, std::uint64_t layer,
                                                             unsigned char* pixels) {
    if (!texture || !pixels || !texture->get_data_ptr()) return false;
    Image* image = texture->get_data_ptr()->layers.get(layer);
    if (!image) return false;
    // The size comes from the layer itself, so the caller must supply at least that many bytes in
    // the layer's own format.
    const std::uint64_t bytes = image->width * image->height * image->get_pixel_format_size();
    // Writes into an existing buffer and makes none: a layer without one returns false. The fields
    // are read directly, so pixels held only as a codec block don't count as a buffer.
    if (image->pixels_u8)
        std::memcpy(image->pixels_u8, pixels, bytes);
    else if (image->pixels_f32)
        std::memcpy(image->pixels_f32, pixels, bytes);
    else
        return false;
    texture->get_data_ptr()->pixels_changed = true;
    return true;
}

// --- GPU update -----------------------------------------------------------------------

bool TextureMgr::Private::update_gpu(Renderer* renderer, Texture* texture, ImageCodec* codec,
                                     const char* file, bool flag, PIXEL_FORMAT format) {
    // The decoded picture goes to the GPU only and never becomes the texture's own pixels.
    Image decoded = decode_target(codec);
    if (!decode(codec, &decoded, file_source(file, false), flag, format)) return false;
    decoded.set_codec_id(codec->get_id());
    TextureData* data = texture->get_data_ptr();
    // The texture's own pixels follow the new format, but they are not what
    // the GPU holds now: marking them changed would have the next bind send
    // them over the pixels just uploaded.
    const bool was_changed = data->pixels_changed;
    texture->update_pixel_format(format);
    data->pixels_changed = was_changed;
    // Chosen by the format the codec really delivered, which may differ from the one requested.
    const void* pixels = is_u8_format(decoded.pixel_format) ? static_cast<const void*>(decoded.get_u8_ptr())
                                                            : static_cast<const void*>(decoded.get_f32_ptr());
    const bool sent = pixels && renderer->texture_2d_update_from_memory(
                                    data, 0, 0, static_cast<int>(decoded.width),
                                    static_cast<int>(decoded.height), decoded.pixel_format, pixels);
    // Must follow the upload, because pixels points into this image.
    codec->free_image_resources(&decoded);
    // Recorded even when the upload failed: the codec did decode the file.
    last_codec = codec;
    return sent;
}

bool TextureMgr::update_gpu_memory_from_file(Renderer* renderer, Texture* texture, const char* file,
                                             bool flag, PIXEL_FORMAT format) {
    if (!renderer || !texture || !file || !texture->get_data_ptr()) return false;
    if (!p_->with_codecs(
            [&](ImageCodec* c) { return p_->update_gpu(renderer, texture, c, file, flag, format); })) {
        log_file_load_failed("GPU texture update", file);
        return false;
    }
    return true;
}

// --- creating -------------------------------------------------------------------------

Texture* TextureMgr::create_texture() {
    auto* texture = new Texture();
    // The texture is listed before it has any content, so a creator that fails later has to
    // release it through the manager instead of deleting it.
    add_texture(texture);
    return texture;
}

// Like the other creators that take only sizes, this returns the texture whatever create_1d() did.
// The creators that load from files or memory differ: they return null on failure.
Texture* TextureMgr::create_texture_1d(std::uint64_t width, PIXEL_FORMAT format, bool allocate) {
    Texture* texture = create_texture();
    texture->create_1d(width, format, allocate);
    return texture;
}

Texture* TextureMgr::create_texture_2d(std::uint64_t width, std::uint64_t height, PIXEL_FORMAT format,
                                       bool allocate) {
    Texture* texture = create_texture();
    texture->create_2d(width, height, format, allocate);
    return texture;
}

Texture* TextureMgr::create_texture_2d_rectangle(std::uint64_t width, std::uint64_t height,
                                                 PIXEL_FORMAT format, bool allocate) {
    Texture* texture = create_texture();
    texture->create_2d_rectangle(width, height, format, allocate);
    return texture;
}

Texture* TextureMgr::create_texture_2d_array(std::uint64_t width, std::uint64_t height, std::uint64_t layers,
                                             PIXEL_FORMAT format, bool allocate) {
    Texture* texture = create_texture();
    texture->create_2d_array(width, height, layers, format, allocate);
    return texture;
}

Texture* TextureMgr::create_texture_cube(std::uint64_t size, PIXEL_FORMAT format, bool allocate) {
    Texture* texture = create_texture();
    texture->create_cubemap(size, format, allocate);
    return texture;
}

Texture* TextureMgr::create_color_texture_from_render_target(GpuRenderTarget* target,
                                                             std::uint64_t attachment) {
    Texture* texture = create_texture();
    texture->get_data_ptr()->texture_type = TEXTURE_TYPE_2D;
    texture->init_color_texture_from_render_target(target, attachment);
    return texture;
}

Texture* TextureMgr::create_depth_texture_from_render_target(GpuRenderTarget* target) {
    Texture* texture = create_texture();
    texture->get_data_ptr()->texture_type = TEXTURE_TYPE_2D;
    texture->init_depth_texture_from_render_target(target);
    return texture;
}

// Takes the result of a load that has already run. On failure it undoes the listing done by
// create_texture(), so the caller gets null and has nothing to release.
Texture* TextureMgr::created_or_released(Texture* texture, bool loaded) {
    if (loaded) return texture;
    release_resource(nullptr, texture, nullptr);
    return nullptr;
}

Texture* TextureMgr::create_texture_2d_from_file(const char* file, bool flag, PIXEL_FORMAT format) {
    // Tested before create_texture(), which saves listing a texture only to release it again.
    if (!file) return nullptr;
    Texture* texture = create_texture();
    return created_or_released(texture, load_texture_2d_from_file(texture, file, flag, format));
}

Texture* TextureMgr::create_texture_2d_from_memory(unsigned char* data, std::uint64_t size, bool flag,
                                                   PIXEL_FORMAT format) {
    if (!data || size == 0) return nullptr;
    Texture* texture = create_texture();
    return created_or_released(texture, load_texture_2d_from_memory(texture, data, size, flag, format));
}

Texture* TextureMgr::create_texture_2d_from_raw_memory(unsigned char* pixels, std::uint64_t width,
                                                       std::uint64_t height, PIXEL_FORMAT format) {
    // The arguments aren't tested here: the load refuses null pixels and zero sizes, and
    // created_or_released() then removes the new texture.
    Texture* texture = create_texture();
    return created_or_released(texture,
                                load_texture_2d_from_raw_memory(texture, pixels, width, height, format));
}

Texture* TextureMgr::create_texture_cube_from_files(const char** files, bool flag) {
    if (!files) return nullptr;
    Texture* texture = create_texture();
    return created_or_released(texture, load_texture_cube_from_files(texture, files, flag));
}

Texture* TextureMgr::create_texture_cube_from_memory(unsigned char** data, std::uint64_t* sizes, bool flag) {
    if (!data || !sizes) return nullptr;
    Texture* texture = create_texture();
    return created_or_released(texture, load_texture_cube_from_memory(texture, data, sizes, flag));
}

Texture* TextureMgr::create_texture_from_truetype_file(const char* font_file, float pixel_height, int width,
                                                       int height) {
    Texture* texture = create_texture();
    return created_or_released(
        texture, load_texture_2d_from_truetype_file(texture, font_file, pixel_height, width, height));
}

// --- writing --------------------------------------------------------------------------

bool TextureMgr::write_image_to_file(Image* image, const char* file, const char* format,
                                     const char* options) {
    if (!image || !file) return false;
    return p_->with_codecs(
        [&](ImageCodec* codec) { return codec->save_image_to_file(image, file, format, options); });
}

bool TextureMgr::write_texture_2d_to_file(Texture* texture, const char* file, const char* format,
                                          const char* options) {
    // Cube maps, arrays and the other kinds are refused, because only the main image is written. A
    // null image is caught by write_image_to_file().
    if (!texture || !texture->get_data_ptr() || texture->get_type() != TEXTURE_TYPE_2D) return false;
    return write_image_to_file(texture->get_image_ptr(), file, format, options);
}

// --- releasing ------------------------------------------------------------------------

bool TextureMgr::free_image_resource(Texture* texture) {
    if (!texture) return false;
    TextureData* data = texture->get_data_ptr();
    // A texture without a record has nothing to free, which counts as success.
    if (!data) return true;
    // The images are emptied but the layer array and its count remain; they go with the record.
    if (data->layers.num_layers) {
        for (std::uint64_t i = 0; i < data->layers.num_layers; ++i)
            p_->free_image_pixels(data->layers.layers[i]);
    } else {
        p_->free_image_pixels(data->image);
    }
    // Faces a codec decoded keep that codec's pixels until freed here: the
    // record's own cleanup does not know the codecs.
    for (TextureCubeMapFace& face : data->cubemap_faces)
        p_->free_codec_pixels(face.image);
    return true;
}

bool TextureMgr::may_free(Renderer* renderer, Texture* texture) const {
    if (!has_resource(texture)) return false;
    const int owner = texture->get_renderer_id();
    // Refuses only when both sides are known and differ: owner 3 with renderer 5 gives false,
    // while owner 0 or a null renderer gives true.
    return !(owner > 0 && renderer && owner != renderer->get_id());
}

int TextureMgr::release_texture(Renderer* renderer, Texture* texture, Thread* thread) {
    if (!texture) return 0;
    // A count of 1 or less means that this release drops the last user. The pixels go first
    // because the texture may no longer exist after release_resource(), and because codec blocks
    // can only be returned from here.
    if (texture->get_ref() <= 1 && may_free(renderer, texture)) free_image_resource(texture);
    return release_resource(renderer, texture, thread);
}

bool TextureMgr::release_all_textures(Renderer* renderer, Thread* thread) {
    // Only the textures this release will destroy lose their pixels; a
    // texture someone else still holds keeps them.
    for (std::uint64_t i = 0; i < get_num_resources(); ++i) {
        auto* texture = static_cast<Texture*>(get_resource_by_index(i));
        if (texture->get_ref() <= 1 && may_free(renderer, texture)) free_image_resource(texture);
    }
    // Releasing is a separate pass after the loop, so the list doesn't shrink while the loop walks
    // it by index.
    return release_all_resources(renderer, thread);
}

} // namespace qvk
