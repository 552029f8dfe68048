#pragma once
// Splitting a path into its directory (with the separator) and file name.
#include "qvk/api.h"

#include <cstddef>

namespace qvk {

// Writes no terminator: callers pass zero-filled buffers and, to keep the
// terminator, a size one less than the buffer. Either output may be null.
// A null or empty path, or one without '/' or '\', gives false and writes nothing.
// Quotes around the path are left out of both parts.
QVK_API bool ExtractFilenameFromPath(const char* path, char* dir, std::size_t dir_size, char* file,
                                     std::size_t file_size);

} // namespace qvk
