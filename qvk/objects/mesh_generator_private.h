#pragma once
// What the procedural meshes share: the build steps, the store's allocation
// with counts checked in 64 bits, and writers that put vertices, faces and
// quad edges straight into the store's arrays in the width it chose.
#include "qvk/geometry/geometry_core_kinds.h"
#include "qvk/scene/mesh.h"

#include <cstdint>
#include <immintrin.h>
#include <initializer_list>
#include <limits>
#include <memory>

namespace qvk::generator {

inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kDegToRad = 0.017453292f;
inline const vec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Arrays this large do not stay in the caches anyway: the writers put them
// around the caches, as plain stores would first read every line back in.
inline constexpr std::uint64_t kStreamBytes = std::uint64_t(1) << 20;
inline bool streams(const void* array, std::uint64_t bytes) {
    return array && bytes >= kStreamBytes && reinterpret_cast<std::uintptr_t>(array) % 16 == 0;
}

// Saturating count arithmetic: a count that does not fit stays past every limit.
inline std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}
inline std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}
inline std::uint64_t count(int n) {
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

// The store, or null with a line saying which class could not build.
MeshData* store(Mesh& mesh, const char* class_name);

// False, with a line naming the class, when a size is not finite.
bool finite_sizes(Mesh& mesh, const char* class_name, std::initializer_list<float> sizes);

// What the vertex writers of the build under way saw of the positions: how
// many they wrote, the box around them and, by vertex, the positions
// themselves in a packed copy. Every generator writes each position once, so
// the bounding volume that ends the build takes the box from here when the
// writes number the vertices, and measures the sphere on the packed copy
// (a quarter of the bytes of the interleaved records); otherwise, or outside
// a build, it reads the records.
struct WrittenBounds {
    const MeshData* data = nullptr;
    std::uint64_t writes = 0;
    float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {0.0f, 0.0f, 0.0f};
    std::unique_ptr<float[]> positions; // x, y, z per vertex, for `capacity` vertices
    std::uint64_t capacity = 0;
};
WrittenBounds& written_bounds();

// The build steps every primitive shares: with the build flag set, clear it
// and generate; a failed generator ends the build. Then the bounding volume.
template <class Generate> bool build(Mesh& mesh, const char* class_name, Generate&& generate) {
    MeshData* d = store(mesh, class_name);
    if (!d) return false;
    WrittenBounds& bounds = written_bounds();
    bounds = WrittenBounds();
    if (mesh.get_build_state()) {
        mesh.update_build_state(false);
        bounds.data = d;
        if (!generate()) {
            bounds = WrittenBounds();
            return false;
        }
    }
    const bool ok = mesh.Mesh::_build();
    bounds = WrittenBounds();
    return ok;
}

// What a generator promises about the arrays it allocates: that it writes
// every vertex record whole (VertexWriter::set), every triangle and every
// quad-edge cell before anything reads them, so the store skips their
// initial values.
enum FILL : int { FILL_STORE_DEFAULTS = 0, FILL_WRITTEN_WHOLE = 1 };

// Frees the old geometry and allocates vertices and triangles (or strip
// indices). Counts past 32-bit indices are refused before anything is
// allocated; on any failure the store is left empty, never with vertices
// that have no faces.
bool allocate(Mesh& mesh, std::uint64_t vertices, std::uint64_t triangles, FILL fill = FILL_STORE_DEFAULTS);
// For generators that assemble working lists first: false, with the store's
// allocation line and the store emptied, when the vertices could never be
// allocated, so no working memory is spent on them.
bool vertices_fit(Mesh& mesh, std::uint64_t vertices);
// The same line and empty store when the working memory ran out.
bool refuse_vertices(Mesh& mesh, std::uint64_t vertices);
bool allocate_strip(Mesh& mesh, std::uint64_t vertices, std::uint64_t indices);
// 8 indices per cell after the old array is freed; false (store emptied) on failure.
bool allocate_quad_edges(Mesh& mesh, std::uint64_t cells, FILL fill = FILL_STORE_DEFAULTS);

// The bounding volume of the store's positions, read straight from its
// interleaved array (the generic path reads each through two calls).
bool bounding_volume(Mesh& mesh);

// Vertex attributes set by index; indices at or past the vertex count are
// ignored, as the store's own setters do.
class VertexWriter {
public:
    explicit VertexWriter(MeshData& data);
    ~VertexWriter();
    VertexWriter(const VertexWriter&) = delete;
    VertexWriter& operator=(const VertexWriter&) = delete;

    std::uint64_t size() const { return count_; }
    void position(std::uint64_t i, const vec3& p);
    void normal(std::uint64_t i, const vec3& n);
    void uv(std::uint64_t i, const vec4& t);
    void color(std::uint64_t i, const vec4& c);
    void set(std::uint64_t i, const vec3& p, const vec3& n, const vec4& t, const vec4& c) {
        if (vertices_ && i < count_) {
            track(i, p);
            if (stream_) {
                // Built from the fields: a wide load of a record just written
                // in pieces would wait on every piece.
                float* f = reinterpret_cast<float*>(vertices_ + i);
                _mm_stream_ps(f, _mm_setr_ps(p.x, p.y, p.z, 1.0f));
                _mm_stream_ps(f + 4, _mm_setr_ps(t.x, t.y, t.z, t.w));
                _mm_stream_ps(f + 8, _mm_setr_ps(n.x, n.y, n.z, 0.0f));
                _mm_stream_ps(f + 12, _mm_setr_ps(c.x, c.y, c.z, c.w));
                return;
            }
            vertices_[i] = {vec4(p.x, p.y, p.z, 1.0f), t, vec4(n.x, n.y, n.z, 0.0f), c};
            return;
        }
        position(i, p), normal(i, n), uv(i, t), color(i, c);
    }
    // One vertex as a generator makes it for set_run.
    struct Record {
        vec3 p, n;
        vec4 t, c;
    };
    // Vertices first .. first + n - 1 as make(k) gives them, k from 0: what
    // set() does for each, with the box of the run held in locals, which
    // stores through the records' float pointers cannot force back to memory.
    template <class Make> void set_run(std::uint64_t first, std::uint64_t n, Make&& make) {
        if (!vertices_ || !stream_ || first > count_ || n > count_ - first) {
            for (std::uint64_t k = 0; k < n; ++k) {
                const Record r = make(k);
                set(first + k, r.p, r.n, r.t, r.c);
            }
            return;
        }
        const bool tracking = tracking_;
        float* packed = positions_ ? positions_ + 3 * first : nullptr;
        float* f = reinterpret_cast<float*>(vertices_ + first);
        float l0 = lo_[0], l1 = lo_[1], l2 = lo_[2], h0 = hi_[0], h1 = hi_[1], h2 = hi_[2];
        for (std::uint64_t k = 0; k < n; ++k, f += 16) {
            const Record r = make(k);
            const vec3& p = r.p;
            if (tracking) {
                l0 = p.x < l0 ? p.x : l0, l1 = p.y < l1 ? p.y : l1, l2 = p.z < l2 ? p.z : l2;
                h0 = p.x > h0 ? p.x : h0, h1 = p.y > h1 ? p.y : h1, h2 = p.z > h2 ? p.z : h2;
                if (packed) packed[3 * k] = p.x, packed[3 * k + 1] = p.y, packed[3 * k + 2] = p.z;
            }
            _mm_stream_ps(f, _mm_setr_ps(p.x, p.y, p.z, 1.0f));
            _mm_stream_ps(f + 4, _mm_setr_ps(r.t.x, r.t.y, r.t.z, r.t.w));
            _mm_stream_ps(f + 8, _mm_setr_ps(r.n.x, r.n.y, r.n.z, 0.0f));
            _mm_stream_ps(f + 12, _mm_setr_ps(r.c.x, r.c.y, r.c.z, r.c.w));
        }
        if (!tracking) return;
        writes_ += n;
        lo_[0] = l0, lo_[1] = l1, lo_[2] = l2, hi_[0] = h0, hi_[1] = h1, hi_[2] = h2;
    }
    vec3 get_position(std::uint64_t i) const;
    vec3 get_normal(std::uint64_t i) const;
    vec4 get_uv(std::uint64_t i) const;

private:
    void track(std::uint64_t i, const vec3& p) {
        if (!tracking_) return;
        ++writes_;
        if (positions_) positions_[3 * i] = p.x, positions_[3 * i + 1] = p.y, positions_[3 * i + 2] = p.z;
        lo_[0] = p.x < lo_[0] ? p.x : lo_[0], lo_[1] = p.y < lo_[1] ? p.y : lo_[1],
        lo_[2] = p.z < lo_[2] ? p.z : lo_[2];
        hi_[0] = p.x > hi_[0] ? p.x : hi_[0], hi_[1] = p.y > hi_[1] ? p.y : hi_[1],
        hi_[2] = p.z > hi_[2] ? p.z : hi_[2];
    }
    MeshData& data_;
    Vertex* vertices_;
    std::uint64_t count_;
    bool stream_;
    bool tracking_ = false;
    float* positions_ = nullptr;
    std::uint64_t writes_ = 0;
    float lo_[3], hi_[3];
};

// Triangles in the store's index width, or raw strip indices.
class FaceWriter {
public:
    explicit FaceWriter(MeshData& data);
    ~FaceWriter();
    FaceWriter(const FaceWriter&) = delete;
    FaceWriter& operator=(const FaceWriter&) = delete;

    void set(std::uint64_t f, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        if (f >= count_) return;
        if (wide_ && stream_) {
            int* p = reinterpret_cast<int*>(wide_ + f);
            _mm_stream_si32(p, static_cast<int>(a));
            _mm_stream_si32(p + 1, static_cast<int>(b));
            _mm_stream_si32(p + 2, static_cast<int>(c));
        } else if (wide_)
            wide_[f] = {a, b, c};
        else if (narrow_)
            narrow_[f] = {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b),
                          static_cast<std::uint16_t>(c)};
    }
    // Faces f and f + 1 (f even: the pair fills 24 bytes from an 8-byte
    // boundary, three 64-bit stores where single faces take six).
    void set_pair(std::uint64_t f, std::uint32_t a0, std::uint32_t b0, std::uint32_t c0, std::uint32_t a1,
                  std::uint32_t b1, std::uint32_t c1) {
        if (!stream_ || f % 2 != 0 || f + 1 >= count_) {
            set(f, a0, b0, c0), set(f + 1, a1, b1, c1);
            return;
        }
        const auto pack = [](std::uint32_t lo, std::uint32_t hi) {
            return static_cast<long long>(std::uint64_t(hi) << 32 | lo);
        };
        auto* p = reinterpret_cast<long long*>(wide_ + f);
        _mm_stream_si64(p, pack(a0, b0));
        _mm_stream_si64(p + 1, pack(c0, a1));
        _mm_stream_si64(p + 2, pack(b1, c1));
    }
    void index(std::uint64_t k, std::uint32_t v) {
        if (raw_ && k < count_) raw_[k] = v;
    }
    // The two triangles of each of `cells` grid cells side by side, faces
    // from f (even) on: cell c's are a + c + offsets[0..2] and a + c +
    // offsets[3..5]. Two cells fill 48 bytes, three aligned 16-byte stores
    // of one add each.
    void set_row(std::uint64_t f, std::uint32_t a, std::uint64_t cells, const std::uint32_t (&offsets)[6]);

private:
    MeshData& data_;
    FaceU32* wide_;
    FaceU16* narrow_;
    std::uint32_t* raw_;
    std::uint64_t count_;
    bool stream_;
};

// The outline of a grid cell: (a, b), (b, c), (c, d), (d, a).
class QuadEdgeWriter {
public:
    explicit QuadEdgeWriter(MeshData& data)
        : edges_(data.get_quad_edges()), cells_(data.get_num_quad_edges() / 8),
          stream_(streams(edges_, cells_ * 32)) {}
    ~QuadEdgeWriter() {
        if (stream_) _mm_sfence();
    }
    QuadEdgeWriter(const QuadEdgeWriter&) = delete;
    QuadEdgeWriter& operator=(const QuadEdgeWriter&) = delete;

    void cell(std::uint64_t k, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        if (!edges_ || k >= cells_) return;
        std::uint32_t* e = edges_ + 8 * k;
        if (stream_) {
            const auto i = [](std::uint32_t v) { return static_cast<int>(v); };
            _mm_stream_si128(reinterpret_cast<__m128i*>(e), _mm_setr_epi32(i(a), i(b), i(b), i(c)));
            _mm_stream_si128(reinterpret_cast<__m128i*>(e + 4), _mm_setr_epi32(i(c), i(d), i(d), i(a)));
            return;
        }
        e[0] = a, e[1] = b, e[2] = b, e[3] = c, e[4] = c, e[5] = d, e[6] = d, e[7] = a;
    }
    // Cells k .. k + cells - 1 side by side, cell c's corners a + c +
    // corners[0..3]: each cell's two stores are one add apiece.
    void row(std::uint64_t k, std::uint32_t a, std::uint64_t cells, const std::uint32_t (&corners)[4]) {
        if (!stream_ || k > cells_ || cells > cells_ - k) {
            for (std::uint64_t c = 0; c < cells; ++c) {
                const auto b = static_cast<std::uint32_t>(a + c);
                cell(k + c, b + corners[0], b + corners[1], b + corners[2], b + corners[3]);
            }
            return;
        }
        const auto i = [](std::uint32_t v) { return static_cast<int>(v); };
        const __m128i first = _mm_setr_epi32(i(corners[0]), i(corners[1]), i(corners[1]), i(corners[2]));
        const __m128i second = _mm_setr_epi32(i(corners[2]), i(corners[3]), i(corners[3]), i(corners[0]));
        const __m128i one = _mm_set1_epi32(1);
        __m128i base = _mm_set1_epi32(i(a));
        auto* e = reinterpret_cast<__m128i*>(edges_ + 8 * k);
        for (std::uint64_t c = 0; c < cells; ++c, e += 2) {
            _mm_stream_si128(e, _mm_add_epi32(base, first));
            _mm_stream_si128(e + 1, _mm_add_epi32(base, second));
            base = _mm_add_epi32(base, one);
        }
    }

private:
    std::uint32_t* edges_;
    std::uint64_t cells_;
    bool stream_;
};

} // namespace qvk::generator
