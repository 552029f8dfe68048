#pragma once
// A scene object that draws a pool of vertices (by default as points: a point
// cloud or particle pool) from its own store, set one by one, in bulk from
// float or double arrays, through its mapped vertex buffer, or from and to a
// GpuBuffer.
//
// Bulk loads through a mapping write the mapped memory only and leave the
// store's upload mark alone: the stale CPU copy must not overwrite them at
// the next update.
#include "qvk/api.h"
#include "qvk/core/vertex.h"
#include "qvk/math/vec.h"
#include "qvk/geometry/geometry_core_kinds.h"
#include "qvk/scene/object.h"

#include <cstdint>

namespace qvk {

class GpuBuffer;
class GpuBufferData;
class Renderer;

class QVK_API VertexPool : public Object {
public:
    VertexPool();
    ~VertexPool() override;
    // Two pools sharing one store would free it twice.
    VertexPool(const VertexPool&) = delete;
    VertexPool& operator=(const VertexPool&) = delete;

    bool _cleanup(Renderer* renderer) override;
    void _render(Renderer* renderer) override;
    int get_renderer_id() override;
    void render_geometry(Renderer* renderer) override;
    void render_geometry_prepare(Renderer* renderer) override;
    void render_geometry_draw(Renderer* renderer) override;
    void render_geometry_finish(Renderer* renderer) override;
    std::uint64_t get_num_vertices(Node* node = nullptr) override;
    Vertex* get_vertex(std::uint64_t index) override;
    Vertex get_vertex_v2(std::uint64_t index) override;

    VertexPoolData* get_vertex_pool_data() const { return data_; }
    bool init_pool(std::uint64_t n, bool separate, int position_dim);
    std::uint64_t get_pool_size() const;
    Vertex* get_pool_ptr() const;
    void* get_position_ptr() const;
    void* get_color_ptr() const;

    vec4 get_vertex_position(std::uint64_t i);
    vec4 get_vertex_color(std::uint64_t i);
    vec4 get_vertex_normal(std::uint64_t i);
    void set_vertex_position(std::uint64_t i, const vec3& v);
    void set_vertex_position(std::uint64_t i, float x, float y, float z, float w);
    void set_vertex_position(std::uint64_t i, const vec4& v);
    void set_vertex_color(std::uint64_t i, float r, float g, float b, float a);
    void set_vertex_color(std::uint64_t i, const vec4& v);
    void set_vertex_normal(std::uint64_t i, const vec3& v);
    void set_vertex_normal(std::uint64_t i, const vec4& v);
    void set_vertex_normal(std::uint64_t i, float x, float y, float z, float w);
    // Interleaved pools only; no range test.
    void set_vertex_position_fast(std::uint64_t i, const vec4& v);
    void set_point_sprite_state(bool enabled);
    bool get_point_sprite_state() const;
    void set_render_start_offset(int first);
    void set_render_num_vertices(int count);

    bool set_vertex_source(GpuBuffer* buffer);
    bool set_vertex_source_v2(GpuBufferData* buffer);
    Vertex* map_vertex_buffer(Renderer* renderer);
    void* map_vertex_buffer_v2(Renderer* renderer);
    Vertex* get_mapped_vertex_buffer() const;
    void* get_mapped_vertex_buffer_v2() const;
    bool unmap_vertex_buffer(Renderer* renderer);
    void update_va_position_needed();
    void update_va_color_needed();

    // n := min(count, pool size) vertices of four values each (three for a
    // separate position or colour array of dimension 3).
    bool vertices_position_from_vec4_buffer(Renderer* renderer, float* values, int count);
    bool vertices_position_from_vec4d_buffer(Renderer* renderer, double* values, int count);
    bool vertices_color_from_vec4_buffer(Renderer* renderer, float* values, int count);
    bool vertices_color_from_vec4d_buffer(Renderer* renderer, double* values, int count);
    // The whole vertex data from / to a buffer that holds at least as many bytes.
    bool vertices_from_gpu_buffer(Renderer* renderer, GpuBuffer* src);
    bool vertices_to_gpu_buffer(Renderer* renderer, GpuBuffer* dst);

private:
    void* map_source(Renderer* renderer, const char* access);
    template <typename T> bool bulk_load(const T* values, int count, int attrib, const char* operation);
    bool buffer_transfer(Renderer* renderer, GpuBuffer* buffer, bool from, const char* operation);

    VertexPoolData* data_;
};

} // namespace qvk
