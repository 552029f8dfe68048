/*
 * Keeps the bytes of each GPU buffer in a vector, in a map keyed by the name written into the
 * caller's record. An operation first records itself through the base class, whose return value is
 * dropped, then looks up the block by that name, checks the range where it has one and works on
 * the bytes. Refused calls therefore show up in the recording too. Names start at 1, so a record
 * with name 0 has no block. The geometry operations reuse the same buffer calls for their vertex
 * buffer.
 */
#include "common/host_buffer_renderer.h"

#include "qvk/gpu/gpu_buffer_data.h"
#include "qvk/geometry/geometry_core.h"

#include <cstring>

namespace qvk::test {

namespace {
const std::vector<std::uint8_t> kNoBytes;

// Tests that the range lies inside total without forming offset + size, which could wrap. With
// total 16, offset 8 and size 2^64 - 4 the sum would wrap to 4 and seem to fit; here size is
// compared with 16 - 8 = 8 and refused. An empty range at offset == total is accepted.
bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
    return offset <= total && size <= total - offset;
}

// Picks the types that get a minimum block size in gpu_buffer_alloc; the others keep the exact
// size asked for.
bool aligned_type(GPU_BUFFER_TYPE type) {
    return type == GPU_BUFFER_TYPE_UNIFORM_BUFFER || type == GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER ||
           type == GPU_BUFFER_TYPE_TEXTURE_BUFFER;
}
} // namespace

HostBufferRenderer::HostBufferRenderer() = default;

int HostBufferRenderer::get_version_major() {
    RecordingRendererBase::get_version_major();
    return major_;
}

int HostBufferRenderer::get_version_minor() {
    RecordingRendererBase::get_version_minor();
    return minor_;
}

bool HostBufferRenderer::get_version(int* major, int* minor) {
    RecordingRendererBase::get_version(major, minor);
    if (major) *major = major_;
    if (minor) *minor = minor_;
    return true;
}

// The lookup shared by the operations: null for a null record, for name 0 and for a name that is
// not in the map. The address stays good until the block is erased, because std::map does not move
// its elements.
std::vector<std::uint8_t>* HostBufferRenderer::block(const GpuBufferData* buffer) {
    if (!buffer || buffer->buffer_name == 0) return nullptr;
    auto it = blocks_.find(buffer->buffer_name);
    return it == blocks_.end() ? nullptr : &it->second;
}

const std::vector<std::uint8_t>& HostBufferRenderer::bytes(const GpuBufferData* buffer) const {
    if (!buffer) return kNoBytes;
    auto it = blocks_.find(buffer->buffer_name);
    return it == blocks_.end() ? kNoBytes : it->second;
}

std::vector<std::uint8_t>& HostBufferRenderer::bytes(const GpuBufferData* buffer) {
    static std::vector<std::uint8_t> none;
    std::vector<std::uint8_t>* b = block(buffer);
    return b ? *b : none;
}

bool HostBufferRenderer::gpu_buffer_alloc(RendererGpu* gpu, GpuBufferData* buffer, GPU_BUFFER_TYPE type,
                                          BUFFER_OBJECT_USAGE usage, uint64_t size, const void* data) {
    RecordingRendererBase::gpu_buffer_alloc(gpu, buffer, type, usage, size, data);
    if (!buffer) return false;
    // A record that is already allocated stays as it is: the new type, size and data are ignored
    // and the answer is still true.
    if (buffer->is_allocated()) return true;
    const uint64_t given = size;
    if (aligned_type(type)) {
        buffer->offset_alignment = kOffsetAlignment;
        // A minimum, not a rounding up: a uniform buffer of 100 bytes gets a block of 256, the
        // first 100 copied from data and the other 156 zero, while one of 300 stays at 300.
        if (size < kOffsetAlignment) size = kOffsetAlignment;
    }
    // The record holds its size in 32 bits, so a larger request is refused before any memory is
    // reserved or a name is given out.
    if (size > 0xFFFFFFFFull) return false;
    std::vector<std::uint8_t> bytes(size, 0);
    // The caller's data holds what it asked for, not the raised size.
    if (data) std::memcpy(bytes.data(), data, given);
    buffer->buffer_name = next_name_++;
    blocks_[buffer->buffer_name] = std::move(bytes);
    buffer->renderer_id = get_id();
    buffer->usage = usage;
    buffer->buffer_type = type;
    buffer->size = static_cast<std::uint32_t>(size);
    return true;
}

bool HostBufferRenderer::gpu_buffer_free(GpuBufferData* buffer) {
    RecordingRendererBase::gpu_buffer_free(buffer);
    if (!block(buffer)) return false;
    // The name is the map key, so the block goes before the name is cleared. A mapped pointer dies
    // with the block, hence the reset below, which does not count as an unmap. A second free finds
    // name 0 and fails.
    blocks_.erase(buffer->buffer_name);
    buffer->buffer_name = 0;
    buffer->vao_name = 0;
    buffer->mapped_ptr = nullptr;
    buffer->bound = false;
    return true;
}

bool HostBufferRenderer::gpu_buffer_sub_data_write(GpuBufferData* buffer, uint64_t offset, uint64_t size,
                                                   const void* data) {
    RecordingRendererBase::gpu_buffer_sub_data_write(buffer, offset, size, data);
    std::vector<std::uint8_t>* b = block(buffer);
    if (!b || !data || !fits(offset, size, b->size())) return false;
    std::memcpy(b->data() + offset, data, size);
    return true;
}

bool HostBufferRenderer::gpu_buffer_sub_data_read(GpuBufferData* buffer, uint64_t offset, uint64_t size,
                                                  void* data) {
    RecordingRendererBase::gpu_buffer_sub_data_read(buffer, offset, size, data);
    std::vector<std::uint8_t>* b = block(buffer);
    if (!b || !data || !fits(offset, size, b->size())) return false;
    std::memcpy(data, b->data() + offset, size);
    return true;
}

bool HostBufferRenderer::gpu_buffer_copy(GpuBufferData* src, GpuBufferData* dst, uint64_t read_offset,
                                         uint64_t write_offset, uint64_t size) {
    RecordingRendererBase::gpu_buffer_copy(src, dst, read_offset, write_offset, size);
    std::vector<std::uint8_t>* from = block(src);
    std::vector<std::uint8_t>* to = block(dst);
    if (!from || !to || !fits(read_offset, size, from->size()) || !fits(write_offset, size, to->size()))
        return false;
    // Source and destination may be the same record with overlapping ranges, which memcpy does not
    // allow.
    std::memmove(to->data() + write_offset, from->data() + read_offset, size);
    return true;
}

bool HostBufferRenderer::gpu_buffer_bind_vertex_array(GpuBufferData* buffer) {
    RecordingRendererBase::gpu_buffer_bind_vertex_array(buffer);
    if (!buffer) return false;
    // Vertex array names come from the same counter as buffer names, so the two kinds get
    // different numbers. A repeated bind keeps the first name, and no block is needed.
    if (buffer->vao_name == 0) buffer->vao_name = next_name_++;
    return true;
}

bool HostBufferRenderer::gpu_buffer_bind(GpuBufferData* buffer) {
    RecordingRendererBase::gpu_buffer_bind(buffer);
    if (!block(buffer)) return false;
    buffer->bound = true;
    return true;
}

bool HostBufferRenderer::gpu_buffer_unbind(GpuBufferData* buffer) {
    RecordingRendererBase::gpu_buffer_unbind(buffer);
    if (!buffer) return false;
    buffer->bound = false;
    return true;
}

void* HostBufferRenderer::gpu_buffer_map(GpuBufferData* buffer, const char* access) {
    RecordingRendererBase::gpu_buffer_map(buffer, access);
    std::vector<std::uint8_t>* b = block(buffer);
    // A record has room for one mapped pointer, so a second map fails until gpu_buffer_unmap
    // clears it. Failed maps are not counted.
    if (!b || buffer->mapped_ptr) return nullptr;
    ++maps_;
    buffer->mapped_ptr = b->data();
    return buffer->mapped_ptr;
}

void* HostBufferRenderer::gpu_buffer_map_range(GpuBufferData* buffer, uint64_t offset, uint64_t length,
                                               const char* access_bits) {
    RecordingRendererBase::gpu_buffer_map_range(buffer, offset, length, access_bits);
    std::vector<std::uint8_t>* b = block(buffer);
    // A zero length needs its own test, since fits accepts an empty range.
    if (!b || buffer->mapped_ptr || length == 0 || !fits(offset, length, b->size())) return nullptr;
    ++maps_;
    buffer->mapped_ptr = b->data() + offset;
    return buffer->mapped_ptr;
}

bool HostBufferRenderer::gpu_buffer_unmap(GpuBufferData* buffer) {
    RecordingRendererBase::gpu_buffer_unmap(buffer);
    // Writes through the pointer went straight into the block, so unmapping has nothing to copy
    // back. Unmapping twice fails and is counted once.
    if (!buffer || !buffer->mapped_ptr) return false;
    ++unmaps_;
    buffer->mapped_ptr = nullptr;
    return true;
}

bool HostBufferRenderer::gpu_buffer_bind_base(GpuBufferData* buffer, int binding_index) {
    RecordingRendererBase::gpu_buffer_bind_base(buffer, binding_index);
    if (!block(buffer)) return false;
    buffer->binding_index = binding_index;
    buffer->bound = true;
    return true;
}

bool HostBufferRenderer::gpu_buffer_bind_range(GpuBufferData* buffer, int binding_index, uint64_t offset,
                                               uint64_t size) {
    RecordingRendererBase::gpu_buffer_bind_range(buffer, binding_index, offset, size);
    std::vector<std::uint8_t>* b = block(buffer);
    // The range is checked and recorded, but the buffer's record keeps only the binding index.
    if (!b || !fits(offset, size, b->size())) return false;
    buffer->binding_index = binding_index;
    buffer->bound = true;
    return true;
}

bool HostBufferRenderer::gpu_buffer_atomic_counter_set_value(GpuBufferData* buffer, unsigned counter_index,
                                                             unsigned value) {
    RecordingRendererBase::gpu_buffer_atomic_counter_set_value(buffer, counter_index, value);
    std::vector<std::uint8_t>* b = block(buffer);
    // Counters take 4 bytes each, so a block of 256 bytes has indexes 0 to 63. The index is
    // widened before the multiplication: in 32 bits, index 0x40000000 would wrap to offset 0 and
    // hit the first counter.
    const std::uint64_t offset = std::uint64_t(counter_index) * 4;
    if (!b || !fits(offset, 4, b->size())) return false;
    std::memcpy(b->data() + offset, &value, 4);
    return true;
}

bool HostBufferRenderer::gpu_buffer_atomic_counter_get_value(GpuBufferData* buffer, unsigned counter_index,
                                                             unsigned* out) {
    RecordingRendererBase::gpu_buffer_atomic_counter_get_value(buffer, counter_index, out);
    std::vector<std::uint8_t>* b = block(buffer);
    const std::uint64_t offset = std::uint64_t(counter_index) * 4;
    if (!b || !out || !fits(offset, 4, b->size())) return false;
    std::memcpy(out, b->data() + offset, 4);
    return true;
}

bool HostBufferRenderer::make_vertex_buffer(GeometryCore* geometry) {
    if (!geometry) return false;
    GpuBufferData* vb = geometry->vb();
    if (vb->is_allocated()) return true;
    // Goes through the recorded operation, so a first geometry allocation leaves two entries, the
    // geometry call and then gpu_buffer_alloc; a repeated one leaves only the first. Without data
    // the vertex bytes start as zeros.
    const bool ok = gpu_buffer_alloc(nullptr, vb, GPU_BUFFER_TYPE_VERTEX_BUFFER, BUFFER_OBJECT_USAGE_STATIC_DRAW,
                                     geometry->get_total_vertex_buffer_size(), nullptr);
    if (ok) geometry->set_vertex_buffer_name(vb->buffer_name);
    return ok;
}

bool HostBufferRenderer::geometry_alloc_buffers(RendererGpu* gpu, GeometryCore* geometry) {
    RecordingRendererBase::geometry_alloc_buffers(gpu, geometry);
    return make_vertex_buffer(geometry);
}

bool HostBufferRenderer::geometry_alloc_vb(RendererGpu* gpu, GeometryCore* geometry) {
    RecordingRendererBase::geometry_alloc_vb(gpu, geometry);
    return make_vertex_buffer(geometry);
}

bool HostBufferRenderer::geometry_free_buffers(GeometryCore* geometry) {
    RecordingRendererBase::geometry_free_buffers(geometry);
    if (!geometry) return false;
    // The result is ignored: a geometry whose vertex buffer was never allocated still counts as
    // freed.
    gpu_buffer_free(geometry->vb());
    geometry->set_vertex_buffer_name(0);
    return true;
}

} // namespace qvk::test
