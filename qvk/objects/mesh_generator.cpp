// The steps and writers that the procedural meshes share.
#include "qvk/objects/mesh_generator_private.h"

#include "qvk/core/log_mgr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace qvk::generator {

namespace {

// Indices are 32-bit at most, so vertex V - 1 must be one.
constexpr std::uint64_t kMaxVertices = std::uint64_t(1) << 32;

// Returns false so that callers can log and fail in one statement.
bool log_refused(Mesh& mesh, std::uint64_t vertices) {
    LogMgr::get().tracef_error("Mesh %s::%id - vertices memory allocation failed (bad alloc - %lu vertices "
                               "required).",
                               mesh.get_name(), mesh.get_id(), static_cast<unsigned long>(vertices));
    return false;
}

// The old geometry goes first, so even a count refused here leaves none of it behind.
bool allocate_vertices(Mesh& mesh, std::uint64_t vertices) {
    mesh.free_mesh_data();
    if (vertices > kMaxVertices) return log_refused(mesh, vertices);
    mesh.set_vertex_alloc_params_num_vertices(vertices);
    return mesh.alloc_vertex_data();
}

// The store's overwrite mode for the allocations of one step only: later
// allocations by the host or a copy get their initial values again.
class OverwriteScope {
public:
    // Keeps a null pointer for the default fill, which turns both constructor and destructor into
    // no-ops.
    OverwriteScope(Mesh& mesh, FILL fill)
        : data_(fill == FILL_WRITTEN_WHOLE ? mesh.get_mesh_data() : nullptr) {
        if (data_) data_->set_alloc_for_overwrite(true);
    }
    // Runs on every return path of the allocating function, so a failed allocation cannot leave
    // the mode switched on.
    ~OverwriteScope() {
        if (data_) data_->set_alloc_for_overwrite(false);
    }
    OverwriteScope(const OverwriteScope&) = delete;
    OverwriteScope& operator=(const OverwriteScope&) = delete;

private:
    MeshData* data_;
};

bool fail_empty(Mesh& mesh) {
    mesh.free_mesh_data();
    return false;
}

} // namespace

MeshData* store(Mesh& mesh, const char* class_name) {
    MeshData* d = mesh.get_mesh_data();
    if (!d) LogMgr::get().tracef_error("%s %s - no mesh data to build into.", class_name, mesh.get_name());
    return d;
}

// Stops at the first infinite or NaN size and empties the store, so that value never reaches a
// vertex. Generators call it before they allocate.
bool finite_sizes(Mesh& mesh, const char* class_name, std::initializer_list<float> sizes) {
    for (float s : sizes) {
        if (std::isfinite(s)) continue;
        LogMgr::get().tracef_error("%s %s - a build parameter is not a finite number.", class_name,
                                   mesh.get_name());
        mesh.free_mesh_data();
        return false;
    }
    return true;
}

bool vertices_fit(Mesh& mesh, std::uint64_t vertices) {
    // The store keeps its interleaved vertices in one buffer of at most 4 GiB.
    if (vertices <= kMaxVertices && mul(vertices, sizeof(Vertex)) <= 0xFFFFFFFFull) return true;
    return refuse_vertices(mesh, vertices);
}

bool refuse_vertices(Mesh& mesh, std::uint64_t vertices) {
    mesh.free_mesh_data();
    return log_refused(mesh, vertices);
}

// The scope object comes first so that it covers both the vertex and the face allocation. If the
// faces fail, fail_empty also drops the vertices just allocated.
bool allocate(Mesh& mesh, std::uint64_t vertices, std::uint64_t triangles, FILL fill) {
    const OverwriteScope scope(mesh, fill);
    if (!allocate_vertices(mesh, vertices)) return fail_empty(mesh);
    // Every index of a triangle list is below V, so only the buffer size can fail here.
    if (triangles > kMaxVertices || !mesh.alloc_face_data(triangles, false)) {
        // Tells apart the two ways into this branch: only a count refused here, without calling
        // the store, gets this line.
        if (triangles > kMaxVertices)
            LogMgr::get().tracef_error("Mesh %s - faces memory allocation failed.", mesh.get_name());
        return fail_empty(mesh);
    }
    return true;
}

// Takes a number of raw indices, not triangles, and leaves the store's initial values switched on.
bool allocate_strip(Mesh& mesh, std::uint64_t vertices, std::uint64_t indices) {
    if (!allocate_vertices(mesh, vertices)) return fail_empty(mesh);
    if (indices > kMaxVertices || !mesh.alloc_face_data_v2(indices, MESH_FACE_TRIANGLE_TYPE_STRIP)) {
        if (indices > kMaxVertices)
            LogMgr::get().tracef_error("Mesh %s - faces memory allocation failed.", mesh.get_name());
        return fail_empty(mesh);
    }
    return true;
}

bool allocate_quad_edges(Mesh& mesh, std::uint64_t cells, FILL fill) {
    const OverwriteScope scope(mesh, fill);
    MeshData* d = mesh.get_mesh_data();
    // A cell outline has four edges of two indices each. A count that saturates in mul stays above
    // the limit and is refused.
    const std::uint64_t n = mul(cells, 8);
    if (d && n <= kMaxVertices && d->alloc_quad_edge_data(n)) return true;
    if (n > kMaxVertices)
        LogMgr::get().tracef_error("Mesh %s - faces memory allocation failed.", mesh.get_name());
    return fail_empty(mesh);
}

WrittenBounds& written_bounds() {
    // One record per thread, so builds running on different threads do not mix their boxes.
    // generator::build resets it before and after each build.
    thread_local WrittenBounds bounds;
    return bounds;
}

bool bounding_volume(Mesh& mesh) {
    MeshData* d = mesh.get_mesh_data();
    const auto* v = d ? static_cast<const Vertex*>(d->get_vertex_ptr()) : nullptr;
    // The qualified name bypasses virtual dispatch; a plain call would reach the mesh's override,
    // which calls this function again without end.
    if (!v) return mesh.Mesh::_bounding_volume_compute();
    const std::uint64_t n = d->get_num_vertices();
    if (n == 0) return false;
    float lo[3] = {v[0].position.x, v[0].position.y, v[0].position.z}, hi[3] = {lo[0], lo[1], lo[2]};
    const WrittenBounds& written = written_bounds();
    // The tracked box counts only if it belongs to this store and as many positions were written
    // as there are vertices. After a partial write, or outside a build, the loop below scans the
    // records.
    const bool known = written.data == d && written.writes == n;
    if (known)
        for (int k = 0; k < 3; ++k)
            lo[k] = written.lo[k], hi[k] = written.hi[k];
    for (std::uint64_t i = 1; i < n && !known; ++i) {
        const vec4& p = v[i].position;
        lo[0] = std::min(lo[0], p.x), lo[1] = std::min(lo[1], p.y), lo[2] = std::min(lo[2], p.z);
        hi[0] = std::max(hi[0], p.x), hi[1] = std::max(hi[1], p.y), hi[2] = std::max(hi[2], p.z);
    }
    // The middle of the box: from 2 to 6 gives 2 + 4 * 0.5 = 4. The sphere radius is measured from
    // here to the farthest vertex, so it is never larger than half the box diagonal, apart from
    // rounding.
    const float c[3] = {lo[0] + (hi[0] - lo[0]) * 0.5f, lo[1] + (hi[1] - lo[1]) * 0.5f,
                        lo[2] + (hi[2] - lo[2]) * 0.5f};
    // Four running maxima: a single one waits on its last comparison at every
    // point. A NaN distance leaves a maximum as it was, as with one.
    float reach[4] = {};
    // Takes a function from vertex number to three floats, so one loop serves both the packed copy
    // and the interleaved records. Vertices left over after the groups of four go to lane 0.
    const auto sweep = [&](auto point) {
        const auto take = [&](int lane, const float* q) {
            const float dx = q[0] - c[0], dy = q[1] - c[1], dz = q[2] - c[2];
            reach[lane] = std::max(reach[lane], dx * dx + dy * dy + dz * dz);
        };
        std::uint64_t i = 0;
        for (; i + 4 <= n; i += 4)
            for (int lane = 0; lane < 4; ++lane)
                take(lane, point(i + lane));
        for (; i < n; ++i)
            take(0, point(i));
    };
    // The packed copy may be absent although the box is known, when its allocation failed; the
    // records are read then.
    const float* packed = known && written.capacity >= n ? written.positions.get() : nullptr;
    if (packed)
        sweep([packed](std::uint64_t i) { return packed + 3 * i; });
    else
        sweep([v](std::uint64_t i) { return &v[i].position.x; });
    // Squared distances are compared throughout, so a single square root is enough.
    const float r2 = std::max(std::max(reach[0], reach[1]), std::max(reach[2], reach[3]));
    BoundingVolume* bv = mesh.bounding_volume_get_ptr();
    bv->set_sphere_radius(std::sqrt(r2));
    bv->set_aabb_min(vec4(lo[0], lo[1], lo[2], 1.0f));
    bv->set_aabb_max(vec4(hi[0], hi[1], hi[2], 1.0f));
    return true;
}

// --- vertices ---------------------------------------------------------------------------------

VertexWriter::VertexWriter(MeshData& data)
    : data_(data), vertices_(static_cast<Vertex*>(data.get_vertex_ptr())), count_(data.get_num_vertices()),
      stream_(streams(vertices_, count_ * sizeof(Vertex))) {
    WrittenBounds& bounds = written_bounds();
    // Tracks only the store that the build under way has registered. Outside a build bounds.data
    // is null and nothing is recorded.
    tracking_ = vertices_ && bounds.data == &data;
    // The copy grows only when too small. The non-throwing new yields null on failure, and
    // capacity 0 then keeps positions_ null while the box is still tracked.
    if (tracking_ && bounds.capacity < count_) {
        // Without room for the copy the sphere is measured on the records.
        bounds.positions.reset(new (std::nothrow) float[3 * count_]);
        bounds.capacity = bounds.positions ? count_ : 0;
    }
    positions_ = tracking_ && bounds.capacity >= count_ ? bounds.positions.get() : nullptr;
    // A later writer in the same build carries on from the published box. With no writes yet, the
    // inverted infinite box makes the first position set both ends.
    for (int k = 0; k < 3; ++k)
        lo_[k] = bounds.writes ? bounds.lo[k] : std::numeric_limits<float>::infinity(),
        hi_[k] = bounds.writes ? bounds.hi[k] : -std::numeric_limits<float>::infinity();
    writes_ = bounds.writes;
}

VertexWriter::~VertexWriter() {
    // Streamed stores are weakly ordered; the fence puts them ahead of the stores that follow,
    // such as the flag marking the array as set.
    if (stream_) _mm_sfence();
    if (vertices_) data_.update_interleaved_vertex_array_set_state(true);
    if (!tracking_) return;
    WrittenBounds& bounds = written_bounds();
    // The totals live in the writer until now, so bounding_volume sees them only after the writer
    // has been destroyed.
    bounds.writes = writes_;
    for (int k = 0; k < 3; ++k)
        bounds.lo[k] = lo_[k], bounds.hi[k] = hi_[k];
}

// Writes straight into the interleaved array if there is one, otherwise through the store's
// setter. Each call for a valid index adds to the write count, so setting a vertex twice counts
// twice.
void VertexWriter::position(std::uint64_t i, const vec3& p) {
    if (vertices_) {
        if (i >= count_) return;
        track(i, p);
        vertices_[i].position = vec4(p.x, p.y, p.z, 1.0f);
        return;
    }
    data_.set_position(i, p);
}

void VertexWriter::normal(std::uint64_t i, const vec3& n) {
    if (vertices_) {
        // w is 0 for a direction, where position() stores 1 for a point.
        if (i < count_) vertices_[i].normal = vec4(n.x, n.y, n.z, 0.0f);
        return;
    }
    data_.set_normal(i, n);
}

void VertexWriter::uv(std::uint64_t i, const vec4& t) {
    if (vertices_) {
        if (i < count_) vertices_[i].uv0 = t;
        return;
    }
    data_.set_uv0(i, t);
}

void VertexWriter::color(std::uint64_t i, const vec4& c) {
    if (vertices_) {
        if (i < count_) vertices_[i].color = c;
        return;
    }
    data_.set_color(i, c);
}

vec3 VertexWriter::get_position(std::uint64_t i) const {
    return data_.get_position(i);
}

vec3 VertexWriter::get_normal(std::uint64_t i) const {
    return data_.get_normal_vec3(i);
}

vec4 VertexWriter::get_uv(std::uint64_t i) const {
    return data_.get_uv0(i);
}

// --- faces ------------------------------------------------------------------------------------

FaceWriter::FaceWriter(MeshData& data)
    : data_(data), wide_(data.get_faces_u32()), narrow_(data.get_faces_u16()), raw_(data.get_raw_indices()),
      count_(data.get_num_faces()), stream_(streams(wide_, count_ * sizeof(FaceU32))) {}

// Writes a leading pair if alignment needs one, then two cells at a time with vector stores, then
// whatever is left through set_pair.
void FaceWriter::set_row(std::uint64_t f, std::uint32_t a, std::uint64_t cells,
                         const std::uint32_t (&offsets)[6]) {
    const auto pair = [&](std::uint64_t c) {
        const auto b = static_cast<std::uint32_t>(a + c);
        set_pair(f + 2 * c, b + offsets[0], b + offsets[1], b + offsets[2], b + offsets[3], b + offsets[4],
                 b + offsets[5]);
    };
    std::uint64_t c = 0;
    // The range test covers the whole row at once, because the vector loop has no check per face.
    // f <= count_ comes before the subtraction, which would otherwise wrap round.
    const bool vectors = stream_ && f % 2 == 0 && f <= count_ && cells <= (count_ - f) / 2;
    // Faces from a multiple of 4 on start on a 16-byte boundary.
    if (vectors && f % 4 != 0 && cells > 0) pair(c++);
    if (vectors) {
        const auto i = [](std::uint32_t v) { return static_cast<int>(v); };
        const std::uint32_t* o = offsets;
        // Three vectors hold the twelve indices of two neighbouring cells, the second cell's each
        // one higher. With offsets {0, 7, 1, 1, 7, 8} and base 10 they give 10, 17, 11, 11, 17, 18
        // and then 11, 18, 12, 12, 18, 19.
        const __m128i first = _mm_setr_epi32(i(o[0]), i(o[1]), i(o[2]), i(o[3]));
        const __m128i middle = _mm_setr_epi32(i(o[4]), i(o[5]), i(o[0] + 1), i(o[1] + 1));
        const __m128i last = _mm_setr_epi32(i(o[2] + 1), i(o[3] + 1), i(o[4] + 1), i(o[5] + 1));
        const __m128i two = _mm_set1_epi32(2);
        // Includes c, which is already 1 if the leading pair was written.
        __m128i base = _mm_set1_epi32(i(static_cast<std::uint32_t>(a + c)));
        auto* p = reinterpret_cast<__m128i*>(wide_ + f + 2 * c);
        for (; c + 2 <= cells; c += 2, p += 3) {
            _mm_stream_si128(p, _mm_add_epi32(base, first));
            _mm_stream_si128(p + 1, _mm_add_epi32(base, middle));
            _mm_stream_si128(p + 2, _mm_add_epi32(base, last));
            base = _mm_add_epi32(base, two);
        }
    }
    // Handles the odd last cell, or the whole row when the vector path was not taken; set_pair and
    // set then check each face against the count.
    for (; c < cells; ++c)
        pair(c);
}

FaceWriter::~FaceWriter() {
    // The fence comes before the flag, so the faces are not marked as set ahead of their streamed
    // indices.
    if (stream_) _mm_sfence();
    data_.ib_update_faces_list_set_state(true);
}

} // namespace qvk::generator
