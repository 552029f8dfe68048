#pragma once
// Checks of encoded images made before the stb decoder sees them. Internal to
// the library.
//
// The decoder allocates the size a header claims before it reads a pixel, and
// reads missing bytes as zeros, so a few bytes that claim a huge picture cost
// gigabytes and give an image of zeros. Its Radiance run-length loop never
// ends on a run of length 0, which is also what it reads past the end, and a
// Softimage PIC whose packets fail frees its buffer and converts it anyway.
// All three are refused here from the bytes alone. JPEG never reaches stb:
// its header reader writes past its own tables on damaged files, so sizes
// and pixels of every stream stb would take as JPEG come from libjpeg-turbo.
#include <cstdint>
#include <string>

namespace qvk::image_codec_stb_checks {

// Width and height the header claims; false when the bytes (or the file) are
// no image the decoder reads.
bool claimed_size(const unsigned char* data, std::uint64_t size, int* width, int* height);
bool claimed_size_of_file(const char* file, int* width, int* height);

// False, with a reason that gives the claimed size, for an image over
// IMAGE_CODEC_MAX_PIXELS or one whose pixels cannot fit in the bytes given
// even at the format's best packing; false with the reason for Radiance
// scanlines or PIC packets the decoder would not get through. True for everything else,
// which the decoder then judges.
bool check_before_decoding(const unsigned char* data, std::uint64_t size, std::string* why);

} // namespace qvk::image_codec_stb_checks
