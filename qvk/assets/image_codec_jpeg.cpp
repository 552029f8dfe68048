// JPEG writing through libjpeg-turbo.
//
// libjpeg reports fatal errors through error_exit, which must not return; the
// usual setjmp/longjmp pair brings control back here. Nothing with a
// destructor lives in the frame that longjmp skips over.
#include "qvk/assets/image_codec_jpeg.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace qvk::image_codec_jpeg {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error_exit(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// libjpeg's default prints warnings to stderr; the caller reports failures.
void on_output_message(j_common_ptr) {}

bool encode(std::FILE* out, JDIMENSION width, JDIMENSION height, int channels, const std::uint8_t* pixels,
            int quality, ErrorManager* err) {
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&err->base);
    err->base.error_exit = on_error_exit;
    err->base.output_message = on_output_message;
    if (setjmp(err->jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = channels;
    cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 3 ? JCS_EXT_RGB : JCS_EXT_RGBX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

bool write_file(const char* file, std::uint64_t width, std::uint64_t height, int channels,
                const std::uint8_t* pixels, int quality, std::string* error) {
    const auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (!file || !pixels) return fail("no file name or no pixels");
    if (channels != 1 && channels != 3 && channels != 4) return fail("unsupported number of components");
    // JPEG frames carry 16-bit dimensions.
    if (width == 0 || height == 0 || width > 65500 || height > 65500) return fail("unsupported image size");
    std::FILE* out = std::fopen(file, "wb");
    if (!out) return fail("unable to open the file for writing");
    ErrorManager err{};
    const bool ok = encode(out, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), channels,
                           pixels, quality, &err);
    const bool closed = std::fclose(out) == 0;
    if (ok && closed) return true;
    // A half-written file would later decode as a damaged image.
    std::remove(file);
    return fail(ok ? "unable to finish writing the file" : err.message);
}

} // namespace qvk::image_codec_jpeg
