// 16-bit binary PNM decoding for the stb codec: the header as the stb decoder
// reads it (whitespace and '#' comments between the fields, one character of
// any kind after the maximum value), then big-endian samples.
#include "qvk/assets/image_codec_pnm16_private.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include <stb/stb_image.h>

namespace qvk::image_codec_pnm16 {

namespace {

// What read_header learns from a P5 or P6 header. The sizes are 64-bit so that decode can multiply
// them without overflow, and data_offset is the index of the first sample byte.
struct Header {
    int channels = 0;
    std::uint64_t width = 0, height = 0, max_value = 0;
    std::uint64_t data_offset = 0;
};

// A cursor over the encoded bytes that only moves forward. Each read tests at_end first, so a
// header cut off anywhere stops the parse instead of running past the buffer.
struct Reader {
    const unsigned char* data;
    std::uint64_t size;
    std::uint64_t at = 0;

    bool at_end() const { return at >= size; }
    static bool space(unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    void skip_space_and_comments() {
        while (!at_end()) {
            if (space(data[at])) {
                ++at;
            } else if (data[at] == '#') {
                // Stops on the line end without consuming it; the outer loop then takes it as
                // white space.
                while (!at_end() && data[at] != '\n' && data[at] != '\r')
                    ++at;
            } else {
                return;
            }
        }
    }
    // Digits only; false when there are none or the value passes `limit`.
    bool number(std::uint64_t limit, std::uint64_t* out) {
        std::uint64_t value = 0;
        const std::uint64_t start = at;
        while (!at_end() && data[at] >= '0' && data[at] <= '9') {
            value = value * 10 + (data[at++] - '0');
            // Testing after each digit keeps value far from 64-bit overflow however many digits
            // follow. With limit 65535, "65536" grows to 6553, then 65536, and fails there.
            if (value > limit) return false;
        }
        *out = value;
        return at > start;
    }
};

} // namespace

bool header_numbers_in_range(const unsigned char* data, std::uint64_t size) {
    if (!data || size < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '6')) return true;
    Reader r{data, size, 2};
    // Stricter parsing is left to read_header: a field without digits counts as 0 here and passes,
    // so only an oversized number gives false.
    for (int field = 0; field < 3; ++field) {
        r.skip_space_and_comments();
        std::uint64_t value = 0;
        while (!r.at_end() && data[r.at] >= '0' && data[r.at] <= '9') {
            value = value * 10 + (data[r.at++] - '0');
            if (value > static_cast<std::uint64_t>(INT_MAX)) return false;
        }
    }
    return true;
}

namespace {

// Needs non-null data. On false, *h may be partly filled and must not be used.
bool read_header(const unsigned char* data, std::uint64_t size, Header* h) {
    if (size < 3 || data[0] != 'P' || (data[1] != '5' && data[1] != '6')) return false;
    h->channels = data[1] == '6' ? 3 : 1;
    Reader r{data, size, 2};
    // With both sides at most 2^24, the byte counts in decode stay below 2^53, and each side fits
    // an int.
    constexpr std::uint64_t MAX_SIDE = 1u << 24;
    r.skip_space_and_comments();
    if (!r.number(MAX_SIDE, &h->width)) return false;
    r.skip_space_and_comments();
    if (!r.number(MAX_SIDE, &h->height)) return false;
    r.skip_space_and_comments();
    if (!r.number(65535, &h->max_value)) return false;
    // The character after the maximum value ends the header, whatever it is.
    if (r.at_end()) return false;
    // Exactly one byte is skipped, because the next may be a sample that happens to equal a space
    // or line feed.
    h->data_offset = r.at + 1;
    return true;
}

// One output pixel from the file's normalised samples (0..1).
void write_pixel(const float* in, int from, int to, bool is_float, void* out, std::uint64_t index) {
    // The weights add up to 256, so white stays 1.0.
    const float grey = from == 3 ? (in[0] * 77 + in[1] * 150 + in[2] * 29) / 256.0f : in[0];
    // This layout serves one and two channels: grey, then opaque alpha. Three and four channels
    // overwrite it below.
    float v[4] = {grey, 1.0f, 0.0f, 0.0f};
    if (to >= 3) {
        for (int c = 0; c < 3; ++c)
            v[c] = from == 3 ? in[c] : grey;
        v[3] = 1.0f;
    }
    const bool has_alpha = to == 2 || to == 4;
    for (int c = 0; c < to; ++c) {
        const bool alpha = has_alpha && c == to - 1;
        if (is_float) {
            static_cast<float*>(out)[index * to + c] = alpha ? 1.0f : std::pow(v[c], 2.2f);
        } else {
            const float value = alpha ? 1.0f : v[c];
            // Rounds to nearest: 0.5 gives 127.5, stored as 128. The input must lie in 0..1 to fit
            // the byte.
            static_cast<unsigned char*>(out)[index * to + c] =
                static_cast<unsigned char>(std::lround(value * 255.0f));
        }
    }
}

} // namespace

// Whatever the stb decoder would read as 16-bit comes here, parsable or not.
bool is_pnm16(const unsigned char* data, std::uint64_t size) {
    const bool pnm = data && size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6');
    // The size test must come first, since the cast to int would change a larger size.
    return pnm && size <= static_cast<std::uint64_t>(INT_MAX) &&
           stbi_is_16_bit_from_memory(data, static_cast<int>(size)) != 0;
}

std::uint64_t pixel_data_offset(const unsigned char* data, std::uint64_t size) {
    Header h;
    // 0 can stand for failure because a parsed header always ends beyond its two magic bytes.
    return data && read_header(data, size, &h) ? h.data_offset : 0;
}

void* decode(const unsigned char* data, std::uint64_t size, int channels, bool is_float, int* width,
             int* height, std::string* why) {
    Header h;
    // A maximum of 255 or less means one byte per sample, which the two-byte loop below would
    // misread.
    if (!read_header(data, size, &h) || h.max_value <= 255 || h.width == 0 || h.height == 0 || channels < 1 ||
        channels > 4) {
        *why = "not a 16-bit PNM picture";
        return nullptr;
    }
    const std::uint64_t pixels = h.width * h.height;
    const std::uint64_t need = pixels * static_cast<std::uint64_t>(h.channels) * 2;
    // Comparing the remainder avoids a sum that could wrap, and the first test keeps the
    // subtraction from going below zero. Extra bytes after the samples are accepted.
    if (h.data_offset > size || size - h.data_offset < need) {
        *why = "the data of the " + std::to_string(h.width) + " x " + std::to_string(h.height) +
               " picture is cut short";
        return nullptr;
    }
    const std::size_t sample = is_float ? sizeof(float) : 1;
    void* out = std::malloc(pixels * static_cast<std::uint64_t>(channels) * sample);
    if (!out) {
        *why = "out of memory for " + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels";
        return nullptr;
    }
    const unsigned char* p = data + h.data_offset;
    const float scale = 1.0f / static_cast<float>(h.max_value);
    float in[3];
    for (std::uint64_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < h.channels; ++c, p += 2) {
            const std::uint64_t s = static_cast<std::uint64_t>(p[0]) << 8 | p[1];
            // Samples above the maximum are clamped so write_pixel gets at most about 1. With
            // maximum 1023, bytes 2 and 0 make 512, which scales to about 0.5005 and becomes 128
            // in 8-bit output.
            in[c] = static_cast<float>(s < h.max_value ? s : h.max_value) * scale;
        }
        write_pixel(in, h.channels, channels, is_float, out, i);
    }
    *width = static_cast<int>(h.width);
    *height = static_cast<int>(h.height);
    return out;
}

} // namespace qvk::image_codec_pnm16
