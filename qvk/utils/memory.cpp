// Aligned blocks keep the address of their raw allocation in the 8 bytes just
// before the aligned address, so freeing needs nothing but the pointer.
#include "qvk/utils/memory.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace qvk::utils {

namespace {

constexpr std::uint64_t raw_address_bytes = sizeof(std::uintptr_t);
static_assert(raw_address_bytes == 8);

} // namespace

std::uint64_t align_down_u32(std::uint32_t value, std::uint32_t alignment) {
    return value & ~(alignment - 1u);
}

std::uint64_t align_down_u64(std::uint64_t value, std::uint64_t alignment) {
    return value & ~(alignment - 1u);
}

std::uint32_t align_up_u32(std::uint32_t value, std::uint32_t alignment) {
    return (value + alignment - 1u) & ~(alignment - 1u);
}

std::uint64_t align_up_u64(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1u) & ~(alignment - 1u);
}

std::uint8_t* aligned_alloc_u8(std::uint64_t size, int alignment, bool zero) {
    if (alignment <= 0) return nullptr;
    const auto align = static_cast<std::uint64_t>(alignment);
    if ((align & (align - 1u)) != 0) return nullptr;
    const std::uint64_t overhead = align + raw_address_bytes - 1u;
    if (size > std::numeric_limits<std::size_t>::max() - overhead) return nullptr;
    const std::size_t raw_size = size + overhead;
    void* raw = zero ? std::calloc(raw_size, 1) : std::malloc(raw_size);
    if (raw == nullptr) return nullptr;
    const auto raw_address = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = align_down_u64(raw_address + overhead, align);
    auto* result = reinterpret_cast<std::uint8_t*>(aligned);
    // The slot before the block need not be 8-aligned for small alignments.
    std::memcpy(result - raw_address_bytes, &raw_address, raw_address_bytes);
    return result;
}

void aligned_free(void* block) {
    if (block == nullptr) return;
    std::uintptr_t raw_address = 0;
    std::memcpy(&raw_address, static_cast<std::uint8_t*>(block) - raw_address_bytes, raw_address_bytes);
    std::free(reinterpret_cast<void*>(raw_address));
}

} // namespace qvk::utils
