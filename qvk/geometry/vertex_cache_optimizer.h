#pragma once
// Reorders the triangles of an indexed triangle list so that consecutive
// triangles reuse vertices still in the GPU's post-transform cache (linear-
// speed vertex cache optimisation: each vertex scores by its place in a
// simulated LRU cache and by how many triangles still use it; the best
// triangle around the cache goes next).
//
// indices: index_count values (3 per triangle); each index minus base_index is
// a vertex below vertex_count (modulo 65536 in the 16-bit form). out receives
// the same triangles in the new order, each with its corners in input order.
// False, with a log line and out untouched, for an index count that is not a
// multiple of 3, a cache above 64, null arrays or an index outside the
// vertices.
#include "qvk/api.h"

#include <cstdint>

namespace qvk {

inline constexpr std::uint32_t VERTEX_CACHE_MAX_SIZE = 64;

QVK_API bool optimize_faces_u16(const std::uint16_t* indices, std::uint64_t index_count,
                                std::uint64_t vertex_count, std::uint64_t base_index, std::uint16_t* out,
                                std::uint32_t cache_size);
QVK_API bool optimize_faces_u32(const std::uint32_t* indices, std::uint64_t index_count,
                                std::uint64_t vertex_count, std::uint64_t base_index, std::uint32_t* out,
                                std::uint32_t cache_size);

// The same on vertex numbers (base 0): order receives, per output place, the
// input triangle that goes there.
QVK_API bool vertex_cache_triangle_order(const std::uint32_t* vertices, std::uint64_t index_count,
                                         std::uint64_t vertex_count, std::uint32_t cache_size,
                                         std::uint32_t* order);

// The score of a vertex with `valence` triangles left at cache place
// `position` (0xFFFF: not cached); -1 for valence 0.
QVK_API float vertex_cache_score(std::uint32_t valence, std::uint32_t position, std::uint32_t cache_size);
// Fills the score tables; run once at library load, again does no harm.
QVK_API void init_vertex_cache_score_tables();

} // namespace qvk
