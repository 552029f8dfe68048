#pragma once
// QR codes drawn into a texture's image and read from a grey
// image or a texture.
//
// A drawn code is an 8-bit single-channel image, one pixel per module, dark
// modules 0 and light 255, with a quiet zone of 6 light pixels on every side.
// A read hands out the first code found; corners are the x, y of its four
// corners, clockwise from the corner of its top-left finder. Not thread-safe
// per call data only: the functions keep no shared state.
#include "qvk/api.h"

namespace qvk {
class TextureData;
}

namespace qvk::qrcode {

// Longest payload a read hands out, in bytes: the payload buffer must hold it.
inline constexpr int QRCODE_MAX_PAYLOAD = 8896;

// ecc_level: 0 low, 1 medium, 2 quartile, 3 high (raised where that costs no
// version). False for null arguments, another level or a text too long for
// version 40.
QVK_API bool gen_v1(const char* text, TextureData* texture, int ecc_level);
// True whether or not a code was found; without a code the outputs stay as
// they are and nothing is logged. The payload is copied without a zero, at
// most QRCODE_MAX_PAYLOAD bytes, and the length out is the copied count.
QVK_API bool scan_v1(unsigned char* grey, int width, int height, int* payload_length, char* payload,
                     int* corners);
// Textures of pixel formats 1, 2, 3 and 11; a pixel is light when the mean of
// its colour bytes (or its byte) is above the threshold. A positive length on
// entry caps the copy; the copied count is written back.
QVK_API bool scan_v2(TextureData* texture, int threshold, int* payload_length, char* payload, int* corners);
QVK_API const char* get_version();

} // namespace qvk::qrcode
