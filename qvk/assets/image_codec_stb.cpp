// ImageCodecStb: decoding through stb_image (Debian's compiled libstb),
// libjpeg-turbo and our 16-bit PNM reader, after the header checks; writing
// through stb_image_write and libjpeg-turbo.
#include "qvk/assets/image_codec_stb.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "qvk/assets/image_codec_builtin_private.h"
#include "qvk/assets/image_codec_jpeg_private.h"
#include "qvk/assets/image_codec_pnm16_private.h"
#include "qvk/assets/image_codec_stb_checks_private.h"
#include "qvk/core/log_mgr.h"

namespace qvk {

namespace {

// --- decoding -----------------------------------------------------------------

struct DecodeRule {
    int channels;
    bool is_float;
    PIXEL_FORMAT result;
};

// The decoders convert whatever the file holds to the channel count asked
// for; a request they cannot produce directly (BGR, half floats, none) gets
// RGB 8-bit and the caller converts.
DecodeRule decode_rule(PIXEL_FORMAT requested) {
    switch (requested) {
    case PIXEL_FORMAT_RGBA_U8:
        return {4, false, PIXEL_FORMAT_RGBA_U8};
    case PIXEL_FORMAT_RG_U8:
        return {2, false, PIXEL_FORMAT_RG_U8};
    case PIXEL_FORMAT_R_U8:
        return {1, false, PIXEL_FORMAT_R_U8};
    case PIXEL_FORMAT_RGB_F32:
        return {3, true, PIXEL_FORMAT_RGB_F32};
    case PIXEL_FORMAT_RGBA_F32:
        return {4, true, PIXEL_FORMAT_RGBA_F32};
    case PIXEL_FORMAT_R_F32:
        return {1, true, PIXEL_FORMAT_R_F32};
    default:
        return {3, false, PIXEL_FORMAT_RGB_U8};
    }
}

// The decoder's block becomes the image's pixels (see decode); the block is
// always taken over, freed or lent.
bool take_decoded(Image* image, void* pixels, int w, int h, const DecodeRule& rule, bool lend,
                  std::string* why) {
    // A cut-off HDR header reads as a 0 x 0 picture that the decoder accepts.
    if (w <= 0 || h <= 0) {
        stbi_image_free(pixels);
        *why = "no pixels in the image data";
        return false;
    }
    const auto uw = static_cast<std::uint64_t>(w), uh = static_cast<std::uint64_t>(h);
    if (lend && !rule.is_float) {
        auto* block = static_cast<std::uint8_t*>(pixels);
        image->create(uw, uh, 1, rule.result, false, false);
        image->set_u8_ptr(block);
        image->codec_pixels = block;
        return true;
    }
    const std::uint64_t count = uw * uh * rule.channels;
    const bool made = image->create(uw, uh, 1, rule.result, false, true);
    if (made) {
        if (rule.is_float)
            std::memcpy(image->get_f32_ptr(), pixels, count * sizeof(float));
        else
            std::memcpy(image->pixels_u8, pixels, count);
    } else {
        *why = "out of memory for " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
    }
    stbi_image_free(pixels);
    return made;
}

// Decodes into the image only once everything succeeded, so a failed call
// leaves the target as it was. With `lend`, 8-bit pixels stay in the
// decoder's block: it becomes the image's 8-bit buffer (adopted, so the image
// never frees it) and its codec pixels, which free_image_resources returns.
// Float pixels are always copied: the image frees its float buffer with
// delete[], and the decoder's block comes from malloc.
bool decode(Image* image, const unsigned char* data, std::uint64_t size, const DecodeRule& rule, bool lend,
            std::string* why) {
    // stb_image counts bytes in an int; a longer buffer must not be cut short
    // silently.
    if (size > static_cast<std::uint64_t>(INT_MAX)) {
        *why = "encoded data too large for the decoder (" + std::to_string(size) + " bytes)";
        return false;
    }
    if (!image_codec_stb_checks::check_before_decoding(data, size, why)) return false;
    int w = 0, h = 0, in_file = 0;
    if (image_codec_pnm16::is_pnm16(data, size)) {
        void* pixels = image_codec_pnm16::decode(data, size, rule.channels, rule.is_float, &w, &h, why);
        return pixels && take_decoded(image, pixels, w, h, rule, lend, why);
    }
    if (image_codec_jpeg::is_jpeg(data, size)) {
        void* pixels = image_codec_jpeg::read_memory(data, size, rule.channels, rule.is_float, &w, &h, why);
        return pixels && take_decoded(image, pixels, w, h, rule, lend, why);
    }
    void* pixels = rule.is_float ? static_cast<void*>(stbi_loadf_from_memory(data, static_cast<int>(size), &w,
                                                                             &h, &in_file, rule.channels))
                                 : static_cast<void*>(stbi_load_from_memory(data, static_cast<int>(size), &w,
                                                                            &h, &in_file, rule.channels));
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        *why = reason ? reason : "unknown reason";
        return false;
    }
    return take_decoded(image, pixels, w, h, rule, lend, why);
}

// --- writing ------------------------------------------------------------------

int quality_from_options(const char* options) {
    static const char* const names[] = {"quality_100", "quality_90", "quality_80", "quality_70",
                                        "quality_60",  "quality_50", "quality_40", "quality_30",
                                        "quality_20",  "quality_10"};
    if (!options || !*options) return 90;
    for (int k = 0; k < 10; ++k)
        if (std::strcmp(options, names[k]) == 0) return 100 - 10 * k;
    return 90;
}

enum class FileKind { JPG, PNG, BMP, TGA, UNKNOWN };

FileKind file_kind(const char* format) {
    if (!format || !*format) return FileKind::JPG;
    struct Entry {
        const char* word;
        FileKind kind;
    };
    static const Entry entries[] = {
        {"jpg", FileKind::JPG}, {"png", FileKind::PNG}, {"bmp", FileKind::BMP}, {"tga", FileKind::TGA}};
    for (const Entry& e : entries)
        if (std::strcmp(format, e.word) == 0) return e.kind;
    return FileKind::UNKNOWN;
}

// The pixels as the writers take them: 8-bit, one to four channels, red
// first. BGR(A) images are reordered and float images converted (clamped)
// in a private copy; the caller's image is never changed.
struct Prepared {
    Image image;
    int channels = 0;
    const unsigned char* pixels = nullptr;
};

bool prepare_for_writing(const Image& src, bool codec_fallback, Prepared* out, std::string* why) {
    struct Rule {
        PIXEL_FORMAT from, to;
        int channels;
        bool is_float;
    };
    static const Rule rules[] = {
        {PIXEL_FORMAT_RGB_U8, PIXEL_FORMAT_RGB_U8, 3, false},
        {PIXEL_FORMAT_BGR_U8, PIXEL_FORMAT_RGB_U8, 3, false},
        {PIXEL_FORMAT_RGBA_U8, PIXEL_FORMAT_RGBA_U8, 4, false},
        {PIXEL_FORMAT_BGRA_U8, PIXEL_FORMAT_RGBA_U8, 4, false},
        {PIXEL_FORMAT_R_U8, PIXEL_FORMAT_R_U8, 1, false},
        {PIXEL_FORMAT_RG_U8, PIXEL_FORMAT_RG_U8, 2, false},
        {PIXEL_FORMAT_RGB_F32, PIXEL_FORMAT_RGB_U8, 3, true},
        {PIXEL_FORMAT_RGBA_F32, PIXEL_FORMAT_RGBA_U8, 4, true},
    };
    const Rule* rule = nullptr;
    for (const Rule& r : rules)
        if (r.from == src.pixel_format) rule = &r;
    if (!rule) {
        *why = "pixel format " + std::to_string(static_cast<int>(src.pixel_format)) + " cannot be written";
        return false;
    }
    const bool has_pixels =
        rule->is_float ? src.pixels_f32 != nullptr : (src.pixels_u8 || (codec_fallback && src.codec_pixels));
    if (!has_pixels) {
        *why = "no pixels";
        return false;
    }
    if (src.width == 0 || src.height == 0 || src.width > static_cast<std::uint64_t>(INT_MAX / 4) ||
        src.height > static_cast<std::uint64_t>(INT_MAX)) {
        *why = "unsupported size " + std::to_string(src.width) + " x " + std::to_string(src.height);
        return false;
    }
    out->image = src;
    // Only the first layer is written.
    out->image.depth = 1;
    if (!out->image.update_pixel_format(rule->to) || !out->image.get_u8_ptr()) {
        *why = "pixels cannot be converted for writing";
        return false;
    }
    out->channels = rule->channels;
    out->pixels = out->image.get_u8_ptr();
    return true;
}

void set_writer_options() {
    static std::once_flag once;
    std::call_once(once, [] {
        stbi_write_png_compression_level = 8;
        stbi_write_tga_with_rle = 1;
    });
}

bool write_with_stb(FileKind kind, const char* file, const Prepared& p, int quality) {
    set_writer_options();
    const int w = static_cast<int>(p.image.width), h = static_cast<int>(p.image.height);
    switch (kind) {
    case FileKind::JPG:
        return stbi_write_jpg(file, w, h, p.channels, p.pixels, quality) != 0;
    case FileKind::PNG:
        return stbi_write_png(file, w, h, p.channels, p.pixels, w * p.channels) != 0;
    case FileKind::BMP:
        return stbi_write_bmp(file, w, h, p.channels, p.pixels) != 0;
    case FileKind::TGA:
        return stbi_write_tga(file, w, h, p.channels, p.pixels) != 0;
    case FileKind::UNKNOWN:
        break;
    }
    return false;
}

} // namespace

// --- plug-in record -------------------------------------------------------------

ImageCodecStb::ImageCodecStb() {
    image_codec_builtin::set_record(
        *this, "stb",
        "STB image loader. Supported formats: *.JPEG, *.PNG, *.TGA, *.BMP, *.PSD, *.GIF, *.HDR, *.PIC");
}

ImageCodecStb::~ImageCodecStb() = default;

bool ImageCodecStb::initialize() {
    if (!initialized_) Plugin::initialize();
    return true;
}

bool ImageCodecStb::terminate() {
    if (initialized_) Plugin::terminate();
    return true;
}

// --- loading --------------------------------------------------------------------

bool ImageCodecStb::load_file_through(MemoryLoader load, Image* image, const char* file, bool flag,
                                      PIXEL_FORMAT format) {
    if (!image || !file || !*file) return false;
    std::vector<unsigned char> bytes;
    std::string why;
    if (!image_codec_builtin::read_file(file, &bytes, &why)) {
        LogMgr::get().tracef_error("*** [%s] unable to load image file (%s): %s", get_name(), file,
                                   why.c_str());
        return false;
    }
    if ((this->*load)(image, bytes.data(), bytes.size(), flag, format)) return true;
    LogMgr::get().tracef_error("*** [%s] unable to load image file (%s)", get_name(), file);
    return false;
}

bool ImageCodecStb::load_image_from_file(Image* image, const char* file, bool flag, PIXEL_FORMAT format) {
    return load_file_through(&ImageCodecStb::load_image_from_memory, image, file, flag, format);
}

bool ImageCodecStb::load_image_from_memory(Image* image, const unsigned char* data, std::uint64_t size, bool,
                                           PIXEL_FORMAT format) {
    if (!image || !data || size == 0) return false;
    std::string why;
    if (decode(image, data, size, decode_rule(format), lends_to(*image), &why)) return true;
    tracef_error("unable to decode image: %s", why.c_str());
    return false;
}

bool ImageCodecStb::load_hdr_image_from_file(Image* image, const char* file, bool flag, PIXEL_FORMAT format) {
    return load_file_through(&ImageCodecStb::load_hdr_image_from_memory, image, file, flag, format);
}

bool ImageCodecStb::load_hdr_image_from_memory(Image* image, const unsigned char* data, std::uint64_t size,
                                               bool, PIXEL_FORMAT format) {
    if (!image || !data || size == 0) return false;
    const DecodeRule rule = format == PIXEL_FORMAT_RGBA_F32 ? DecodeRule{4, true, PIXEL_FORMAT_RGBA_F32}
                                                            : DecodeRule{3, true, PIXEL_FORMAT_RGB_F32};
    std::string why;
    if (decode(image, data, size, rule, false, &why)) return true;
    tracef_error("unable to decode image: %s", why.c_str());
    return false;
}

// --- saving ---------------------------------------------------------------------

bool ImageCodecStb::save_image_to_file(Image* image, const char* file, const char* format,
                                       const char* options) {
    if (!image || !file || !*file) return false;
    const FileKind kind = file_kind(format);
    if (kind == FileKind::UNKNOWN) {
        tracef_error("unable to save image (%s): unknown file format \"%s\"", file, format);
        return false;
    }
    Prepared prepared;
    std::string why;
    if (!prepare_for_writing(*image, false, &prepared, &why)) {
        tracef_error("unable to save image (%s): %s", file, why.c_str());
        return false;
    }
    if (write_with_stb(kind, file, prepared, quality_from_options(options))) return true;
    tracef_error("unable to save image (%s): the file cannot be written", file);
    return false;
}

bool ImageCodecStb::save_image_to_file_tmp(Image* image, const char* file, const char*, const char* options) {
    if (!image || !file || !*file) return false;
    Prepared prepared;
    std::string why;
    if (!prepare_for_writing(*image, true, &prepared, &why)) {
        tracef_error("unable to save image (%s): %s", file, why.c_str());
        return false;
    }
    if (image_codec_jpeg::write_file(file, prepared.image.width, prepared.image.height, prepared.channels,
                                     prepared.pixels, quality_from_options(options), &why))
        return true;
    tracef_error("unable to save image (%s): %s", file, why.c_str());
    return false;
}

bool ImageCodecStb::free_image_resources(Image* image) {
    if (!image || !image->codec_pixels) return false;
    // A lent block is also the image's 8-bit buffer: the image must not keep
    // pointing at it. The shared `owns` flag still speaks for a float buffer.
    if (image->pixels_u8 == image->codec_pixels) {
        const bool owns = image->owns;
        image->set_u8_ptr(nullptr);
        image->owns = owns;
    }
    stbi_image_free(image->codec_pixels);
    image->codec_pixels = nullptr;
    return true;
}

bool ImageCodecStb::get_claimed_size(const unsigned char* data, std::uint64_t size, int* width, int* height) {
    if (!width || !height) return false;
    return image_codec_stb_checks::claimed_size(data, size, width, height);
}

bool ImageCodecStb::get_claimed_size_of_file(const char* file, int* width, int* height) {
    if (!file || !*file || !width || !height) return false;
    return image_codec_stb_checks::claimed_size_of_file(file, width, height);
}

// An image already recorded as decoded by this codec belongs to a caller
// that hands codec pixels back through free_image_resources (the texture
// manager does); anyone else gets pixels the image owns. Codec pixels already
// in the image are never overwritten, so none are lost.
bool ImageCodecStb::lends_to(const Image& image) const {
    return image.codec_id == get_id() && !image.codec_pixels;
}

} // namespace qvk
