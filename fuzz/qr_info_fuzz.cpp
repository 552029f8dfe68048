// libFuzzer target for qr_info (clang -fsanitize=fuzzer,address,undefined).
// The input is a small image and the corners a decoder would hand over:
//   bytes 0-1   width and height (1 to 256 each),
//   bytes 2-17  the eight corner coordinates, signed 16-bit, far outside the
//               image as often as inside it,
//   the rest    the grey pixels, in an exactly sized buffer (missing ones 0).
// Whatever the bytes, the read answers without touching memory outside the
// image; a true answer names a version, level and mask that exist.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qvk/support/qr_info/qr_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 18) return 0;
    const int width = data[0] + 1;
    const int height = data[1] + 1;
    int corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = static_cast<int16_t>(static_cast<uint16_t>(data[2 + 2 * i] | (data[3 + 2 * i] << 8)));
    const size_t pixels = size_t(width) * size_t(height);
    std::unique_ptr<uint8_t[]> grey(new uint8_t[pixels]());
    std::memcpy(grey.get(), data + 18, std::min(pixels, size - 18));
    qvk::qr_info::Info info;
    if (qvk::qr_info::read(grey.get(), width, height, corners, &info)) {
        if (info.version < 1 || info.version > 40 || info.ecc_level < 0 || info.ecc_level > 3 ||
            info.mask < 0 || info.mask > 7 || info.data_type < 0 || info.data_type > 15)
            std::abort();
    }
    return 0;
}
