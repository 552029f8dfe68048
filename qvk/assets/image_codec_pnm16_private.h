#pragma once
// Binary PNM files (P5 grey, P6 colour) with 16-bit samples, decoded for the
// stb codec. Internal to the library.
//
// The stb decoder reads these samples in the wrong byte order, and its
// channel conversion of them reads past its own buffer, so they are decoded
// here: samples are big-endian and scaled by the file's maximum value.
#include <cstdint>
#include <string>

namespace qvk::image_codec_pnm16 {

bool is_pnm16(const unsigned char* data, std::uint64_t size);

// False when one of the header's three numbers (width, height, maximum
// value) of a binary PNM file passes INT_MAX: the stb decoder reads them into
// an int that overflows, and a wrapped value can look like a small picture.
// True for everything else, PNM or not.
bool header_numbers_in_range(const unsigned char* data, std::uint64_t size);

// Where the samples of a binary PNM file (8-bit or 16-bit) start; 0 when its
// header cannot be read.
std::uint64_t pixel_data_offset(const unsigned char* data, std::uint64_t size);

// Pixels with `channels` channels (1 to 4) in a block from malloc: 8-bit, or
// with `is_float` linear floats (gamma 2.2 removed from colour, alpha 1) as
// the stb decoder gives for other 8-bit and 16-bit files. Grey fills red,
// green and blue; colour becomes grey by the weights 77, 150, 29 of 256; a
// missing alpha is opaque. Null, with the reason, for a damaged file.
void* decode(const unsigned char* data, std::uint64_t size, int channels, bool is_float, int* width,
             int* height, std::string* why);

} // namespace qvk::image_codec_pnm16
