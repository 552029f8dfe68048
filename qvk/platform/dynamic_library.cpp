/*
 * Wraps the dlopen family for loading, symbol lookup and unloading, turning null or empty
 * arguments into plain failures before the loader is asked.
 */
#include "qvk/platform/dynamic_library.h"

#include <dlfcn.h>

namespace qvk::platform {

void* library_open(const char* path, std::string* error) {
    if (path == nullptr || *path == '\0') {
        if (error) *error = "empty library path";
        return nullptr;
    }
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr && error) {
        // dlerror clears its message once it is read, so it is called a single time and kept in a
        // local.
        const char* why = dlerror();
        *error = why ? why : "unknown dlopen failure";
    }
    return handle;
}

void* library_symbol(void* handle, const char* name) {
    if (handle == nullptr || name == nullptr) return nullptr;
    return dlsym(handle, name);
}

bool library_close(void* handle) {
    if (handle == nullptr) return false;
    return dlclose(handle) == 0;
}

} // namespace qvk::platform
