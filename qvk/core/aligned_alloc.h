#pragma once
// Arrays at an aligned address inside a larger raw block. The raw block is
// what must be freed, so callers keep it through the `raw` out pointer and hand
// it back to the matching AlignedDelete_ function.
#include "qvk/api.h"
#include "qvk/math/vec.h"

#include <cstdint>

namespace qvk {

struct Vertex;
struct Vertex_32;
struct Vertex_64;
struct Vertex_PhysXCloth;

// `alignment` must be a power of two; anything else, an overflowing size or a
// failed allocation gives null (and null in *raw). `raw` may be null.
QVK_API std::uint32_t* AlignedNew_u32(std::uint64_t count, std::uint64_t alignment, void** raw);
QVK_API vec2* AlignedNew_vec2(std::uint64_t count, std::uint64_t alignment, void** raw);
QVK_API vec3* AlignedNew_vec3(std::uint64_t count, std::uint64_t alignment, void** raw);
// Every element is (0, 0, 0, 1).
QVK_API vec4* AlignedNew_vec4(std::uint64_t count, std::uint64_t alignment, void** raw);
// Records as their types define them: Vertex has each vec4 at (0, 0, 0, 1),
// Vertex_32 is all zero, Vertex_64 has floats 11 and 15 at 1, and
// Vertex_PhysXCloth floats 3 and 12.
QVK_API Vertex* AlignedNew_Vertex(std::uint64_t count, std::uint64_t alignment, void** raw);
QVK_API Vertex_32* AlignedNew_Vertex_32(std::uint64_t count, std::uint64_t alignment, void** raw);
QVK_API Vertex_64* AlignedNew_Vertex_64(std::uint64_t count, std::uint64_t alignment, void** raw);
QVK_API Vertex_PhysXCloth* AlignedNew_Vertex_PhysXCloth(std::uint64_t count, std::uint64_t alignment, void** raw);

// Nulls the array; when `raw` is given, frees the raw block and nulls it.
// The count is not needed.
QVK_API void AlignedDelete_u32(std::uint32_t*& array, std::uint64_t count, void** raw);
QVK_API void AlignedDelete_vec2(vec2*& array, std::uint64_t count, void** raw);
QVK_API void AlignedDelete_vec3(vec3*& array, std::uint64_t count, void** raw);
QVK_API void AlignedDelete_vec4(vec4*& array, std::uint64_t count, void** raw);
QVK_API void AlignedDelete_Vertex(Vertex*& array, std::uint64_t count, void** raw);
QVK_API void AlignedDelete_Vertex_32(Vertex_32*& array, std::uint64_t count, void** raw);
QVK_API void AlignedDelete_Vertex_64(Vertex_64*& array, std::uint64_t count, void** raw);
QVK_API void AlignedDelete_Vertex_PhysXCloth(Vertex_PhysXCloth*& array, std::uint64_t count, void** raw);

} // namespace qvk
