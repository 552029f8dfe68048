/*
 * Draws a set of vertices as points and gives the host several ways to fill it. Vertices are
 * stored either as interleaved Vertex records or as separate attribute arrays, and many methods
 * work with just one of these layouts. Data arrives through the setters, the raw pointers, the
 * bulk loads, a transfer from a GPU buffer or a mapped vertex source. init_pool chooses the layout
 * and allocates the storage; drawing then goes through prepare, draw and finish in that order.
 */
#include "qvk/scene/vertex_pool.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/node_type.h"
#include "qvk/geometry/geometry_core.h"
#include "qvk/gpu/gpu_buffer.h"
#include "qvk/gpu/gpu_buffer_data.h"
#include "qvk/gpu/gpu_program_data.h"
#include "qvk/gpu/renderer.h"

#include <algorithm>
#include <cstring>

namespace qvk {

namespace {
// Slots in the list of separate attribute arrays. bulk_load also uses them to choose between the
// two fields of an interleaved record.
constexpr int kPosition = 0;
constexpr int kColor = 3;
} // namespace

// The pool owns this object from construction to destruction, so the other methods use it without
// a null check.
VertexPool::VertexPool() : data_(new VertexPoolData()) {
    set_type(NODE_TYPE_VERTEX_POOL);
}

VertexPool::~VertexPool() {
    data_->free_data();
    delete data_;
}

bool VertexPool::_cleanup(Renderer* renderer) {
    // The GPU buffers are freed while data_ still describes them, and this needs a renderer. data_
    // itself is emptied but not deleted, so the object stays usable afterwards.
    if (renderer) renderer->geometry_free_buffers(data_);
    data_->free_data();
    return Object::_cleanup(renderer);
}

void VertexPool::_render(Renderer* renderer) {
    GpuProgramData* program = renderer ? renderer->gpu_program_get_current() : nullptr;
    // Without a program, or with one that does not use generic vertex attributes, the fixed
    // attribute path is taken. The client states are set up just when a program is bound.
    const bool fixed = !program || !program->get_use_generic_vertex_attribs_state();
    if (program) set_opengl_2_3_rendering_states(fixed, nullptr);
    bind_gpu_program_uniforms(renderer, program, fixed);
    render_geometry(renderer);
    Object::_render(renderer);
}

int VertexPool::get_renderer_id() {
    return data_->get_renderer_id();
}

void VertexPool::render_geometry(Renderer* renderer) {
    render_geometry_prepare(renderer);
    render_geometry_draw(renderer);
    render_geometry_finish(renderer);
}

void VertexPool::render_geometry_prepare(Renderer* renderer) {
    if (!renderer) return;
    GpuProgramData* program = renderer->gpu_program_get_current();
    // Attributes and uniforms are settled for the current program before the buffers are
    // allocated, updated and bound. A host that calls the three phases itself has to finish this
    // one before drawing, and pass the same renderer to all of them.
    prepare_vertex_attribs(*data_, program);
    if (program) renderer->gpu_program_bind_uniforms(program);
    renderer->geometry_alloc_buffers(nullptr, data_);
    renderer->geometry_update_buffers(data_);
    renderer->geometry_bind(data_);
}

void VertexPool::render_geometry_draw(Renderer* renderer) {
    if (renderer) renderer->geometry_draw(data_);
}

void VertexPool::render_geometry_finish(Renderer* renderer) {
    if (renderer) renderer->geometry_unbind(data_);
}

std::uint64_t VertexPool::get_num_vertices(Node*) {
    return data_->get_num_vertices();
}

Vertex* VertexPool::get_vertex(std::uint64_t index) {
    return data_->get_vertex(index);
}

Vertex VertexPool::get_vertex_v2(std::uint64_t index) {
    return data_->get_vertex_v2(index);
}

// --- pool set-up and setters -------------------------------------------------------------------

bool VertexPool::init_pool(std::uint64_t n, bool separate, int position_dim) {
    // Starting from the current parameters keeps settings made earlier. They are stored before the
    // allocation because alloc_vertex_data takes no arguments, and they stay stored if it fails.
    // The position dimension counts for separate arrays alone: init_pool(1000, false, 3) ignores
    // the 3.
    GeometryCoreAllocParams params = data_->get_alloc_params();
    params.separate_arrays = separate;
    params.num_vertices = n;
    if (separate) params.set_vertex_attrib_dim(kPosition, position_dim);
    data_->set_alloc_params(params);
    if (!data_->alloc_vertex_data()) return false;
    data_->set_primitive_type(PRIMITIVE_TYPE_POINTS);
    return true;
}

std::uint64_t VertexPool::get_pool_size() const { return data_->get_num_vertices(); }

// Null for separate arrays, where no Vertex records exist; get_position_ptr and get_color_ptr are
// the counterparts and return null for interleaved storage.
Vertex* VertexPool::get_pool_ptr() const {
    return data_->has_interleaved_vertices() ? static_cast<Vertex*>(data_->get_vertex_ptr()) : nullptr;
}

void* VertexPool::get_position_ptr() const {
    return data_->has_interleaved_vertices() ? nullptr : data_->get_position_ptr();
}

void* VertexPool::get_color_ptr() const {
    return data_->has_interleaved_vertices() ? nullptr : data_->get_color_ptr();
}

vec4 VertexPool::get_vertex_position(std::uint64_t i) {
    // The position is read as three components, so w comes back as 1 whatever was set.
    const vec3 p = data_->get_position(i);
    return vec4(p.x, p.y, p.z, 1.0f);
}

vec4 VertexPool::get_vertex_color(std::uint64_t i) { return data_->get_color(i); }
vec4 VertexPool::get_vertex_normal(std::uint64_t i) { return data_->get_normal(i); }
void VertexPool::set_vertex_position(std::uint64_t i, const vec3& v) { data_->set_position(i, v); }
void VertexPool::set_vertex_position(std::uint64_t i, float x, float y, float z, float w) {
    data_->set_position(i, x, y, z, w);
}
void VertexPool::set_vertex_position(std::uint64_t i, const vec4& v) { data_->set_position(i, v); }
void VertexPool::set_vertex_color(std::uint64_t i, float r, float g, float b, float a) {
    data_->set_color(i, r, g, b, a);
}
void VertexPool::set_vertex_color(std::uint64_t i, const vec4& v) { data_->set_color(i, v); }
void VertexPool::set_vertex_normal(std::uint64_t i, const vec3& v) { data_->set_normal(i, v); }
void VertexPool::set_vertex_normal(std::uint64_t i, const vec4& v) { data_->set_normal(i, v); }
void VertexPool::set_vertex_normal(std::uint64_t i, float x, float y, float z, float w) {
    data_->set_normal(i, vec4(x, y, z, w));
}
void VertexPool::set_vertex_position_fast(std::uint64_t i, const vec4& v) { data_->set_vertex_position_fast(i, v); }
void VertexPool::set_point_sprite_state(bool enabled) { data_->set_point_sprite_state(enabled); }
bool VertexPool::get_point_sprite_state() const { return data_->get_point_sprite_state(); }
// The count is passed on unchanged. With a count of 1000, moving the start to 200 hands on 200 and
// 1000; to draw the last 800 vertices, set the count to 800 as well.
void VertexPool::set_render_start_offset(int first) {
    data_->set_vertex_draw_range(first, data_->get_vertex_count());
}
void VertexPool::set_render_num_vertices(int count) {
    data_->set_vertex_draw_range(data_->get_first_vertex(), count);
}

// --- the mapped vertex buffer ------------------------------------------------------------------

bool VertexPool::set_vertex_source(GpuBuffer* buffer) {
    // The pool keeps the buffer's data object rather than the wrapper, and null takes the source
    // away.
    data_->set_vb_source(buffer ? buffer->get_data() : nullptr);
    return true;
}

bool VertexPool::set_vertex_source_v2(GpuBufferData* buffer) {
    data_->set_vb_source(buffer);
    return true;
}

// Both map methods share one mapping, so the access mode of the first call holds until the unmap:
// map_vertex_buffer_v2 after map_vertex_buffer returns the write-only pointer. With a null
// renderer nothing is mapped and the current pointer, if there is one, is returned.
void* VertexPool::map_source(Renderer* renderer, const char* access) {
    // A second map of a mapped buffer would fail and lose the pointer the host holds.
    if (renderer && !data_->get_mapped_vertex_ptr()) {
        GpuBufferData* source = data_->get_vb_source();
        // The buffer has to be bound for the mapping, and it stays bound until
        // unmap_vertex_buffer.
        renderer->gpu_buffer_bind(source);
        data_->set_mapped_vertex_ptr(renderer->gpu_buffer_map(source, access));
    }
    return data_->get_mapped_vertex_ptr();
}

Vertex* VertexPool::map_vertex_buffer(Renderer* renderer) {
    // The result is typed as Vertex records, which separate arrays do not have;
    // map_vertex_buffer_v2 returns an untyped pointer and accepts both layouts.
    if (data_->has_separate_vertex_arrays()) return nullptr;
    return static_cast<Vertex*>(map_source(renderer, "GL_WRITE_ONLY"));
}

void* VertexPool::map_vertex_buffer_v2(Renderer* renderer) {
    return map_source(renderer, "GL_READ_WRITE");
}

Vertex* VertexPool::get_mapped_vertex_buffer() const { return static_cast<Vertex*>(data_->get_mapped_vertex_ptr()); }
void* VertexPool::get_mapped_vertex_buffer_v2() const { return data_->get_mapped_vertex_ptr(); }

bool VertexPool::unmap_vertex_buffer(Renderer* renderer) {
    // With the pointer cleared, bulk loads write to the pool's own memory again and the next map
    // call makes a new mapping.
    data_->set_mapped_vertex_ptr(nullptr);
    if (renderer) {
        renderer->gpu_buffer_unmap(data_->get_vb_source());
        renderer->gpu_buffer_unbind(data_->get_vb_source());
    }
    return true;
}

// For a host that wrote through get_position_ptr: such writes go unnoticed until the array is
// flagged. The setters and bulk loads do not need this call from the host.
void VertexPool::update_va_position_needed() {
    if (!data_->has_separate_vertex_arrays()) return;
    if (VertexAttribArray* a = data_->get_vertex_attrib_array(kPosition)) a->update_needed(true);
}

void VertexPool::update_va_color_needed() {
    if (!data_->has_separate_vertex_arrays()) return;
    if (VertexAttribArray* a = data_->get_vertex_attrib_array(kColor)) a->update_needed(true);
}

// --- bulk loads --------------------------------------------------------------------------------

template <typename T> bool VertexPool::bulk_load(const T* values, int count, int attrib, const char* operation) {
    if (!values) return false;
    // A negative count is raised to 0 before the cast, which would otherwise turn -1 into a huge
    // number. With a pool of 300, a count of 500 loads 300 vertices and a count of -1 loads none.
    std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(count, 0)), data_->get_num_vertices());
    if (data_->has_interleaved_vertices()) {
        auto* mapped = static_cast<Vertex*>(data_->get_mapped_vertex_ptr());
        // A mapping shows the vertex source, which may hold fewer records than the pool.
        if (mapped) n = std::min<std::uint64_t>(n, data_->get_vb_source()->size / sizeof(Vertex));
        // While the source is mapped the values go straight into it and the pool's own records
        // stay as they were.
        Vertex* target = mapped ? mapped : static_cast<Vertex*>(data_->get_vertex_ptr());
        for (std::uint64_t i = 0; i < n; ++i) {
            vec4& field = attrib == kPosition ? target[i].position : target[i].color;
            // Records are four values apart, so vertex 2 reads values 8 to 11 and the host must
            // supply four for each vertex loaded.
            const T* v = values + i * 4;
            field = vec4(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                         static_cast<float>(v[3]));
        }
        // Just the pool's own memory needs the flag, since a mapped write already lands in the
        // source buffer.
        if (!mapped) data_->update_interleaved_vertex_array_set_state(true);
        return true;
    }
    VertexAttribArray* a = data_->get_vertex_attrib_array(static_cast<std::uint64_t>(attrib));
    if (!a || !a->get_data_ptr()) return false;
    const int dim = a->get_element_dim();
    // Refused before anything is written, so the array keeps its old contents.
    if (dim != 3 && dim != 4) {
        LogMgr::get().tracef_error("VertexPool %d: %s() - array dimension %d is neither 3 nor 4.", get_id(),
                                   operation, dim);
        return false;
    }
    // The array may have been allocated with fewer elements than the pool has vertices.
    n = std::min<std::uint64_t>(n, a->get_num_elements());
    float* dst = a->get_data_f32_ptr();
    for (std::uint64_t k = 0; k < n * static_cast<std::uint64_t>(dim); ++k)
        dst[k] = static_cast<float>(values[k]);
    a->update_needed(true);
    return true;
}

bool VertexPool::vertices_position_from_vec4_buffer(Renderer*, float* values, int count) {
    return bulk_load(values, count, kPosition, "vertices_position_from_vec4_buffer");
}

// The doubles are narrowed to float on the way in, so 16777217.0 is stored as 16777216.
bool VertexPool::vertices_position_from_vec4d_buffer(Renderer*, double* values, int count) {
    return bulk_load(values, count, kPosition, "vertices_position_from_vec4d_buffer");
}

bool VertexPool::vertices_color_from_vec4_buffer(Renderer*, float* values, int count) {
    return bulk_load(values, count, kColor, "vertices_color_from_vec4_buffer");
}

bool VertexPool::vertices_color_from_vec4d_buffer(Renderer*, double* values, int count) {
    return bulk_load(values, count, kColor, "vertices_color_from_vec4d_buffer");
}

// --- GPU buffer transfers ----------------------------------------------------------------------

bool VertexPool::buffer_transfer(Renderer* renderer, GpuBuffer* buffer, bool from, const char* operation) {
    // The copy is one block of interleaved records, so separate arrays are turned down before the
    // buffer is mapped.
    if (!buffer || data_->has_separate_vertex_arrays() || !data_->has_interleaved_vertices()) return false;
    // The access is seen from the buffer: filling the pool reads it, saving the pool writes it.
    void* p = buffer->map(renderer, from ? "GL_READ_ONLY" : "GL_WRITE_ONLY");
    if (!p) {
        LogMgr::get().tracef_error("VertexPool %d: %s() - the buffer cannot be mapped.", get_id(), operation);
        return false;
    }
    const std::uint64_t needed = data_->get_total_vertex_buffer_size();
    // It is all or nothing: a buffer one byte short of the pool's total size leaves both sides
    // untouched and returns false, while a larger one is accepted.
    const bool fits = buffer->get_mapped_length() >= needed;
    if (!fits)
        LogMgr::get().tracef_error("VertexPool %d: %s() - the buffer holds %llu bytes, the pool %llu.", get_id(),
                                   operation, static_cast<unsigned long long>(buffer->get_mapped_length()),
                                   static_cast<unsigned long long>(needed));
    else if (from)
        data_->vertex_arrays_from_memory(p);
    else
        data_->vertex_arrays_to_memory(p);
    // Reached on the size error too, so a buffer that was mapped here does not stay mapped.
    buffer->unmap(renderer);
    return fits;
}

bool VertexPool::vertices_from_gpu_buffer(Renderer* renderer, GpuBuffer* src) {
    return buffer_transfer(renderer, src, true, "vertices_from_gpu_buffer");
}

bool VertexPool::vertices_to_gpu_buffer(Renderer* renderer, GpuBuffer* dst) {
    return buffer_transfer(renderer, dst, false, "vertices_to_gpu_buffer");
}

} // namespace qvk
