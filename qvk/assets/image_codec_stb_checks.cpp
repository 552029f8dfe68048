// Pre-decode checks of the stb codec: the fewest bytes each format needs for
// the pixels its header claims, and a dry run of the Radiance run-length
// scanlines with the decoder's own reading rules.
#include "qvk/assets/image_codec_stb_checks_private.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>

#include <stb/stb_image.h>

#include "qvk/assets/image_codec_jpeg_private.h"
#include "qvk/assets/image_codec_pnm16_private.h"
#include "qvk/assets/image_codec_stb.h"

namespace qvk::image_codec_stb_checks {

namespace {

// --- reading ------------------------------------------------------------------------

struct Encoded {
    const unsigned char* data;
    std::uint64_t size;

    bool has(std::uint64_t at, std::uint64_t n) const { return at <= size && n <= size - at; }
    std::uint32_t byte(std::uint64_t at) const { return has(at, 1) ? data[at] : 0; }
    std::uint32_t le16(std::uint64_t at) const { return byte(at) | byte(at + 1) << 8; }
    std::uint32_t le32(std::uint64_t at) const { return le16(at) | le16(at + 2) << 16; }
    std::uint32_t be16(std::uint64_t at) const { return byte(at) << 8 | byte(at + 1); }
    std::uint32_t be32(std::uint64_t at) const { return be16(at) << 16 | be16(at + 2); }
    bool starts_with(const char* magic, std::size_t n) const {
        return has(0, n) && std::memcmp(data, magic, n) == 0;
    }
};

struct Claim {
    std::uint64_t width;
    std::uint64_t height;
    std::uint64_t pixels() const { return width * height; }
};

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) {
    return (a + b - 1) / b;
}

// --- fewest bytes per format ----------------------------------------------------------
// Each answers the fewest bytes a well-formed file with this header holds,
// counting the header where the decoder reads it, or 0 when the format packs
// too well for a useful bound.

// The stb decoder reads missing bytes of an uncompressed layout as zeros or
// leaves them unset, so those layouts count their headers too.
std::uint64_t least_bmp(const Encoded& e, const Claim& c) {
    const std::uint32_t header = e.le32(14);
    const std::uint32_t bits = header == 12 ? e.le16(24) : e.le16(28);
    // The decoder reads the field as a signed number and refuses only 1, 2
    // and 4 up: a negative one is taken for an uncompressed layout too.
    const auto compression = static_cast<std::int32_t>(header == 12 ? 0 : e.le32(30));
    if ((compression != 0 && compression != 3 && compression >= 0) || bits == 0) return 0;
    const std::uint64_t row = ceil_div(c.width * bits, 8);
    const std::uint64_t stride = ceil_div(c.width * bits, 32) * 4;
    const std::uint64_t start = std::max<std::uint64_t>(e.le32(10), 14 + std::uint64_t{header});
    // The last row's padding is often left out.
    return start + stride * (c.height - 1) + row;
}

std::uint64_t least_tga(const Encoded& e, const Claim& c) {
    const std::uint32_t type = e.byte(2);
    const std::uint64_t per_pixel = ceil_div(e.byte(16), 8);
    if (per_pixel == 0) return 0;
    const std::uint64_t palette = e.byte(1) == 1 ? std::uint64_t{e.le16(5)} * ceil_div(e.byte(7), 8) : 0;
    const std::uint64_t start = 18 + std::uint64_t{e.byte(0)} + palette;
    if (type >= 1 && type <= 3) return start + c.pixels() * per_pixel;
    // A run packet repeats one pixel at most 128 times.
    if (type >= 9 && type <= 11) return start + ceil_div(c.pixels(), 128) * (1 + per_pixel);
    return 0;
}

std::uint64_t least_psd(const Encoded& e, const Claim& c) {
    const std::uint64_t channels = e.be16(12);
    // The decoder fills channels the file lacks: without any, every pixel
    // would be invented, so no number of bytes holds the picture.
    if (channels == 0) return std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t sample = std::max<std::uint64_t>(e.be16(22) / 8, 1);
    // Colour mode data, image resources, layer and mask data: each a length
    // and its bytes; the compression word follows them.
    std::uint64_t at = 26;
    for (int section = 0; section < 3; ++section) {
        if (!e.has(at, 4)) return at + 4;
        at += 4 + std::uint64_t{e.be32(at)};
    }
    if (!e.has(at, 2)) return at + 2;
    const std::uint32_t compression = e.be16(at);
    at += 2;
    // The decoder reads at most four channels.
    const std::uint64_t read = std::min<std::uint64_t>(channels, 4);
    if (compression == 0) return at + read * c.pixels() * sample;
    // Every row of every channel has a 2-byte count; a packed run of two
    // bytes gives at most 128 samples.
    if (compression == 1) return at + c.height * channels * 2 + read * c.height * ceil_div(c.width, 128) * 2;
    return 0;
}

std::uint64_t least_gif(const Encoded&, const Claim& c) {
    // Each LZW code is at least 3 bits long and stands for at most 4096
    // indices; the decoder lays every frame on a canvas of the full size.
    return ceil_div(ceil_div(c.pixels(), 4096) * 3, 8);
}

std::uint64_t least_png(const Encoded& e, const Claim& c) {
    static const std::uint32_t CHANNELS[] = {1, 0, 3, 1, 2, 0, 4};
    const std::uint32_t type = e.byte(25);
    const std::uint32_t channels = type < 7 ? CHANNELS[type] : 0;
    const std::uint64_t depth = e.byte(24);
    if (channels == 0 || depth == 0) return 0;
    // Filtered rows (one filter byte each) through deflate, which packs at
    // most 1032 bytes into one.
    const std::uint64_t raw = (ceil_div(c.width * channels * depth, 8) + 1) * c.height;
    return ceil_div(raw, 1032);
}

std::uint64_t least_pnm(const Encoded& e, const Claim& c) {
    const std::uint64_t channels = e.byte(1) == '6' ? 3 : 1;
    const int sixteen = stbi_is_16_bit_from_memory(e.data, static_cast<int>(e.size));
    const std::uint64_t start = image_codec_pnm16::pixel_data_offset(e.data, e.size);
    return (start ? start : 1) + c.pixels() * channels * (sixteen ? 2 : 1);
}

// --- Radiance scanlines -----------------------------------------------------------------

// The decoder's reader: past the end every byte reads as 0.
struct Cursor {
    const Encoded& e;
    std::uint64_t at = 0;
    bool at_end() const { return at >= e.size; }
    std::uint32_t next() { return at_end() ? 0 : e.data[at++]; }
};

// One header line as the decoder takes it: up to a line feed, at most 1023
// characters kept; the byte read when the end is reached is not kept.
std::string hdr_line(Cursor& in) {
    std::string line;
    char c = static_cast<char>(in.next());
    while (!in.at_end() && c != '\n') {
        line += c;
        if (line.size() == 1023) {
            while (!in.at_end() && in.next() != '\n') {
            }
            break;
        }
        c = static_cast<char>(in.next());
    }
    return line;
}

bool check_hdr(const Encoded& e, const Claim& c, std::string* why) {
    Cursor in{e};
    hdr_line(in);
    while (!hdr_line(in).empty()) {
    }
    hdr_line(in); // the resolution line
    const std::uint64_t w = c.width, h = c.height;
    const std::uint64_t pixel_bytes = 4 * c.pixels();
    auto cut_short = [&] {
        *why = "the data of the " + std::to_string(w) + " x " + std::to_string(h) + " picture is cut short";
        return false;
    };
    // Narrow and very wide pictures are stored flat.
    if (w < 8 || w >= 32768) return e.has(in.at, pixel_bytes) ? true : cut_short();
    for (std::uint64_t row = 0; row < h; ++row) {
        const std::uint64_t start = in.at;
        const std::uint32_t c1 = in.next(), c2 = in.next(), high = in.next();
        if (c1 != 2 || c2 != 2 || (high & 0x80)) {
            // The decoder takes these four bytes as the first pixel of a flat
            // picture and reads all the others after them.
            return e.has(start, pixel_bytes) ? true : cut_short();
        }
        const std::uint32_t length = high << 8 | in.next();
        if (length != w) return true; // the decoder refuses this itself
        for (int component = 0; component < 4; ++component) {
            for (std::uint64_t x = 0; x < w;) {
                if (in.at_end()) return cut_short();
                const std::uint32_t count = in.next();
                if (count > 128) {
                    if (in.at_end()) return cut_short();
                    in.next();
                    if (count - 128 > w - x) return true; // refused by the decoder
                    x += count - 128;
                    continue;
                }
                if (count == 0) {
                    *why = "a run of length 0 in row " + std::to_string(row) + " of the " +
                           std::to_string(w) + " x " + std::to_string(h) + " picture";
                    return false;
                }
                if (count > w - x) return true; // refused by the decoder
                if (!e.has(in.at, count)) return cut_short();
                in.at += count;
                x += count;
            }
        }
    }
    return true;
}

// --- Softimage PIC packets ---------------------------------------------------------------
// The decoder frees its buffer and then converts it anyway when any packet
// fails, so every way it can fail is refused here, with its reading rules:
// past the end it reads zeros, and it calls the data short once the read
// position has reached the end, even right after the last byte was read.

bool is_pic(const Encoded& e) {
    return e.starts_with("\x53\x80\xf6\x34", 4) && e.has(88, 4) && std::memcmp(e.data + 88, "PICT", 4) == 0;
}

struct PicPacket {
    std::uint32_t type;
    std::uint32_t values; // bytes per pixel value: the channel bits set of the top four
};

enum class PicFault { NONE, SHORT, OVERRUN, COMPRESSION };

// Dry run of one packet of one row.
PicFault pic_row(Cursor& in, const PicPacket& p, std::uint64_t width) {
    const auto read_values = [&](std::uint64_t n) {
        if (!in.e.has(in.at, n * p.values)) return false;
        in.at += n * p.values;
        return true;
    };
    if (p.type > 2) return PicFault::COMPRESSION;
    if (p.type == 0) return read_values(width) ? PicFault::NONE : PicFault::SHORT;
    for (std::uint64_t left = width; left > 0;) {
        std::uint64_t count = in.next();
        if (in.at_end()) return PicFault::SHORT;
        // Pure runs are cut to the row; mixed ones are runs (one value) or
        // literal values, neither of which may pass the row's end.
        std::uint64_t values = 1;
        if (p.type == 1) {
            count = std::min(count, left);
        } else if (count >= 128) {
            count = count == 128 ? (in.next() << 8 | in.next()) : count - 127;
        } else {
            values = ++count;
        }
        if (count > left) return PicFault::OVERRUN;
        if (!read_values(values)) return PicFault::SHORT;
        left -= count;
    }
    return PicFault::NONE;
}

bool check_pic(const Encoded& e, std::string* why) {
    const Claim c{e.be16(92), e.be16(94)};
    if (c.pixels() > IMAGE_CODEC_MAX_PIXELS) {
        *why = "the header claims " + std::to_string(c.width) + " x " + std::to_string(c.height) +
               " pixels, more than the limit of " + std::to_string(IMAGE_CODEC_MAX_PIXELS);
        return false;
    }
    // The decoder refuses a file that ends in its header by itself.
    if (!e.has(0, 97)) return true;
    const std::string picture =
        "the " + std::to_string(c.width) + " x " + std::to_string(c.height) + " picture";
    Cursor in{e, 104};
    PicPacket packets[10];
    int count = 0;
    for (bool chained = true; chained;) {
        if (count == 10) {
            *why = "more than 10 packets in " + picture;
            return false;
        }
        chained = in.next() != 0;
        const std::uint32_t bits = in.next();
        PicPacket& p = packets[count++];
        p.type = in.next();
        p.values = static_cast<std::uint32_t>(std::popcount(in.next() & 0xf0u));
        if (in.at_end()) {
            *why = "the packets of " + picture + " are cut short";
            return false;
        }
        if (bits != 8) {
            *why = "a packet of " + picture + " is not 8-bit";
            return false;
        }
    }
    // Packets without a channel read nothing: the decoder would hand out a
    // picture of the size claimed, all white, made of no data at all.
    if (std::none_of(packets, packets + count, [](const PicPacket& p) { return p.values > 0; })) {
        *why = "no channel in the packets of " + picture;
        return false;
    }
    for (std::uint64_t row = 0; row < c.height; ++row)
        for (int k = 0; k < count; ++k) {
            switch (pic_row(in, packets[k], c.width)) {
            case PicFault::NONE:
                continue;
            case PicFault::SHORT:
                *why = "the data of " + picture + " is cut short";
                return false;
            case PicFault::OVERRUN:
                *why = "row " + std::to_string(row) + " of " + picture + " runs past its width";
                return false;
            case PicFault::COMPRESSION:
                *why = "a packet of " + picture + " has no known compression";
                return false;
            }
        }
    return true;
}

// --- format table -------------------------------------------------------------------------

struct Format {
    const char* magic;
    std::size_t magic_length;
    std::uint64_t (*least_bytes)(const Encoded&, const Claim&);
};

const Format FORMATS[] = {
    {"BM", 2, least_bmp}, {"8BPS", 4, least_psd}, {"GIF8", 4, least_gif}, {"\x89PNG\r\n\x1a\n", 8, least_png},
    {"P5", 2, least_pnm}, {"P6", 2, least_pnm},
};

bool is_hdr(const Encoded& e) {
    return e.starts_with("#?RADIANCE\n", 11) || e.starts_with("#?RGBE\n", 7);
}

std::uint64_t least_bytes(const Encoded& e, const Claim& c) {
    if (image_codec_jpeg::is_jpeg(e.data, e.size)) return 0;
    for (const Format& f : FORMATS)
        if (e.starts_with(f.magic, f.magic_length)) return f.least_bytes ? f.least_bytes(e, c) : 0;
    // The one format without a signature, which the decoder tries last.
    return least_tga(e, c);
}

std::string claim_text(const Claim& c) {
    return "the header claims " + std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels";
}

} // namespace

bool claimed_size(const unsigned char* data, std::uint64_t size, int* width, int* height) {
    if (!data || size == 0 || size > static_cast<std::uint64_t>(INT_MAX)) return false;
    if (!image_codec_pnm16::header_numbers_in_range(data, size)) return false;
    // stb's JPEG header reader writes past its tables on damaged files.
    if (image_codec_jpeg::is_jpeg(data, size)) return image_codec_jpeg::read_size(data, size, width, height);
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) return false;
    // A BMP stored top-down gives its height negated; the decoder takes its
    // absolute value (the decoder refuses INT_MIN itself).
    if (h < 0 && h != INT_MIN && Encoded{data, size}.starts_with("BM", 2)) h = -h;
    *width = w;
    *height = h;
    return true;
}

bool claimed_size_of_file(const char* file, int* width, int* height) {
    std::FILE* in = std::fopen(file, "rb");
    if (!in) return false;
    // The bytes up to the first that is not 0xFF tell a JPEG picture, as the
    // memory form's check does; it is read from the last 0xFF.
    long fill = 0;
    int c = std::getc(in);
    while (c == 0xff) {
        ++fill;
        c = std::getc(in);
    }
    bool known = false;
    if (fill > 0 && c == 0xd8) {
        known =
            std::fseek(in, fill - 1, SEEK_SET) == 0 && image_codec_jpeg::read_size_of_file(in, width, height);
    } else if (std::fseek(in, 0, SEEK_SET) == 0) {
        int channels = 0;
        known = stbi_info_from_file(in, width, height, &channels) != 0;
    }
    std::fclose(in);
    return known;
}

bool check_before_decoding(const unsigned char* data, std::uint64_t size, std::string* why) {
    if (data && is_pic(Encoded{data, size})) return check_pic(Encoded{data, size}, why);
    if (!image_codec_pnm16::header_numbers_in_range(data, size)) {
        *why = "a number in the PNM header is beyond the decoder's range";
        return false;
    }
    int w = 0, h = 0;
    if (!claimed_size(data, size, &w, &h) || w <= 0 || h <= 0) return true;
    const Encoded e{data, size};
    const Claim c{static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)};
    if (c.pixels() > IMAGE_CODEC_MAX_PIXELS) {
        *why = claim_text(c) + ", more than the limit of " + std::to_string(IMAGE_CODEC_MAX_PIXELS);
        return false;
    }
    if (is_hdr(e)) return check_hdr(e, c, why);
    if (least_bytes(e, c) > size) {
        *why = claim_text(c) + ", more than its " + std::to_string(size) + " bytes can hold";
        return false;
    }
    return true;
}

} // namespace qvk::image_codec_stb_checks
