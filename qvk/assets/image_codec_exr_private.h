#pragma once
// OpenEXR pictures in memory through OpenEXR's core library, for the
// "tinyexr" codec. Internal to the library.
//
// The first part of the file is read at its full resolution into RGBA
// floats, as the codec always answered: red, green and blue (required when
// the base layer has more than one channel) and alpha (1 when missing), or
// a single channel copied into all four. Nothing is allocated before the
// data window has been checked (max >= min, at most IMAGE_CODEC_MAX_PIXELS)
// and every chunk has been found in the bytes, packed into no fewer bytes
// than its compression needs for what it claims to unpack to.
#include <cstdint>
#include <string>
#include <vector>

namespace qvk::image_codec_exr {

struct Pixels {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<float> rgba; // width x height x 4, row after row
};

// False, with the reason (OpenEXR's own text where it has one), for bytes
// that do not decode whole.
bool decode(const unsigned char* data, std::uint64_t size, Pixels* out, std::string* error);

} // namespace qvk::image_codec_exr
