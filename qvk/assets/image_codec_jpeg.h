#pragma once
// The codecs' second JPEG writer, over libjpeg-turbo. Internal to the library.
#include <cstdint>
#include <string>

namespace qvk::image_codec_jpeg {

// Writes width x height pixels of 1 (grey), 3 (R, G, B) or 4 (R, G, B and an
// ignored fourth byte) channels as a baseline JPEG at quality 1..100.
// False, with the library's reason in *error, when the file cannot be
// written or the arguments do not describe an image libjpeg can encode.
bool write_file(const char* file, std::uint64_t width, std::uint64_t height, int channels,
                const std::uint8_t* pixels, int quality, std::string* error);

} // namespace qvk::image_codec_jpeg
