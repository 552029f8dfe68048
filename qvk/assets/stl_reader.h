#pragma once
// Binary STL: an 80-byte header, a 32-bit triangle count, then 50 bytes per
// triangle (normal, three vertices, a 16-bit attribute), little-endian.
//
// The count is trusted only as far as the bytes go: 84 + 50 x count must fit
// in the data (computed in 64 bits) before anything is allocated. Text STL
// files begin with "solid", but so do some binary headers, so the word
// decides nothing: a text file fails the size test like any short file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qvk/api.h"

namespace qvk {

struct StlTriangle {
    std::array<float, 3> normal;
    std::array<std::array<float, 3>, 3> vertices;
};

struct StlData {
    std::array<std::uint8_t, 80> header{};
    std::uint32_t count = 0;
    std::vector<StlTriangle> triangles; // in file axes
};

enum class StlResult { ok, cannot_open, too_short };

QVK_API StlResult stl_read_memory(const void* bytes, std::size_t size, StlData* out);
QVK_API StlResult stl_read_file(const char* path, StlData* out);
// The log text for a failure of `path` ("unable to load file: %s" when it
// cannot be opened); empty for ok.
QVK_API std::string stl_result_message(StlResult result, const char* path);

} // namespace qvk
