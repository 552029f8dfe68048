/*
 * Shows a row of LEDs as points of a vertex pool or as a plane split into cells, depending on
 * which initialize was called. That call must succeed first: it sets num_leds_, which bounds the
 * colour and vertex accessors and is 0 until then, so nothing draws. Colour changes go to
 * whichever of the two objects exists.
 */
#include "qvk/objects/led_bar.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/node_type.h"
#include "qvk/objects/mesh_plane.h"
#include "qvk/scene/vertex_pool.h"

#include <climits>
#include <cmath>

namespace qvk {

MadLedBar::MadLedBar() { set_type(NODE_TYPE_MAD_LED_BAR); }

MadLedBar::~MadLedBar() {
    if (pool_) pool_->release(nullptr);
    if (plane_) plane_->release(nullptr);
}

bool MadLedBar::_cleanup(Renderer* renderer) {
    if (pool_) pool_->release(renderer);
    if (plane_) plane_->release(renderer);
    // Null pointers keep the destructor from releasing twice. num_leds_ stays as it was, so other
    // methods test the pointers as well as the index.
    pool_ = nullptr;
    plane_ = nullptr;
    return Object::_cleanup(renderer);
}

void MadLedBar::_render(Renderer* renderer) {
    if (!renderer || num_leds_ == 0) return;
    if (pool_) pool_->_render(renderer);
    if (plane_) plane_->render(renderer, nullptr);
}

void MadLedBar::set_opengl_2_3_rendering_states(bool gl2, Node* walk_node) {
    if (pool_) pool_->set_opengl_2_3_rendering_states(gl2, nullptr);
    if (plane_) plane_->set_opengl_2_3_rendering_states(gl2, nullptr);
    Object::set_opengl_2_3_rendering_states(gl2, walk_node);
}

std::uint64_t MadLedBar::get_num_vertices(Node*) { return num_leds_; }

bool MadLedBar::initialize(vec3 start, vec3 end, std::uint64_t n) {
    if (n == 0) {
        LogMgr::get().tracef_error("MadLedBar::initialize - a bar needs at least one LED.");
        return false;
    }
    if (!pool_) {
        pool_ = new VertexPool();
        pool_->add_ref();
    }
    // On failure the count and the ends keep their earlier values.
    if (!pool_->init_pool(n, false, 3)) return false;
    start_ = start, end_ = end, num_leds_ = n, dirty_ = true;
    place_leds();
    for (std::uint64_t i = 0; i < n; ++i) {
        pool_->set_vertex_color(i, 1.0f, 1.0f, 1.0f, 1.0f);
        pool_->set_vertex_normal(i, 0.0f, 1.0f, 0.0f, 0.0f);
    }
    return true;
}

bool MadLedBar::initialize(vec3 start, vec3 end, std::uint64_t n, float depth) {
    // The plane takes the cell count as an int, and a row holds n + 1 vertices, a number that must
    // fit too.
    if (n == 0 || n > static_cast<std::uint64_t>(INT_MAX - 2)) {
        LogMgr::get().tracef_error("MadLedBar::initialize - %llu LEDs cannot be laid on a plane.",
                                   static_cast<unsigned long long>(n));
        return false;
    }
    if (!plane_) {
        plane_ = new MeshPlane();
        plane_->add_ref();
        MeshDataVertexAttribsAllocParams params = plane_->get_vertex_alloc_params();
        params.separate_arrays = false;
        plane_->set_vertex_alloc_params(params);
    }
    const vec3 d = end - start;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The bar is one row of n cells: from (-4, 0, 0) to (4, 0, 0) the length is 8, so 4 LEDs get
    // cells 2 wide.
    plane_->set_build_params(length, depth, static_cast<int>(n), 1);
    if (!plane_->build(nullptr)) return false;
    start_ = start, end_ = end, num_leds_ = n, dirty_ = true;
    for (std::uint64_t i = 0; i < n; ++i) {
        plane_set_led_color(i, vec4(1.0f, 1.0f, 1.0f, 1.0f));
        _plane_set_led_normal(i, 0.0f, 1.0f, 0.0f);
    }
    return true;
}

void MadLedBar::place_leds() {
    if (num_leds_ == 0 || !pool_) return;
    // Dividing by the count puts LED 0 on start_ and the last one a step before end_: 4 LEDs from
    // x = -4 to 4 sit at -4, -2, 0 and 2.
    const vec3 step = (end_ - start_) * (1.0f / static_cast<float>(num_leds_));
    for (std::uint64_t i = 0; i < num_leds_; ++i) {
        const vec3 p = start_ + step * static_cast<float>(i);
        pool_->set_vertex_position(i, p.x, p.y, p.z, 1.0f);
    }
    dirty_ = false;
}

// LED i owns the right-hand edge of cell i: vertex i + 1 of the first row and
// the same column of the second.
void MadLedBar::plane_set_led_color(std::uint64_t i, const vec4& c) {
    // A row has n + 1 vertices. For n = 4, LED 0 colours vertices 1 and 6 and LED 3 colours 4 and
    // 9; vertices 0 and 5, the left edge, belong to no LED.
    plane_->set_vertex_color(i + 1, c);
    plane_->set_vertex_color(num_leds_ + i + 2, c);
}

void MadLedBar::_plane_set_led_normal(std::uint64_t i, float x, float y, float z) {
    plane_->set_vertex_normal(i + 1, vec4(x, y, z, 0.0f));
    plane_->set_vertex_normal(num_leds_ + i + 2, vec4(x, y, z, 0.0f));
}

void MadLedBar::set_led_color(std::uint64_t i, float r, float g, float b, float a) {
    set_led_color(i, vec4(r, g, b, a));
}

void MadLedBar::set_led_color(std::uint64_t i, vec4 c) {
    if (i >= num_leds_) return;
    if (pool_) pool_->set_vertex_color(i, c);
    if (plane_) plane_set_led_color(i, c);
}

Vertex* MadLedBar::get_vertex(std::uint64_t i) {
    if (i >= num_leds_) return nullptr;
    if (pool_) return pool_->get_vertex(i);
    return plane_ ? plane_->get_vertex(i + 1) : nullptr;
}

Vertex MadLedBar::get_vertex_v2(std::uint64_t i) {
    // An index out of range, or a bar with neither object, yields this opaque black vertex.
    Vertex v{};
    v.color = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    if (i >= num_leds_) return v;
    if (pool_) v = pool_->get_vertex_v2(i);
    if (plane_) v = plane_->get_vertex_v2(i + 1);
    return v;
}

} // namespace qvk
