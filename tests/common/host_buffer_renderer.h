#pragma once
// A recording renderer whose GPU buffers live in host memory, so that code
// which allocates, maps, writes, copies and reads buffers can be checked byte
// for byte without a GPU:
//
//   qvk::test::HostBufferRenderer r;
//   r.set_version(3, 3);
//   buffer.alloc(&r, GPU_BUFFER_TYPE_VERTEX_BUFFER, BUFFER_OBJECT_USAGE_STATIC_DRAW, 256, nullptr);
//   const std::vector<std::uint8_t>& bytes = r.bytes(buffer.get_data());
//
// Every gpu_buffer_* call is still recorded. alloc gives the record a name,
// the renderer id, type, usage and size (raised to the offset alignment of
// uniform, storage and texture buffers); map and map_range hand out pointers
// into the host block and set the record's mapped pointer; sub-data, copies
// and atomic counters check their ranges like a driver and answer false for
// anything outside. The geometry operations give a store a host vertex buffer
// of its total size (geometry_alloc_buffers, geometry_alloc_vb) whose record
// maps like any other.

#include "common/recording_renderer.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qvk::test {

class HostBufferRenderer : public RecordingRenderer {
public:
    static constexpr int kOffsetAlignment = 256;

    HostBufferRenderer();

    void set_version(int major, int minor) { major_ = major, minor_ = minor; }
    int get_version_major() override;
    int get_version_minor() override;
    bool get_version(int* major, int* minor) override;

    bool gpu_buffer_alloc(RendererGpu* gpu, GpuBufferData* buffer, GPU_BUFFER_TYPE type,
                          BUFFER_OBJECT_USAGE usage, uint64_t size, const void* data) override;
    bool gpu_buffer_free(GpuBufferData* buffer) override;
    bool gpu_buffer_sub_data_write(GpuBufferData* buffer, uint64_t offset, uint64_t size,
                                   const void* data) override;
    bool gpu_buffer_sub_data_read(GpuBufferData* buffer, uint64_t offset, uint64_t size, void* data) override;
    bool gpu_buffer_copy(GpuBufferData* src, GpuBufferData* dst, uint64_t read_offset, uint64_t write_offset,
                         uint64_t size) override;
    bool gpu_buffer_bind_vertex_array(GpuBufferData* buffer) override;
    bool gpu_buffer_bind(GpuBufferData* buffer) override;
    bool gpu_buffer_unbind(GpuBufferData* buffer) override;
    void* gpu_buffer_map(GpuBufferData* buffer, const char* access) override;
    void* gpu_buffer_map_range(GpuBufferData* buffer, uint64_t offset, uint64_t length,
                               const char* access_bits) override;
    bool gpu_buffer_unmap(GpuBufferData* buffer) override;
    bool gpu_buffer_bind_base(GpuBufferData* buffer, int binding_index) override;
    bool gpu_buffer_bind_range(GpuBufferData* buffer, int binding_index, uint64_t offset,
                               uint64_t size) override;
    bool gpu_buffer_atomic_counter_set_value(GpuBufferData* buffer, unsigned counter_index,
                                             unsigned value) override;
    bool gpu_buffer_atomic_counter_get_value(GpuBufferData* buffer, unsigned counter_index,
                                             unsigned* out) override;

    bool geometry_alloc_buffers(RendererGpu* gpu, GeometryCore* geometry) override;
    bool geometry_alloc_vb(RendererGpu* gpu, GeometryCore* geometry) override;
    bool geometry_free_buffers(GeometryCore* geometry) override;

    // The host block of an allocated record (empty for any other).
    const std::vector<std::uint8_t>& bytes(const GpuBufferData* buffer) const;
    std::vector<std::uint8_t>& bytes(const GpuBufferData* buffer);
    std::size_t live_buffers() const { return blocks_.size(); }
    int maps() const { return maps_; }
    int unmaps() const { return unmaps_; }

private:
    std::vector<std::uint8_t>* block(const GpuBufferData* buffer);
    bool make_vertex_buffer(GeometryCore* geometry);

    std::map<std::uint32_t, std::vector<std::uint8_t>> blocks_;
    std::uint32_t next_name_ = 1;
    int major_ = 4;
    int minor_ = 5;
    int maps_ = 0;
    int unmaps_ = 0;
};

} // namespace qvk::test
