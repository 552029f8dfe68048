#pragma once
// ImageCodec: the plug-in interface (PLUGIN_TYPE 3) that turns encoded image
// data into an Image and writes an Image to a file. The built-in codecs are
// ImageCodecStb ("stb") and ImageCodecTinyEXR ("tinyexr"); codecs in plug-in
// shared objects implement the same interface.
//
// The six operations follow the nine of Plugin in this order for good:
// outside codecs are called through these vtable slots.
#include <cstdint>

#include "qvk/api.h"
#include "qvk/assets/image.h"
#include "qvk/assets/pixel_format.h"
#include "qvk/core/plugin.h"

namespace qvk {

// Author field of the built-in codecs.
inline constexpr const char* IMAGE_CODEC_AUTHOR = "qvk developers";

class QVK_API ImageCodec : public Plugin {
public:
    ImageCodec() = default;
    ~ImageCodec() override = default;

    // The flag is passed through by the callers; the built-in codecs ignore it.
    virtual bool load_image_from_file(Image* image, const char* file, bool flag, PIXEL_FORMAT format) = 0;
    virtual bool load_image_from_memory(Image* image, const unsigned char* data, std::uint64_t size,
                                        bool flag, PIXEL_FORMAT format) = 0;
    virtual bool load_hdr_image_from_file(Image* image, const char* file, bool flag, PIXEL_FORMAT format) = 0;
    virtual bool load_hdr_image_from_memory(Image* image, const unsigned char* data, std::uint64_t size,
                                            bool flag, PIXEL_FORMAT format) = 0;
    virtual bool save_image_to_file(Image* image, const char* file, const char* format,
                                    const char* options) = 0;
    // Frees the pixels the codec left in image->codec_pixels.
    virtual bool free_image_resources(Image* image) = 0;
};

} // namespace qvk
