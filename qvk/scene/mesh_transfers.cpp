// Mesh operations for GPU-side simulation and processing: vertex particles
// with border pinning, attribute updates, transfers between GpuBuffers, host
// arrays, the store and the mesh's own vertex buffer, and voxelising on our
// voxeliser.
//
// Every transfer checks all of its ranges before it writes a byte, so a size
// that does not fit changes nothing.
#include "qvk/scene/mesh.h"

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/gpu_buffer.h"
#include "qvk/gpu/gpu_buffer_data.h"
#include "qvk/gpu/renderer.h"
#include "qvk/support/voxelizer/voxelizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace qvk {

namespace {

// Byte size of one attribute value. It is the packed stride when a caller gives stride 0, and the
// step between fields of an interleaved record. The transfers below share one pattern: get the
// store, map the source and target through the two view classes, ask region_of where the attribute
// lives, check the ranges, then copy.
constexpr std::uint64_t kVec4Bytes = sizeof(vec4);

// Subtracting from length rather than adding offset and bytes keeps huge values from wrapping past
// the test. With length 64, offset 48 and 16 bytes fit; offset 56 leaves 8, so they do not.
bool fits(std::uint64_t offset, std::uint64_t bytes, std::uint64_t length) {
    return offset <= length && bytes <= length - offset;
}

// Bytes [offset, offset + count x step) minus the unused tail of the last element.
std::uint64_t span(std::uint64_t count, std::uint64_t step, std::uint64_t element) {
    // Three elements of 16 bytes at step 64 need 2 x 64 + 16 = 144 bytes, not 192, so a buffer
    // that ends right after the last element is accepted. Zero is handled apart because count - 1
    // would wrap.
    return count ? (count - 1) * step + element : 0;
}

// A GpuBuffer's bytes for one transfer: the mapping it has, or one made here
// and undone when the view goes.
class BufferView {
public:
    // Takes an existing mapping as it is, whatever access was asked for, and maps only when there
    // is none. Without a mapping and without a renderer the view stays empty and tests false.
    BufferView(Renderer* renderer, GpuBuffer* buffer, const char* access) : renderer_(renderer), buffer_(buffer) {
        GpuBufferData* d = buffer->get_data();
        if (d->mapped_ptr) {
            ptr_ = static_cast<std::uint8_t*>(d->mapped_ptr);
        } else if (renderer) {
            ptr_ = static_cast<std::uint8_t*>(buffer->map(renderer, access));
            // Set only when this view made the mapping, so the destructor leaves a mapping that
            // was there before in place.
            mapped_here_ = ptr_ != nullptr;
        }
        if (ptr_) length_ = buffer->get_mapped_length();
    }
    ~BufferView() {
        if (mapped_here_) buffer_->unmap(renderer_);
    }
    // A copy would unmap the same buffer a second time.
    BufferView(const BufferView&) = delete;
    BufferView& operator=(const BufferView&) = delete;

    explicit operator bool() const { return ptr_ != nullptr; }
    // Callers get a pointer only for a range that lies wholly inside the mapping; null stands for
    // both no mapping and a range that does not fit.
    std::uint8_t* at(std::uint64_t offset, std::uint64_t bytes) const {
        return ptr_ && fits(offset, bytes, length_) ? ptr_ + offset : nullptr;
    }

private:
    Renderer* renderer_;
    GpuBuffer* buffer_;
    std::uint8_t* ptr_ = nullptr;
    std::uint64_t length_ = 0;
    bool mapped_here_ = false;
};

// The mesh's own vertex buffer mapped for writing. It is bound first unless
// the API binds nothing to map (4.5 and later: direct state access).
class OwnVertexBuffer {
public:
    // A null renderer is how callers ask for no mapping at all: they pass one when to_gpu is
    // false, and the object then does nothing in either constructor or destructor.
    OwnVertexBuffer(Renderer* renderer, GeometryCore* data) : renderer_(renderer), record_(data->vb()) {
        if (!renderer || !record_->is_allocated()) return;
        const std::pair<int, int> version(renderer->get_version_major(), renderer->get_version_minor());
        // Pairs compare the major number first, so 3.3 and 4.4 bind while 4.5 and 5.0 do not.
        bound_here_ = version < std::pair<int, int>(4, 5);
        if (bound_here_) renderer->gpu_buffer_bind(record_);
        ptr_ = static_cast<std::uint8_t*>(renderer->gpu_buffer_map(record_, "GL_WRITE_ONLY"));
        length_ = record_->size;
    }
    // Unmapping comes before unbinding because, before direct state access, the unmap call acts on
    // the buffer that is currently bound. Each step is undone only if it was done, so a failed map
    // still gets its unbind.
    ~OwnVertexBuffer() {
        if (ptr_) renderer_->gpu_buffer_unmap(record_);
        if (bound_here_) renderer_->gpu_buffer_unbind(record_);
    }
    OwnVertexBuffer(const OwnVertexBuffer&) = delete;
    OwnVertexBuffer& operator=(const OwnVertexBuffer&) = delete;

    explicit operator bool() const { return ptr_ != nullptr; }
    std::uint8_t* at(std::uint64_t offset, std::uint64_t bytes) const {
        return ptr_ && fits(offset, bytes, length_) ? ptr_ + offset : nullptr;
    }

private:
    Renderer* renderer_;
    GpuBufferData* record_;
    std::uint8_t* ptr_ = nullptr;
    std::uint64_t length_ = 0;
    bool bound_here_ = false;
};

// A store with both kinds of vertex data counts as interleaved here, so separate arrays are used
// only when there are no interleaved records.
bool separate_layout(const GeometryCore* d) {
    return d->has_separate_vertex_arrays() && !d->has_interleaved_vertices();
}

// Where attribute `type` lives in the vertex buffer the renderer uploads:
// a field of every interleaved record, or the array's own block after the
// interleaved records and the arrays before it.
struct Region {
    std::uint64_t offset = 0;
    std::uint64_t stride = 0;
    std::uint64_t count = 0;
    std::uint64_t first = 0; // the array's update-range start (0 for records)
};

// Fills r for either layout, or returns false when the separate array is missing, empty or not
// made of vec4 elements. With separate arrays of 100 vec4 each and 16-byte vec4s, type 2 starts
// 3200 bytes after the interleaved block.
bool region_of(const GeometryCore* d, int type, Region& r) {
    if (!separate_layout(d)) {
        // Fields are addressed by the numeric value of the attribute type, so type 2 sits 32 bytes
        // into each record with 16-byte vec4s. The enum order and the leading fields of Vertex
        // must stay in step.
        r.offset = kVec4Bytes * static_cast<std::uint64_t>(type), r.stride = sizeof(Vertex);
        r.count = d->get_num_vertices(), r.first = 0;
        return true;
    }
    const VertexAttribArray* a = d->get_vertex_attrib_array(static_cast<std::uint64_t>(type));
    if (!a || !a->get_data_ptr() || a->get_element_size() != static_cast<int>(kVec4Bytes)) return false;
    r.offset = d->get_interleaved_vertex_array_size();
    // Arrays are laid end to end in type order, so the sizes of those before this one add up to
    // its start. A missing array takes no room.
    for (int k = 0; k < type; ++k)
        if (const VertexAttribArray* before = d->get_vertex_attrib_array(static_cast<std::uint64_t>(k)))
            r.offset += before->get_size_bytes();
    r.stride = kVec4Bytes, r.count = a->get_num_elements(), r.first = a->get_update_range_first();
    return true;
}

// Writes through the store's setters, which lets the callers ignore the layout. They run
// kept_attribute first, so the default branch is not reached from the transfers.
bool set_attrib(GeometryCore* d, int type, std::uint64_t i, const vec4& v) {
    switch (type) {
    case VERTEX_ATTRIB_TYPE_POSITION:
        return d->set_position(i, v);
    case VERTEX_ATTRIB_TYPE_UV0:
        return d->set_uv0(i, v);
    case VERTEX_ATTRIB_TYPE_NORMAL:
        return d->set_normal(i, v);
    case VERTEX_ATTRIB_TYPE_COLOR:
        return d->set_color(i, v);
    default:
        return false;
    }
}

// Colour is the default branch, so any other type would also read colour; callers must pass
// kept_attribute first.
vec4 get_attrib(GeometryCore* d, int type, std::uint64_t i) {
    switch (type) {
    case VERTEX_ATTRIB_TYPE_POSITION:
        return d->get_position_4f(i);
    case VERTEX_ATTRIB_TYPE_UV0:
        return d->get_uv0(i);
    case VERTEX_ATTRIB_TYPE_NORMAL:
        return d->get_normal(i);
    default:
        return d->get_color(i);
    }
}

// The store's copy changed: the next draw sends it again.
void mark_for_upload(GeometryCore* d, int type) {
    // The interleaved flag is raised in both layouts; with separate arrays the one array that
    // changed is flagged as well.
    d->update_interleaved_vertex_array_set_state(true);
    if (!separate_layout(d)) return;
    if (VertexAttribArray* a = d->get_vertex_attrib_array(static_cast<std::uint64_t>(type))) a->update_needed(true);
}

// Copying bytes avoids reading a vec4 through a pointer that may not be aligned for it, as caller
// offsets and strides are arbitrary.
vec4 load_vec4(const std::uint8_t* p) {
    vec4 v;
    std::memcpy(&v.x, p, kVec4Bytes);
    return v;
}

} // namespace

// Hands the values to the store's updater for the type. UV1 and tangent are accepted here, unlike
// in the transfers below, which go through kept_attribute.
bool Mesh::update_vertex_attrib_buffer(VERTEX_ATTRIB_TYPE type, vec4* data) {
    MeshData* d = store("update_vertex_attrib_buffer");
    if (!d || !data) return false;
    switch (type) {
    case VERTEX_ATTRIB_TYPE_POSITION:
        return d->update_position_buffer(data);
    case VERTEX_ATTRIB_TYPE_UV0:
        return d->update_uv0_buffer(data);
    case VERTEX_ATTRIB_TYPE_NORMAL:
        return d->update_normal_buffer(data);
    case VERTEX_ATTRIB_TYPE_COLOR:
        return d->update_color_buffer(data);
    case VERTEX_ATTRIB_TYPE_UV1:
        return d->update_uv1_buffer(data);
    case VERTEX_ATTRIB_TYPE_TANGENT:
        return d->update_tangent_buffer(data);
    }
    return false;
}

// Like the full update but for a range, passed on as given: first and count are not checked here.
// Tangent has no range form and returns false.
bool Mesh::update_vertex_attrib_sub_buffer(VERTEX_ATTRIB_TYPE type, vec4* data, std::uint64_t first,
                                           std::uint64_t count) {
    MeshData* d = store("update_vertex_attrib_sub_buffer");
    if (!d || !data) return false;
    switch (type) {
    case VERTEX_ATTRIB_TYPE_POSITION:
        return d->update_position_subbuffer(data, first, count);
    case VERTEX_ATTRIB_TYPE_UV0:
        return d->update_uv0_subbuffer(data, first, count);
    case VERTEX_ATTRIB_TYPE_NORMAL:
        return d->update_normal_subbuffer(data, first, count);
    case VERTEX_ATTRIB_TYPE_COLOR:
        return d->update_color_subbuffer(data, first, count);
    case VERTEX_ATTRIB_TYPE_UV1:
        return d->update_uv1_subbuffer(data, first, count);
    default:
        return false;
    }
}

namespace {

// False with a line for the attributes the store keeps no array for.
bool kept_attribute(const Mesh* mesh, int type, const char* operation) {
    // A range test, so it relies on position, UV0, normal and colour lying together in the enum
    // with position lowest and colour highest.
    if (type >= VERTEX_ATTRIB_TYPE_POSITION && type <= VERTEX_ATTRIB_TYPE_COLOR) return true;
    LogMgr::get().tracef_error("Mesh %s (%d): %s() - attribute %d has no array in the store.", mesh->get_name(),
                               mesh->get_id(), operation, type);
    return false;
}

// Logs the reason and returns false, so a check can log and leave in one statement.
bool refuse(const Mesh* mesh, const char* operation, const char* why) {
    LogMgr::get().tracef_error("Mesh %s (%d): %s() - %s.", mesh->get_name(), mesh->get_id(), operation, why);
    return false;
}

} // namespace

// Copies one attribute from a buffer into the store, the mesh's vertex buffer or both. Two modes
// exist: per vertex, which reads one vec4 every step bytes and ignores size, and a packed block
// copy of size bytes for the GPU side of separate arrays. The store side is per vertex in both.
bool Mesh::vertices_attrib_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int offset, int stride,
                                           std::uint64_t size, VERTEX_ATTRIB_TYPE type, bool to_cpu,
                                           bool to_gpu) {
    static const char* const op = "vertices_attrib_from_gpu_buffer";
    MeshData* d = store(op);
    if (!d || !buffer || !kept_attribute(this, type, op)) return false;
    if (offset < 0 || stride < 0) return refuse(this, op, "negative offset or stride");
    const std::uint64_t n = d->get_num_vertices();
    const std::uint64_t step = stride ? static_cast<std::uint64_t>(stride) : kVec4Bytes;
    // A single block copy is possible only if source and target are both tightly packed.
    // Interleaved records have other fields between the values, and a non-zero stride may leave
    // gaps in the source.
    const bool packed_copy = separate_layout(d) && stride == 0;
    BufferView src(renderer, buffer, "GL_READ_ONLY");
    if (!src) return refuse(this, op, "the source buffer cannot be mapped");
    // Null here is not yet an error: a packed GPU-only copy is ruled by size and may cover fewer
    // bytes than all the vertices need.
    const std::uint8_t* per_vertex = src.at(static_cast<std::uint64_t>(offset), span(n, step, kVec4Bytes));
    if ((to_cpu || (to_gpu && !packed_copy)) && !per_vertex)
        return refuse(this, op, "the source buffer is smaller than the vertices");
    Region region;
    std::uint8_t* dst = nullptr;
    const std::uint8_t* block = nullptr;
    // Declared after src, so it is unmapped and unbound before the source mapping is released.
    OwnVertexBuffer vb(to_gpu ? renderer : nullptr, d);
    if (to_gpu) {
        if (!region_of(d, type, region)) return refuse(this, op, "the store has no such array");
        if (!vb) return refuse(this, op, "the mesh's vertex buffer cannot be mapped");
        if (packed_copy) {
            block = src.at(static_cast<std::uint64_t>(offset), size);
            // Bytes from the start of the update range to the end of the array. The min keeps a
            // start beyond the end from wrapping: count 100 and first 90 leave 10 elements, 160
            // bytes at 16 each, while first 120 leaves none.
            const std::uint64_t room = (region.count - std::min(region.first, region.count)) * kVec4Bytes;
            dst = size <= room ? vb.at(region.offset + region.first * kVec4Bytes, size) : nullptr;
            if (!block || !dst) return refuse(this, op, "the size does not fit the source or the array");
        } else {
            // Interleaved regions report the vertex count itself, so this can only fail for a
            // separate array.
            if (n > region.count) return refuse(this, op, "the array is shorter than the vertices");
            dst = vb.at(region.offset, span(n, region.stride, kVec4Bytes));
            if (!dst) return refuse(this, op, "the mesh's vertex buffer is too small");
        }
    }
    // All checks are done by now, so neither copy below has a failure path that could leave one
    // side changed and the other not.
    if (to_cpu) {
        for (std::uint64_t i = 0; i < n; ++i)
            set_attrib(d, type, i, load_vec4(per_vertex + i * step));
        mark_for_upload(d, type);
    }
    if (to_gpu) {
        if (packed_copy) {
            std::memcpy(dst, block, size);
        } else {
            // Writes one vec4 into each record or element and leaves the other fields of an
            // interleaved record as they are.
            for (std::uint64_t i = 0; i < n; ++i)
                std::memcpy(dst + i * region.stride, per_vertex + i * step, kVec4Bytes);
        }
    }
    return true;
}

bool Mesh::vertices_position_from_gpu_buffer(Renderer* r, GpuBuffer* b, int offset, int stride, std::uint64_t size,
                                             bool to_cpu, bool to_gpu) {
    return vertices_attrib_from_gpu_buffer(r, b, offset, stride, size, VERTEX_ATTRIB_TYPE_POSITION, to_cpu, to_gpu);
}

bool Mesh::vertices_uv0_from_gpu_buffer(Renderer* r, GpuBuffer* b, int offset, int stride, std::uint64_t size,
                                        bool to_cpu, bool to_gpu) {
    return vertices_attrib_from_gpu_buffer(r, b, offset, stride, size, VERTEX_ATTRIB_TYPE_UV0, to_cpu, to_gpu);
}

bool Mesh::vertices_normal_from_gpu_buffer(Renderer* r, GpuBuffer* b, int offset, int stride, std::uint64_t size,
                                           bool to_cpu, bool to_gpu) {
    return vertices_attrib_from_gpu_buffer(r, b, offset, stride, size, VERTEX_ATTRIB_TYPE_NORMAL, to_cpu, to_gpu);
}

bool Mesh::vertices_color_from_gpu_buffer(Renderer* r, GpuBuffer* b, int offset, int stride, std::uint64_t size,
                                          bool to_cpu, bool to_gpu) {
    return vertices_attrib_from_gpu_buffer(r, b, offset, stride, size, VERTEX_ATTRIB_TYPE_COLOR, to_cpu, to_gpu);
}

// Same targets as the GpuBuffer version, but the source is a packed host array of four floats per
// value. The caller must supply at least as many values as are used, since the array's length
// cannot be checked.
bool Mesh::vertices_attrib_from_vec4_buffer(Renderer* renderer, float* data, int count, VERTEX_ATTRIB_TYPE type,
                                            bool to_cpu, bool to_gpu) {
    static const char* const op = "vertices_attrib_from_vec4_buffer";
    MeshData* d = store(op);
    if (!d || !data || !kept_attribute(this, type, op)) return false;
    // The clamp to zero must come before the cast, as a negative int would become a huge unsigned
    // count. With 1200 vertices, -5 gives 0 and 5000 gives 1200.
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(count, 0)),
                                                    d->get_num_vertices());
    Region region;
    std::uint8_t* dst = nullptr;
    OwnVertexBuffer vb(to_gpu ? renderer : nullptr, d);
    if (to_gpu) {
        if (!region_of(d, type, region)) return refuse(this, op, "the store has no such array");
        if (!vb) return refuse(this, op, "the mesh's vertex buffer cannot be mapped");
        // For interleaved records first is 0 and count is the vertex count, so the clamp above
        // already satisfies this; it matters for arrays with an update range.
        if (region.first + n > region.count) return refuse(this, op, "the values do not fit the array");
        dst = vb.at(region.offset + region.first * region.stride,
                    span(n, region.stride, kVec4Bytes));
        // With no values the loop writes nothing, so a null target is not an error then.
        if (!dst && n) return refuse(this, op, "the mesh's vertex buffer is too small");
    }
    const auto* values = reinterpret_cast<const std::uint8_t*>(data);
    if (to_cpu) {
        for (std::uint64_t i = 0; i < n; ++i)
            set_attrib(d, type, i, load_vec4(values + i * kVec4Bytes));
        mark_for_upload(d, type);
    }
    if (to_gpu)
        for (std::uint64_t i = 0; i < n; ++i)
            std::memcpy(dst + i * region.stride, values + i * kVec4Bytes, kVec4Bytes);
    return true;
}

bool Mesh::vertices_position_from_vec4_buffer(Renderer* r, float* data, int count, bool to_cpu, bool to_gpu) {
    return vertices_attrib_from_vec4_buffer(r, data, count, VERTEX_ATTRIB_TYPE_POSITION, to_cpu, to_gpu);
}

bool Mesh::vertices_color_from_vec4_buffer(Renderer* r, float* data, int count, bool to_cpu, bool to_gpu) {
    return vertices_attrib_from_vec4_buffer(r, data, count, VERTEX_ATTRIB_TYPE_COLOR, to_cpu, to_gpu);
}

// Narrows to float in a temporary array and passes it on. The attribute check is left to the float
// version, which logs under its own name.
bool Mesh::vertices_attrib_from_vec4d_buffer(Renderer* renderer, double* data, int count, VERTEX_ATTRIB_TYPE type,
                                             bool to_cpu, bool to_gpu) {
    MeshData* d = store("vertices_attrib_from_vec4d_buffer");
    if (!d || !data) return false;
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(count, 0)),
                                                    d->get_num_vertices());
    // Sized from the clamped count, so no more than n x 4 doubles are read; two values take eight.
    std::vector<float> values(n * 4);
    for (std::uint64_t k = 0; k < n * 4; ++k)
        values[k] = static_cast<float>(data[k]);
    return vertices_attrib_from_vec4_buffer(renderer, values.data(), static_cast<int>(n), type, to_cpu, to_gpu);
}

bool Mesh::vertices_position_from_vec4d_buffer(Renderer* r, double* data, int count, bool to_cpu, bool to_gpu) {
    return vertices_attrib_from_vec4d_buffer(r, data, count, VERTEX_ATTRIB_TYPE_POSITION, to_cpu, to_gpu);
}

// With stride 0 and interleaved vertices, whole records are written and type does not select
// anything. In the other cases one vec4 of the chosen attribute goes out every step bytes.
bool Mesh::vertices_attrib_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int offset, int stride,
                                         VERTEX_ATTRIB_TYPE type) {
    static const char* const op = "vertices_attrib_to_gpu_buffer";
    MeshData* d = store(op);
    if (!d || !buffer || !kept_attribute(this, type, op)) return false;
    if (offset < 0 || stride < 0) return refuse(this, op, "negative offset or stride");
    const std::uint64_t n = d->get_num_vertices();
    const bool records = stride == 0 && !separate_layout(d);
    // For 10 vertices and 16-byte vec4s, a stride of 64 needs 9 x 64 + 16 = 592 bytes, and stride
    // 0 with separate arrays needs 160.
    const std::uint64_t step = records ? sizeof(Vertex) : (stride ? static_cast<std::uint64_t>(stride) : kVec4Bytes);
    BufferView view(renderer, buffer, "GL_WRITE_ONLY");
    if (!view) return refuse(this, op, "the buffer cannot be mapped");
    std::uint8_t* dst = view.at(static_cast<std::uint64_t>(offset), span(n, step, records ? sizeof(Vertex) : kVec4Bytes));
    if (!dst && n) return refuse(this, op, "the buffer is smaller than the vertices");
    if (records) {
        d->interleaved_vertex_array_to_memory(dst);
        return true;
    }
    // Bytes between the values are not touched, so several attributes can be written into one
    // buffer by repeated calls with different offsets.
    for (std::uint64_t i = 0; i < n; ++i) {
        const vec4 v = get_attrib(d, type, i);
        std::memcpy(dst + i * step, &v.x, kVec4Bytes);
    }
    return true;
}

bool Mesh::vertices_position_to_gpu_buffer(Renderer* r, GpuBuffer* b, int offset, int stride) {
    return vertices_attrib_to_gpu_buffer(r, b, offset, stride, VERTEX_ATTRIB_TYPE_POSITION);
}

bool Mesh::vertices_uv0_to_gpu_buffer(Renderer* r, GpuBuffer* b, int offset, int stride) {
    return vertices_attrib_to_gpu_buffer(r, b, offset, stride, VERTEX_ATTRIB_TYPE_UV0);
}

bool Mesh::vertices_normal_to_gpu_buffer(Renderer* r, GpuBuffer* b, int offset, int stride) {
    return vertices_attrib_to_gpu_buffer(r, b, offset, stride, VERTEX_ATTRIB_TYPE_NORMAL);
}

bool Mesh::vertices_color_to_gpu_buffer(Renderer* r, GpuBuffer* b, int offset, int stride) {
    return vertices_attrib_to_gpu_buffer(r, b, offset, stride, VERTEX_ATTRIB_TYPE_COLOR);
}

// Copies raw bytes from the start of the vertex block without looking at fields, so the source
// must already hold the record layout. Size may be less than the whole block, in which case the
// remaining bytes keep their values.
bool Mesh::vertices_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int offset, std::uint64_t size,
                                    bool to_cpu, bool to_gpu) {
    static const char* const op = "vertices_from_gpu_buffer";
    MeshData* d = store(op);
    if (!d || !buffer || !d->has_interleaved_vertices()) return false;
    if (offset < 0) return refuse(this, op, "negative offset");
    BufferView src(renderer, buffer, "GL_READ_ONLY");
    if (!src) return refuse(this, op, "the source buffer cannot be mapped");
    const std::uint8_t* block = src.at(static_cast<std::uint64_t>(offset), size);
    if (!block) return refuse(this, op, "the size does not fit the source buffer");
    // The store and the GPU buffer are measured separately, each only when it is a target.
    if (to_cpu && size > d->get_interleaved_vertex_array_size())
        return refuse(this, op, "the size is larger than the vertices");
    OwnVertexBuffer vb(to_gpu ? renderer : nullptr, d);
    std::uint8_t* dst = nullptr;
    if (to_gpu) {
        if (!vb) return refuse(this, op, "the mesh's vertex buffer cannot be mapped");
        dst = vb.at(0, size);
        if (!dst) return refuse(this, op, "the size is larger than the mesh's vertex buffer");
    }
    if (to_cpu) {
        std::memcpy(d->get_vertex_ptr(), block, size);
        // The memcpy bypasses the store's setters, so the upload flag has to be raised by hand.
        d->update_interleaved_vertex_array_set_state(true);
    }
    if (to_gpu) std::memcpy(dst, block, size);
    return true;
}

// The room needed comes from the store's total vertex size, not from the caller, and the whole of
// it is written.
bool Mesh::vertices_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int offset, std::uint64_t) {
    static const char* const op = "vertices_to_gpu_buffer";
    MeshData* d = store(op);
    if (!d || !buffer || !d->has_interleaved_vertices()) return false;
    if (offset < 0) return refuse(this, op, "negative offset");
    BufferView view(renderer, buffer, "GL_WRITE_ONLY");
    if (!view) return refuse(this, op, "the buffer cannot be mapped");
    std::uint8_t* dst = view.at(static_cast<std::uint64_t>(offset), d->get_total_vertex_buffer_size());
    if (!dst) return refuse(this, op, "the buffer is smaller than the vertex data");
    return d->vertex_arrays_to_memory(dst);
}

vec4* Mesh::get_vertex_particles() {
    MeshData* d = store("get_vertex_particles");
    return d ? d->get_vertex_particles() : nullptr;
}

// An index past the end, or a mesh without particles, is ignored without a message.
void Mesh::set_vertex_particle(std::uint64_t i, const vec4& v) {
    vec4* p = get_vertex_particles();
    if (p && i < data_->get_num_vertices()) p[i] = v;
}

void Mesh::set_vertex_particle_w(std::uint64_t i, float w) {
    vec4* p = get_vertex_particles();
    if (p && i < data_->get_num_vertices()) p[i].w = w;
}

// Overwrites w for all particles, including those pinned with 0 by the attach methods. Call it
// before them, not after.
void Mesh::set_vertices_particle_w(float w) {
    vec4* p = get_vertex_particles();
    if (!p) return;
    for (std::uint64_t i = 0; i < data_->get_num_vertices(); ++i)
        p[i].w = w;
}

// Copies all four components, so w is replaced and earlier pins are lost. The attach methods
// measure the particles, not the positions, so run this first when the positions have changed.
bool Mesh::update_vertex_particle_from_position() {
    vec4* p = get_vertex_particles();
    if (!p) return false;
    for (std::uint64_t i = 0; i < data_->get_num_vertices(); ++i)
        p[i] = data_->get_position_4f(i);
    return true;
}

namespace {

struct Extent {
    // Indexed by vec4 axis; w is unused.
    float lo[4] = {1e8f, 1e8f, 1e8f, 1e8f};
    // Starting with lo above hi lets the first ordinary coordinate replace both. With no particles
    // the extent stays inverted.
    float hi[4] = {-1e8f, -1e8f, -1e8f, -1e8f};
};

Extent extent_of(const vec4* p, std::uint64_t n) {
    Extent e;
    for (std::uint64_t i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a) {
            // Both comparisons are false for NaN, so such a coordinate does not enter the extent.
            const float v = p[i][a];
            if (v < e.lo[a]) e.lo[a] = v;
            if (v > e.hi[a]) e.hi[a] = v;
        }
    return e;
}

} // namespace

// Pins by setting w to 0 on the chosen faces of the particles' bounding box. It only adds pins and
// never clears one. Mask 5 is 1 + 4: smallest x and smallest z.
bool Mesh::vertex_particle_attach_border(int borders) {
    vec4* p = get_vertex_particles();
    if (!p) return false;
    const std::uint64_t n = data_->get_num_vertices();
    const Extent e = extent_of(p, n);
    // Bit, axis, smallest (true) or largest.
    struct Border {
        int bit, axis;
        bool smallest;
    };
    static const Border kBorders[] = {{1, 0, true}, {2, 0, false}, {4, 2, true},
                                      {8, 2, false}, {16, 1, true}, {32, 1, false}};
    for (const Border& b : kBorders) {
        if (!(borders & b.bit)) continue;
        for (std::uint64_t i = 0; i < n; ++i) {
            const float v = p[i][b.axis];
            // Exact comparison works because the limits are copies of these same floats; a
            // particle just inside the edge is not pinned. On a sheet flat in y both y limits are
            // equal, so bit 16 or 32 pins every particle.
            if (b.smallest ? v <= e.lo[b.axis] : v >= e.hi[b.axis]) p[i].w = 0.0f;
        }
    }
    return true;
}

// Pins corners rather than whole edges. For x and z both from 0 to 10, bit 1 pins (0, 0) and (0,
// 10), and mask 3 pins all four corners. Bits 16 and 32 have no effect.
bool Mesh::vertex_particle_attach_border_two_points(int borders) {
    vec4* p = get_vertex_particles();
    if (!p) return false;
    const std::uint64_t n = data_->get_num_vertices();
    const Extent e = extent_of(p, n);
    // Tests whether a particle lies on one limit of an axis. Being a corner means passing it for
    // the border's axis and for either end of the other axis.
    auto at = [&](const vec4& v, int axis, bool smallest) {
        return smallest ? v[axis] <= e.lo[axis] : v[axis] >= e.hi[axis];
    };
    // Each border bit pins its two corners of the x-z extent.
    struct Border {
        int bit, axis;
        bool smallest;
        int other;
    };
    static const Border kBorders[] = {{1, 0, true, 2}, {2, 0, false, 2}, {4, 2, true, 0}, {8, 2, false, 0}};
    for (const Border& b : kBorders) {
        if (!(borders & b.bit)) continue;
        for (std::uint64_t i = 0; i < n; ++i)
            if (at(p[i], b.axis, b.smallest) && (at(p[i], b.other, true) || at(p[i], b.other, false)))
                p[i].w = 0.0f;
    }
    return true;
}

// Replaces the mesh's triangles with the voxeliser's output. The input is copied into flat arrays
// and the result is built apart, so the store is not touched until the voxeliser has succeeded
// with something to show.
bool Mesh::voxelize(float size_x, float size_y, float size_z, float precision) {
    MeshData* d = store("voxelize");
    if (!d) return false;
    // Written as !(s > 0) so that NaN is refused along with zero and negatives; infinity needs the
    // second test.
    for (float s : {size_x, size_y, size_z})
        if (!(s > 0.0f) || !std::isfinite(s)) {
            LogMgr::get().tracef_error("Mesh %s (%d): voxelize() - voxel sizes must be positive and finite.",
                                       get_name(), get_id());
            return false;
        }
    const std::uint64_t n = d->get_num_vertices(), faces = d->get_num_faces();
    if (n == 0 || faces == 0) return false;
    if (d->is_raw_index_mode() || (!d->get_faces_u32() && !d->get_faces_u16())) {
        LogMgr::get().tracef_error("Mesh %s (%d): voxelize() needs triangles, not a raw index list.", get_name(),
                                   get_id());
        return false;
    }
    std::vector<float> vertices;
    // Five floats per vertex: x, y, z, u, v. The output uses the same layout, so other attributes
    // such as colour are not carried over.
    vertices.reserve(n * 5);
    for (std::uint64_t i = 0; i < n; ++i) {
        const vec4 p = d->get_position_4f(i), uv = d->get_uv0(i);
        vertices.insert(vertices.end(), {p.x, p.y, p.z, uv.x, uv.y});
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(faces * 3);
    for (std::uint64_t f = 0; f < faces; ++f) {
        // 16-bit indices are widened here, so the voxeliser sees one index format.
        if (d->get_face_type() == 32) {
            const FaceU32& t = d->get_faces_u32()[f];
            indices.insert(indices.end(), {t.a, t.b, t.c});
        } else {
            const FaceU16& t = d->get_faces_u16()[f];
            indices.insert(indices.end(), {t.a, t.b, t.c});
        }
    }
    voxelizer::Mesh out;
    const voxelizer::Result result = voxelizer::voxelize(vertices.data(), n, indices.data(), indices.size(), size_x,
                                                         size_y, size_z, precision, out);
    if (result != voxelizer::Result::ok) {
        LogMgr::get().tracef_error("Mesh %s (%d): voxelize() failed - %s.", get_name(), get_id(),
                                   voxelizer::result_text(result));
        return false;
    }
    // An empty result would leave a mesh with nothing in it: keep the source.
    if (out.vertex_count() == 0 || out.index_count() == 0) {
        LogMgr::get().tracef_warning("Mesh %s (%d): voxelize() - no cell is occupied; the mesh is unchanged.",
                                     get_name(), get_id());
        return false;
    }
    // The old contents go only now, after the last check on the result. The count is set before
    // alloc_vertex_data, which takes no count of its own.
    d->free_meshlets();
    d->free_data();
    d->set_alloc_params_num_vertices(out.vertex_count());
    const std::uint64_t out_faces = out.index_count() / 3;
    if (!d->alloc_vertex_data() || !d->alloc_face_data(out_faces, false)) return false;
    for (std::uint64_t i = 0; i < out.vertex_count(); ++i) {
        // Vertex 2 starts at float 10. The w values filled in are 1 for a position and 0 for a
        // normal, the usual point and direction forms.
        const float* v = &out.vertices[i * 5];
        d->set_position(i, vec4(v[0], v[1], v[2], 1.0f));
        d->set_uv0(i, vec4(v[3], v[4], 0.0f, 1.0f));
    }
    for (std::uint64_t f = 0; f < out_faces; ++f) {
        const std::uint32_t* t = &out.indices[f * 3];
        d->set_face_indices(f, t[0], t[1], t[2]);
        for (int c = 0; c < 3; ++c) {
            // Normals have their own index list, one entry per corner; entry 4 reads floats 12 to
            // 14. The store keeps one normal per vertex, so when corners share a vertex the last
            // one written stays.
            const float* nrm = &out.normals[std::size_t(out.normal_indices[f * 3 + c]) * 3];
            d->set_normal(t[c], vec4(nrm[0], nrm[1], nrm[2], 0.0f));
        }
    }
    // Must follow the position writes, as the old bounds belong to the source mesh.
    bounding_volume_update(true);
    return true;
}

} // namespace qvk
