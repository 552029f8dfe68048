// libFuzzer target for the built-in image codecs. The first byte picks the
// requested pixel format (low five bits) and whether the stb codec may lend
// its block (bit 5); the rest is the encoded image, given to the stb codec's
// 8-bit and float decoders and its header reader from memory, and to the EXR
// codec, which reads files only, through a file of this process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvk/assets/image.h"
#include "qvk/assets/image_codec_stb.h"
#include "qvk/assets/image_codec_tinyexr.h"

namespace {

std::string g_exr_file;

// Reads every value the image says it holds, so a buffer shorter than its
// claim shows under the sanitizer.
void touch_pixels(const qvk::Image& image) {
    const std::uint64_t values = image.width * image.height * image.get_pixel_format_num_channels();
    volatile unsigned sum = 0;
    if (const std::uint8_t* bytes = image.get_u8_ptr())
        for (std::uint64_t i = 0; i < values; ++i)
            sum = sum + bytes[i];
    if (const float* floats = image.pixels_f32)
        for (std::uint64_t i = 0; i < values; ++i)
            sum = sum + static_cast<unsigned>(floats[i] == floats[i]);
}

void decode_stb(qvk::ImageCodecStb& stb, const std::uint8_t* data, std::size_t size, qvk::PIXEL_FORMAT format,
                bool lend) {
    qvk::Image image;
    if (lend) image.set_codec_id(stb.get_id());
    if (stb.load_image_from_memory(&image, data, size, false, format)) touch_pixels(image);
    if (image.codec_pixels) stb.free_image_resources(&image);
    qvk::Image hdr;
    if (stb.load_hdr_image_from_memory(&hdr, data, size, false, format)) touch_pixels(hdr);
    int w = 0, h = 0;
    qvk::ImageCodecStb::get_claimed_size(data, size, &w, &h);
}

void decode_exr(qvk::ImageCodecTinyEXR& exr, const std::uint8_t* data, std::size_t size,
                qvk::PIXEL_FORMAT format) {
    // Only bytes that could be EXR are worth the file.
    static const std::uint8_t magic[] = {0x76, 0x2f, 0x31, 0x01};
    if (size < sizeof magic || std::memcmp(data, magic, sizeof magic) != 0) return;
    std::FILE* out = std::fopen(g_exr_file.c_str(), "wb");
    if (!out) return;
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) return;
    qvk::Image image;
    if (exr.load_image_from_file(&image, g_exr_file.c_str(), false, format)) touch_pixels(image);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("TMPDIR");
    g_exr_file = std::string(dir && *dir ? dir : "/tmp") + "/image_fuzz_" + std::to_string(getpid()) + ".exr";
    std::atexit([] { std::remove(g_exr_file.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static qvk::ImageCodecStb stb;
    static qvk::ImageCodecTinyEXR exr;
    const auto format = static_cast<qvk::PIXEL_FORMAT>(data[0] & 0x1f);
    const bool lend = (data[0] & 0x20) != 0;
    // A copy of exactly the input's length, so reads past it show.
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(size - 1));
    std::memcpy(bytes, data + 1, size - 1);
    decode_stb(stb, bytes, size - 1, format, lend);
    decode_exr(exr, bytes, size - 1, format);
    std::free(bytes);
    return 0;
}
