#pragma once
// JPEG through libjpeg-turbo for the codecs: their second JPEG writer, and
// the stb codec's JPEG decoder (stb's reads uninitialised memory on damaged
// files). Internal to the library.
#include <cstdint>
#include <cstdio>
#include <string>

namespace qvk::image_codec_jpeg {

// Writes width x height pixels of 1 (grey), 3 (R, G, B) or 4 (R, G, B and an
// ignored fourth byte) channels as a baseline JPEG at quality 1..100.
// False, with the library's reason in *error, when the file cannot be
// written or the arguments do not describe an image libjpeg can encode.
bool write_file(const char* file, std::uint64_t width, std::uint64_t height, int channels,
                const std::uint8_t* pixels, int quality, std::string* error);

// Whether the stb decoder would take the bytes for a JPEG picture: one or
// more 0xFF bytes, then 0xD8. Fill bytes may stand before any JPEG marker,
// so the picture is read from the last 0xFF of that run (soi_offset).
bool is_jpeg(const unsigned char* data, std::uint64_t size);
std::uint64_t soi_offset(const unsigned char* data, std::uint64_t size);

// Width and height from the frame header, read without decoding; false when
// libjpeg cannot read that far. The file form reads from the file's current
// position, which must be the start of the picture.
bool read_size(const unsigned char* data, std::uint64_t size, int* width, int* height);
bool read_size_of_file(std::FILE* file, int* width, int* height);

// Decodes into a block from malloc of `channels` channels (1 to 4): 8-bit,
// or with `is_float` linear floats (gamma 2.2 removed from colour, alpha 1),
// as the stb decoder gives them. Grey fills red, green and blue; colour
// becomes grey by the weights 77, 150, 29 of 256; alpha is opaque; Adobe
// CMYK is turned into RGB. A file cut short or with damaged data decodes as
// far as it goes, the rest grey. Null, with the library's reason, for a
// file that cannot be decoded.
void* read_memory(const unsigned char* data, std::uint64_t size, int channels, bool is_float, int* width,
                  int* height, std::string* error);

} // namespace qvk::image_codec_jpeg
