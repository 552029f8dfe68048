#pragma once
// A row of coloured lights: the points of a vertex pool, or the cells of a
// plane. The pool and the plane are held by a reference of the bar, not as
// scene children, so that each is drawn once a frame.
#include "qvk/api.h"
#include "qvk/core/vertex.h"
#include "qvk/math/vec.h"
#include "qvk/scene/object.h"

#include <cstdint>

namespace qvk {

class MeshPlane;
class Renderer;
class VertexPool;

class QVK_API MadLedBar : public Object {
public:
    MadLedBar();
    ~MadLedBar() override;
    bool _cleanup(Renderer* renderer) override;
    void _render(Renderer* renderer) override;
    void set_opengl_2_3_rendering_states(bool gl2, Node* walk_node = nullptr) override;
    std::uint64_t get_num_vertices(Node* node = nullptr) override;
    Vertex* get_vertex(std::uint64_t i) override;
    Vertex get_vertex_v2(std::uint64_t i) override;

    bool initialize(vec3 start, vec3 end, std::uint64_t n);
    bool initialize(vec3 start, vec3 end, std::uint64_t n, float depth);
    void set_led_color(std::uint64_t i, float r, float g, float b, float a);
    void set_led_color(std::uint64_t i, vec4 c);
    std::uint64_t get_num_leds() const { return num_leds_; }
    VertexPool* get_point_pool() const { return pool_; }
    MeshPlane* get_plane() const { return plane_; }

private:
    void place_leds();
    void _plane_set_led_normal(std::uint64_t i, float x, float y, float z);
    void plane_set_led_color(std::uint64_t i, const vec4& c);

    VertexPool* pool_ = nullptr;
    MeshPlane* plane_ = nullptr;
    std::uint64_t num_leds_ = 0;
    vec3 start_ = vec3(-4.0f, 0.0f, 0.0f);
    vec3 end_ = vec3(4.0f, 0.0f, 0.0f);
    bool dirty_ = true;
};

} // namespace qvk
