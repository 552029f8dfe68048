// ImageCodecTinyEXR: OpenEXR files through TinyEXR, always as RGBA float.
#include "qvk/assets/image_codec_tinyexr.h"

#include <cstdlib>
#include <cstring>

#include <tinyexr.h>

#include "qvk/assets/image_codec_builtin_private.h"

namespace qvk {

ImageCodecTinyEXR::ImageCodecTinyEXR() {
    image_codec_builtin::set_record(*this, "tinyexr", "EXR image loader.");
}

ImageCodecTinyEXR::~ImageCodecTinyEXR() = default;

bool ImageCodecTinyEXR::initialize() {
    if (!initialized_) Plugin::initialize();
    return true;
}

bool ImageCodecTinyEXR::terminate() {
    if (initialized_) Plugin::terminate();
    return true;
}

bool ImageCodecTinyEXR::load_image_from_file(Image* image, const char* file, bool, PIXEL_FORMAT) {
    if (!image || !file || !*file) return false;
    float* rgba = nullptr;
    int w = 0, h = 0;
    const char* err = nullptr;
    if (LoadEXR(&rgba, &w, &h, file, &err) != TINYEXR_SUCCESS || !rgba) {
        if (err && *err)
            tracef_error("loading %s failed: %s", file, err);
        else
            tracef_error("loading %s failed.", file);
        if (err) FreeEXRErrorMessage(err);
        std::free(rgba);
        return false;
    }
    const auto count = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 4;
    const bool made = w > 0 && h > 0 &&
                      image->create(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), 1,
                                    PIXEL_FORMAT_RGBA_F32, false, true);
    if (made) std::memcpy(image->get_f32_ptr(), rgba, count * sizeof(float));
    std::free(rgba);
    if (!made) {
        tracef_error("loading %s failed.", file);
        return false;
    }
    tracef("EXR image (%s) loaded - Size: %d x %d", file, w, h);
    return true;
}

bool ImageCodecTinyEXR::load_image_from_memory(Image*, const unsigned char*, std::uint64_t, bool,
                                               PIXEL_FORMAT) {
    return false;
}

bool ImageCodecTinyEXR::load_hdr_image_from_file(Image*, const char*, bool, PIXEL_FORMAT) {
    return false;
}

bool ImageCodecTinyEXR::load_hdr_image_from_memory(Image*, const unsigned char*, std::uint64_t, bool,
                                                   PIXEL_FORMAT) {
    return false;
}

bool ImageCodecTinyEXR::save_image_to_file(Image*, const char*, const char*, const char*) {
    return false;
}

bool ImageCodecTinyEXR::free_image_resources(Image*) {
    return true;
}

} // namespace qvk
