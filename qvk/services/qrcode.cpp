// Codes are made by qrcodegen and read by ZBar. ZBar hands out only the
// payload and the corners, so the version, level, mask and data type that a
// read logs come from qr_info, which reads them back from the image.
#include "qvk/services/qrcode.h"

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/texture_data.h"
#include "qvk/support/qr_info/qr_info.h"

#include <qrcodegen/qrcodegen.hpp>
#include <zbar.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace qvk::qrcode {
namespace {

constexpr int QUIET_ZONE = 6;
constexpr unsigned long FOURCC_Y800 = 0x30303859; // 'Y' '8' '0' '0'

const char* data_type_name(int type) {
    switch (type) {
    case 1:
        return "NUMERIC";
    case 2:
        return "ALPHA";
    case 4:
        return "BYTE";
    case 8:
        return "KANJI";
    default:
        return "unknown";
    }
}

struct ScannerDeleter {
    void operator()(zbar::zbar_image_scanner_t* s) const { zbar::zbar_image_scanner_destroy(s); }
};
struct ImageDeleter {
    void operator()(zbar::zbar_image_t* i) const { zbar::zbar_image_destroy(i); }
};

struct Decoded {
    std::vector<char> payload;
    int corners[8] = {};
};

// Only QR codes, and their bytes as they are: without the binary setting ZBar
// turns Latin-1 payloads into UTF-8.
std::unique_ptr<zbar::zbar_image_scanner_t, ScannerDeleter> make_scanner() {
    std::unique_ptr<zbar::zbar_image_scanner_t, ScannerDeleter> scanner(zbar::zbar_image_scanner_create());
    if (!scanner) return scanner;
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    return scanner;
}

// False when the decoder cannot be made; *found tells whether a code was read.
bool decode_first(const unsigned char* grey, int width, int height, Decoded* out, bool* found) {
    *found = false;
    auto scanner = make_scanner();
    std::unique_ptr<zbar::zbar_image_t, ImageDeleter> image(zbar::zbar_image_create());
    if (!scanner || !image) return false;
    zbar::zbar_image_set_format(image.get(), FOURCC_Y800);
    zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    zbar::zbar_image_set_data(image.get(), grey, std::size_t(width) * std::size_t(height), nullptr);
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0) return true;
    const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get());
    for (; symbol; symbol = zbar::zbar_symbol_next(symbol))
        if (zbar::zbar_symbol_get_type(symbol) == zbar::ZBAR_QRCODE) break;
    if (symbol == nullptr) return true;
    const char* data = zbar::zbar_symbol_get_data(symbol);
    const unsigned length = zbar::zbar_symbol_get_data_length(symbol);
    out->payload.assign(data, data + length);
    // ZBar goes round anticlockwise from the top-left finder's corner. A code
    // joined from several (structured append) may come without corners.
    constexpr unsigned ORDER[4] = {0, 3, 2, 1};
    *found = true;
    if (zbar::zbar_symbol_get_loc_size(symbol) != 4) return true;
    for (int i = 0; i < 4; ++i) {
        out->corners[2 * i] = zbar::zbar_symbol_get_loc_x(symbol, ORDER[i]);
        out->corners[2 * i + 1] = zbar::zbar_symbol_get_loc_y(symbol, ORDER[i]);
    }
    return true;
}

// A code whose format cannot be read back (one joined from several has no
// corners) logs version 0, level '?' and mask -1 rather than a guess.
void log_code(const qr_info::Info* info_or_null, const Decoded& code) {
    qr_info::Info info;
    info.mask = -1;
    if (info_or_null) info = *info_or_null;
    LogMgr& log = LogMgr::get();
    log.tracef("QR code info:");
    log.tracef("- version: %d", info.version);
    log.tracef("- ECC level: %c", info_or_null ? "MLHQ"[info.ecc_level & 3] : '?');
    log.tracef("- mask: %d", info.mask);
    log.tracef("- data type: %d (%s)", info.data_type, data_type_name(info.data_type));
    log.tracef("- length: %d", static_cast<int>(code.payload.size()));
    log.tracef("- payload: %.*s", static_cast<int>(code.payload.size()), code.payload.data());
}

// The shared tail of both reads. `cap` bounds the copy (never above the
// largest payload the caller's buffer is documented to hold).
bool scan_grey(const unsigned char* grey, int width, int height, int cap, int* payload_length, char* payload,
               int* corners) {
    Decoded code;
    bool found = false;
    try {
        if (!decode_first(grey, width, height, &code, &found)) return false;
    } catch (const std::exception&) {
        return false;
    }
    if (!found) return true;
    qr_info::Info info;
    const bool known = qr_info::read(grey, width, height, code.corners, &info);
    log_code(known ? &info : nullptr, code);
    if (corners) std::copy(std::begin(code.corners), std::end(code.corners), corners);
    const int length =
        std::min<int>(static_cast<int>(std::min<std::size_t>(code.payload.size(), QRCODE_MAX_PAYLOAD)), cap);
    if (payload_length) *payload_length = length;
    if (payload && length > 0) std::memcpy(payload, code.payload.data(), std::size_t(length));
    return true;
}

// Bytes a pixel of the formats a read takes, 0 for the others.
int read_pixel_bytes(PIXEL_FORMAT format) {
    switch (format) {
    case PIXEL_FORMAT_RGB_U8:
    case PIXEL_FORMAT_BGR_U8:
        return 3;
    case PIXEL_FORMAT_RGBA_U8:
        return 4;
    case PIXEL_FORMAT_R_U8:
        return 1;
    default:
        return 0;
    }
}

bool fits_int_image(std::uint64_t width, std::uint64_t height) {
    constexpr std::uint64_t LIMIT = 1u << 16;
    return width > 0 && height > 0 && width <= LIMIT && height <= LIMIT;
}

} // namespace

bool gen_v1(const char* text, TextureData* texture, int ecc_level) {
    if (text == nullptr || texture == nullptr) return false;
    if (ecc_level < 0 || ecc_level > 3) return false;
    try {
        const auto code = qrcodegen::QrCode::encodeText(text, static_cast<qrcodegen::QrCode::Ecc>(ecc_level));
        const int size = code.getSize();
        const std::uint64_t side = std::uint64_t(size) + 2 * QUIET_ZONE;
        Image& image = texture->image;
        if (!image.create(side, side, 1, PIXEL_FORMAT_R_U8, true, true) || image.pixels_u8 == nullptr)
            return false;
        texture->texture_type = TEXTURE_TYPE_2D;
        std::memset(image.pixels_u8, 255, side * side);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (code.getModule(x, y))
                    image.pixels_u8[(std::uint64_t(y) + QUIET_ZONE) * side + x + QUIET_ZONE] = 0;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool scan_v1(unsigned char* grey, int width, int height, int* payload_length, char* payload, int* corners) {
    if (grey == nullptr || width <= 0 || height <= 0) return false;
    return scan_grey(grey, width, height, QRCODE_MAX_PAYLOAD, payload_length, payload, corners);
}

bool scan_v2(TextureData* texture, int threshold, int* payload_length, char* payload, int* corners) {
    if (texture == nullptr) return false;
    const int bytes = read_pixel_bytes(texture->get_pixel_format());
    if (bytes == 0) return false;
    const std::uint64_t width = texture->get_width(), height = texture->get_height();
    const std::uint8_t* pixels = texture->get_pixmap_u8_ptr();
    if (pixels == nullptr || !fits_int_image(width, height)) return false;
    std::vector<unsigned char> grey;
    try {
        grey.resize(width * height);
    } catch (const std::exception&) {
        return false;
    }
    for (std::uint64_t i = 0; i < width * height; ++i) {
        const std::uint8_t* p = pixels + i * std::uint64_t(bytes);
        const int level = bytes == 1 ? p[0] : (p[0] + p[1] + p[2]) / 3;
        grey[i] = level > threshold ? 255 : 0;
    }
    const int cap = payload_length && *payload_length > 0 ? *payload_length : QRCODE_MAX_PAYLOAD;
    return scan_grey(grey.data(), static_cast<int>(width), static_cast<int>(height), cap, payload_length,
                     payload, corners);
}

const char* get_version() {
    return "1.0";
}

} // namespace qvk::qrcode
