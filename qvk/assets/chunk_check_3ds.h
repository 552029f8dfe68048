#pragma once
// A walk over a 3DS file's chunk tree that proves what the 3DS library takes
// on trust, so that a damaged file is refused instead of read: every chunk's
// length inside its parent and the file; every count inside its chunk's
// bytes (vertices, faces, texture coordinates, face-material lists,
// smoothing groups, animation keys); every name ended inside its chunk and
// short enough for the library's buffers; face and face-material indices
// inside their lists; keyframe nodes forming a tree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qvk/api.h"

namespace qvk {

// True when the library can read the bytes; otherwise false, with the reason
// in `why` when given.
QVK_API bool chunk_check_3ds(const void* bytes, std::size_t size, std::string* why = nullptr);

} // namespace qvk
