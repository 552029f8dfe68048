#pragma once
// stb_truetype trusts the offsets a font file gives and is never told the
// file's size, so a font is handed to it only once its table directory has
// been checked against the bytes it came in: a file that is not a font, or
// one cut short, is refused instead of being read past its end.
#include <cstdint>

namespace qvk {

// A TrueType or OpenType font whose tables all lie inside its `size` bytes
// and that stb_truetype accepts (font offset 0).
bool truetype_table_directory_ok(const unsigned char* data, std::uint64_t size);

} // namespace qvk
