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
#include <cstring>
#include <memory>
#include <string>

#include "qvk/api.h"
#include "qvk/core/default_init_allocator.h"

namespace qvk {

struct StlTriangle {
    std::array<float, 3> normal;
    std::array<std::array<float, 3>, 3> vertices;
};

struct StlData {
    std::array<std::uint8_t, 80> header{};
    std::uint32_t count = 0;
    DefaultInitVector<StlTriangle> triangles; // in file axes, every one read from the file
};

// A file's bytes kept whole, with its records checked against them: a
// reader that moves the triangles on reads them in place instead of from a
// copy (`records` holds `count` records of 50 bytes).
struct StlFile {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    std::uint32_t count = 0;
    const std::uint8_t* records = nullptr;
};

enum class StlResult { ok, cannot_open, too_short };

QVK_API StlResult stl_read_memory(const void* bytes, std::size_t size, StlData* out);
QVK_API StlResult stl_read_file(const char* path, StlData* out);
QVK_API StlResult stl_open_file(const char* path, StlFile* out);

// Three little-endian floats at `p`: a record's normal at offset 0, its
// vertex k at 12 (k + 1).
inline std::array<float, 3> stl_read_vec3(const std::uint8_t* p) {
    std::array<float, 3> v;
    for (int i = 0; i < 3; ++i) {
        const std::uint8_t* b = p + 4 * i;
        const std::uint32_t bits = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                   std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
        std::memcpy(&v[i], &bits, 4);
    }
    return v;
}
// The log text for a failure of `path` ("unable to load file: %s" when it
// cannot be opened); empty for ok.
QVK_API std::string stl_result_message(StlResult result, const char* path);

} // namespace qvk
