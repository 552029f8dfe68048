// Linear-speed vertex cache optimisation. Every vertex scores by a cache
// term (its place in a simulated LRU cache: the last triangle's three
// corners a flat 0.75, then a decay to 0 at the cache's end) plus a valence
// term (2 / sqrt(triangles left)), so that lonely vertices are finished off
// early. A triangle scores the sum of its corners. The next triangle is the
// best one around the cache; only when no cached vertex has a triangle left
// is the whole list scanned, from the first triangle not yet emitted.
#include "qvk/geometry/vertex_cache_optimizer.h"

#include "qvk/core/log_mgr.h"

#include <cmath>
#include <memory>
#include <new>
#include <utility>

namespace qvk {

namespace {

constexpr std::uint32_t kValenceTableSize = 64;
constexpr std::uint16_t kNotCached = 0xFFFF;
// The cache grows by at most three vertices per step before it is cut.
constexpr std::uint32_t kCacheEntries = VERTEX_CACHE_MAX_SIZE + 3;
// Three corners of valence 1: nothing can beat it by much, stop looking.
constexpr float kGoodEnoughScore = 6.0f;

float g_cache_scores[VERTEX_CACHE_MAX_SIZE + 1][VERTEX_CACHE_MAX_SIZE];
float g_valence_scores[kValenceTableSize];

float valence_term(std::uint32_t valence) {
    return static_cast<float>(2.0 * std::pow(static_cast<double>(valence), -0.5));
}

struct TablesAtLoad {
    TablesAtLoad() { init_vertex_cache_score_tables(); }
} g_tables_at_load;

// Per vertex: where its slice of the active-triangle list starts and how
// many triangles it still has. Its cache place and its score live in their
// own arrays: the triangle scoring reads nothing but the scores.
struct VertexSlice {
    std::uint32_t start;
    std::uint32_t valence;
};

inline float score_of(std::uint32_t valence, std::uint32_t position, std::uint32_t cache_size) {
    if (valence == 0) return -1.0f;
    const float cache = position < cache_size && position < VERTEX_CACHE_MAX_SIZE
                            ? g_cache_scores[cache_size][position]
                            : 0.0f;
    return cache + (valence < kValenceTableSize ? g_valence_scores[valence] : valence_term(valence));
}

template <class Index>
bool check_input(const Index* indices, std::uint64_t index_count, std::uint64_t vertex_count,
                 std::uint64_t base_index, const Index* out, std::uint32_t cache_size, const char* name) {
    const char* why = nullptr;
    if (!indices || !out)
        why = "null index array";
    else if (index_count % 3 != 0)
        why = "index count is not a multiple of 3";
    else if (cache_size > VERTEX_CACHE_MAX_SIZE)
        why = "cache size above 64";
    else if (index_count / 3 > 0xFFFFFFFFull / 3 || vertex_count > 0xFFFFFFFFull)
        why = "more triangles or vertices than 32-bit positions hold";
    if (!why) {
        for (std::uint64_t i = 0; i < index_count; ++i) {
            std::uint64_t v = static_cast<std::uint64_t>(indices[i]) - base_index;
            if constexpr (sizeof(Index) == 2) v &= 0xFFFF;
            if (v >= vertex_count) {
                why = "an index outside the vertices";
                break;
            }
        }
    }
    if (why) LogMgr::get().tracef_error("%s() - refused: %s.", name, why);
    return why == nullptr;
}

// The core on vertex numbers (checked by the caller): order[o] receives the
// input triangle emitted at place o.
bool triangle_order(const std::uint32_t* vert, std::uint64_t index_count, std::uint64_t vertex_count,
                    std::uint32_t cache_size, std::uint32_t* order, const char* name) {
    const std::uint32_t num_triangles = static_cast<std::uint32_t>(index_count / 3);
    std::unique_ptr<VertexSlice[]> slices(new (std::nothrow) VertexSlice[vertex_count]());
    std::unique_ptr<std::uint16_t[]> positions(new (std::nothrow) std::uint16_t[vertex_count]);
    std::unique_ptr<float[]> scores(new (std::nothrow) float[vertex_count]);
    std::unique_ptr<std::uint32_t[]> active(new (std::nothrow) std::uint32_t[index_count]);
    std::unique_ptr<bool[]> processed(new (std::nothrow) bool[num_triangles]());
    if (!slices || !positions || !scores || !active || !processed) {
        LogMgr::get().tracef_error("%s() - out of memory for %lu indices.", name,
                                   static_cast<unsigned long>(index_count));
        return false;
    }
    VertexSlice* rec = slices.get();
    std::uint16_t* pos = positions.get();
    float* score = scores.get();
    // Every score the run can ask for, by valence below 64 and by cache place
    // (the cache holds at most 67 entries before it is cut): one load each.
    // On the stack: a thread-local in a shared library costs a call to reach.
    float tab[kValenceTableSize][kCacheEntries + 1];
    for (std::uint32_t v = 0; v < kValenceTableSize; ++v)
        for (std::uint32_t p = 0; p <= kCacheEntries; ++p)
            tab[v][p] = score_of(v, p, cache_size);
    auto score_at = [&tab, cache_size](std::uint32_t valence, std::uint32_t position) {
        return valence < kValenceTableSize && position <= kCacheEntries
                   ? tab[valence][position]
                   : score_of(valence, position, cache_size);
    };
    for (std::uint64_t i = 0; i < index_count; ++i)
        ++rec[vert[i]].valence;
    std::uint32_t running = 0;
    for (std::uint64_t v = 0; v < vertex_count; ++v) {
        pos[v] = kNotCached;
        rec[v].start = running;
        running += rec[v].valence;
        score[v] = score_of(rec[v].valence, kNotCached, cache_size);
        rec[v].valence = 0;
    }
    for (std::uint32_t first = 0; first < index_count; first += 3)
        for (std::uint32_t k = 0; k < 3; ++k) {
            VertexSlice& r = rec[vert[first + k]];
            active[r.start + r.valence++] = first;
        }

    auto triangle_score = [vert, score](std::uint32_t first) {
        const std::uint32_t* corner = vert + first;
        return score[corner[0]] + score[corner[1]] + score[corner[2]];
    };
    // The cache holds `length` entries, but only its live ones (vertices with
    // triangles left) are listed, in cache order. A vertex with no triangle
    // left is never a corner again and nothing reads its record: it only
    // moves the places of those behind it, which follow from the places of
    // the corners that left the list.
    std::uint32_t lists[2][kCacheEntries];
    std::uint32_t* live = lists[0];
    std::uint32_t* next_live = lists[1];
    // This step's cache in order, the vertices cut off at its end included:
    // the candidates are the triangles around all of them.
    std::uint32_t around[kCacheEntries];
    std::uint32_t live_count = 0, length = 0;
    float best_score = -1.0f;
    std::uint32_t best = 0;   // first index position of the best triangle
    std::uint32_t cursor = 0; // every triangle before it is emitted
    for (std::uint64_t o = 0; o < index_count; o += 3) {
        if (best_score < 0.0f) {
            while (processed[cursor])
                ++cursor;
            for (std::uint32_t t = cursor; t < num_triangles; ++t) {
                if (processed[t]) continue;
                const float s = triangle_score(3 * t);
                if (s > best_score) best_score = s, best = 3 * t;
                if (s >= kGoodEnoughScore) break;
            }
        }
        processed[best / 3] = true;
        order[o / 3] = best / 3;
        // The corners go to the front, a corner repeated in the triangle
        // once; those that were cached leave a gap. Unused slots hold values
        // no vertex or place compares equal to or above.
        const std::uint32_t* corner = vert + best;
        std::uint32_t front[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        std::uint32_t gap[3] = {kNotCached, kNotCached, kNotCached};
        std::uint32_t corners = 0, gaps = 0;
        for (std::uint32_t k = 0; k < 3; ++k) {
            const std::uint32_t v = corner[k];
            VertexSlice& r = rec[v];
            if (v != front[0] && v != front[1]) {
                if (pos[v] != kNotCached) gap[gaps++] = pos[v];
                front[corners++] = v;
            }
            // A corner repeated in one triangle holds one slice entry per
            // corner: each corner removes exactly one entry of this triangle.
            std::uint32_t* slice = active.get() + r.start;
            for (std::uint32_t j = 0; j < r.valence; ++j) {
                if (slice[j] != best) continue;
                slice[j] = slice[r.valence - 1];
                slice[r.valence - 1] = best;
                --r.valence;
                break;
            }
        }
        length = corners + length - gaps;
        const std::uint32_t kept = length < cache_size ? length : cache_size;
        std::uint32_t around_count = 0, next_count = 0;
        for (std::uint32_t c = 0; c < corners; ++c) {
            const std::uint32_t v = front[c];
            const std::uint32_t valence = rec[v].valence;
            score[v] = score_at(valence, c);
            pos[v] = static_cast<std::uint16_t>(c < kept ? c : kNotCached);
            around[around_count++] = v;
            next_live[next_count] = v;
            next_count += c < kept && valence != 0 ? 1u : 0u;
        }
        for (std::uint32_t c = 0; c < live_count; ++c) {
            const std::uint32_t v = live[c];
            if (v == front[0] || v == front[1] || v == front[2]) continue; // in front already
            const std::uint32_t prev = pos[v];
            const std::uint32_t place = corners + prev - (gap[0] < prev ? 1u : 0u) -
                                        (gap[1] < prev ? 1u : 0u) - (gap[2] < prev ? 1u : 0u);
            const std::uint32_t valence = rec[v].valence;
            // Vertices cut off take their score at a place beyond the cache
            // (no cache term), which is what they score outside it.
            score[v] = score_at(valence, place);
            pos[v] = static_cast<std::uint16_t>(place < kept ? place : kNotCached);
            around[around_count++] = v;
            next_live[next_count] = v;
            next_count += place < kept ? 1u : 0u;
        }
        best_score = -1.0f;
        for (std::uint32_t c = 0; c < around_count; ++c) {
            const VertexSlice& r = rec[around[c]];
            const std::uint32_t* slice = active.get() + r.start;
            for (std::uint32_t j = 0; j < r.valence; ++j) {
                const float s = triangle_score(slice[j]);
                if (s > best_score) best_score = s, best = slice[j];
            }
        }
        std::swap(live, next_live);
        live_count = next_count;
        length = kept;
    }
    return true;
}

template <class Index>
bool optimize(const Index* indices, std::uint64_t index_count, std::uint64_t vertex_count,
              std::uint64_t base_index, Index* out, std::uint32_t cache_size, const char* name) {
    if (!check_input(indices, index_count, vertex_count, base_index, out, cache_size, name)) return false;
    if (index_count == 0) return true;
    // 32-bit indices from base 0 are vertex numbers already.
    const bool direct = sizeof(Index) == 4 && base_index == 0;
    std::unique_ptr<std::uint32_t[]> vert(direct ? nullptr : new (std::nothrow) std::uint32_t[index_count]);
    std::unique_ptr<std::uint32_t[]> order(new (std::nothrow) std::uint32_t[index_count / 3]);
    if ((!direct && !vert) || !order) {
        LogMgr::get().tracef_error("%s() - out of memory for %lu indices.", name,
                                   static_cast<unsigned long>(index_count));
        return false;
    }
    for (std::uint64_t i = 0; !direct && i < index_count; ++i) {
        std::uint64_t v = static_cast<std::uint64_t>(indices[i]) - base_index;
        if constexpr (sizeof(Index) == 2) v &= 0xFFFF;
        vert[i] = static_cast<std::uint32_t>(v);
    }
    const std::uint32_t* vertices = direct ? reinterpret_cast<const std::uint32_t*>(indices) : vert.get();
    if (!triangle_order(vertices, index_count, vertex_count, cache_size, order.get(), name)) return false;
    for (std::uint64_t t = 0; t < index_count / 3; ++t)
        for (std::uint64_t k = 0; k < 3; ++k)
            out[3 * t + k] = indices[3 * static_cast<std::uint64_t>(order[t]) + k];
    return true;
}

} // namespace

void init_vertex_cache_score_tables() {
    for (std::uint32_t s = 0; s <= VERTEX_CACHE_MAX_SIZE; ++s) {
        for (std::uint32_t p = 0; p < VERTEX_CACHE_MAX_SIZE; ++p) {
            float value = 0.0f;
            if (p < s && p < 3) {
                value = 0.75f;
            } else if (p < s) {
                const float base = 1.0f - static_cast<float>(p - 3) * (1.0f / static_cast<float>(s - 3));
                value = static_cast<float>(std::pow(static_cast<double>(base), 1.5));
            }
            g_cache_scores[s][p] = value;
        }
    }
    g_valence_scores[0] = 0.0f;
    for (std::uint32_t v = 1; v < kValenceTableSize; ++v)
        g_valence_scores[v] = valence_term(v);
}

float vertex_cache_score(std::uint32_t valence, std::uint32_t position, std::uint32_t cache_size) {
    if (cache_size > VERTEX_CACHE_MAX_SIZE) cache_size = VERTEX_CACHE_MAX_SIZE;
    return score_of(valence, position, cache_size);
}

bool optimize_faces_u16(const std::uint16_t* indices, std::uint64_t index_count, std::uint64_t vertex_count,
                        std::uint64_t base_index, std::uint16_t* out, std::uint32_t cache_size) {
    return optimize(indices, index_count, vertex_count, base_index, out, cache_size, "optimize_faces_u16");
}

bool optimize_faces_u32(const std::uint32_t* indices, std::uint64_t index_count, std::uint64_t vertex_count,
                        std::uint64_t base_index, std::uint32_t* out, std::uint32_t cache_size) {
    return optimize(indices, index_count, vertex_count, base_index, out, cache_size, "optimize_faces_u32");
}

} // namespace qvk

namespace qvk {

bool vertex_cache_triangle_order(const std::uint32_t* vertices, std::uint64_t index_count,
                                 std::uint64_t vertex_count, std::uint32_t cache_size, std::uint32_t* order) {
    const char* name = "vertex_cache_triangle_order";
    if (!check_input(vertices, index_count, vertex_count, 0, order, cache_size, name)) return false;
    if (index_count == 0) return true;
    return triangle_order(vertices, index_count, vertex_count, cache_size, order, name);
}

} // namespace qvk
