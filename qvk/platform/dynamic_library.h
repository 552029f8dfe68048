#pragma once
// Shared objects loaded at run time (plug-ins, optional system libraries).
#include "qvk/api.h"

#include <string>

namespace qvk::platform {

// Loads a shared object with every symbol bound now and kept local to it.
// Returns null and fills `error` (when given) on failure.
QVK_API void* library_open(const char* path, std::string* error = nullptr);
// Address of an exported symbol, or null.
QVK_API void* library_symbol(void* handle, const char* name);
// Unloads; false for a null handle or when the loader refuses.
QVK_API bool library_close(void* handle);
// File name suffix of shared objects on this platform.
inline constexpr const char* LIBRARY_SUFFIX = ".so";

} // namespace qvk::platform
