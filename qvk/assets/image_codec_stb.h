#pragma once
// ImageCodecStb, the built-in codec "stb": decodes PNG, TGA, BMP, PSD, GIF,
// HDR, PIC and 8-bit PNM through stb_image, and JPEG and 16-bit PNM through
// decoders of its own that give the same results (stb's read out of bounds
// or unset memory on those); writes JPEG, PNG, BMP and TGA through
// stb_image_write, and JPEG through libjpeg-turbo (save_image_to_file_tmp).
// Headers that claim more than their bytes can hold are refused first.
#include <cstdint>

#include "qvk/assets/image_codec.h"

namespace qvk {

// Most pixels (width x height) the stb codec decodes into one image: room for
// 16384 x 16384. A larger claim is refused from the header, before decoding.
inline constexpr std::uint64_t IMAGE_CODEC_MAX_PIXELS = std::uint64_t{16384} * 16384;

class QVK_API ImageCodecStb : public ImageCodec {
public:
    ImageCodecStb();
    ~ImageCodecStb() override;

    bool initialize() override;
    bool terminate() override;

    bool load_image_from_file(Image* image, const char* file, bool flag, PIXEL_FORMAT format) override;
    // The requested format picks the decoder's channel count and 8-bit or
    // float output: 1, 3, 5, 6, 7, 11, 12 as asked, anything else RGB 8-bit.
    // An image whose codec id is already this codec's, and that holds no
    // codec pixels, receives 8-bit pixels without a copy: the decoder's block
    // is both its 8-bit buffer and its codec pixels, and the caller must hand
    // it back through free_image_resources. Other images own their pixels.
    bool load_image_from_memory(Image* image, const unsigned char* data, std::uint64_t size, bool flag,
                                PIXEL_FORMAT format) override;
    bool load_hdr_image_from_file(Image* image, const char* file, bool flag, PIXEL_FORMAT format) override;
    // RGBA float for a request of format 6, RGB float otherwise.
    bool load_hdr_image_from_memory(Image* image, const unsigned char* data, std::uint64_t size, bool flag,
                                    PIXEL_FORMAT format) override;
    // format: "jpg" (also for null or empty), "png", "bmp" or "tga", exactly;
    // options: "quality_10" .. "quality_100" in steps of ten, else quality 90.
    bool save_image_to_file(Image* image, const char* file, const char* format, const char* options) override;
    // Always JPEG through libjpeg-turbo; the format word is ignored.
    bool save_image_to_file_tmp(Image* image, const char* file, const char* format, const char* options);
    // Also clears the 8-bit buffer pointer when it is the lent block.
    bool free_image_resources(Image* image) override;

    // Width and height that encoded bytes (or a file) claim in their header,
    // read without decoding; false when they are no image this codec reads.
    static bool get_claimed_size(const unsigned char* data, std::uint64_t size, int* width, int* height);
    static bool get_claimed_size_of_file(const char* file, int* width, int* height);

private:
    using MemoryLoader = bool (ImageCodecStb::*)(Image*, const unsigned char*, std::uint64_t, bool,
                                                 PIXEL_FORMAT);
    // Reads the whole file and hands it to one of the memory loaders, with the
    // "*** " lines of a failed file load.
    bool load_file_through(MemoryLoader load, Image* image, const char* file, bool flag, PIXEL_FORMAT format);
    bool lends_to(const Image& image) const;
};

} // namespace qvk
