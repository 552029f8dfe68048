#pragma once
// Named shared memory between processes (POSIX shared memory objects).
// Names are given without the leading '/'; a name that is empty or holds
// another '/' is refused, so a caller cannot reach outside the namespace.
#include "qvk/api.h"

#include <cstddef>

namespace qvk::platform {

QVK_API bool shared_memory_name_valid(const char* name);

// Makes a new object of `size` zero bytes, readable and writable by this user
// only. False, and the object left alone, when the name exists already.
QVK_API bool shared_memory_create(const char* name, std::size_t size);
// True when an object of that name exists and opens for reading.
QVK_API bool shared_memory_exists(const char* name);
// Maps the whole object read-write; its size goes to `size`. Null when it
// does not open or is empty.
QVK_API void* shared_memory_map(const char* name, std::size_t* size);
QVK_API void shared_memory_unmap(void* view, std::size_t size);
// Removes the name; processes that mapped it keep their memory.
QVK_API bool shared_memory_unlink(const char* name);

} // namespace qvk::platform
