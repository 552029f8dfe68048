#pragma once
// The scene resource of one GPU buffer: it owns a GpuBufferData record,
// forwards allocation, binding, mapping and transfers to the renderer, and
// reads and writes typed values in the mapped memory.
//
// The typed accessors only touch bytes inside the range the last map through
// this buffer returned (the whole buffer for map, the asked range for
// map_range); the mapped range is forgotten on unmap. A buffer mapped behind
// the resource's back (through the renderer with the record) counts as mapped
// whole.
#include "qvk/api.h"
#include "qvk/core/resource.h"
#include "qvk/gpu/gpu_buffer_data.h"
#include "qvk/gpu/renderer_enums.h"
#include "qvk/math/mat4.h"
#include "qvk/math/vec.h"

#include <cstdint>

namespace qvk {

class GpuProgramData;
class Renderer;

class QVK_API GpuBuffer : public Resource {
public:
    GpuBuffer();
    // Frees no GPU memory: free (or _cleanup with a renderer) runs first.
    ~GpuBuffer() override;
    GpuBuffer(const GpuBuffer&) = delete;
    GpuBuffer& operator=(const GpuBuffer&) = delete;

    bool _cleanup(Renderer* renderer) override;
    int get_renderer_id() override;

    int alloc(Renderer* renderer, GPU_BUFFER_TYPE type, BUFFER_OBJECT_USAGE usage, std::uint32_t size,
              void* data);
    int alloc_uniform_buffer(Renderer* renderer, BUFFER_OBJECT_USAGE usage, GpuProgramData* program,
                             const char* block_name, void* data);
    int alloc_uniform_buffer_v2(Renderer* renderer, BUFFER_OBJECT_USAGE usage, GpuProgramData* program,
                                std::uint32_t block_index, void* data);
    // Without a renderer: true only when there is nothing to free.
    bool free(Renderer* renderer);

    void bind(Renderer* renderer);
    void bind_base(Renderer* renderer, std::uint32_t index);
    void bind_range(Renderer* renderer, std::uint32_t index, int offset, std::uint32_t size);
    void unbind(Renderer* renderer);

    void* map(Renderer* renderer, const char* access);
    void* map_range(Renderer* renderer, std::uint64_t offset, std::uint64_t length, const char* access_bits);
    void unmap(Renderer* renderer);
    // The range of the buffer the current mapping shows (0, 0 when unmapped).
    std::uint64_t get_mapped_offset() const;
    std::uint64_t get_mapped_length() const;

    void sub_data_write(Renderer* renderer, std::uint64_t offset, std::uint64_t size, void* data);
    void sub_data_read(Renderer* renderer, std::uint64_t offset, std::uint64_t size, void* out);
    void copy(Renderer* renderer, GpuBuffer* other, std::uint64_t read_offset, std::uint64_t write_offset,
              std::uint64_t size);
    bool atomic_counter_set_value(Renderer* renderer, std::uint64_t index, std::uint32_t value);
    bool atomic_counter_get_value(Renderer* renderer, std::uint64_t index, std::uint32_t* out);

    bool set_state(const char* names, bool value);
    GpuBufferData* get_data() const { return data_; }

    // --- typed values in the mapped memory; offsets are bytes from the start
    // of the mapping. False (nothing done) when unmapped or outside the range.
    bool set_value_1f(Renderer* renderer, std::uint64_t offset, float x);
    bool get_value_1f(Renderer* renderer, std::uint64_t offset, float* x);
    bool set_value_1ui(Renderer* renderer, std::uint64_t offset, std::uint32_t x);
    bool get_value_1ui(Renderer* renderer, std::uint64_t offset, std::uint32_t* x);
    bool set_value_2f(Renderer* renderer, std::uint64_t offset, float x, float y);
    bool get_value_2f(Renderer* renderer, std::uint64_t offset, float* x, float* y);
    bool set_value_3f(Renderer* renderer, std::uint64_t offset, float x, float y, float z);
    bool get_value_3f(Renderer* renderer, std::uint64_t offset, float* x, float* y, float* z);
    bool set_value_4f(Renderer* renderer, std::uint64_t offset, float x, float y, float z, float w);
    bool get_value_4f(Renderer* renderer, std::uint64_t offset, float* x, float* y, float* z, float* w);
    void set_value_4f_v2(Renderer* renderer, std::uint64_t offset, float x, float y, float z, float w);
    bool set_value_vec4(Renderer* renderer, std::uint64_t offset, const vec4& v);
    bool get_value_vec4(Renderer* renderer, std::uint64_t offset, vec4& v);
    bool set_value_4x4f(Renderer* renderer, std::uint64_t offset, const float* m);
    bool get_value_4x4f(Renderer* renderer, std::uint64_t offset, float* m);
    bool set_value_mat4(Renderer* renderer, std::uint64_t offset, const mat4& m);
    bool get_value_mat4(Renderer* renderer, std::uint64_t offset, mat4& m);
    bool set_value_ui64(Renderer* renderer, std::uint64_t offset, std::uint64_t x);
    bool get_value_ui64(Renderer* renderer, std::uint64_t offset, std::uint64_t* x);

private:
    // The mapped bytes [offset, offset + size), or null with a line.
    unsigned char* mapped_bytes(std::uint64_t offset, std::uint64_t size, const char* operation) const;
    bool write_bytes(std::uint64_t offset, const void* src, std::uint64_t size, const char* operation);
    bool read_bytes(std::uint64_t offset, void* dst, std::uint64_t size, const char* operation) const;
    void forget_mapping();

    GpuBufferData* data_;
    // What the last successful map through this resource returned.
    void* map_ptr_ = nullptr;
    std::uint64_t map_offset_ = 0;
    std::uint64_t map_length_ = 0;
};

} // namespace qvk
