#pragma once
// Splitting a path into its directory (with the separator) and file name;
// whether a name read from a file stays below the directory it is joined to.
#include "qvk/api.h"

#include <cstddef>
#include <string_view>

namespace qvk {

// Writes no terminator: callers pass zero-filled buffers and, to keep the
// terminator, a size one less than the buffer. Either output may be null.
// A null or empty path, or one without '/' or '\', gives false and writes nothing.
// Quotes around the path are left out of both parts.
QVK_API bool ExtractFilenameFromPath(const char* path, char* dir, std::size_t dir_size, char* file,
                                     std::size_t file_size);

// For names that come from outside input (a model's texture and library names,
// a glTF file's URIs) before they are appended to a trusted directory. False
// for an empty name, an embedded NUL (the OS would cut the name there), an
// absolute name ('/' or '\' first, or a drive letter as in "C:"), and a ".."
// segment; "x../y" and "..x" are ordinary names. Both '/' and '\' separate:
// files written on other systems use either.
QVK_API bool path_stays_below(std::string_view name);

} // namespace qvk
