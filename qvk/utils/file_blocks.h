#pragma once
// Whole files read in fixed blocks, for the digests, the CRC and the file
// scrambler, and results written whole or not at all: memory stays bounded whatever the file's size, and
// sizes are 64-bit throughout.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace qvk::utils {

// Large enough that per-call overhead vanishes, small enough to stay in L2/L3.
inline constexpr std::size_t file_block_size = std::size_t{1} << 20;

// Calls `consume` with each block (which it may change in place) of the file in order (never with an empty
// block; an empty file gives no call). False when the file does not open,
// when a read fails part way, or when `consume` answers false. `size`
// (may be null) gets the bytes read so far.
bool file_read_blocks(const char* path, const std::function<bool(std::uint8_t*, std::size_t)>& consume,
                      std::uint64_t* size = nullptr);

// A new, empty file beside `path` (same directory, a name no file has yet),
// open for writing bytes, so that a result appears under `path` only whole:
// write it, then file_temp_commit. Null when no such file can be made.
std::FILE* file_temp_create(const char* path, std::string* temp_path);
// Closes the temporary file and, when `keep` and the close succeeded,
// renames it to `path` (replacing what was there); otherwise removes it.
// True when `path` now holds the result.
bool file_temp_commit(std::FILE* file, const std::string& temp_path, const char* path, bool keep);

} // namespace qvk::utils
