/*
 * Creates, probes, maps and removes POSIX shared memory objects by name. A name is checked first
 * and then given the leading slash before it reaches the system. Descriptors live only within a
 * call, so what outlasts one is the named object and, after a successful map, the view that the
 * caller later unmaps with the size it was given.
 */
#include "qvk/platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace qvk::platform {

namespace {

std::string object_name(const char* name) {
    return std::string("/") + name;
}

} // namespace

bool shared_memory_name_valid(const char* name) {
    return name != nullptr && *name != '\0' && std::strchr(name, '/') == nullptr;
}

bool shared_memory_create(const char* name, std::size_t size) {
    if (!shared_memory_name_valid(name) || size == 0) return false;
    const std::string path = object_name(name);
    // O_EXCL makes an existing name fail here, so the ftruncate below cannot resize an object that
    // others already use.
    const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    const bool sized = ftruncate(fd, static_cast<off_t>(size)) == 0;
    close(fd);
    // Without this a failed resize would leave an empty object whose name blocks the next create.
    if (!sized) shm_unlink(path.c_str());
    return sized;
}

bool shared_memory_exists(const char* name) {
    if (!shared_memory_name_valid(name)) return false;
    const int fd = shm_open(object_name(name).c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void* shared_memory_map(const char* name, std::size_t* size) {
    if (!shared_memory_name_valid(name) || size == nullptr) return nullptr;
    const int fd = shm_open(object_name(name).c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    struct stat info {};
    void* view = MAP_FAILED;
    // An object that exists but has not been sized yet reports 0 bytes; mmap refuses a zero
    // length, so the view stays MAP_FAILED.
    if (fstat(fd, &info) == 0 && info.st_size > 0)
        view =
            mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd); // the mapping keeps the object alive
    if (view == MAP_FAILED) return nullptr;
    *size = static_cast<std::size_t>(info.st_size);
    return view;
}

void shared_memory_unmap(void* view, std::size_t size) {
    if (view != nullptr) munmap(view, size);
}

bool shared_memory_unlink(const char* name) {
    return shared_memory_name_valid(name) && shm_unlink(object_name(name).c_str()) == 0;
}

} // namespace qvk::platform
