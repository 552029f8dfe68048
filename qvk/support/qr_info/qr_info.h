#pragma once
// What a QR decoder that hands out only the payload leaves unsaid: the
// version, the error-correction level, the mask and the mode of the first
// segment, read back from the image given the code's four corners.
//
// The grid is mapped from the corners by a projective transform. The version
// is the one whose timing patterns (row 6 and column 6 between the finders)
// alternate where its modules fall; the format bits are read from both copies
// and corrected against the 32 valid BCH codewords; the mode is the top four
// bits of the first codeword, unmasked.
#include "qvk/api.h"

#include <cstdint>

namespace qvk::qr_info {

struct Info {
    int version = 0; // 1..40
    // The two level bits as the format stores them: 0 M, 1 L, 2 H, 3 Q.
    int ecc_level = 0;
    int mask = 0;      // 0..7
    int data_type = 0; // the first segment's mode indicator: 1, 2, 4, 8 ...
};

// `corners`: x, y of the code's outer corners, clockwise from the corner of
// the top-left finder (top-left, top-right, bottom-right, bottom-left as the
// code reads). `grey`: width * height bytes, rows top first. False when no
// version fits or the format cannot be corrected.
QVK_API bool read(const std::uint8_t* grey, int width, int height, const int* corners, Info* info);

// The format codeword (15 bits, mask pattern applied) of a level and mask.
QVK_API std::uint32_t format_bits(int ecc_level, int mask);

} // namespace qvk::qr_info
