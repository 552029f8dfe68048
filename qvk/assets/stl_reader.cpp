/*
 * Turns binary STL bytes into triangles, from memory or from a file. Both ways in pass through
 * check_records, which compares the stored triangle count with the bytes present before any record
 * is read. stl_open_file keeps the raw bytes and points at the records inside them, while
 * stl_read_memory decodes each record into an StlTriangle. stl_read_file chains the two, so its
 * data is checked twice and the raw copy is dropped on return.
 */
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

// The count from the bytes, trusted only as far as the bytes go.
StlResult check_records(const std::uint8_t* b, std::size_t size, std::uint32_t* count) {
    *count = 0;
    if (!b || size < kFirstRecord) return StlResult::too_short;
    const std::uint32_t n = read_u32(b + kHeaderSize);
    // kRecordSize is 64-bit, so the product cannot wrap for any 32-bit count. A count of 2 needs
    // 84 + 100 = 184 bytes: 183 are refused, while extra bytes at the end are accepted.
    if (kFirstRecord + kRecordSize * n > size) return StlResult::too_short;
    *count = n;
    return StlResult::ok;
}

} // namespace

StlResult stl_read_memory(const void* bytes, std::size_t size, StlData* out) {
    *out = StlData();
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t count = 0;
    if (const StlResult r = check_records(b, size, &count); r != StlResult::ok) {
        // With at least 84 bytes the header and the claimed count are still handed back on
        // failure, so count can then differ from triangles.size(), which stays 0.
        if (b && size >= kFirstRecord) {
            std::memcpy(out->header.data(), b, kHeaderSize);
            out->count = read_u32(b + kHeaderSize);
        }
        return r;
    }
    std::memcpy(out->header.data(), b, kHeaderSize);
    out->count = count;
    out->triangles.resize(count);
    const std::uint8_t* p = b + kFirstRecord;
    for (StlTriangle& t : out->triangles) {
        t.normal = stl_read_vec3(p);
        // Vertices start at bytes 12, 24 and 36 and end at 48; the stride of 50 steps over the two
        // attribute bytes.
        for (int k = 0; k < 3; ++k)
            t.vertices[k] = stl_read_vec3(p + 12 * (k + 1));
        p += kRecordSize;
    }
    return StlResult::ok;
}

StlResult stl_open_file(const char* path, StlFile* out) {
    *out = StlFile();
    if (!path) return StlResult::cannot_open;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return StlResult::cannot_open;
    const std::streamoff size = file.tellg();
    if (size < 0) return StlResult::cannot_open;
    // Sized by the file itself and read whole: no initial values.
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[static_cast<std::size_t>(size)]);
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.get()), size)) return StlResult::too_short;
    std::uint32_t count = 0;
    if (const StlResult r = check_records(bytes.get(), static_cast<std::size_t>(size), &count);
        r != StlResult::ok)
        return r;
    out->size = static_cast<std::size_t>(size);
    out->count = count;
    // Taken before the move, which empties `bytes`. The heap block itself stays where it is, so
    // the pointer remains valid for as long as out->bytes owns it.
    out->records = bytes.get() + kFirstRecord;
    out->bytes = std::move(bytes);
    return StlResult::ok;
}

StlResult stl_read_file(const char* path, StlData* out) {
    *out = StlData();
    StlFile file;
    if (const StlResult r = stl_open_file(path, &file); r != StlResult::ok) return r;
    return stl_read_memory(file.bytes.get(), file.size, out);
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
