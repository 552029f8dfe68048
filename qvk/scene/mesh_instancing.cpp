// Mesh: per-instance vertex streams and meshlets.
#include "qvk/core/log_mgr.h"
#include "qvk/gpu/shader_interface_names.h"
#include "qvk/scene/mesh.h"
#include "qvk/scene/mesh_private.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace qvk {

namespace {

// Keeps per-instance values in extra vertex attribute arrays of the mesh's store, and splits its
// faces into small meshlets. The enumerators are offsets from the first instance array, so a
// stream's array index is that first index plus its offset. instancing_init() must succeed before
// the streams can be used; the named accessors then go through a few shared helpers that find the
// stream. Meshlets are built once from the face list and kept in the store until they are freed.
enum InstanceStream : std::uint64_t {
    STREAM_POSITION,
    STREAM_ROTATION,
    STREAM_SCALE,
    STREAM_COLOR,
    STREAM_MISC
};

} // namespace

// --- instancing --------------------------------------------------------------------------------------------

bool Mesh::instancing_init(std::uint64_t n, InstancingInitParams& params) {
    MeshData* d = store("instancing_init");
    if (!d || n == 0 || params.num_streams == 0) return false;
    if (!d->has_separate_vertex_arrays()) {
        LogMgr::get().tracef_error(
            "Mesh %s(%d) - instancing requires separate vertex arrays. Instancing init "
            "failed.",
            get_name(), get_id());
        return false;
    }
    const int first = d->get_first_instance_array();
    const std::uint64_t total = d->get_num_vertex_attrib_arrays();
    // A second set-up resizes the streams made by the first instead of adding
    // a set that nothing would address.
    if (first >= 0) {
        // The streams run from the first instance array to the end of the list: with 8 arrays and
        // the first at 4 there are 4, so asking for 5 is refused.
        if (total - static_cast<std::uint64_t>(first) < params.num_streams) {
            LogMgr::get().tracef_error("Mesh %s(%d) - instancing init failed: %lu streams asked, %lu exist.",
                                       get_name(), get_id(), static_cast<unsigned long>(params.num_streams),
                                       static_cast<unsigned long>(total - static_cast<std::uint64_t>(first)));
            return false;
        }
        for (std::uint64_t k = 0; k < params.num_streams; ++k) {
            VertexAttribArray* a = d->get_vertex_attrib_array(static_cast<std::uint64_t>(first) + k);
            // Resizing keeps the element size and alignment of the stream, and only the number of
            // elements changes to the new instance count.
            if (!a->alloc_data_v2(a->get_element_dim(), n, a->get_alignment())) return false;
            a->set_instancing_divisor(1);
        }
    } else {
        // Mesh arrays and instance streams share one limit: beside 6 arrays, 10 streams fit and 11
        // are refused.
        if (total + params.num_streams > GEOMETRY_MAX_VERTEX_ATTRIB_ARRAYS) {
            LogMgr::get().tracef_error(
                "Mesh %s(%d) - instancing init failed: %lu streams do not fit beside %lu "
                "arrays (16 at most).",
                get_name(), get_id(), static_cast<unsigned long>(params.num_streams),
                static_cast<unsigned long>(total));
            return false;
        }
        for (std::uint64_t k = 0; k < params.num_streams; ++k) {
            VertexAttribArray* a = d->alloc_new_vertex_attrib_array(n);
            if (!a) {
                // All or nothing: a gap would shift every later stream.
                d->truncate_vertex_attrib_arrays(total);
                return false;
            }
            // A divisor of 1 advances the attribute once per instance instead of once per vertex.
            a->set_instancing_divisor(1);
            // The location equals the index of the array in the store: after 4 mesh arrays, stream
            // 2 gets location 6.
            const int location = static_cast<int>(total + k);
            char name[64];
            shader_instance_attrib_name(static_cast<int>(k), location, params.standard_names, name,
                                        sizeof name);
            a->set_name_and_loc(name, location);
        }
        // Recorded only when every stream exists. A non-negative index sends the next set-up down
        // the resize path and lets instance_stream() find the streams, so a failed first set-up
        // can simply be tried again.
        d->set_first_instance_array(static_cast<int>(total));
    }
    // The instance count is the upper bound for later access, and drawing starts out with all
    // instances.
    set_num_instances(n);
    d->set_instance_count(n);
    d->set_instances_to_draw(n);
    return true;
}

void Mesh::instancing_set_num_instances_to_render(std::uint64_t n) {
    MeshData* d = store("instancing_set_num_instances_to_render");
    // A larger number is ignored, not clamped: with 100 instances, asking for 150 leaves the
    // previous draw count in place. Zero is accepted.
    if (d && n <= d->get_instance_count()) d->set_instances_to_draw(n);
}

// Stream k, or null before instancing is set up (the first index is then -1,
// and -1 + k would name another array).
VertexAttribArray* Mesh::instance_stream(std::uint64_t k) const {
    if (!data_ || data_->get_first_instance_array() < 0) return nullptr;
    return data_->get_vertex_attrib_array(static_cast<std::uint64_t>(data_->get_first_instance_array()) + k);
}

// Index in the store's whole array list, not among the streams: with the first instance array at
// 4, position is 4 and misc is 8. Call these getters after a successful instancing_init(); without
// a store they return -1.
int Mesh::get_instance_pos_va_index() const {
    return data_ ? data_->get_first_instance_array() + static_cast<int>(STREAM_POSITION) : -1;
}
int Mesh::get_instance_rot_va_index() const {
    return data_ ? data_->get_first_instance_array() + static_cast<int>(STREAM_ROTATION) : -1;
}
int Mesh::get_instance_scale_va_index() const {
    return data_ ? data_->get_first_instance_array() + static_cast<int>(STREAM_SCALE) : -1;
}
int Mesh::get_instance_color_va_index() const {
    return data_ ? data_->get_first_instance_array() + static_cast<int>(STREAM_COLOR) : -1;
}
int Mesh::get_instance_misc_va_index() const {
    return data_ ? data_->get_first_instance_array() + static_cast<int>(STREAM_MISC) : -1;
}

// Returns (0, 0, 0, 1) for a missing stream or an index out of range, so a caller cannot tell that
// case from a stored value of the same kind.
vec4 Mesh::instance_value(std::uint64_t k, std::uint64_t i) {
    const VertexAttribArray* a = instance_stream(k);
    // Both bounds are needed. A second set-up that asks for fewer streams leaves the others at
    // their old length, so a stream can be shorter than the instance count as well as longer.
    if (!a || !a->get_data_ptr() || i >= data_->get_instance_count() || i >= a->get_num_elements())
        return vec4(0, 0, 0, 1);
    return a->get_element_vec4(i);
}

// Out-of-range writes are dropped without a message, under the same bounds as instance_value().
void Mesh::set_instance_value(std::uint64_t k, std::uint64_t i, const vec4& v) {
    VertexAttribArray* a = instance_stream(k);
    if (!a || !a->get_data_ptr() || i >= data_->get_instance_count() || i >= a->get_num_elements()) return;
    a->set_element_vec4(i, v);
    // Marks the array as changed, since the new value has so far been written only to its data in
    // memory.
    a->update_needed(true);
}

// The stream holds one element per instance, not per vertex.
bool Mesh::set_instance_stream(std::uint64_t k, const vec4* values) {
    const VertexAttribArray* a = instance_stream(k);
    if (!a) return false;
    // Covers the stream's full length from element 0, so values must hold at least that many vec4.
    return data_->update_vertex_attrib_subbuffer(
        static_cast<std::uint64_t>(data_->get_first_instance_array()) + k, values, 0, a->get_num_elements());
}

// first and count are in instances. They are handed to the store unchecked by this method, whose
// only own test is that the stream exists.
bool Mesh::set_instance_stream_sub(std::uint64_t k, const vec4* values, std::uint64_t first,
                                   std::uint64_t count) {
    if (!instance_stream(k)) return false;
    return data_->update_vertex_attrib_subbuffer(
        static_cast<std::uint64_t>(data_->get_first_instance_array()) + k, values, first, count);
}

// Passes on a range of instances and no values; the data itself is written by other calls.
void Mesh::set_instance_stream_update_range(std::uint64_t k, std::uint64_t first, std::uint64_t count) {
    if (!instance_stream(k)) return;
    data_->set_vertex_attrib_update_range(static_cast<std::uint64_t>(data_->get_first_instance_array()) + k,
                                          first, count);
}

// Treats the stream as packed vec4 values. Writing through the pointer does not mark the array as
// changed, as set_instance_value() does, and the pointer should be fetched again after another
// instancing_init(), which allocates the data anew.
vec4* Mesh::instance_stream_data(std::uint64_t k) {
    const VertexAttribArray* a = instance_stream(k);
    return a ? static_cast<vec4*>(a->get_data_ptr()) : nullptr;
}

vec4 Mesh::get_instance_position(std::uint64_t i) {
    return instance_value(STREAM_POSITION, i);
}
vec4 Mesh::get_instance_rotation(std::uint64_t i) {
    return instance_value(STREAM_ROTATION, i);
}
// The fallback for an absent instance has zeros in x, y and z, so it is a zero scale and not a
// unit scale.
vec4 Mesh::get_instance_scale(std::uint64_t i) {
    return instance_value(STREAM_SCALE, i);
}
vec4 Mesh::get_instance_color(std::uint64_t i) {
    return instance_value(STREAM_COLOR, i);
}
vec4 Mesh::get_instance_misc(std::uint64_t i) {
    return instance_value(STREAM_MISC, i);
}
void Mesh::set_instance_position(std::uint64_t i, const vec4& v) {
    set_instance_value(STREAM_POSITION, i, v);
}
void Mesh::set_instance_rotation(std::uint64_t i, const vec4& v) {
    set_instance_value(STREAM_ROTATION, i, v);
}
void Mesh::set_instance_scale(std::uint64_t i, const vec4& v) {
    set_instance_value(STREAM_SCALE, i, v);
}
void Mesh::set_instance_color(std::uint64_t i, const vec4& v) {
    set_instance_value(STREAM_COLOR, i, v);
}
void Mesh::set_instance_misc(std::uint64_t i, const vec4& v) {
    set_instance_value(STREAM_MISC, i, v);
}
// The two writes are checked separately, so one can take effect while the other is dropped, for
// instance when only the position stream exists.
void Mesh::set_instance_position_rotation(std::uint64_t i, const vec4& position, const vec4& rotation) {
    set_instance_value(STREAM_POSITION, i, position);
    set_instance_value(STREAM_ROTATION, i, rotation);
}

// The array needs one vec4 for each element of the stream; the same holds for the other
// whole-stream setters below.
bool Mesh::set_instance_positions(vec4* values) {
    return set_instance_stream(STREAM_POSITION, values);
}
bool Mesh::set_instance_rotations(vec4* values) {
    return set_instance_stream(STREAM_ROTATION, values);
}
bool Mesh::set_instance_scales(vec4* values) {
    return set_instance_stream(STREAM_SCALE, values);
}
bool Mesh::set_instance_colors(vec4* values) {
    return set_instance_stream(STREAM_COLOR, values);
}
bool Mesh::set_instance_miscs(vec4* values) {
    return set_instance_stream(STREAM_MISC, values);
}
// values points at the data for instance first, not at the start of a full array; the other
// partial setters follow the same pattern.
bool Mesh::set_instance_positions_sub(vec4* values, std::uint64_t first, std::uint64_t count) {
    return set_instance_stream_sub(STREAM_POSITION, values, first, count);
}
bool Mesh::set_instance_rotations_sub(vec4* values, std::uint64_t first, std::uint64_t count) {
    return set_instance_stream_sub(STREAM_ROTATION, values, first, count);
}
bool Mesh::set_instance_scales_sub(vec4* values, std::uint64_t first, std::uint64_t count) {
    return set_instance_stream_sub(STREAM_SCALE, values, first, count);
}
bool Mesh::set_instance_colors_sub(vec4* values, std::uint64_t first, std::uint64_t count) {
    return set_instance_stream_sub(STREAM_COLOR, values, first, count);
}
bool Mesh::set_instance_miscs_sub(vec4* values, std::uint64_t first, std::uint64_t count) {
    return set_instance_stream_sub(STREAM_MISC, values, first, count);
}
void Mesh::set_instance_position_update_range(std::uint64_t first, std::uint64_t count) {
    set_instance_stream_update_range(STREAM_POSITION, first, count);
}
void Mesh::set_instance_rotation_update_range(std::uint64_t first, std::uint64_t count) {
    set_instance_stream_update_range(STREAM_ROTATION, first, count);
}
void Mesh::set_instance_scale_update_range(std::uint64_t first, std::uint64_t count) {
    set_instance_stream_update_range(STREAM_SCALE, first, count);
}
void Mesh::set_instance_color_update_range(std::uint64_t first, std::uint64_t count) {
    set_instance_stream_update_range(STREAM_COLOR, first, count);
}
void Mesh::set_instance_misc_update_range(std::uint64_t first, std::uint64_t count) {
    set_instance_stream_update_range(STREAM_MISC, first, count);
}
// Four floats per instance, so the values of instance i start at 4 * i.
float* Mesh::get_instance_positions_float_ptr() {
    return reinterpret_cast<float*>(instance_stream_data(STREAM_POSITION));
}
vec4* Mesh::get_instance_positions_vec4_ptr() {
    return instance_stream_data(STREAM_POSITION);
}
float* Mesh::get_instance_rotations_float_ptr() {
    return reinterpret_cast<float*>(instance_stream_data(STREAM_ROTATION));
}
vec4* Mesh::get_instance_rotations_vec4_ptr() {
    return instance_stream_data(STREAM_ROTATION);
}
float* Mesh::get_instance_scales_float_ptr() {
    return reinterpret_cast<float*>(instance_stream_data(STREAM_SCALE));
}
vec4* Mesh::get_instance_scales_vec4_ptr() {
    return instance_stream_data(STREAM_SCALE);
}
float* Mesh::get_instance_colors_float_ptr() {
    return reinterpret_cast<float*>(instance_stream_data(STREAM_COLOR));
}
vec4* Mesh::get_instance_colors_vec4_ptr() {
    return instance_stream_data(STREAM_COLOR);
}
float* Mesh::get_instance_miscs_float_ptr() {
    return reinterpret_cast<float*>(instance_stream_data(STREAM_MISC));
}
vec4* Mesh::get_instance_miscs_vec4_ptr() {
    return instance_stream_data(STREAM_MISC);
}
// k counts from the first instance stream, so 0 to 4 are the same streams as position to misc, and
// the first one beyond them is 5.
vec4* Mesh::get_instance_user_vertex_stream(std::uint64_t k) {
    return instance_stream_data(k);
}
vec4 Mesh::get_instance_user_vertex_stream_value(std::uint64_t k, std::uint64_t i) {
    return instance_value(k, i);
}
void Mesh::set_instance_user_vertex_stream_value(std::uint64_t k, std::uint64_t i, const vec4& v) {
    set_instance_value(k, i, v);
}
bool Mesh::set_instance_user_vertex_stream(std::uint64_t k, vec4* values) {
    return set_instance_stream(k, values);
}
bool Mesh::set_instance_user_vertex_stream_sub(std::uint64_t k, vec4* values, std::uint64_t first,
                                               std::uint64_t count) {
    return set_instance_stream_sub(k, values, first, count);
}

// Needs the position, rotation and scale streams together; if one is missing, or the index or
// order is out of range, a default-constructed matrix is returned.
mat4 Mesh::get_instance_transform(std::uint64_t i, TRANSFORM_ORDER order) {
    const bool present =
        instance_stream(STREAM_POSITION) && instance_stream(STREAM_ROTATION) && instance_stream(STREAM_SCALE);
    if (!present || i >= data_->get_instance_count() || order < 0 || order > 3) return mat4();
    mat4 t, r, s;
    t.init_translate(get_instance_position(i));
    r.from_quat(quat(get_instance_rotation(i)));
    s.init_scale(get_instance_scale(i));
    // The letters of each order give the factors of the product from left to right; an accepted
    // value without its own case yields R * S * T.
    switch (order) {
    case TRANSFORM_ORDER_TRS:
        return t * r * s;
    case TRANSFORM_ORDER_RTS:
        return r * t * s;
    case TRANSFORM_ORDER_TSR:
        return t * s * r;
    default:
        return r * s * t;
    }
}

// --- meshlets
// ------------------------------------------------------------------------------------------------

bool Mesh::generate_meshlets(std::uint32_t max_vertices, std::uint32_t max_indices) {
    MeshData* d = store("generate_meshlets");
    if (!d) return false;
    // Existing meshlets are kept even if other limits are passed now; free_meshlets() has to come
    // first to build them anew.
    if (d->get_meshlets()) return true;
    if (d->get_num_vertices() == 0 || d->get_num_faces() == 0) return false;
    if (!faces_usable("generate_meshlets")) return false;
    // Places in a meshlet are 8-bit with 0xFF for "absent".
    if (max_indices < 3 || max_vertices < 3 || max_vertices > 255) {
        LogMgr::get().tracef_error("Mesh %s: generate_meshlets() - refused: %u vertices and %u indices per "
                                   "meshlet (3 to 255 vertices, at least 3 indices).",
                                   get_name(), max_vertices, max_indices);
        return false;
    }
    const std::uint64_t faces = d->get_num_faces(), vertices = d->get_num_vertices();
    // All corners are unpacked and checked before anything is built, because they later index the
    // place table directly.
    std::vector<std::uint32_t> corners(faces * 3);
    for (std::uint64_t f = 0; f < faces; ++f) {
        mesh_face_indices(*d, f, &corners[3 * f]);
        for (int k = 0; k < 3; ++k) {
            if (corners[3 * f + k] < vertices) continue;
            LogMgr::get().tracef_error(
                "Mesh %s: generate_meshlets() - refused: face %lu names vertex %u of %lu.", get_name(),
                static_cast<unsigned long>(f), corners[3 * f + k], static_cast<unsigned long>(vertices));
            return false;
        }
    }
    // Enough records whichever limit fills first: every meshlet holds at
    // least max_indices / 3 triangles, or max_vertices / 3 when the vertex
    // limit cuts first.
    const std::uint64_t per_meshlet = std::min<std::uint64_t>(max_indices / 3, max_vertices / 3);
    const std::uint64_t capacity = faces / per_meshlet + 1;
    std::unique_ptr<Meshlet[]> meshlets(new (std::nothrow) Meshlet[capacity]);
    if (!meshlets) return false;
    // Every record gets arrays of the full size, including those that may stay unused.
    for (std::uint64_t m = 0; m < capacity; ++m) {
        meshlets[m].vertices = new (std::nothrow) std::uint32_t[max_vertices]();
        meshlets[m].indices = new (std::nothrow) std::uint32_t[max_indices]();
        if (!meshlets[m].vertices || !meshlets[m].indices) return false;
        meshlets[m].vertex_capacity = max_vertices;
        meshlets[m].index_capacity = max_indices;
    }
    // Maps a mesh vertex to its place in the current meshlet. With at most 255 vertices the places
    // run from 0 to 254, so 0xFF never stands for a real one.
    std::vector<std::uint8_t> place(vertices, 0xFF);
    std::uint64_t used = 1;
    for (std::uint64_t f = 0; f < faces; ++f) {
        const std::uint32_t* v = &corners[3 * f];
        Meshlet* m = &meshlets[used - 1];
        // Becomes the vertex count the meshlet would have with this face. A corner counts only if
        // it is absent and differs from the earlier corners: with 62 vertices held, a new face a,
        // b, b gives 64, not 65.
        std::uint64_t fresh = m->vertex_count;
        for (int k = 0; k < 3; ++k)
            fresh += place[v[k]] == 0xFF && (k == 0 || v[k] != v[0]) && (k < 2 || v[k] != v[1]);
        // A face is never split: if either limit would be passed, all three corners go to the next
        // meshlet. An empty one always has room, as both limits are at least 3.
        if (fresh > max_vertices || m->index_count + 3 > max_indices) {
            if (used == capacity) {
                LogMgr::get().tracef_error(
                    "Mesh %s: generate_meshlets() - %lu meshlet records are not enough.", get_name(),
                    static_cast<unsigned long>(capacity));
                return false;
            }
            // Must run while m is still the closed meshlet. Only its own vertices are reset, which
            // avoids clearing the whole table each time; a vertex used again later gets a new
            // place in the next meshlet.
            for (std::uint64_t j = 0; j < m->vertex_count; ++j)
                place[m->vertices[j]] = 0xFF;
            // used counts the meshlets begun, so it is also the index of the next one: from 1 this
            // picks record 1 and leaves used at 2.
            m = &meshlets[used++];
        }
        for (int k = 0; k < 3; ++k) {
            if (place[v[k]] == 0xFF) {
                place[v[k]] = static_cast<std::uint8_t>(m->vertex_count);
                m->vertices[m->vertex_count++] = v[k];
            }
            // Indices are places within the meshlet, not mesh vertices: faces 10, 11, 12 and 12,
            // 11, 13 give the vertices 10, 11, 12, 13 and the indices 0, 1, 2, 2, 1, 3.
            m->indices[m->index_count++] = place[v[k]];
        }
    }
    // Ownership passes to the store here; until this point an early return lets the unique_ptr
    // delete the records. The capacity goes along because records beyond used hold arrays too.
    d->set_meshlets(meshlets.release(), used, capacity);
    return true;
}

void Mesh::free_meshlets() {
    if (data_) data_->free_meshlets();
}

std::uint64_t Mesh::meshlet_get_count() {
    return data_ ? data_->get_num_meshlets() : 0;
}

// Returns 0 for a meshlet number out of range; a built meshlet has at least three indices, so its
// vertex count is not 0.
std::uint64_t Mesh::meshlet_get_vertex_count(std::uint64_t m) {
    if (!data_ || m >= data_->get_num_meshlets()) return 0;
    return data_->get_meshlets()[m].vertex_count;
}

std::uint64_t Mesh::meshlet_get_index_count(std::uint64_t m) {
    if (!data_ || m >= data_->get_num_meshlets()) return 0;
    return data_->get_meshlets()[m].index_count;
}

// Returns a mesh vertex number. Since 0 is also a valid vertex, check k against
// meshlet_get_vertex_count() first.
std::uint32_t Mesh::meshlet_get_vertex(std::uint64_t m, std::uint64_t k) {
    if (!data_ || m >= data_->get_num_meshlets() || k >= data_->get_meshlets()[m].vertex_count) return 0;
    return data_->get_meshlets()[m].vertices[k];
}

// Returns a place in the meshlet's vertex list; passing it to meshlet_get_vertex() for the same
// meshlet gives the mesh vertex. As there, 0 can be a real value or mean out of range.
std::uint32_t Mesh::meshlet_get_index(std::uint64_t m, std::uint64_t k) {
    if (!data_ || m >= data_->get_num_meshlets() || k >= data_->get_meshlets()[m].index_count) return 0;
    return data_->get_meshlets()[m].indices[k];
}

} // namespace qvk
