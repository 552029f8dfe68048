#pragma once
// Power-of-two alignment of values and aligned byte blocks.
#include "qvk/api.h"

#include <cstdint>

namespace qvk::utils {

// `alignment` is a power of two (1 or more).
QVK_API std::uint64_t align_down_u32(std::uint32_t value, std::uint32_t alignment);
QVK_API std::uint64_t align_down_u64(std::uint64_t value, std::uint64_t alignment);
QVK_API std::uint32_t align_up_u32(std::uint32_t value, std::uint32_t alignment);
QVK_API std::uint64_t align_up_u64(std::uint64_t value, std::uint64_t alignment);

// `size` bytes at an address that is a multiple of `alignment`, zero-filled
// when `zero` is set; release with aligned_free. Null for an alignment that is
// not a positive power of two, a size too big to allocate, or no memory.
QVK_API std::uint8_t* aligned_alloc_u8(std::uint64_t size, int alignment, bool zero);
// Null is ignored.
QVK_API void aligned_free(void* block);

} // namespace qvk::utils
