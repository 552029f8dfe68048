// JPEG writing and reading through libjpeg-turbo.
//
// libjpeg reports fatal errors through error_exit, which must not return; the
// usual setjmp/longjmp pair brings control back here. Nothing with a
// destructor lives in the frame that longjmp skips over.
#include "qvk/assets/image_codec_jpeg_private.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace qvk::image_codec_jpeg {

namespace {

// Compresses pixels to a JPEG file and turns JPEG bytes into 8-bit or float pixels with the
// channel count asked for. write_file checks its arguments and lets encode feed rows to libjpeg;
// read_memory has decode fill a Decoded, then returns that block as it is or passes it through
// convert. The size readers stop after the header. Each of these runs has its own ErrorManager,
// whose base must stay the first member because on_error_exit casts the base pointer back to the
// whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error_exit(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    // The text is formatted first because the landing code destroys the libjpeg object that info
    // points to. The value 1 makes setjmp return non-zero there, which selects the cleanup branch.
    std::longjmp(err->jump, 1);
}

// libjpeg's default prints warnings to stderr; the caller reports failures.
void on_output_message(j_common_ptr) {}

bool encode(std::FILE* out, JDIMENSION width, JDIMENSION height, int channels, const std::uint8_t* pixels,
            int quality, ErrorManager* err) {
    jpeg_compress_struct cinfo;
    // jpeg_std_error fills the whole base table, so the two replacements have to come after it.
    cinfo.err = jpeg_std_error(&err->base);
    err->base.error_exit = on_error_exit;
    err->base.output_message = on_output_message;
    // Set before jpeg_create_compress, since even that call can end in error_exit. Any later
    // libjpeg error lands here too, with the reason already in err->message.
    if (setjmp(err->jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = channels;
    // Four channels map to RGBX, so libjpeg skips the fourth byte of each pixel and the file
    // carries no alpha.
    cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 3 ? JCS_EXT_RGB : JCS_EXT_RGBX;
    // The defaults are derived from in_color_space, so it must be set earlier; quality comes
    // afterwards because the defaults would overwrite its tables.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and picks the next
    // row. Rows are expected tightly packed, stride bytes apart with no padding.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// --- reading ---------------------------------------------------------------------

// What the decoder hands out: its colour space, its component count, and a
// block of width x height pixels of those components. `final` says the
// block already has the caller's layout.
struct Decoded {
    // The colour space of the decoded block, which can differ from the one stored in the file.
    J_COLOR_SPACE space = JCS_UNKNOWN;
    int components = 0;
    JDIMENSION width = 0, height = 0;
    // Owned by decode until it succeeds; after that read_memory either returns the block or frees
    // it.
    unsigned char* pixels = nullptr; // from malloc
    bool final = false;
};

// The caller's own 8-bit layout where libjpeg-turbo writes it as convert()
// would: RGB, RGB with opaque alpha, or grey from a grey picture (colour to
// grey uses the stb decoder's weights, which libjpeg does not). JCS_UNKNOWN
// for the other requests.
J_COLOR_SPACE final_space(J_COLOR_SPACE source, int channels, bool is_float) {
    // Floats need the power curve and CMYK needs its black channel multiplied in, both of which
    // only convert does.
    if (is_float || source == JCS_CMYK || source == JCS_YCCK) return JCS_UNKNOWN;
    if (channels == 3) return JCS_EXT_RGB;
    if (channels == 4) return JCS_EXT_RGBA;
    if (channels == 1 && source == JCS_GRAYSCALE) return JCS_GRAYSCALE;
    return JCS_UNKNOWN;
}

// Rows handed to libjpeg per call: it decodes a whole band of blocks at once.
constexpr JDIMENSION ROWS_PER_CALL = 16;

bool decode(const unsigned char* data, std::uint64_t size, int channels, bool is_float, Decoded* out,
            ErrorManager* err) {
    jpeg_decompress_struct dinfo;
    dinfo.err = jpeg_std_error(&err->base);
    err->base.error_exit = on_error_exit;
    err->base.output_message = on_output_message;
    // The block is reached through out, which lives in the caller's frame, so this branch sees the
    // pointer stored before the jump. It is still null if the error came before the allocation,
    // and free accepts that.
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(&dinfo);
        std::free(out->pixels);
        out->pixels = nullptr;
        return false;
    }
    jpeg_create_decompress(&dinfo);
    // libjpeg reads straight from these bytes without copying them, so they must stay valid until
    // decoding ends.
    jpeg_mem_src(&dinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&dinfo, TRUE);
    // Grey stays grey, CMYK and YCCK come out as (Adobe) CMYK, the rest RGB.
    const bool cmyk = dinfo.jpeg_color_space == JCS_CMYK || dinfo.jpeg_color_space == JCS_YCCK;
    // The source colour space is known only after the header is read, and the output space has to
    // be chosen before jpeg_start_decompress fixes the output size and component count.
    const J_COLOR_SPACE final = final_space(dinfo.jpeg_color_space, channels, is_float);
    out->final = final != JCS_UNKNOWN;
    dinfo.out_color_space = out->final                                ? final
                            : dinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE
                            : cmyk                                    ? JCS_CMYK
                                                                      : JCS_RGB;
    jpeg_start_decompress(&dinfo);
    out->space = dinfo.out_color_space;
    out->components = dinfo.output_components;
    out->width = dinfo.output_width;
    out->height = dinfo.output_height;
    const std::size_t stride =
        static_cast<std::size_t>(out->width) * static_cast<std::size_t>(out->components);
    out->pixels = static_cast<unsigned char*>(std::malloc(stride * out->height));
    // A failed malloc does not pass through error_exit, so this path destroys the decoder and sets
    // the message itself.
    if (!out->pixels) {
        jpeg_destroy_decompress(&dinfo);
        std::strcpy(err->message, "out of memory");
        return false;
    }
    JSAMPROW rows[ROWS_PER_CALL];
    // libjpeg may return fewer rows than asked for, so each round starts again from
    // output_scanline. A height of 35 asks for at most 16 rows at a time, and the last request is
    // cut to the rows left so that no pointer goes past the block.
    while (dinfo.output_scanline < dinfo.output_height) {
        const JDIMENSION first = dinfo.output_scanline;
        const JDIMENSION count = std::min(ROWS_PER_CALL, dinfo.output_height - first);
        for (JDIMENSION k = 0; k < count; ++k)
            rows[k] = out->pixels + static_cast<std::size_t>(first + k) * stride;
        jpeg_read_scanlines(&dinfo, rows, count);
    }
    jpeg_finish_decompress(&dinfo);
    jpeg_destroy_decompress(&dinfo);
    return true;
}

// One decoded pixel as R, G, B (0..255); Adobe CMYK is stored inverted.
void rgb_of(const Decoded& d, const unsigned char* p, int rgb[3]) {
    if (d.space == JCS_GRAYSCALE) {
        rgb[0] = rgb[1] = rgb[2] = p[0];
    } else if (d.space == JCS_CMYK) {
        // With inverted storage, 255 means no ink, so colour times black gives the light left
        // over. Adding 127 rounds the division: 200 with black 128 gives (25600 + 127) / 255 =
        // 100.
        for (int c = 0; c < 3; ++c)
            rgb[c] = (p[c] * p[3] + 127) / 255;
    } else {
        for (int c = 0; c < 3; ++c)
            rgb[c] = p[c];
    }
}

// Builds a new malloc block in the caller's layout and leaves d.pixels for the caller to free.
// Null means the allocation failed.
void* convert(const Decoded& d, int channels, bool is_float) {
    const std::size_t count = static_cast<std::size_t>(d.width) * d.height;
    const std::size_t sample = is_float ? sizeof(float) : 1;
    void* out = std::malloc(count * static_cast<std::size_t>(channels) * sample);
    if (!out) return nullptr;
    const bool grey_only = d.space == JCS_GRAYSCALE;
    const bool has_alpha = channels == 2 || channels == 4;
    for (std::size_t i = 0; i < count; ++i) {
        int rgb[3];
        rgb_of(d, d.pixels + i * static_cast<std::size_t>(d.components), rgb);
        // The weights add up to 256, so the shift by 8 keeps white at 255; pure red gives 255 * 77
        // >> 8 = 76. A grey source skips the sum.
        const int grey = grey_only ? rgb[0] : (rgb[0] * 77 + rgb[1] * 150 + rgb[2] * 29) >> 8;
        // This is the layout for one or two channels, grey then opaque alpha; three or more
        // replace it with the colours.
        int v[4] = {grey, 255, 0, 0};
        if (channels >= 3) v[0] = rgb[0], v[1] = rgb[1], v[2] = rgb[2], v[3] = 255;
        for (int c = 0; c < channels; ++c) {
            const bool alpha = has_alpha && c == channels - 1;
            const int value = alpha ? 255 : v[c];
            // Colour samples are raised to 2.2, so 128 becomes about 0.22, while alpha stays
            // linear at exactly 1.
            if (is_float)
                static_cast<float*>(out)[i * channels + c] =
                    alpha ? 1.0f : std::pow(static_cast<float>(value) / 255.0f, 2.2f);
            else
                static_cast<unsigned char*>(out)[i * channels + c] = static_cast<unsigned char>(value);
        }
    }
    return out;
}

} // namespace

// Skips extra 0xff fill bytes before the start marker, because libjpeg wants 0xff 0xd8 as the very
// first two bytes. For ff ff ff d8 it returns 2. It does not look at data[0], which is_jpeg
// checks, and it returns 0 for an empty buffer.
std::uint64_t soi_offset(const unsigned char* data, std::uint64_t size) {
    std::uint64_t at = 0;
    while (at + 1 < size && data[at + 1] == 0xff)
        ++at;
    return at;
}

bool is_jpeg(const unsigned char* data, std::uint64_t size) {
    if (!data || size < 2 || data[0] != 0xff) return false;
    const std::uint64_t at = soi_offset(data, size);
    // In a buffer of nothing but 0xff, the offset stops at the last byte, so the bound check
    // answers false without reading past the end.
    return at + 1 < size && data[at + 1] == 0xd8;
}

namespace {

// The frame header through libjpeg; `attach` sets the source.
template <typename Attach> bool read_header_size(Attach attach, int* width, int* height) {
    ErrorManager err{};
    jpeg_decompress_struct dinfo;
    dinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = on_error_exit;
    err.base.output_message = on_output_message;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&dinfo);
        return false;
    }
    jpeg_create_decompress(&dinfo);
    // The source can only be attached to a created decoder, and doing it after setjmp means an
    // error raised while attaching is caught as well.
    attach(&dinfo);
    jpeg_read_header(&dinfo, TRUE);
    *width = static_cast<int>(dinfo.image_width);
    *height = static_cast<int>(dinfo.image_height);
    jpeg_destroy_decompress(&dinfo);
    return true;
}

} // namespace

bool read_size(const unsigned char* data, std::uint64_t size, int* width, int* height) {
    if (!is_jpeg(data, size) || !width || !height) return false;
    const std::uint64_t at = soi_offset(data, size);
    return read_header_size(
        [&](j_decompress_ptr d) { jpeg_mem_src(d, data + at, static_cast<unsigned long>(size - at)); }, width,
        height);
}

bool read_size_of_file(std::FILE* file, int* width, int* height) {
    // The file stays open and belongs to the caller. Reading starts at its current position and
    // buffers ahead, so the position afterwards is not the end of the header.
    if (!file || !width || !height) return false;
    return read_header_size([&](j_decompress_ptr d) { jpeg_stdio_src(d, file); }, width, height);
}

// The result comes from malloc and the caller must release it with free. On failure it is null,
// *error holds the reason if error was given, and *width and *height are left as they were.
void* read_memory(const unsigned char* data, std::uint64_t size, int channels, bool is_float, int* width,
                  int* height, std::string* error) {
    if (!is_jpeg(data, size) || channels < 1 || channels > 4) {
        if (error) *error = "not a JPEG picture";
        return nullptr;
    }
    ErrorManager err{};
    Decoded decoded;
    const std::uint64_t at = soi_offset(data, size);
    if (!decode(data + at, size - at, channels, is_float, &decoded, &err)) {
        if (error) *error = err.message;
        return nullptr;
    }
    void* out = decoded.pixels;
    // A final block changes hands without a copy. Otherwise the decoded block is freed even when
    // convert fails, and the null result is reported below.
    if (!decoded.final) {
        out = convert(decoded, channels, is_float);
        std::free(decoded.pixels);
    }
    if (!out) {
        if (error) *error = "out of memory";
        return nullptr;
    }
    *width = static_cast<int>(decoded.width);
    *height = static_cast<int>(decoded.height);
    return out;
}

bool write_file(const char* file, std::uint64_t width, std::uint64_t height, int channels,
                const std::uint8_t* pixels, int quality, std::string* error) {
    const auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (!file || !pixels) return fail("no file name or no pixels");
    // Two channels must stop here, since encode treats any count other than 1 and 3 as four bytes
    // per pixel.
    if (channels != 1 && channels != 3 && channels != 4) return fail("unsupported number of components");
    // JPEG frames carry 16-bit dimensions.
    if (width == 0 || height == 0 || width > 65500 || height > 65500) return fail("unsupported image size");
    // Opening with "wb" empties an existing file, so the argument checks come first and a rejected
    // call leaves it intact.
    std::FILE* out = std::fopen(file, "wb");
    if (!out) return fail("unable to open the file for writing");
    ErrorManager err{};
    const bool ok = encode(out, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), channels,
                           pixels, quality, &err);
    // Closing can still fail while flushing buffered bytes, for example on a full disk, so success
    // needs both results. The file is closed on the error path too, before it is removed.
    const bool closed = std::fclose(out) == 0;
    if (ok && closed) return true;
    // A half-written file would later decode as a damaged image.
    std::remove(file);
    return fail(ok ? "unable to finish writing the file" : err.message);
}

} // namespace qvk::image_codec_jpeg
