/*
 * Answers with plain stat and access calls whether a path is a directory and where an executable
 * lies along PATH; a failed lookup comes back as false or an empty string.
 */
#include "qvk/platform/file_system.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace qvk::platform {

namespace {

// The regular-file test is needed because access with X_OK also succeeds for a directory that may
// be entered.
bool is_executable_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

} // namespace

bool file_system_is_directory(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string file_system_find_program(const char* name) {
    if (name == nullptr || name[0] == '\0') return {};
    if (std::strchr(name, '/') != nullptr)
        return is_executable_file(name) ? std::string(name) : std::string();
    const char* path_env = std::getenv("PATH");
    std::string_view dirs = path_env != nullptr ? path_env : "/usr/local/bin:/usr/bin:/bin";
    // Each entry is tested before the check for the last one. A PATH of "/a::/b" tries /a, then
    // ".", then /b; one that is set but empty tries just ".".
    while (true) {
        const std::size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        // An empty entry means the current directory, as for the shell.
        std::string candidate = dir.empty() ? std::string(".") : std::string(dir);
        candidate += '/';
        candidate += name;
        if (is_executable_file(candidate)) return candidate;
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return {};
}

} // namespace qvk::platform
