#pragma once
// Whole files through the byte scrambler (scrambler.h): no encryption, a
// format for files the library packs and reads back.
#include "qvk/api.h"

#include <cstdint>

namespace qvk::utils {

// Scrambles (`scramble` true) or unscrambles the input file's bytes into the
// output file. No key bytes: the library's default key (a build setting,
// QVK_SCRAMBLER_DEFAULT_KEY); key bytes with a length of 0: the bytes are
// copied unchanged. False for a null name, an input that does not open, is
// empty or fails to read, and an output that cannot be written whole. The
// output appears only whole: it is written beside its final name and renamed
// over it at the end, so input and output may be the same file and a failure
// leaves an existing output untouched.
QVK_API bool cipher_file(const char* input_path, const char* output_path, const unsigned char* key,
                         std::uint64_t key_length, bool scramble);

} // namespace qvk::utils
