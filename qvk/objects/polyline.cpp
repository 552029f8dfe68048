/*
 * Draws line primitives from a reference-counted vertex store that several polylines may share. A
 * caller allocates the store, fills in vertices and may narrow the draw range; rendering then
 * binds the material, prepares and binds the buffers, draws the range and unbinds. The wide-line
 * methods keep a separate list of points and turn it into a line strip with adjacency in the same
 * store. Once a cleanup has dropped the store, init_polyline_data() or a shared store must come
 * before the next allocation.
 */
#include "qvk/objects/polyline.h"

#include "qvk/core/node_type.h"
#include "qvk/gpu/gpu_buffer_data.h"
#include "qvk/gpu/gpu_program_data.h"
#include "qvk/gpu/renderer.h"
#include "qvk/scene/material.h"
#include "qvk/geometry/geometry_core.h"
#include "qvk/geometry/vertex_attrib_array.h"

#include <algorithm>
#include <new>

namespace qvk {

namespace {
constexpr std::uint64_t kPosition = 0;

PRIMITIVE_TYPE primitive_of_mode(int mode) {
    switch (mode) {
    case LINE_RENDER_MODE_LINE_STRIP: return PRIMITIVE_TYPE_LINE_STRIP;
    case LINE_RENDER_MODE_LINE_LOOP: return PRIMITIVE_TYPE_LINE_LOOP;
    case LINE_RENDER_MODE_LINES_ADJACENCY: return PRIMITIVE_TYPE_LINES_ADJACENCY;
    case LINE_RENDER_MODE_LINE_STRIP_ADJACENCY: return PRIMITIVE_TYPE_LINE_STRIP_ADJACENCY;
    // An unlisted mode is drawn as separate lines, two vertices each.
    default: return PRIMITIVE_TYPE_LINES;
    }
}

// 2 a - b in x, y, z; w from the new point.
vec4 mirrored(const vec4& a, const vec4& b, float w) {
    return vec4(2.0f * a.x - b.x, 2.0f * a.y - b.y, 2.0f * a.z - b.z, w);
}
} // namespace

Polyline::Polyline() : data_(new PolylineData()), wideline_(new WideLineData()) {
    set_type(NODE_TYPE_POLYLINE);
    data_->inc_ref();
}

Polyline::~Polyline() {
    // Without a renderer the drop skips geometry_free_buffers, so _cleanup() with a renderer
    // should run before destruction.
    drop_polyline_data(nullptr);
    delete[] wideline_->points;
    delete wideline_;
}

// --- store ----------------------------------------------------------------------------------------

void Polyline::drop_polyline_data(Renderer* renderer) {
    if (!data_) return;
    PolylineData* store = data_;
    // The member is cleared first, so this polyline no longer refers to the store whether or not
    // it survives. The last holder frees the renderer's buffers while the store is still intact,
    // then its data, then the store itself.
    data_ = nullptr;
    store->dec_ref();
    if (store->get_ref() > 0) return;
    if (renderer) renderer->geometry_free_buffers(store);
    store->free_data();
    delete store;
}

bool Polyline::init_polyline_data(Renderer* renderer) {
    return _set_polyline_data(renderer, new PolylineData());
}

bool Polyline::_set_polyline_data(Renderer* renderer, PolylineData* data) {
    // Setting the same store again must not touch the count. A null store is accepted and leaves
    // the polyline empty.
    if (data == data_) return true;
    // Take the new reference first: the old and new store may be freed by the drop otherwise.
    if (data) data->inc_ref();
    drop_polyline_data(renderer);
    data_ = data;
    return true;
}

bool Polyline::share_polyline_data(Renderer* renderer, Polyline* other) {
    if (!other) return false;
    // From here on both polylines see the same vertices, primitive type and draw range, so a
    // change through one shows in the other. The wide-line points are not shared.
    return _set_polyline_data(renderer, other->data_);
}

bool Polyline::cleanup_polyline_data(Renderer* renderer) {
    drop_polyline_data(renderer);
    return true;
}

// --- hooks ---------------------------------------------------------------------------------------

bool Polyline::_cleanup(Renderer* renderer) {
    drop_polyline_data(renderer);
    delete[] wideline_->points;
    // A null array makes wideline_add_point() refuse points until the next wideline_initialize().
    // The wideline_ struct itself stays, since the other methods use it without a null test.
    wideline_->points = nullptr;
    wideline_->capacity = 0;
    return Object::_cleanup(renderer);
}

bool Polyline::_build() {
    // A pending build flag is only cleared here, as the vertices are filled in by the caller; the
    // base build runs when no flag is set.
    if (get_build_state()) {
        update_build_state(false);
        return true;
    }
    return Object::_build();
}

void Polyline::_render(Renderer* renderer) {
    Material* material = get_material_by_index(0);
    if (material) material->bind(renderer);
    // Asked for after the material's bind, so a program bound there is the one seen here.
    GpuProgramData* program = renderer ? renderer->gpu_program_get_current() : nullptr;
    // The fixed 2D texture state is switched on only when no program is current and the material
    // has textures; it is switched off again after the draw.
    const bool textured = !program && material && material->get_num_textures() != 0;
    bool gl2 = true;
    if (textured) {
        renderer->texture_2d_set_state(true);
    } else if (program) {
        gl2 = !program->get_use_generic_vertex_attribs_state();
        set_opengl_2_3_rendering_states(gl2, nullptr);
    }
    bind_gpu_program_uniforms(renderer, program, gl2);
    render_geometry(renderer);
    if (material) material->unbind(renderer);
    if (textured) renderer->texture_2d_set_state(false);
}

int Polyline::get_renderer_id() { return data_ ? data_->get_renderer_id() : 0; }

void Polyline::render_geometry(Renderer* renderer) {
    render_geometry_prepare(renderer);
    render_geometry_draw(renderer);
    render_geometry_finish(renderer);
}

void Polyline::render_geometry_prepare(Renderer* renderer) {
    if (!renderer || !data_) return;
    GpuProgramData* program = renderer->gpu_program_get_current();
    // The order counts: the vertex attributes are prepared for the current program before the
    // buffers are allocated, updated and bound for the draw.
    prepare_vertex_attribs(*data_, program);
    if (program) renderer->gpu_program_bind_uniforms(program);
    renderer->geometry_alloc_buffers(nullptr, data_);
    renderer->geometry_update_buffers(data_);
    renderer->geometry_bind(data_);
}

void Polyline::render_geometry_draw(Renderer* renderer) {
    if (!renderer || !data_) return;
    // A start offset alone leaves the stored count at the whole store, so the
    // range would run past it and the renderer would refuse the draw: what lies
    // in the store is drawn, and the stored range is given back unchanged. A
    // count pushed below 0 by the offsets draws nothing.
    const int first = data_->get_first_vertex();
    const int stored = data_->get_vertex_count();
    const std::uint64_t n = data_->get_num_vertices();
    // Number of vertices from the start to the end of the store. With 10 vertices, a start of 4
    // and a stored count of 10, room is 6, so vertices 4 to 9 are drawn. A negative start leaves
    // no room and draws nothing.
    const std::uint64_t room = first >= 0 && std::uint64_t(first) < n ? n - std::uint64_t(first) : 0;
    const int count = std::uint64_t(std::max(stored, 0)) > room ? static_cast<int>(room) : stored;
    if (count <= 0) return;
    data_->set_vertex_draw_range(first, count);
    renderer->geometry_draw(data_);
    // Putting the stored count back keeps get_vertex_end_offset() giving the same answer before
    // and after a draw.
    data_->set_vertex_draw_range(first, stored);
}

void Polyline::render_geometry_finish(Renderer* renderer) {
    if (renderer && data_) renderer->geometry_unbind(data_);
}

void Polyline::set_tessellation_state(bool enabled, Node* walk_node) {
    if (data_) data_->set_tessellation_state(enabled);
    Object::set_tessellation_state(enabled, walk_node);
}

std::uint64_t Polyline::get_num_vertices(Node*) { return data_ ? data_->get_num_vertices() : 0; }

void Polyline::set_vertices_color(vec4 color, Node* walk_node) {
    // Without a store the number is 0, so the loop never reaches the null pointer.
    const std::uint64_t n = get_num_vertices();
    for (std::uint64_t i = 0; i < n; ++i) data_->set_color(i, color);
    Object::set_vertices_color(color, walk_node);
}

// --- allocation ----------------------------------------------------------------------------------

bool Polyline::allocate(std::uint64_t n) {
    if (!data_) return false;
    // The parameters must be in place before alloc_vertex_data(), which takes no arguments of its
    // own.
    data_->set_alloc_params_num_vertices(n);
    data_->get_alloc_params_ptr()->separate_arrays = true;
    return data_->alloc_vertex_data();
}

bool Polyline::initialize(std::uint64_t n, int mode) { return initialize_v2(n, primitive_of_mode(mode)); }

bool Polyline::initialize_v2(std::uint64_t n, PRIMITIVE_TYPE type) {
    if (!allocate(n)) return false;
    // Set only after a successful allocation. The plain alloc_vertex_data() leaves the primitive
    // type as it is.
    data_->set_primitive_type(type);
    return true;
}

bool Polyline::alloc_vertex_data(std::uint64_t n) { return allocate(n); }

void Polyline::free_polyline_data() {
    // Empties the store but keeps the object and its references, so polylines sharing it lose
    // their vertices too.
    if (data_) data_->free_data();
}

// --- vertices -------------------------------------------------------------------------------------

bool Polyline::set_vertex_position(std::uint64_t i, const vec3& v) {
    return set_vertex_position(i, v.x, v.y, v.z, 1.0f);
}
bool Polyline::set_vertex_position(std::uint64_t i, float x, float y, float z) {
    return set_vertex_position(i, x, y, z, 1.0f);
}
bool Polyline::set_vertex_position(std::uint64_t i, float x, float y, float z, float w) {
    return data_ && data_->set_position(i, vec4(x, y, z, w));
}
bool Polyline::set_vertex_color(std::uint64_t i, const vec4& c) { return data_ && data_->set_color(i, c); }
vec4 Polyline::get_vertex_position(std::uint64_t i) { return data_ ? data_->get_position_4f(i) : vec4(); }
vec4 Polyline::get_vertex_color(std::uint64_t i) { return data_ ? data_->get_color(i) : vec4(); }

bool Polyline::set_vertices_position(const float* src, std::uint64_t start, std::uint64_t count) {
    const std::uint64_t n = get_num_vertices();
    if (!src || start >= n) return true;
    // start is below n here, so the subtraction cannot wrap. With 10 vertices, a start of 8 and a
    // count of 5, two vertices are written; each takes four floats from src.
    count = std::min(count, n - start);
    if (count == 0) return true;
    return data_->update_vertex_attrib_subbuffer(kPosition, reinterpret_cast<const vec4*>(src), start, count);
}

bool Polyline::set_vertices_color(const float* src, std::uint64_t start, std::uint64_t count) {
    if (!src) return true;
    const std::uint64_t n = get_num_vertices();
    // The count is cut before it is added to start, so a huge count cannot overflow the sum. src
    // is indexed by vertex number: vertex 8 reads src[32] to src[35] whatever the start is.
    const std::uint64_t end = start < n ? std::min(n, start + std::min(count, n - start)) : start;
    for (std::uint64_t i = start; i < end; ++i)
        data_->set_color(i, vec4(src[4 * i], src[4 * i + 1], src[4 * i + 2], src[4 * i + 3]));
    return true;
}

// --- draw range -----------------------------------------------------------------------------------

void Polyline::set_vertex_start_offset(int s) {
    if (!data_) return;
    const int n = static_cast<int>(data_->get_num_vertices());
    // Only the start moves; the count stays. Set the start before the end offset, because the end
    // offset is turned into a count using the current start.
    data_->set_vertex_draw_range(std::clamp(s, 0, n), data_->get_vertex_count());
}

void Polyline::set_vertex_end_offset(int e) {
    if (!data_) return;
    const int n = static_cast<int>(data_->get_num_vertices());
    const int first = data_->get_first_vertex();
    // With 10 vertices, a start of 2 and an end offset of 3 the count is 5, so vertices 2 to 6 are
    // drawn. Moving the start to 4 afterwards keeps the 5 and makes the end offset read 1.
    data_->set_vertex_draw_range(first, n - first - std::clamp(e, 0, n));
}

int Polyline::get_vertex_start_offset() { return data_ ? data_->get_first_vertex() : 0; }

int Polyline::get_vertex_end_offset() {
    if (!data_) return 0;
    return static_cast<int>(data_->get_num_vertices()) - data_->get_vertex_count() - data_->get_first_vertex();
}

// --- GPU vertex buffer ------------------------------------------------------------------------------

Vertex* Polyline::map_vertex_buffer(Renderer* renderer) {
    if (!data_) return nullptr;
    // The mapped pointer is kept in the store, so a second call returns it without mapping again.
    // A buffer name of 0 means that no buffer exists yet, and the result is then null.
    if (renderer && !data_->get_mapped_vertex_ptr() && data_->getvb() && data_->getvb()->buffer_name != 0)
        data_->set_mapped_vertex_ptr(renderer->vertex_buffer_map(data_->getvb()->buffer_name));
    return static_cast<Vertex*>(data_->get_mapped_vertex_ptr());
}

bool Polyline::unmap_vertex_buffer(Renderer* renderer) {
    // Clearing the pointer makes the next map call ask the renderer again instead of returning a
    // stale address.
    if (data_) data_->set_mapped_vertex_ptr(nullptr);
    if (renderer) renderer->vertex_buffer_unmap();
    return true;
}

// --- wide lines -----------------------------------------------------------------------------------

bool Polyline::wideline_initialize(Renderer*, std::uint64_t n, float width) {
    // The points array and the store both hold n + 2 entries.
    if (n > static_cast<std::uint64_t>(INT32_MAX - 2)) return false;
    vec4* points = new (std::nothrow) vec4[n + 2];
    if (!points) return false;
    // The two extra vertices are the adjacency points at the ends of the strip. The old points
    // array is replaced only after this succeeds, so a failure keeps the old points and capacity.
    if (!initialize_v2(n + 2, PRIMITIVE_TYPE_LINE_STRIP_ADJACENCY)) {
        delete[] points;
        return false;
    }
    for (std::uint64_t i = 0; i < n + 2; ++i) points[i] = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    delete[] wideline_->points;
    wideline_->points = points;
    wideline_->capacity = static_cast<std::int32_t>(n);
    wideline_->width = width;
    wideline_reset_points();
    return true;
}

int Polyline::wideline_add_point(vec4 p, vec4 c) {
    WideLineData& w = *wideline_;
    if (!w.points || !data_) return -1;
    // A point beyond the reserved ones would need a vertex past the store.
    if (w.point_count >= w.capacity) return -1;
    w.points[w.point_count++] = p;
    // One point makes no line yet: it is stored, and the caller gets -1 although the point was
    // accepted.
    if (w.point_count <= 1) return -1;
    const vec4& p0 = w.points[0];
    const vec4& p1 = w.points[1];
    if (w.vertex_count == 0) {
        // The second point starts the strip. Vertex 0 is a made-up neighbour that extends the
        // first segment backwards and vertex 1 is the first point; both take their colour and w
        // from this call. Points at x = 0 and x = 1 give the four vertices x = -1, 0, 1, 2.
        data_->set_position(0, mirrored(p0, p1, p.w));
        data_->set_color(0, c);
        data_->set_position(1, vec4(p0.x, p0.y, p0.z, p.w));
        data_->set_color(1, c);
        w.vertex_count = 2;
    }
    // vertex_count does not include the closing neighbour, so each new point overwrites the one
    // from the call before, and a new neighbour is written after it.
    data_->set_position(static_cast<std::uint64_t>(w.vertex_count), p);
    data_->set_color(static_cast<std::uint64_t>(w.vertex_count), c);
    ++w.vertex_count;
    const vec4& last = w.points[w.point_count - 1];
    const vec4& before = w.points[w.point_count - 2];
    data_->set_position(static_cast<std::uint64_t>(w.vertex_count), mirrored(last, before, p.w));
    data_->set_color(static_cast<std::uint64_t>(w.vertex_count), c);
    // The closing neighbour is added to the range here. A strip with adjacency needs it but draws
    // no segment to it.
    data_->set_vertex_draw_range(0, w.vertex_count + 1);
    // Vertex index of the new point, 2 for the second point and 3 for the third, in the form
    // wideline_set_point_attribs() takes.
    return w.vertex_count - 1;
}

bool Polyline::wideline_reset_points() {
    // The points array and the store keep their memory, so up to capacity points can be added
    // again without a new allocation.
    wideline_->vertex_count = 0;
    wideline_->point_count = 0;
    if (data_) data_->set_vertex_draw_range(0, 0);
    return true;
}

bool Polyline::wideline_set_line_width(Renderer*, float width) {
    wideline_->width = width;
    return true;
}

bool Polyline::wideline_set_point_attribs(std::uint64_t i, vec4 position, vec4 color) {
    // i counts vertices, not points: point 0 sits at vertex 1. Only the store changes, so
    // neighbours mirrored by later calls still come from the positions first given to
    // wideline_add_point().
    if (!wideline_->points || i >= get_num_vertices()) return false;
    data_->set_position(i, position);
    data_->set_color(i, color);
    return true;
}

} // namespace qvk
