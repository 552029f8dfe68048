// Mesh: the store and its sharing, allocation, face and vertex accessors,
// copies, dumps and the export as C source.
#include "qvk/scene/mesh.h"

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/gpu_buffer_data.h"
#include "qvk/gpu/renderer.h"
#include "qvk/scene/mesh_private.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace qvk {

Mesh::Mesh() : Mesh(VERTEX_FORMAT_DEFAULT) {}

// Any format other than VERTEX_FORMAT_DEFAULT leaves data_ null; the mesh then waits for
// init_mesh_data, _set_mesh_data or share_mesh_data.
Mesh::Mesh(VERTEX_FORMAT format) {
    set_type(NODE_TYPE_MESH);
    if (format == VERTEX_FORMAT_DEFAULT) take_store(new MeshData());
}

Mesh::~Mesh() {
    delete user_geometry_;
}

// Gate for operations that should report a missing store. The plain per-vertex getters test data_
// themselves instead, so reading an empty mesh in a loop does not flood the log.
MeshData* Mesh::store(const char* operation) const {
    if (!data_)
        LogMgr::get().tracef_warning("Mesh %s: %s() - the mesh has no mesh data.", get_name(), operation);
    return data_;
}

// --- the store and its sharing -----------------------------------------------------------------------

void Mesh::take_store(MeshData* data) {
    // Overwrites data_ without releasing what it held, so callers replacing a store must run
    // let_go_of_store first. Null is accepted and leaves the mesh without a store.
    data_ = data;
    if (data_) data_->inc_ref();
}

// Gives up this mesh's share. With two holders the first call takes the count from 2 to 1 and
// returns at the check; the second takes it to 0 and goes on to destroy the store.
void Mesh::let_go_of_store(Renderer* renderer) {
    MeshData* data = data_;
    // Cleared before anything is freed, so the mesh does not keep a pointer to a deleted store. It
    // also makes a repeat call harmless: _cleanup followed by _kill lowers the count once, not
    // twice.
    data_ = nullptr;
    if (!data) return;
    data->dec_ref();
    if (data->get_ref() > 0) return;
    // The renderer is handed the store itself, so this must come before the delete. With a null
    // renderer the step is skipped.
    if (renderer) renderer->geometry_free_buffers(data);
    data->free_meshlets();
    data->free_data();
    delete data;
}

// Replaces the store with an empty one, or with none when the format is not the default. Other
// meshes sharing the old store keep it, since only this mesh's count is dropped.
bool Mesh::init_mesh_data(Renderer* renderer, VERTEX_FORMAT format) {
    MeshData* fresh = format == VERTEX_FORMAT_DEFAULT ? new MeshData() : nullptr;
    let_go_of_store(renderer);
    take_store(fresh);
    return true;
}

bool Mesh::_set_mesh_data(Renderer* renderer, MeshData* data) {
    // Setting the store already held must stop here: for a sole holder, let_go_of_store would
    // delete the very data that take_store is about to count.
    if (data == data_) return true;
    let_go_of_store(renderer);
    take_store(data);
    return true;
}

// Afterwards both meshes draw and edit the same MeshData, so a change through one shows in the
// other. If the other mesh has no store, this one ends up without one too.
bool Mesh::share_mesh_data(Renderer* renderer, Mesh* other) {
    if (!other) return false;
    return _set_mesh_data(renderer, other->data_);
}

bool Mesh::cleanup_mesh_data(Renderer* renderer) {
    let_go_of_store(renderer);
    return true;
}

// Empties the store but keeps it attached and its sharing count unchanged, so all meshes sharing
// it are affected. It answers true even when there was nothing to clear.
bool Mesh::clear_cpu_gpu_data(Renderer* renderer, bool cpu, bool gpu) {
    if (renderer && gpu && data_) renderer->geometry_free_buffers(data_);
    if (data_ && cpu) data_->free_data();
    return true;
}

// Drops meshlets and data but not the MeshData object, which can be allocated again. GPU buffers
// are not touched here.
void Mesh::free_mesh_data() {
    MeshData* d = store("free_mesh_data");
    if (!d) return;
    d->free_meshlets();
    d->free_data();
}

// The store goes first, while the renderer is at hand, then Object does its own part; _kill keeps
// the same order.
bool Mesh::_cleanup(Renderer* renderer) {
    let_go_of_store(renderer);
    return Object::_cleanup(renderer);
}

bool Mesh::_kill(Renderer* renderer) {
    let_go_of_store(renderer);
    return Object::_kill(renderer);
}

// Runs the user geometry step only while the build state is set. If that step fails,
// Object::_build is not reached and the caller gets false.
bool Mesh::_build() {
    if (get_build_state()) {
        update_build_state(false);
        // Nothing added by the host: the store is whatever was put there.
        if (user_geometry_ && !_user_geometry_build()) {
            // Kept for a later attempt, which needs the flag.
            update_build_state(true);
            return false;
        }
    }
    return Object::_build();
}

int Mesh::get_renderer_id() {
    return data_ ? data_->get_vb_source()->renderer_id : 0;
}

std::uint64_t Mesh::get_num_vertices(Node*) {
    return data_ ? data_->get_num_vertices() : 0;
}

std::uint64_t Mesh::get_num_faces(Node*) {
    return data_ ? data_->get_num_faces() : 0;
}

// Deep copy into this mesh's own store, unlike share_mesh_data. Copying a mesh onto itself is
// refused because free_mesh_data would empty the source before it is read. An empty source is
// refused before anything is freed, but a failure in a later step leaves the old geometry gone.
bool Mesh::copy_geometry(Mesh* other) {
    if (!other || other == this || other->get_num_faces() == 0 || other->get_num_vertices() == 0)
        return false;
    MeshData* d = store("copy_geometry");
    if (!d) return false;
    free_mesh_data();
    if (!d->copy_vertex_data(other->data_, true)) return false;
    // The face array must have the source's face count before copy_face_data fills it.
    if (!alloc_face_data(other->get_num_faces(), false)) return false;
    return d->copy_face_data(other->data_, true);
}

// --- allocation ------------------------------------------------------------------------------------------

MeshDataVertexAttribsAllocParams& Mesh::get_vertex_alloc_params() {
    // Gives the returned reference something to point at when there is no store. It is shared by
    // all meshes and reset on each such call, so values written to it earlier do not reappear, and
    // writing to it changes no mesh.
    static MeshDataVertexAttribsAllocParams none;
    MeshData* d = store("get_vertex_alloc_params");
    if (!d) return none = MeshDataVertexAttribsAllocParams();
    return d->get_vertex_alloc_params();
}

bool Mesh::set_vertex_alloc_params(const MeshDataVertexAttribsAllocParams& params) {
    MeshData* d = store("set_vertex_alloc_params");
    return d && d->set_vertex_alloc_params(params);
}

void Mesh::set_vertex_alloc_params_num_vertices(std::uint64_t n) {
    if (MeshData* d = store("set_vertex_alloc_params_num_vertices")) d->set_alloc_params_num_vertices(n);
}

void Mesh::set_vertex_alloc_params_num_user_attribs(std::uint64_t n) {
    if (MeshData* d = store("set_vertex_alloc_params_num_user_attribs"))
        d->set_alloc_params_num_user_attribs(n);
}

// Second half of a two-step allocation: the vertex count must already be in the store's
// parameters, for example through set_vertex_alloc_params_num_vertices. A count of 0 is reported
// separately from a failed allocation.
bool Mesh::alloc_vertex_data() {
    MeshData* d = store("alloc_vertex_data");
    if (!d) return false;
    const std::uint64_t n = d->get_alloc_params().get_num_vertices();
    if (n == 0) {
        LogMgr::get().tracef_error(
            "Mesh %s::%d - vertices memory allocation failed - number of vertices is 0.", get_name(),
            get_id());
        return false;
    }
    if (d->alloc_vertex_data()) return true;
    LogMgr::get().tracef_error("Mesh %s::%id - vertices memory allocation failed (bad alloc - %lu vertices "
                               "required).",
                               get_name(), get_id(), static_cast<unsigned long>(n));
    return false;
}

bool Mesh::alloc_face_data(std::uint64_t n, bool force_32_bit) {
    MeshData* d = store("alloc_face_data");
    if (!d) return false;
    const bool ok = d->alloc_face_data(n, force_32_bit);
    if (!ok) LogMgr::get().tracef_error("Mesh %s - faces memory allocation failed.", get_name());
    return ok;
}

bool Mesh::alloc_face_data_v2(std::uint64_t n, MESH_FACE_TRIANGLE_TYPE type) {
    MeshData* d = store("alloc_face_data_v2");
    if (!d) return false;
    const bool ok = d->alloc_face_data_v2(n, type);
    if (!ok) LogMgr::get().tracef_error("Mesh %s - faces memory allocation failed.", get_name());
    return ok;
}

void Mesh::free_vertex_attrib_array(VertexAttribArray& array) {
    array.free_data();
}

// --- faces
// ---------------------------------------------------------------------------------------------------

// Triangle faces only: a plain index list has no triples to name.
bool Mesh::faces_usable(const char* operation) const {
    MeshData* d = store(operation);
    if (!d) return false;
    if (d->is_raw_index_mode()) {
        LogMgr::get().tracef_warning("Mesh %s: %s() - the faces are a plain index list.", get_name(),
                                     operation);
        return false;
    }
    return true;
}

// Silent form: with no store, a plain index list or an index past the end, the outputs keep their
// old values, so callers should initialise them. Null outputs are skipped, which lets a caller ask
// for a single corner.
void Mesh::get_face_indexes(std::uint64_t i, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c) {
    if (!data_ || data_->is_raw_index_mode() || i >= data_->get_num_faces()) return;
    std::uint32_t v[3];
    if (!mesh_face_indices(*data_, i, v)) return;
    if (a) *a = v[0];
    if (b) *b = v[1];
    if (c) *c = v[2];
}

void Mesh::set_face_indexes(std::uint64_t i, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (!data_ || data_->is_raw_index_mode() || i >= data_->get_num_faces()) return;
    // The update state is raised only when the store accepted the new indices, so a refused write
    // does not mark the list as changed.
    if (data_->set_face_indices(i, a, b, c)) data_->ib_update_faces_list_set_state(true);
}

// Logging form of get_face_indexes: it names the reason for a refusal, then leaves the reading to
// that method.
void Mesh::face_get_vertex_indices(std::uint32_t i, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c) {
    if (!faces_usable("face_get_vertex_indices")) return;
    if (i >= data_->get_num_faces()) {
        LogMgr::get().tracef_warning("Mesh %s: face_get_vertex_indices() - face %u of %lu.", get_name(), i,
                                     static_cast<unsigned long>(data_->get_num_faces()));
        return;
    }
    get_face_indexes(i, a, b, c);
}

bool Mesh::set_face_material(int material_id, std::uint64_t face) {
    MeshData* d = store("set_face_material");
    // The material id array may be absent even when faces exist, so it is tested before being
    // indexed.
    if (!d || face >= d->get_num_faces() || !d->get_face_material_ids()) return false;
    d->get_face_material_ids()[face] = material_id;
    return true;
}

bool Mesh::set_material_to_all_faces(int material_id) {
    MeshData* d = store("set_material_to_all_faces");
    if (!d) return false;
    std::int32_t* ids = d->get_face_material_ids();
    // The null test is part of the loop condition: without an id array nothing is written, yet the
    // call still answers true. Only a missing store gives false.
    for (std::uint64_t f = 0; ids && f < d->get_num_faces(); ++f)
        ids[f] = material_id;
    return true;
}

vec4 Mesh::get_face_normal(std::uint64_t i) {
    if (!data_ || !data_->get_face_normals() || i >= data_->get_num_faces()) return vec4(0, 0, 0, 1);
    return data_->get_face_normals()[i];
}

// The end is exclusive, and the store is given a start and a count: start 100 and end 250 become
// 100 and 150. Equal values give a count of 0.
void Mesh::set_draw_start_end_vertex(std::uint64_t start, std::uint64_t end) {
    MeshData* d = store("set_draw_start_end_vertex");
    if (!d) return;
    // Checked before the subtraction because both values are unsigned: start 5 and end 3 would
    // wrap to a huge number instead of -2.
    if (end < start) {
        LogMgr::get().tracef_warning("Mesh %s: set_draw_start_end_vertex() - end %lu is below start %lu.",
                                     get_name(), static_cast<unsigned long>(end),
                                     static_cast<unsigned long>(start));
        return;
    }
    d->set_vertex_draw_range(static_cast<int>(start),
                             static_cast<int>(static_cast<std::uint32_t>(end - start)));
}

bool Mesh::get_render_wireframe_quad_state() {
    return data_ && data_->get_wireframe_quad_state();
}

void Mesh::set_render_wireframe_quad_state(bool enabled) {
    if (MeshData* d = store("set_render_wireframe_quad_state")) d->set_wireframe_quad_state(enabled);
}

// --- vertices ---------------------------------------------------------------------------------------------

Vertex* Mesh::get_vertex(std::uint64_t index) {
    // Null past the end, so callers can test the result. Otherwise the pointer comes from the
    // store, and it should not be kept across calls that free or reallocate the vertex data.
    if (!data_ || index >= data_->get_num_vertices()) return nullptr;
    return data_->get_vertex(index);
}

Vertex Mesh::get_vertex_v2(std::uint64_t index) {
    if (!data_ || data_->get_num_vertices() == 0) return Vertex{};
    return data_->get_vertex_v2(index);
}

vec4 Mesh::get_vertex_position(std::uint64_t i) {
    if (!data_) return vec4();
    const vec3 p = data_->get_position(i);
    // The stored w is not reported: w is set to 1 so the result is a point that a matrix can
    // translate.
    return vec4(p.x, p.y, p.z, 1.0f);
}

vec4 Mesh::get_vertex_normal(std::uint64_t i) {
    if (!data_) return vec4(0, 0, 0, 0);
    vec4 n = data_->get_normal(i);
    // A normal is a direction, so w is forced to 0 to keep a translation from moving it.
    n.w = 0.0f;
    return n;
}

vec4 Mesh::get_vertex_color(std::uint64_t i) {
    return data_ ? data_->get_color(i) : vec4();
}

vec4 Mesh::get_vertex_uv(std::uint64_t i, std::uint64_t set) {
    if (!data_) return vec4();
    // Set 1 reads the second UV set and every other value falls back to the first. set_vertex_uv
    // is stricter: set 2 reads UV0 here, but writes nothing there.
    return set == 1 ? data_->get_uv1(i) : data_->get_uv0(i);
}

vec4 Mesh::get_vertex_tangent(std::uint64_t i) {
    return data_ ? data_->get_tangent(i) : vec4();
}

void Mesh::set_vertex_position(std::uint64_t i, const vec4& v) {
    if (MeshData* d = store("set_vertex_position")) d->set_position(i, v);
}

void Mesh::set_vertex_position_w(std::uint64_t i, float w) {
    MeshData* d = store("set_vertex_position_w");
    if (!d) return;
    // Reads all four components, since get_position gives only three, so x, y and z are written
    // back unchanged beside the new w.
    vec4 p = d->get_position_4f(i);
    p.w = w;
    d->set_position(i, p);
}

void Mesh::set_vertex_normal(std::uint64_t i, const vec4& v) {
    if (MeshData* d = store("set_vertex_normal")) d->set_normal(i, vec3(v.x, v.y, v.z));
}

void Mesh::set_vertex_color(std::uint64_t i, const vec4& v) {
    if (MeshData* d = store("set_vertex_color")) d->set_color(i, v);
}

void Mesh::set_vertex_uv(std::uint64_t i, const vec4& v, std::uint64_t set) {
    MeshData* d = store("set_vertex_uv");
    if (!d) return;
    if (set == 0) d->set_uv0(i, v);
    if (set == 1) d->set_uv1(i, v);
}

void Mesh::set_vertex_tangent(std::uint64_t i, const vec4& v) {
    if (MeshData* d = store("set_vertex_tangent")) d->set_tangent(i, v);
}

vec4 Mesh::get_vertex_attrib_element(std::uint64_t array, std::uint64_t i) {
    return data_ ? data_->get_vertex_attrib_element(array, i) : vec4();
}

void Mesh::set_vertex_attrib_element(std::uint64_t array, std::uint64_t i, const vec4& v) {
    if (MeshData* d = store("set_vertex_attrib_element")) d->set_vertex_attrib_element(array, i, v);
}

bool Mesh::get_vertex_absolute_position(std::uint64_t i, vec4* out) {
    // Out is left untouched on failure, so the return value must be checked before using it.
    if (!out || !data_ || i >= data_->get_num_vertices()) return false;
    const vec3 p = data_->get_position(i);
    *out = get_absolute_transform() * vec4(p.x, p.y, p.z, 1.0f);
    return true;
}

bool Mesh::get_vertex_absolute_normal(std::uint64_t i, vec4* out) {
    if (!out || !data_ || i >= data_->get_num_vertices()) return false;
    *out = get_absolute_transform() * data_->get_normal(i);
    return true;
}

bool Mesh::set_vertex_source(GpuBufferData* source) {
    MeshData* d = store("set_vertex_source");
    if (!d) return false;
    d->set_vb_source(source);
    return true;
}

std::uint32_t Mesh::get_vertex_buffer_opengl_id() {
    return data_ ? data_->get_vb_source()->buffer_name : 0;
}

std::uint32_t Mesh::get_index_buffer_opengl_id() {
    return data_ ? data_->get_ibo() : 0;
}

// --- dumps and export
// ------------------------------------------------------------------------------------------

void Mesh::dump_all_vertices() {
    LogMgr& log = LogMgr::get();
    // The count is 0 without a store, so the dump then prints its two heading lines and no
    // vertices.
    const std::uint64_t n = get_num_vertices();
    log.simple_tracef("Dump vertices - object: %s (id: %d)", get_name(), get_id());
    log.simple_tracef("# of vertices: %d", static_cast<int>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
        const vec4 p = get_vertex_position(i);
        log.simple_tracef("vertex %d: <%.3f ; %.3f ; %.3f>", static_cast<int>(i), static_cast<double>(p.x),
                          static_cast<double>(p.y), static_cast<double>(p.z));
    }
}

void Mesh::dump_all_faces() {
    LogMgr& log = LogMgr::get();
    const std::uint64_t n = get_num_faces();
    log.simple_tracef("Dump faces - object: %s (id: %d)", get_name(), get_id());
    log.simple_tracef("# of faces: %d", static_cast<int>(n));
    // A plain index list still gets its heading and count, but there are no triples to print.
    if (!data_ || data_->is_raw_index_mode()) return;
    for (std::uint64_t i = 0; i < n; ++i) {
        // Zeroed because the result of mesh_face_indices is not checked: a face it cannot read
        // prints as zeros rather than as leftover memory.
        std::uint32_t v[3] = {};
        mesh_face_indices(*data_, i, v);
        log.simple_tracef("face %d: <%d ; %d ; %d>", static_cast<int>(i), static_cast<int>(v[0]),
                          static_cast<int>(v[1]), static_cast<int>(v[2]));
    }
}

namespace {

// Fixed notation with six decimals and a point whatever the C locale says:
// the file is C source.
void append_float(std::string& out, float value) {
    // Room for the longest finite float: a sign, 39 digits, the point and six decimals make 47
    // characters.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                 std::chars_format::fixed, 6);
    // to_chars writes no terminating zero, so the text ends at r.ptr. A value of 0.5 becomes
    // 0.500000, and the suffix below makes it 0.500000f.
    out.append(buffer, r.ptr);
    out += 'f';
}

} // namespace

// Builds the whole text in memory and writes it in one call, so a single size comparison tells
// whether everything was written.
bool Mesh::export_to_c(const char* filename) {
    if (!filename) return false;
    // Append mode keeps what the file already holds, so an export can follow other content; it
    // creates the file if needed.
    std::FILE* file = std::fopen(filename, "ab");
    if (!file) return false;
    const std::uint64_t num_vertices = get_num_vertices();
    const std::uint64_t num_faces = get_num_faces();
    std::string text = "\ntypedef struct MeshVertexStruct {"
                       "\n\tfloat x, y, z; // Position"
                       "\n\tfloat nx, ny, nz; // Normal"
                       "\n\tfloat u, v; // UV Map"
                       "\n} MeshVertex;"
                       "\n\ntypedef struct MeshFaceStruct {"
                       "\n\tlong a, b, c; // Vertices list indexes"
                       "\n\tint material_index;"
                       "\n} MeshFace;"
                       "\n\nstatic MeshVertex vertices_list[] = {";
    for (std::uint64_t i = 0; i < num_vertices; ++i) {
        const vec4 p = get_vertex_position(i), n = get_vertex_normal(i), uv = get_vertex_uv(i, 0);
        // The order must match the fields of MeshVertexStruct above, because the initialisers are
        // positional.
        const float values[8] = {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y};
        text += "\n\t{";
        for (int k = 0; k < 8; ++k) {
            // The comma goes before each value but the first, giving seven separators for eight
            // values.
            if (k) text += ',';
            append_float(text, values[k]);
        }
        text += "},";
    }
    text += "\n};\n\nstatic MeshFace faces_list[] = {";
    for (std::uint64_t i = 0; i < num_faces; ++i) {
        // Zeroed because get_face_indexes leaves its outputs alone when it refuses: each face of a
        // plain index list is then written as {0,0,0,0}.
        std::uint32_t a = 0, b = 0, c = 0;
        get_face_indexes(i, &a, &b, &c);
        // The last field is material_index, written as 0 whatever material ids the store holds. C
        // allows the comma after the final entry.
        text += "\n\t{" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ",0},";
    }
    text += "\n};";
    // Stored rather than returned at once, so the file is closed even after a short write.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that it runs whatever the write gave; it flushes buffered data, so an
    // error such as a full disk may only show up here.
    return std::fclose(file) == 0 && written;
}

} // namespace qvk
