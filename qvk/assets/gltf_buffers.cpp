/*
 * Extracts one archive entry, named by a prefix and the first buffer's URI, and copies its bytes
 * into the glTF data as the binary chunk.
 */
#include "qvk/assets/gltf_buffers.h"

#include <string>

#include "qvk/support/gltf/gltf.h"
#include "qvk/utils/zip.h"

namespace qvk {

namespace {

// Frees an extracted entry on every path.
struct ZipEntry {
    unsigned char* bytes = nullptr;
    std::uint64_t size = 0;
    ~ZipEntry() { utils::zip_free(bytes); }
};

} // namespace

bool gltf_attach_zip_buffer(gltf::Data* data, const char* entry_prefix, const char* zip_filename,
                            const unsigned char* zip_bytes, std::uint64_t zip_size) {
    if (!data) return false;
    // An empty chunk counts as none, so it gets replaced below.
    if (data->has_bin && data->bin_size() != 0) return true;
    if (!zip_filename || data->buffers.empty() || data->buffers[0].uri.empty()) return false;
    const std::string entry_name = std::string(entry_prefix ? entry_prefix : "") + data->buffers[0].uri;
    ZipEntry entry;
    entry.bytes = utils::zip_extract_file(zip_filename, entry_name.c_str(), &entry.size);
    if (!entry.bytes && zip_bytes && zip_size)
        entry.bytes =
            utils::zip_extract_file_from_memory(zip_bytes, zip_size, entry_name.c_str(), &entry.size);
    if (!entry.bytes) return false;
    // The bytes are copied here, because `entry` frees the extracted block on return.
    data->bin.assign(entry.bytes, entry.bytes + entry.size);
    data->bin_begin = 0;
    data->has_bin = true;
    // An empty URI also makes a later call without a chunk fail early.
    data->buffers[0].uri.clear();
    return true;
}

} // namespace qvk
