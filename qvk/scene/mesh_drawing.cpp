// Mesh: drawing through the renderer, material subsets and vertex-buffer
// mapping. The mesh never calls a graphics API: every GPU step is a renderer
// operation given the mesh's store.
#include "qvk/core/log_mgr.h"
#include "qvk/geometry/geometry_core.h"
#include "qvk/gpu/gpu_buffer_data.h"
#include "qvk/gpu/gpu_program_data.h"
#include "qvk/gpu/renderer.h"
#include "qvk/scene/material.h"
#include "qvk/scene/mesh.h"
#include "qvk/scene/mesh_private.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace qvk {

namespace {

// Draws a mesh and then its child nodes, in one pass per material subset or in a single pass when
// there are none. The store's current subset is the state the drawing path shares: a subset call
// sets it, the drawing below runs while it is set, and it is cleared afterwards. init_subsets()
// needs the materials and per-face ids in place first, because it groups faces by material and
// records one face range for each. Mapping keeps the mapped pointer in the store until the buffer
// is unmapped.
bool is_opengl(Renderer* renderer) {
    return renderer && renderer->get_api_type() == QVK_API3D_OPENGL;
}

bool has_textures(const Material* material) {
    return material && material->get_num_textures() > 0;
}

} // namespace

// --- traversal and drawing --------------------------------------------------------------------------------

void Mesh::render(Renderer* renderer, Node* node) {
    // This flag stops only the mesh's own drawing; a hidden mesh still passes the call on to its
    // children below.
    if (get_render_state()) {
        const std::uint64_t n = get_num_subsets();
        if (n > 0) {
            for (std::uint64_t i = 0; i < n; ++i)
                render_subset(renderer, i);
        } else {
            _render(renderer);
        }
    }
    if (!get_children_render_state()) return;
    // The children may belong to a node other than the mesh: a given node supplies them, and the
    // mesh is the fallback.
    Node* owner = node ? node : this;
    for (std::uint64_t i = 0; i < owner->get_num_children(); ++i)
        if (Node* child = owner->get_child(i)) child->render(renderer, child);
}

void Mesh::_render(Renderer* renderer) {
    if (!data_) return;
    const MaterialSubset* subset = data_->get_current_subset();
    // A subset finds its material by id, so it does not depend on list order; a draw without a
    // subset uses the first material for the whole mesh.
    Material* material = subset ? get_material(subset->material_id) : get_material_by_index(0);
    if (material) material->bind(renderer);
    // Read after the material is bound, so that a program made current by that step is the one
    // seen here.
    GpuProgramData* program = renderer ? renderer->gpu_program_get_current() : nullptr;
    bool fixed_matrices = true;
    const bool opengl = is_opengl(renderer);
    // The 2D texture switch is touched only when OpenGL runs without a program and the material
    // has textures; the same flag turns it off again at the end.
    const bool fixed_texturing = opengl && !program && has_textures(material);
    if (opengl && program) {
        // Stays true without a program or on another API. Only a program that takes generic vertex
        // attributes turns it off, and the uniform set-up below receives the same answer.
        fixed_matrices = !program->get_use_generic_vertex_attribs_state();
        set_opengl_2_3_rendering_states(fixed_matrices, nullptr);
    }
    if (fixed_texturing) renderer->texture_2d_set_state(true);
    bind_gpu_program_uniforms(renderer, program, fixed_matrices);
    render_geometry(renderer);
    if (material) material->unbind(renderer);
    if (fixed_texturing) renderer->texture_2d_set_state(false);
}

// Tests the render state again because it can be entered without render(), for example from
// render_subset_geometry().
void Mesh::render_geometry(Renderer* renderer) {
    if (!get_render_state()) return;
    render_geometry_prepare(renderer);
    render_geometry_draw(renderer);
    render_geometry_finish(renderer);
}

void Mesh::render_prepare_vertex_attribs(Renderer* renderer) {
    if (is_opengl(renderer) && data_) prepare_vertex_attribs(*data_, renderer->gpu_program_get_current());
}

// Buffers must exist before they can be updated, and are updated before they are bound for the
// draw. The attribute set-up in front of them does something on OpenGL only.
void Mesh::render_geometry_prepare(Renderer* renderer) {
    if (!renderer || !data_) return;
    render_prepare_vertex_attribs(renderer);
    renderer->geometry_alloc_buffers(nullptr, data_);
    renderer->geometry_update_buffers(data_);
    renderer->geometry_bind(data_);
}

void Mesh::render_geometry_draw(Renderer* renderer) {
    if (renderer && data_) renderer->geometry_draw(data_);
}

void Mesh::render_geometry_finish(Renderer* renderer) {
    if (renderer && data_) renderer->geometry_unbind(data_);
}

void Mesh::set_tessellation_state(bool enabled, Node* walk_node) {
    // The store keeps its own copy of the flag, so it is set beside the object's; the object's is
    // set even when there is no store.
    if (data_) data_->set_tessellation_state(enabled);
    Object::set_tessellation_state(enabled, walk_node);
}

// --- material subsets ------------------------------------------------------------------------------------

namespace {

// Position of each face's material in the object's list; faces of no listed
// material come after all of them.
std::vector<std::uint64_t> material_keys(const Mesh& mesh, const std::int32_t* ids, std::uint64_t faces) {
    // Materials with ids 7 and 3 and faces with ids 3, 7, 9 give the keys 1, 0, 2. If two
    // materials share an id, the first one takes the faces.
    const std::uint64_t n = mesh.get_num_materials();
    std::vector<std::uint64_t> keys(faces, n);
    for (std::uint64_t f = 0; f < faces; ++f)
        for (std::uint64_t k = 0; k < n; ++k)
            if (mesh.get_material_by_index(k)->get_id() == ids[f]) {
                keys[f] = k;
                break;
            }
    return keys;
}

// Tells whether each key forms one unbroken run, in whatever order the runs come: 1, 1, 0 passes,
// while 0, 1, 0 fails at the last face because key 0 was closed when the run ended.
bool grouped(const std::vector<std::uint64_t>& keys, std::uint64_t num_keys) {
    // One slot more than there are materials, for the key given to faces of no listed material.
    std::vector<bool> closed(num_keys + 1, false);
    for (std::size_t f = 0; f < keys.size(); ++f) {
        if (closed[keys[f]]) return false;
        if (f + 1 < keys.size() && keys[f + 1] != keys[f]) closed[keys[f]] = true;
    }
    return true;
}

} // namespace

// order[i] is the old index of the face that moves to place i, so order 2, 0, 1 turns a, b, c into
// c, a, b. It must name each face exactly once, or faces get lost and others doubled.
void mesh_permute_faces(GeometryCore& d, const std::vector<std::uint32_t>& order) {
    const std::uint64_t n = d.get_num_faces();
    auto permute = [&](auto* array) {
        if (!array) return;
        using T = std::remove_pointer_t<decltype(array)>;
        // Reads come from a copy, since writing in place would overwrite faces still to be moved.
        std::vector<T> old(array, array + n);
        for (std::uint64_t i = 0; i < n; ++i)
            array[i] = old[order[i]];
    };
    // Every per-face array gets the same order, so that normals and material ids stay with their
    // faces; absent arrays are skipped.
    permute(d.get_faces_u16());
    permute(d.get_faces_u32());
    permute(d.get_face_normals());
    permute(d.get_face_material_ids());
    d.ib_update_faces_list_set_state(true);
}

void Mesh::init_subsets() {
    MeshData* d = store("init_subsets");
    if (!d) return;
    const std::uint64_t n = get_num_materials();
    // A subset draws every face from its first to its last: faces of one
    // material must be contiguous, or other materials' faces are drawn too.
    const std::uint64_t faces = d->get_num_faces();
    if (n > 0 && faces > 0 && d->get_face_material_ids() && !d->is_raw_index_mode()) {
        const std::vector<std::uint64_t> keys = material_keys(*this, d->get_face_material_ids(), faces);
        // Faces that are already grouped keep their order, and nothing is rewritten or marked for
        // update.
        if (!grouped(keys, n)) {
            std::vector<std::uint32_t> order(faces);
            std::iota(order.begin(), order.end(), 0u);
            // A stable sort keeps the relative order of faces within one material.
            std::stable_sort(order.begin(), order.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
            mesh_permute_faces(*d, order);
        }
    }
    if (!d->alloc_subsets(n)) {
        LogMgr::get().tracef_error("Mesh %s: init_subsets() - %lu subsets could not be allocated.",
                                   get_name(), static_cast<unsigned long>(n));
        return;
    }
    for (std::uint64_t i = 0; i < n; ++i)
        _init_material_subset(i, d->get_subsets() + i);
}

// Records the first and last matching face, both inclusive: ids 5, 5, 8, 8, 8 and material 8 give
// 2 and 4. The material id is written even when false is returned for lack of faces, and the range
// is then left untouched.
bool Mesh::_init_material_subset(std::uint64_t material_index, MaterialSubset* subset) {
    Material* material = get_material_by_index(material_index);
    if (!subset || !material) return false;
    subset->material_id = material->get_id();
    if (!data_ || data_->get_num_faces() == 0 || !data_->get_face_material_ids()) return false;
    const std::int32_t* ids = data_->get_face_material_ids();
    bool found = false;
    for (std::uint64_t f = 0; f < data_->get_num_faces(); ++f) {
        if (ids[f] != subset->material_id) continue;
        if (!found) subset->first_face = static_cast<std::uint32_t>(f);
        subset->last_face = static_cast<std::uint32_t>(f);
        found = true;
    }
    return found;
}

std::uint64_t Mesh::get_num_subsets() const {
    return data_ ? data_->get_num_subsets() : 0;
}

void Mesh::render_subset(Renderer* renderer, std::uint64_t i) {
    if (!data_ || !data_->get_subsets() || i >= data_->get_num_subsets()) return;
    data_->set_current_subset(data_->get_subsets() + i);
    _render(renderer);
    // Cleared so that a later draw of the whole mesh does not stay limited to this subset.
    data_->set_current_subset(nullptr);
}

// Draws the subset without binding its material or program uniforms, which are left to the caller.
void Mesh::render_subset_geometry(Renderer* renderer, std::uint64_t i) {
    if (!data_ || !data_->get_subsets() || i >= data_->get_num_subsets()) return;
    data_->set_current_subset(data_->get_subsets() + i);
    render_geometry(renderer);
    data_->set_current_subset(nullptr);
}

// Issues the draw alone, so the caller can put one prepare and one finish around several subsets.
// Unlike render_subset_geometry(), it does not test the render state.
void Mesh::render_subset_geometry_draw(Renderer* renderer, std::uint64_t i) {
    if (!data_ || !data_->get_subsets() || i >= data_->get_num_subsets()) return;
    data_->set_current_subset(data_->get_subsets() + i);
    render_geometry_draw(renderer);
    data_->set_current_subset(nullptr);
}

// --- mapping ------------------------------------------------------------------------------------------

Vertex* Mesh::map_vertex_buffer(Renderer* renderer) {
    if (!renderer || !store("map_vertex_buffer")) return nullptr;
    // Asks for write-only access, so the contents must not be read through this pointer.
    void* p = renderer->gpu_buffer_map(data_->get_vb_source(), "GL_WRITE_ONLY");
    data_->set_mapped_vertex_ptr(p);
    return static_cast<Vertex*>(p);
}

vec4* Mesh::map_vertex_buffer_vec4(Renderer* renderer) {
    // A vec4 view fits only a store with separate vertex arrays. It shares the one mapped pointer
    // with map_vertex_buffer(); just the cast differs.
    if (!renderer || !store("map_vertex_buffer_vec4") || !data_->has_separate_vertex_arrays()) return nullptr;
    void* p = renderer->gpu_buffer_map(data_->get_vb_source(), "GL_WRITE_ONLY");
    data_->set_mapped_vertex_ptr(p);
    return static_cast<vec4*>(p);
}

Vertex* Mesh::get_map_vertex_buffer() const {
    return data_ ? static_cast<Vertex*>(data_->get_mapped_vertex_ptr()) : nullptr;
}

vec4* Mesh::get_mapped_vertex_buffer_vec4() const {
    return data_ ? static_cast<vec4*>(data_->get_mapped_vertex_ptr()) : nullptr;
}

bool Mesh::unmap_vertex_buffer(Renderer* renderer) {
    if (!renderer || !store("unmap_vertex_buffer")) return false;
    renderer->gpu_buffer_unmap(data_->get_vb_source());
    // Makes both getters return null instead of an address that is no longer mapped.
    data_->set_mapped_vertex_ptr(nullptr);
    return true;
}

} // namespace qvk
