// Whole-file reads and writes over the C streams. A read hands back either
// every byte of the file or nothing: a read that stops short (an I/O error, a
// file that shrank meanwhile, a directory) is a failure, not a smaller file.
#include "qvk/utils/files.h"

#include "qvk/platform/file_system.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

namespace qvk::utils {

namespace {

// ftell gives a long: 64 bits here, so files above 2 GiB are measured whole.
static_assert(sizeof(long) >= 8);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// fopen succeeds on a directory here; for callers a directory is no file.
FilePtr file_open(const char* path, const char* mode) {
    if (path == nullptr || platform::file_system_is_directory(path)) return nullptr;
    return FilePtr(std::fopen(path, mode));
}

// Size from the end position, the stream left at the start; -1 when unknown.
long file_stream_size(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file);
    if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return end;
}

} // namespace

bool file_check(const char* path) {
    return file_open(path, "r") != nullptr;
}

bool file_create(const char* path) {
    FilePtr file = file_open(path, "w");
    if (!file) return false;
    return std::fclose(file.release()) == 0;
}

std::uint64_t file_size(const char* path) {
    FilePtr file = file_open(path, "rb");
    if (!file) return 0;
    const long size = file_stream_size(file.get());
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

char* file_content_read_v2(const char* path, std::uint64_t* size, bool add_zero) {
    if (size != nullptr) *size = 0;
    FilePtr file = file_open(path, "rb");
    if (!file) return nullptr;
    const long measured = file_stream_size(file.get());
    if (measured <= 0) return nullptr;
    const auto length = static_cast<std::uint64_t>(measured);
    if (length > std::numeric_limits<std::size_t>::max() - 1) return nullptr;
    auto* buffer = static_cast<char*>(std::malloc(length + (add_zero ? 1 : 0)));
    if (buffer == nullptr) return nullptr;
    if (std::fread(buffer, 1, length, file.get()) != length) {
        std::free(buffer);
        return nullptr;
    }
    if (add_zero) buffer[length] = '\0';
    if (size != nullptr) *size = length;
    return buffer;
}

char* file_content_read(const char* path, std::uint64_t* size) {
    return file_content_read_v2(path, size, false);
}

char* read_file_content(const char* path, std::uint64_t* size) {
    return file_content_read_v2(path, size, false);
}

bool file_content_write(const char* path, const void* bytes, std::uint64_t size) {
    if (bytes == nullptr || size == 0) return false;
    FilePtr file = file_open(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes, 1, size, file.get()) == size;
    // Buffered bytes that do not fit on the disk only show up when closing.
    const bool closed = std::fclose(file.release()) == 0;
    return written && closed;
}

void file_content_free(void* buffer) {
    std::free(buffer);
}

void clipboard_free_ptr(void* buffer) {
    std::free(buffer);
}

} // namespace qvk::utils
