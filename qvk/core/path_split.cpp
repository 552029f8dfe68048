/*
 * Cuts a path at its last separator into directory and file name, and checks names segment by
 * segment for steps out of a directory, keeping no state between calls.
 */
#include "qvk/core/path_split.h"

#include <algorithm>
#include <cstring>

namespace qvk {

bool ExtractFilenameFromPath(const char* path, char* dir, std::size_t dir_size, char* file,
                             std::size_t file_size) {
    if (!path) return false; // nothing was split, so nothing may look like a result
    const std::size_t length = std::strlen(path);
    if (length == 0) return false;

    // The length is never a valid index, so it stands for "no separator found".
    std::size_t separator = length;
    for (std::size_t i = length; i-- > 0;) {
        if (path[i] == '/' || path[i] == '\\') {
            separator = i;
            break;
        }
    }
    if (separator == length) return false;

    std::size_t file_length = length - separator - 1;
    // For "/a/b.x" with its quotes the length is 8 and the separator is at 3: the file part counts
    // 4, less the closing quote 3, which gives b.x.
    if (file_length > 0 && path[length - 1] == '"') --file_length;
    if (file) std::memcpy(file, path + separator + 1, std::min(file_length, file_size));

    std::size_t dir_length = std::min(separator + 1, dir_size);
    const char* dir_start = path;
    if (path[0] == '"') {
        // The opening quote is skipped; with no room left there is nothing to copy.
        dir_start = path + 1;
        dir_length = dir_length > 0 ? dir_length - 1 : 0;
    }
    if (dir && dir_length != 0) std::memcpy(dir, dir_start, dir_length);
    return true;
}

bool path_stays_below(std::string_view name) {
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (name.empty() || separator(name.front())) return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    if (name.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    // In "a/.." the segments start at 0 and 2, and the second is refused. A trailing separator
    // gives one empty last segment, which passes.
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !separator(name[end]))
            ++end;
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

} // namespace qvk
