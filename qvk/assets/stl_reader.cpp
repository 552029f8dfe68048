#include "qvk/assets/stl_reader.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace qvk {

namespace {

constexpr std::uint64_t kHeaderSize = 80;
constexpr std::uint64_t kRecordSize = 50;
constexpr std::uint64_t kFirstRecord = kHeaderSize + 4;

std::uint32_t read_u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

float read_f32(const std::uint8_t* p) {
    std::uint32_t bits = read_u32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void read_vec3(const std::uint8_t* p, std::array<float, 3>* v) {
    for (int i = 0; i < 3; ++i)
        (*v)[i] = read_f32(p + 4 * i);
}

} // namespace

StlResult stl_read_memory(const void* bytes, std::size_t size, StlData* out) {
    *out = StlData();
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    if (!b || size < kFirstRecord) return StlResult::too_short;
    std::memcpy(out->header.data(), b, kHeaderSize);
    out->count = read_u32(b + kHeaderSize);
    if (kFirstRecord + kRecordSize * out->count > size) return StlResult::too_short;
    out->triangles.resize(out->count);
    const std::uint8_t* p = b + kFirstRecord;
    for (StlTriangle& t : out->triangles) {
        read_vec3(p, &t.normal);
        for (int k = 0; k < 3; ++k)
            read_vec3(p + 12 * (k + 1), &t.vertices[k]);
        p += kRecordSize;
    }
    return StlResult::ok;
}

StlResult stl_read_file(const char* path, StlData* out) {
    *out = StlData();
    if (!path) return StlResult::cannot_open;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return StlResult::cannot_open;
    std::streamoff size = file.tellg();
    if (size < 0) return StlResult::cannot_open;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) return StlResult::too_short;
    return stl_read_memory(bytes.data(), bytes.size(), out);
}

std::string stl_result_message(StlResult result, const char* path) {
    char text[1024];
    switch (result) {
    case StlResult::ok:
        return {};
    case StlResult::cannot_open:
        std::snprintf(text, sizeof text, "unable to load file: %s", path ? path : "");
        break;
    case StlResult::too_short:
        std::snprintf(text, sizeof text, "file %s is shorter than its triangle count says", path ? path : "");
        break;
    }
    return text;
}

} // namespace qvk
