/*
 * Allocates arrays whose first element sits at a requested alignment, and frees them again. The
 * exported functions are thin wrappers that fix the element type and its initial value for the two
 * templates, aligned_new and aligned_delete. Two pointers matter throughout: the array that
 * callers use, and the malloc block around it that must go back to free.
 */
#include "qvk/core/aligned_alloc.h"

#include "qvk/core/vertex.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace qvk {

namespace {

bool is_power_of_two(std::uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// The raw block is over-allocated by alignment - 1 bytes so that an aligned
// start always leaves room for `count` elements.
template <typename T>
T* aligned_new(std::uint64_t count, std::uint64_t alignment, void** raw, const T& initial) {
    if (raw) *raw = nullptr;
    // Tested before the alignment is raised, so 0 is refused too. The larger of two powers of two
    // is again one, which the mask below relies on.
    if (!is_power_of_two(alignment)) return nullptr;
    // An element is never placed below its own natural alignment.
    if (alignment < alignof(T)) alignment = alignof(T);
    // Dividing instead of multiplying keeps the test itself from overflowing; once it passes, the
    // size given to malloc cannot wrap.
    if (count > (SIZE_MAX - (alignment - 1)) / sizeof(T)) return nullptr;
    void* block = std::malloc(count * sizeof(T) + alignment - 1);
    if (!block) return nullptr;
    if (raw) *raw = block;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    // Rounds up to the next multiple: with alignment 16, a start of 0x1008 becomes 0x1017 and is
    // masked to 0x1010. A start already aligned stays put.
    const std::uintptr_t aligned = (start + alignment - 1) & ~static_cast<std::uintptr_t>(alignment - 1);
    T* array = reinterpret_cast<T*>(aligned);
    // malloc gives uninitialised storage, so each element is copy-constructed in place. A count of
    // 0 skips the loop, and the pointer returned then has no element to read.
    for (std::uint64_t i = 0; i < count; ++i)
        new (array + i) T(initial);
    return array;
}

// `array` may point past the start of the block, so only *raw can go to free. No element
// destructors run. Both pointers end up null, so a second call with the same pair does nothing.
template <typename T> void aligned_delete(T*& array, void** raw) {
    array = nullptr;
    if (!raw) return;
    std::free(*raw);
    *raw = nullptr;
}

} // namespace

std::uint32_t* AlignedNew_u32(std::uint64_t count, std::uint64_t alignment, void** raw) {
    return aligned_new<std::uint32_t>(count, alignment, raw, 0u);
}

vec2* AlignedNew_vec2(std::uint64_t count, std::uint64_t alignment, void** raw) {
    return aligned_new(count, alignment, raw, vec2(0.0f, 0.0f));
}

vec3* AlignedNew_vec3(std::uint64_t count, std::uint64_t alignment, void** raw) {
    return aligned_new(count, alignment, raw, vec3(0.0f, 0.0f, 0.0f));
}

vec4* AlignedNew_vec4(std::uint64_t count, std::uint64_t alignment, void** raw) {
    return aligned_new(count, alignment, raw, vec4(0.0f, 0.0f, 0.0f, 1.0f));
}

Vertex* AlignedNew_Vertex(std::uint64_t count, std::uint64_t alignment, void** raw) {
    return aligned_new(count, alignment, raw, Vertex{});
}

Vertex_32* AlignedNew_Vertex_32(std::uint64_t count, std::uint64_t alignment, void** raw) {
    return aligned_new(count, alignment, raw, Vertex_32{});
}

Vertex_64* AlignedNew_Vertex_64(std::uint64_t count, std::uint64_t alignment, void** raw) {
    return aligned_new(count, alignment, raw, Vertex_64{});
}

Vertex_PhysXCloth* AlignedNew_Vertex_PhysXCloth(std::uint64_t count, std::uint64_t alignment, void** raw) {
    return aligned_new(count, alignment, raw, Vertex_PhysXCloth{});
}

void AlignedDelete_u32(std::uint32_t*& array, std::uint64_t, void** raw) {
    aligned_delete(array, raw);
}
void AlignedDelete_vec2(vec2*& array, std::uint64_t, void** raw) {
    aligned_delete(array, raw);
}
void AlignedDelete_vec3(vec3*& array, std::uint64_t, void** raw) {
    aligned_delete(array, raw);
}
void AlignedDelete_vec4(vec4*& array, std::uint64_t, void** raw) {
    aligned_delete(array, raw);
}
void AlignedDelete_Vertex(Vertex*& array, std::uint64_t, void** raw) {
    aligned_delete(array, raw);
}
void AlignedDelete_Vertex_32(Vertex_32*& array, std::uint64_t, void** raw) {
    aligned_delete(array, raw);
}
void AlignedDelete_Vertex_64(Vertex_64*& array, std::uint64_t, void** raw) {
    aligned_delete(array, raw);
}
void AlignedDelete_Vertex_PhysXCloth(Vertex_PhysXCloth*& array, std::uint64_t, void** raw) {
    aligned_delete(array, raw);
}

} // namespace qvk
