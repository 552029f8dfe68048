/*
 * Forwards a buffer's allocation, binding, mapping and transfers to the renderer, handing over the
 * owned record in which the buffer's state is kept. A successful map also notes the pointer and
 * range here. The typed setters and getters then work on that mapping alone: they go through
 * write_bytes or read_bytes to mapped_bytes, which checks the offset before a byte is copied. The
 * usual order is therefore alloc, map, set or get values, unmap, free. Without a renderer nothing
 * is forwarded.
 */
#include "qvk/gpu/gpu_buffer.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/node_type.h"
#include "qvk/gpu/renderer.h"

#include <cstring>

namespace qvk {

// The record is made together with the object and deleted with it, so the methods below use data_
// without a null test.
GpuBuffer::GpuBuffer() : data_(new GpuBufferData()) {
    set_type(NODE_TYPE_GPU_BUFFER);
}

GpuBuffer::~GpuBuffer() {
    delete data_;
}

// Returns true with or without a renderer, so the result does not tell whether GPU memory was
// released; free passes on the renderer's own answer.
bool GpuBuffer::_cleanup(Renderer* renderer) {
    if (renderer) {
        renderer->gpu_buffer_free(data_);
        // The mapping ends with the buffer, so the noted pointer and range must not outlive it.
        forget_mapping();
    }
    return true;
}

int GpuBuffer::get_renderer_id() {
    return data_->renderer_id;
}

// Turns the renderer's answer into 1 or 0; a missing renderer also gives 0.
int GpuBuffer::alloc(Renderer* renderer, GPU_BUFFER_TYPE type, BUFFER_OBJECT_USAGE usage, std::uint32_t size,
                     void* data) {
    if (!renderer) return 0;
    return renderer->gpu_buffer_alloc(nullptr, data_, type, usage, size, data) ? 1 : 0;
}

// Takes no size from the caller; the renderer gets the program and the block's name instead.
int GpuBuffer::alloc_uniform_buffer(Renderer* renderer, BUFFER_OBJECT_USAGE usage, GpuProgramData* program,
                                    const char* block_name, void* data) {
    if (!renderer) return 0;
    return renderer->gpu_buffer_alloc_uniform_buffer(data_, usage, program, block_name, data) ? 1 : 0;
}

// Same as the form above, with the block picked by index, which is converted to the int the
// renderer call takes.
int GpuBuffer::alloc_uniform_buffer_v2(Renderer* renderer, BUFFER_OBJECT_USAGE usage, GpuProgramData* program,
                                       std::uint32_t block_index, void* data) {
    if (!renderer) return 0;
    return renderer->gpu_buffer_alloc_uniform_buffer_v2(data_, usage, program, static_cast<int>(block_index),
                                                        data)
               ? 1
               : 0;
}

bool GpuBuffer::free(Renderer* renderer) {
    if (!renderer) {
        // Claiming success would let the caller drop a buffer that still holds GPU memory.
        if (!data_->is_allocated()) return true;
        LogMgr::get().tracef_error("GpuBuffer %d: free() without a renderer - buffer %u is still allocated.",
                                   get_id(), data_->buffer_name);
        return false;
    }
    // The result is held back so that the mapping is forgotten whether or not the renderer reports
    // success.
    const bool ok = renderer->gpu_buffer_free(data_);
    forget_mapping();
    return ok;
}

// Vertex array first, then the buffer; unbind releases them in the opposite order.
void GpuBuffer::bind(Renderer* renderer) {
    if (!renderer) return;
    renderer->gpu_buffer_bind_vertex_array(data_);
    renderer->gpu_buffer_bind(data_);
}

void GpuBuffer::bind_base(Renderer* renderer, std::uint32_t index) {
    if (!renderer) return;
    renderer->gpu_buffer_bind_vertex_array(data_);
    renderer->gpu_buffer_bind_base(data_, static_cast<int>(index));
}

// The range is passed on unchecked, so the caller keeps offset and size inside the buffer.
void GpuBuffer::bind_range(Renderer* renderer, std::uint32_t index, int offset, std::uint32_t size) {
    if (!renderer) return;
    renderer->gpu_buffer_bind_vertex_array(data_);
    renderer->gpu_buffer_bind_range(data_, static_cast<int>(index), static_cast<std::uint64_t>(offset), size);
}

void GpuBuffer::unbind(Renderer* renderer) {
    if (!renderer) return;
    renderer->gpu_buffer_unbind(data_);
    renderer->gpu_buffer_unbind_vertex_array();
}

void* GpuBuffer::map(Renderer* renderer, const char* access) {
    if (!renderer) return nullptr;
    void* p = renderer->gpu_buffer_map(data_, access);
    // Noted only on success, so a failed map leaves the earlier note as it was. The length is the
    // record's size because map shows the whole buffer.
    if (p) map_ptr_ = p, map_offset_ = 0, map_length_ = data_->size;
    return p;
}

void* GpuBuffer::map_range(Renderer* renderer, std::uint64_t offset, std::uint64_t length,
                           const char* access_bits) {
    if (!renderer) return nullptr;
    void* p = renderer->gpu_buffer_map_range(data_, offset, length, access_bits);
    // The typed accessors count from the start of the mapping: after mapping offset 256 with
    // length 64 they accept bytes 0 to 63, not 256 to 319.
    if (p) map_ptr_ = p, map_offset_ = offset, map_length_ = length;
    return p;
}

// Without a renderer the mapping stays in force, and so does its noted range.
void GpuBuffer::unmap(Renderer* renderer) {
    if (!renderer) return;
    renderer->gpu_buffer_unmap(data_);
    forget_mapping();
}

void GpuBuffer::forget_mapping() {
    map_ptr_ = nullptr, map_offset_ = 0, map_length_ = 0;
}

// The noted offset counts only while the record still holds the pointer noted here. With any other
// pointer the mapping is taken to start at byte 0.
std::uint64_t GpuBuffer::get_mapped_offset() const {
    return data_->mapped_ptr && data_->mapped_ptr == map_ptr_ ? map_offset_ : 0;
}

// Three cases: unmapped gives 0, a mapping made through this object gives its noted length, and a
// different pointer gives the record's full size.
std::uint64_t GpuBuffer::get_mapped_length() const {
    if (!data_->mapped_ptr) return 0;
    return data_->mapped_ptr == map_ptr_ ? map_length_ : data_->size;
}

void GpuBuffer::sub_data_write(Renderer* renderer, std::uint64_t offset, std::uint64_t size, void* data) {
    if (renderer) renderer->gpu_buffer_sub_data_write(data_, offset, size, data);
}

void GpuBuffer::sub_data_read(Renderer* renderer, std::uint64_t offset, std::uint64_t size, void* out) {
    if (renderer) renderer->gpu_buffer_sub_data_read(data_, offset, size, out);
}

// Needs both the renderer and the other buffer; with either one null the call does nothing.
void GpuBuffer::copy(Renderer* renderer, GpuBuffer* other, std::uint64_t read_offset,
                     std::uint64_t write_offset, std::uint64_t size) {
    if (renderer && other) renderer->gpu_buffer_copy(data_, other->data_, read_offset, write_offset, size);
}

// The counter index is narrowed to unsigned int for the renderer, so it has to fit that type.
bool GpuBuffer::atomic_counter_set_value(Renderer* renderer, std::uint64_t index, std::uint32_t value) {
    if (!renderer) return false;
    return renderer->gpu_buffer_atomic_counter_set_value(data_, static_cast<unsigned>(index), value);
}

bool GpuBuffer::atomic_counter_get_value(Renderer* renderer, std::uint64_t index, std::uint32_t* out) {
    if (!renderer || !out) return false;
    return renderer->gpu_buffer_atomic_counter_get_value(data_, static_cast<unsigned>(index), out);
}

// Changes flags in the record only; no renderer call is made here.
bool GpuBuffer::set_state(const char* names, bool value) {
    return data_->set_state(names, value);
}

// --- typed values ---------------------------------------------------------------------

unsigned char* GpuBuffer::mapped_bytes(std::uint64_t offset, std::uint64_t size, const char* operation) const {
    // Unmapped memory gives a quiet null; only an access outside the range writes a log line.
    if (!data_->mapped_ptr) return nullptr;
    const std::uint64_t length = get_mapped_length();
    // Written with a subtraction so that offset plus size cannot wrap round. With 64 mapped bytes,
    // offset 56 and size 8 pass (8 is not above 8), while offset 60 and size 8 fail (8 is above
    // 4). The first test keeps the subtraction from going below zero.
    if (offset > length || size > length - offset) {
        LogMgr::get().tracef_error("GpuBuffer %d: %s() at offset %llu (%llu bytes) is outside the %llu mapped bytes.",
                                   get_id(), operation, static_cast<unsigned long long>(offset),
                                   static_cast<unsigned long long>(size), static_cast<unsigned long long>(length));
        return nullptr;
    }
    return static_cast<unsigned char*>(data_->mapped_ptr) + offset;
}

bool GpuBuffer::write_bytes(std::uint64_t offset, const void* src, std::uint64_t size, const char* operation) {
    unsigned char* p = mapped_bytes(offset, size, operation);
    if (!p) return false;
    // memcpy lets a value sit at an offset that does not suit its type's alignment.
    std::memcpy(p, src, size);
    return true;
}

// On failure dst is left as it was, which the getters that read straight into the caller's memory
// rely on.
bool GpuBuffer::read_bytes(std::uint64_t offset, void* dst, std::uint64_t size, const char* operation) const {
    const unsigned char* p = mapped_bytes(offset, size, operation);
    if (!p) return false;
    std::memcpy(dst, p, size);
    return true;
}

namespace {
// Reads n floats and hands each to its out pointer, skipping null ones.
template <std::size_t n> void scatter(const float (&v)[n], float* const (&outs)[n]) {
    // The template takes n from both arrays, so a call whose counts of values and pointers differ
    // does not compile.
    for (std::size_t i = 0; i < n; ++i)
        if (outs[i]) *outs[i] = v[i];
}
} // namespace

bool GpuBuffer::set_value_1f(Renderer*, std::uint64_t offset, float x) {
    return write_bytes(offset, &x, sizeof x, "set_value_1f");
}

// Reads into a local first, so x may be null; the result then only tells whether the offset can be
// read.
bool GpuBuffer::get_value_1f(Renderer*, std::uint64_t offset, float* x) {
    float v;
    if (!read_bytes(offset, &v, sizeof v, "get_value_1f")) return false;
    if (x) *x = v;
    return true;
}

bool GpuBuffer::set_value_1ui(Renderer*, std::uint64_t offset, std::uint32_t x) {
    return write_bytes(offset, &x, sizeof x, "set_value_1ui");
}

// Null is refused here because the bytes go straight into the caller's variable.
bool GpuBuffer::get_value_1ui(Renderer*, std::uint64_t offset, std::uint32_t* x) {
    if (!x) return false;
    return read_bytes(offset, x, sizeof *x, "get_value_1ui");
}

// Both floats travel as one 8-byte block, so either both are written or neither is.
bool GpuBuffer::set_value_2f(Renderer*, std::uint64_t offset, float x, float y) {
    const float v[2] = {x, y};
    return write_bytes(offset, v, sizeof v, "set_value_2f");
}

bool GpuBuffer::get_value_2f(Renderer*, std::uint64_t offset, float* x, float* y) {
    float v[2];
    if (!read_bytes(offset, v, sizeof v, "get_value_2f")) return false;
    scatter(v, {x, y});
    return true;
}

// Writes exactly 12 bytes, so a float stored right behind at offset + 12 keeps its value.
bool GpuBuffer::set_value_3f(Renderer*, std::uint64_t offset, float x, float y, float z) {
    const float v[3] = {x, y, z};
    return write_bytes(offset, v, sizeof v, "set_value_3f");
}

bool GpuBuffer::get_value_3f(Renderer*, std::uint64_t offset, float* x, float* y, float* z) {
    float v[3];
    if (!read_bytes(offset, v, sizeof v, "get_value_3f")) return false;
    scatter(v, {x, y, z});
    return true;
}

bool GpuBuffer::set_value_4f(Renderer*, std::uint64_t offset, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    return write_bytes(offset, v, sizeof v, "set_value_4f");
}

bool GpuBuffer::get_value_4f(Renderer*, std::uint64_t offset, float* x, float* y, float* z, float* w) {
    float v[4];
    if (!read_bytes(offset, v, sizeof v, "get_value_4f")) return false;
    scatter(v, {x, y, z, w});
    return true;
}

// Drops the result of set_value_4f, so the caller does not learn of a failed write.
void GpuBuffer::set_value_4f_v2(Renderer* renderer, std::uint64_t offset, float x, float y, float z, float w) {
    set_value_4f(renderer, offset, x, y, z, w);
}

// The components go through a plain array, so the 16 bytes written do not depend on how vec4 lies
// in memory.
bool GpuBuffer::set_value_vec4(Renderer*, std::uint64_t offset, const vec4& v) {
    const float f[4] = {v.x, v.y, v.z, v.w};
    return write_bytes(offset, f, sizeof f, "set_value_vec4");
}

// v is assigned only after a successful read and otherwise keeps its old value.
bool GpuBuffer::get_value_vec4(Renderer*, std::uint64_t offset, vec4& v) {
    float f[4];
    if (!read_bytes(offset, f, sizeof f, "get_value_vec4")) return false;
    v = vec4(f[0], f[1], f[2], f[3]);
    return true;
}

// m must point to 16 floats; the 64 bytes are copied in the given order, without transposing.
bool GpuBuffer::set_value_4x4f(Renderer*, std::uint64_t offset, const float* m) {
    if (!m) return false;
    return write_bytes(offset, m, 16 * sizeof(float), "set_value_4x4f");
}

bool GpuBuffer::get_value_4x4f(Renderer*, std::uint64_t offset, float* m) {
    if (!m) return false;
    return read_bytes(offset, m, 16 * sizeof(float), "get_value_4x4f");
}

// Stores the elements in the order mat4 itself holds them.
bool GpuBuffer::set_value_mat4(Renderer*, std::uint64_t offset, const mat4& m) {
    return write_bytes(offset, m.m, sizeof m.m, "set_value_mat4");
}

bool GpuBuffer::get_value_mat4(Renderer*, std::uint64_t offset, mat4& m) {
    return read_bytes(offset, m.m, sizeof m.m, "get_value_mat4");
}

bool GpuBuffer::set_value_ui64(Renderer*, std::uint64_t offset, std::uint64_t x) {
    return write_bytes(offset, &x, sizeof x, "set_value_ui64");
}

bool GpuBuffer::get_value_ui64(Renderer*, std::uint64_t offset, std::uint64_t* x) {
    if (!x) return false;
    return read_bytes(offset, x, sizeof *x, "get_value_ui64");
}

} // namespace qvk
