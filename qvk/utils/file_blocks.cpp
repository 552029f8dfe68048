/*
 * Reads files through one reused block handed to a callback, and builds results under a temporary
 * name. file_temp_create opens the file and gives its name, the caller writes, and
 * file_temp_commit must follow exactly once, since it closes the stream. The only shared state is
 * an atomic counter, so several threads may create files at once.
 */
#include "qvk/utils/file_blocks.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "qvk/platform/clock.h"

namespace qvk::utils {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

bool file_read_blocks(const char* path, const std::function<bool(std::uint8_t*, std::size_t)>& consume,
                      std::uint64_t* size) {
    std::uint64_t total = 0;
    if (size != nullptr) *size = 0;
    if (path == nullptr) return false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return false;
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(file_block_size);
    for (;;) {
        const std::size_t got = std::fread(block.get(), 1, file_block_size, file.get());
        if (got > 0) {
            // A refused block is not counted in `size`.
            if (!consume(block.get(), got)) return false;
            total += got;
            if (size != nullptr) *size = total;
        }
        // fread returns less than asked only at the end or on an error; ferror tells the two
        // apart.
        if (got < file_block_size) break;
    }
    // A directory opens on Linux and fails on its first read: that lands here.
    return std::ferror(file.get()) == 0;
}

std::FILE* file_temp_create(const char* path, std::string* temp_path) {
    if (path == nullptr || *path == '\0') return nullptr;
    static std::atomic<std::uint64_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The counter sits in the top 16 bits, so two threads that read the same nanosecond still
        // get different names.
        const std::uint64_t tag = platform::clock_monotonic_ns() ^ (counter.fetch_add(1) << 48);
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(tag));
        std::string name = std::string(path) + suffix;
        // "x": never open a file that someone else made under this name.
        if (std::FILE* file = std::fopen(name.c_str(), "wbx")) {
            *temp_path = std::move(name);
            return file;
        }
        // Only a taken name is worth another try.
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

bool file_temp_commit(std::FILE* file, const std::string& temp_path, const char* path, bool keep) {
    // Closing comes first because it flushes the last buffered bytes, and a full disk may show
    // only then.
    const bool closed = std::fclose(file) == 0;
    if (keep && closed && std::rename(temp_path.c_str(), path) == 0) return true;
    std::remove(temp_path.c_str());
    return false;
}

} // namespace qvk::utils
