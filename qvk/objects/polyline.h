#pragma once
// The line object of the system: vertices in a shared polyline store (one
// separate array per attribute), drawn as lines, a strip, a loop or one of the
// adjacency forms, plus a wide-line mode that lays points out as a line strip
// with adjacency for a GPU program that widens lines.
//
// Several polylines may share one store; each holds one reference and the
// last one to let go frees the GPU buffers (when given a renderer) and the
// arrays.
#include "qvk/api.h"
#include "qvk/core/vertex.h"
#include "qvk/math/vec.h"
#include "qvk/geometry/geometry_core_kinds.h"
#include "qvk/scene/object.h"
#include "qvk/geometry/vertex_buffer.h"

#include <cstdint>

namespace qvk {

class Renderer;

// The two adjacency modes beside the three the vertex buffer's enumeration
// names (its fixed 32-bit type holds them).
inline constexpr LINE_RENDER_MODE LINE_RENDER_MODE_LINES_ADJACENCY = static_cast<LINE_RENDER_MODE>(3);
inline constexpr LINE_RENDER_MODE LINE_RENDER_MODE_LINE_STRIP_ADJACENCY = static_cast<LINE_RENDER_MODE>(4);

struct WideLineData {
    float width = 1.0f;
    vec4* points = nullptr;
    std::int32_t vertex_count = 0;
    std::int32_t point_count = 0;
    // Room in the points array (n reserved points; the store holds n + 2).
    std::int32_t capacity = 0;
};

class QVK_API Polyline : public Object {
public:
    Polyline();
    // Drops the store if _cleanup has not: a store nobody holds any more
    // would otherwise leak.
    ~Polyline() override;

    bool _cleanup(Renderer* renderer) override;
    bool _build() override;
    void _render(Renderer* renderer) override;
    int get_renderer_id() override;
    void render_geometry(Renderer* renderer) override;
    void render_geometry_prepare(Renderer* renderer) override;
    void render_geometry_draw(Renderer* renderer) override;
    void render_geometry_finish(Renderer* renderer) override;
    void set_tessellation_state(bool enabled, Node* walk_node = nullptr) override;
    std::uint64_t get_num_vertices(Node* node = nullptr) override;
    using Object::set_vertices_color;
    void set_vertices_color(vec4 color, Node* walk_node = nullptr) override;

    // --- allocation (the answer is the store's)
    bool initialize(std::uint64_t n, int mode);
    bool initialize_v2(std::uint64_t n, PRIMITIVE_TYPE type);
    bool alloc_vertex_data(std::uint64_t n);
    void free_polyline_data();

    // --- vertices
    bool set_vertex_position(std::uint64_t i, const vec3& v);
    bool set_vertex_position(std::uint64_t i, float x, float y, float z);
    bool set_vertex_position(std::uint64_t i, float x, float y, float z, float w);
    bool set_vertex_color(std::uint64_t i, const vec4& c);
    vec4 get_vertex_position(std::uint64_t i);
    vec4 get_vertex_color(std::uint64_t i);
    // count vertices of four floats from src[0]; clamped to the vertices that exist.
    bool set_vertices_position(const float* src, std::uint64_t start, std::uint64_t count);
    // Vertex i takes src[4 i .. 4 i + 3]: the source is addressed by vertex index.
    bool set_vertices_color(const float* src, std::uint64_t start, std::uint64_t count);

    // --- draw range
    void set_vertex_start_offset(int s);
    void set_vertex_end_offset(int e);
    int get_vertex_start_offset();
    int get_vertex_end_offset();

    // --- GPU vertex buffer
    Vertex* map_vertex_buffer(Renderer* renderer);
    bool unmap_vertex_buffer(Renderer* renderer);

    // --- sharing the store
    PolylineData* get_polyline_data() const { return data_; }
    bool init_polyline_data(Renderer* renderer);
    bool _set_polyline_data(Renderer* renderer, PolylineData* data);
    bool share_polyline_data(Renderer* renderer, Polyline* other);
    bool cleanup_polyline_data(Renderer* renderer);

    // --- wide lines
    bool wideline_initialize(Renderer* renderer, std::uint64_t n, float width);
    int wideline_add_point(vec4 point, vec4 color);
    bool wideline_reset_points();
    bool wideline_set_line_width(Renderer* renderer, float width);
    bool wideline_set_point_attribs(std::uint64_t i, vec4 position, vec4 color);
    const WideLineData& get_wideline_data() const { return *wideline_; }

private:
    void drop_polyline_data(Renderer* renderer);
    bool allocate(std::uint64_t n);

    PolylineData* data_;
    WideLineData* wideline_;
};

} // namespace qvk
