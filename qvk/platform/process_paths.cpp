/*
 * Works out the program's path from /proc/self/exe and the temporary directory from the
 * environment, afresh on each call.
 */
#include "qvk/platform/process_paths.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace qvk::platform {

std::string executable_path() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        // A result that fills the buffer may be cut short, so 4096 bytes read means another try
        // with 8192. readlink adds no terminator, hence the explicit length.
        if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2); // truncated: readlink does not say how long the link is
    }
}

std::string executable_dir() {
    std::string path = executable_path();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "./";
    // The slash is kept: "/opt/app/tool" gives "/opt/app/".
    return path.substr(0, slash + 1);
}

std::string temp_dir() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = (env != nullptr && *env != '\0') ? env : "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir;
}

} // namespace qvk::platform
