#pragma once
// The external binary buffer of glTF data held in memory, taken from a zip
// archive: the archive file first, then the archive's bytes.
#include <cstdint>

#include "qvk/api.h"

namespace qvk {

namespace gltf {
struct Data; // qvk/support/gltf/gltf.h, internal to the library
}

// When `data` has no binary chunk, a zip file name is given and the first
// buffer names a URI, the entry `entry_prefix` + that URI becomes the binary
// chunk and the URI is cleared, so the buffer stage takes buffer 0 from it.
// True when the data has a binary chunk afterwards.
QVK_API bool gltf_attach_zip_buffer(gltf::Data* data, const char* entry_prefix, const char* zip_filename,
                                    const unsigned char* zip_bytes, std::uint64_t zip_size);

} // namespace qvk
