/*
 * Builds an empty folder whose name joins tag, process id and a per-process counter.
 */
#include "common/temp_dir.h"

#include <atomic>
#include <unistd.h>

namespace qvk::test {

std::filesystem::path make_temp_dir(const std::string& tag) {
    static std::atomic<int> counter{0};
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qvk_" + tag + "_" + std::to_string(::getpid()) + "_" +
                                                      std::to_string(counter++));
    // Process ids are reused, so an earlier run may have left this name behind.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

} // namespace qvk::test
