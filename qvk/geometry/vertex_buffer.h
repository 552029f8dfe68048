#pragma once
// A bare GPU vertex buffer with its attribute layouts, drawn straight from
// what the host writes into it through a mapping or a compute pass.
#include "qvk/api.h"
#include "qvk/gpu/renderer_enums.h"

#include <cstdint>

namespace qvk {

class GpuBuffer;
class Renderer;

enum LINE_RENDER_MODE : std::int32_t {
    LINE_RENDER_MODE_LINES = 0,
    LINE_RENDER_MODE_LINE_STRIP = 1,
    LINE_RENDER_MODE_LINE_LOOP = 2,
};

// Six ints in this order: the renderer reads arrays of them as they are.
struct QVK_API VertexAttrib {
    std::int32_t location = -1;
    std::int32_t components = 0;
    // 1: 32-bit floats; 2: unsigned 32-bit integers; else enabled without a pointer.
    std::int32_t type = 0;
    std::int32_t stride = 0;
    std::int32_t offset = 0;
    std::int32_t instancing_divisor = 0;
};
static_assert(sizeof(VertexAttrib) == 6 * sizeof(std::int32_t));

class QVK_API VertexBuffer {
public:
    VertexBuffer();
    // Frees nothing on the GPU: free runs first. The layouts and the
    // resource go with the object.
    virtual ~VertexBuffer();
    // Two owners of one buffer and one layout array would free them twice.
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    // False (nothing kept) when the GPU buffer cannot be made; true and
    // unchanged when one exists already.
    bool alloc(Renderer* renderer, std::uint64_t size, std::uint64_t layout_count);
    bool free(Renderer* renderer);
    bool is_allocated() const { return buffer_ != nullptr; }

    void set_vertex_attrib_data(std::uint64_t i, std::uint32_t location, int type, int components, int stride,
                                int offset);
    void set_vertex_attrib_instancing_divisor(std::uint64_t i, int divisor);
    const VertexAttrib* get_vertex_attrib(std::uint64_t i) const;
    std::uint64_t get_num_vertex_attribs() const { return layout_count_; }

    void bind(Renderer* renderer);
    void unbind(Renderer* renderer);
    void draw_points(Renderer* renderer, std::uint32_t count, std::uint32_t first);
    void draw_lines(Renderer* renderer, std::uint32_t count, std::uint32_t first, LINE_RENDER_MODE mode);
    void draw_triangles(Renderer* renderer, std::uint32_t count, std::uint32_t first, PRIMITIVE_TYPE type);

    void* map(Renderer* renderer, const char* access);
    void unmap(Renderer* renderer);
    void set_value_1f(Renderer* renderer, std::uint64_t offset, float x);
    void set_value_1ui(Renderer* renderer, std::uint64_t offset, std::uint32_t x);
    void set_value_2f(Renderer* renderer, std::uint64_t offset, float x, float y);
    void set_value_3f(Renderer* renderer, std::uint64_t offset, float x, float y, float z);
    void set_value_4f(Renderer* renderer, std::uint64_t offset, float x, float y, float z, float w);
    void set_value_4x4f(Renderer* renderer, std::uint64_t offset, const float* m);

    GpuBuffer* get_gpu_buffer() const { return buffer_; }
    int getid() const { return id_; }

private:
    // False with a line when nothing was allocated yet.
    bool ready(Renderer* renderer, const char* operation) const;

    std::int32_t id_;
    GpuBuffer* buffer_ = nullptr;
    VertexAttrib* layouts_ = nullptr;
    std::uint64_t layout_count_ = 0;
};

} // namespace qvk
