// ImageCodecTinyEXR: OpenEXR files, always as RGBA float. The codec keeps
// its name and answers; the decoding is OpenEXR's own (image_codec_exr).
#include "qvk/assets/image_codec_tinyexr.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "qvk/assets/image_codec_builtin_private.h"
#include "qvk/assets/image_codec_exr_private.h"

namespace qvk {

// Loads an OpenEXR file into an image through free helpers: read_file brings in the bytes, decode
// turns them into float pixels, and the image is then created and filled. The constructor
// registers the codec's name and description, and initialize and terminate guard the Plugin calls
// with initialized_, so repeats still answer true. The memory, HDR and save entry points refuse at
// once with false and touch nothing.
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
    std::string why;
    image_codec_exr::Pixels pixels;
    bool decoded = false;
    // No exception leaves the codec: a failure is an answer of false.
    try {
        std::vector<unsigned char> bytes;
        decoded = image_codec_builtin::read_file(file, &bytes, &why) &&
                  image_codec_exr::decode(bytes.data(), bytes.size(), &pixels, &why);
    } catch (const std::exception& e) {
        why = e.what();
        decoded = false;
    }
    // The image is created only after decoding has worked, so a bad file leaves the caller's image
    // as it was.
    const bool made =
        decoded && image->create(pixels.width, pixels.height, 1, PIXEL_FORMAT_RGBA_F32, false, true);
    if (!made) {
        if (!why.empty())
            tracef_error("loading %s failed: %s", file, why.c_str());
        else
            tracef_error("loading %s failed.", file);
        return false;
    }
    // The byte count comes from the decoded pixels, not from the image, so rgba must hold no more
    // than width * height * 4 floats. A 2 x 3 picture copies 24 floats, 96 bytes.
    std::memcpy(image->get_f32_ptr(), pixels.rgba.data(), pixels.rgba.size() * sizeof(float));
    tracef("EXR image (%s) loaded - Size: %d x %d", file, static_cast<int>(pixels.width),
           static_cast<int>(pixels.height));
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
