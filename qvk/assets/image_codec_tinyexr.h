#pragma once
// ImageCodecTinyEXR, the built-in codec "tinyexr": reads OpenEXR files,
// always into RGBA float. It neither decodes from memory nor writes.
#include <cstdint>

#include "qvk/assets/image_codec.h"

namespace qvk {

class QVK_API ImageCodecTinyEXR : public ImageCodec {
public:
    ImageCodecTinyEXR();
    ~ImageCodecTinyEXR() override;

    bool initialize() override;
    bool terminate() override;

    // The requested format is not consulted: the result is format 6.
    bool load_image_from_file(Image* image, const char* file, bool flag, PIXEL_FORMAT format) override;
    bool load_image_from_memory(Image* image, const unsigned char* data, std::uint64_t size, bool flag,
                                PIXEL_FORMAT format) override;
    bool load_hdr_image_from_file(Image* image, const char* file, bool flag, PIXEL_FORMAT format) override;
    bool load_hdr_image_from_memory(Image* image, const unsigned char* data, std::uint64_t size, bool flag,
                                    PIXEL_FORMAT format) override;
    bool save_image_to_file(Image* image, const char* file, const char* format, const char* options) override;
    // Nothing is ever left with the codec.
    bool free_image_resources(Image* image) override;
};

} // namespace qvk
