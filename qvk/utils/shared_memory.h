#pragma once
// Named shared memory between processes. Names are the caller's, without a
// '/' (one is refused); this process keeps a list of the memories it created
// or mapped. A memory this process created is removed by shmem_kill and when
// the process ends (never by a forked child that inherited the entry); one
// that a crashed process left behind stays in /dev/shm until it is removed by
// hand.
#include "qvk/api.h"

#include <cstdint>

namespace qvk::utils {

// Makes a new memory of `size` zero bytes, open to this user only. False, and
// nothing touched, when the name exists already (another process's memory is
// never cleared or resized), for size 0 and for a bad name.
QVK_API bool shmem_create(const char* name, std::uint32_t size);
// True when a memory of that name exists and opens for reading.
QVK_API bool shmem_is_available(const char* name, std::uint32_t size);
// The view of the whole memory, the same address while it stays mapped; null
// when the memory does not open.
QVK_API void* shmem_map(const char* name, std::uint32_t size);
// Unmaps the view; entries of memories made elsewhere are forgotten. False
// for a name without an entry.
QVK_API bool shmem_unmap(const char* name);
// Unmaps and forgets the entry, and removes the name when this process
// created it. False for a name without an entry.
QVK_API bool shmem_kill(const char* name);
// Stored only ("qvn" at first); null keeps it. Always true.
QVK_API bool shmem_linux_set_key_mode(const char* mode);
QVK_API const char* shmem_linux_get_key_mode();

} // namespace qvk::utils
