/*
 * Keeps an object's drawing state, such as its GPU program, bounding volume and matrices, in a
 * private block and passes operations on to child objects. A plain object has no geometry: its
 * counts are zero and its vertex operations only forward, so Mesh does its own work first and then
 * calls the Object version to reach its children. State setters and moves hand each child itself
 * as the next walk node, while counts, normals and bounds hand on null. Bounds are computed
 * locally first, then made absolute with the node's transform.
 */
#include "qvk/scene/object.h"

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/scene/material.h"
#include "qvk/scene/material_mgr.h"
#include "qvk/scene/object_private.h"
#include "qvk/scene/tripod.h"

#include <algorithm>
#include <cstring>

namespace qvk {

// Made at once because the methods below use p_ without a null test.
Object::Object() : p_(new Private()) {
    set_type(NODE_TYPE_OBJECT);
}

Object::~Object() {
    delete p_;
}

// --- Node hooks -----------------------------------------------------------------------------

bool Object::_init(Renderer*) {
    return true;
}

bool Object::_cleanup(Renderer* renderer) {
    remove_all_materials(renderer);
    // The object's own reference: nothing else would ever drop it.
    if (p_->gpu_program) {
        // The member is cleared before the release, so a second cleanup, for instance a kill after
        // one, finds null and does not drop the reference twice.
        GpuProgram* program = p_->gpu_program;
        p_->gpu_program = nullptr;
        program->release(renderer, nullptr);
    }
    return true;
}

bool Object::_build() {
    // Reset first because children are merged into the volume; old bounds left in it could keep it
    // too large.
    p_->bounding_volume.reset();
    bounding_volume_compute(nullptr);
    // Comes after the compute step, as the absolute bounds are derived from the finished local
    // ones.
    p_->bounding_volume.update(get_absolute_transform());
    p_->bounding_volume_dirty = false;
    return true;
}

// The qualified call skips overrides of _cleanup, so a subclass that holds references of its own
// must drop them in its own _kill, as Model does.
bool Object::_kill(Renderer* renderer) {
    // Only this object's references go: a material other objects still use
    // must survive them.
    Object::_cleanup(renderer);
    // Last, so that the cleanup above still works on a complete object.
    return Node::_kill(renderer);
}

// --- render-geometry hooks and render-path flags -----------------------------------------------------

void Object::render_geometry(Renderer*) {}
// Empty hooks, so a walk over mixed children can call them on every object; one without geometry
// draws nothing.
void Object::render_geometry_prepare(Renderer*) {}
void Object::render_geometry_draw(Renderer*) {}
void Object::render_geometry_finish(Renderer*) {}

// Generic attributes and fixed matrices are kept as opposites: turning one on turns the other off,
// here and in every child reached.
void Object::set_use_generic_vertex_attribs_state(bool enabled, Node* walk_node) {
    use_generic_vertex_attribs_ = enabled;
    p_->use_fixed_mvp = !enabled;
    for_each_object_child(walk_node, [&](Object* o) { o->set_use_generic_vertex_attribs_state(enabled, o); });
}

// The same pair of flags seen from the other side: true means no generic attributes and fixed
// matrices on.
void Object::set_opengl_2_3_rendering_states(bool gl2, Node* walk_node) {
    use_generic_vertex_attribs_ = !gl2;
    p_->use_fixed_mvp = gl2;
    for_each_object_child(walk_node, [&](Object* o) { o->set_opengl_2_3_rendering_states(gl2, o); });
}

void Object::set_use_gl2_vertex_array_state(bool enabled, Node* walk_node) {
    // Inverted on purpose: enabling GL2 vertex arrays means disabling generic attributes, which
    // also switches the fixed matrices on.
    set_use_generic_vertex_attribs_state(!enabled, walk_node);
}

// Changes the matrix flag alone, so call it after the setters above when the two should differ;
// any later call to them overwrites it.
void Object::set_use_fixed_mvp_matrices_state(bool enabled, Node* walk_node) {
    p_->use_fixed_mvp = enabled;
    for_each_object_child(walk_node, [&](Object* o) { o->set_use_fixed_mvp_matrices_state(enabled, o); });
}

// A plain object stores nothing for this and only passes it on.
void Object::set_tessellation_state(bool enabled, Node* walk_node) {
    for_each_object_child(walk_node, [&](Object* o) { o->set_tessellation_state(enabled, o); });
}

bool Object::get_use_fixed_mvp_matrices_state() const {
    return p_->use_fixed_mvp;
}

// --- GPU program ---------------------------------------------------------------------------------------

void Object::set_gpu_program(GpuProgram* program, Node* walk_node) {
    // Setting the program already held changes nothing: a second reference
    // would never be dropped.
    if (program != p_->gpu_program) {
        // Each object holds one reference on its program: the old one is given back and a new one
        // taken. Null is allowed and leaves the object without a program.
        if (p_->gpu_program) p_->gpu_program->release(nullptr, nullptr);
        if (program) program->add_ref();
        p_->gpu_program = program;
    }
    // Runs even when this object already had the program, since a child may hold a different one.
    for_each_object_child(walk_node, [&](Object* o) { o->set_gpu_program(program, o); });
}

GpuProgram* Object::get_gpu_program() const {
    return p_->gpu_program;
}

// --- counts and vertices ------------------------------------------------------------------------------

std::uint64_t Object::get_num_vertices(Node*) {
    return 0;
}

std::uint64_t Object::get_num_faces(Node*) {
    return 0;
}

// Own count plus everything below: 100 vertices here and children with 50 and 30 give 180. A plain
// object adds zero of its own but still counts its children.
std::uint64_t Object::get_num_vertices_v2(Node* walk_node) {
    std::uint64_t n = get_num_vertices(nullptr);
    for_each_object_child_or_own(walk_node, [&](Object* o) { n += o->get_num_vertices_v2(nullptr); });
    return n;
}

std::uint64_t Object::get_num_faces_v2(Node* walk_node) {
    std::uint64_t n = get_num_faces(nullptr);
    for_each_object_child_or_own(walk_node, [&](Object* o) { n += o->get_num_faces_v2(nullptr); });
    return n;
}

// Null because there is no vertex to point at; get_vertex_v2 returns a value and gives a default
// Vertex instead.
Vertex* Object::get_vertex(std::uint64_t) {
    return nullptr;
}

Vertex Object::get_vertex_v2(std::uint64_t) {
    return Vertex{};
}

// --- vertex operations: a plain object only forwards ----------------------------------------------------

bool Object::compute_faces_normal(Node* walk_node) {
    for_each_object_child_or_own(walk_node, [](Object* o) { o->compute_faces_normal(nullptr); });
    return true;
}

bool Object::compute_vertices_normal(Node* walk_node) {
    for_each_object_child_or_own(walk_node, [](Object* o) { o->compute_vertices_normal(nullptr); });
    return true;
}

bool Object::average_vertices_normal(float tolerance, Node* walk_node) {
    for_each_object_child_or_own(walk_node,
                                 [&](Object* o) { o->average_vertices_normal(tolerance, nullptr); });
    return true;
}

void Object::translate_vertices_position(vec3 t, Node* walk_node) {
    for_each_object_child(walk_node, [&](Object* o) { o->translate_vertices_position(t, o); });
}

void Object::translate_vertices_position(vec4 t, Node* walk_node) {
    for_each_object_child(walk_node, [&](Object* o) { o->translate_vertices_position(t, o); });
}

void Object::scale_vertices_position(vec4 s, Node* walk_node) {
    for_each_object_child(walk_node, [&](Object* o) { o->scale_vertices_position(s, o); });
}

void Object::rotate_vertices_position(quat q, Node* walk_node) {
    for_each_object_child(walk_node, [&](Object* o) { o->rotate_vertices_position(q, o); });
}

// The angles travel unconverted; a mesh turns them into a quaternion when they arrive.
void Object::rotate_vertices_position(float x, float y, float z, Node* walk_node) {
    for_each_object_child(walk_node, [&](Object* o) { o->rotate_vertices_position(x, y, z, o); });
}

void Object::set_vertices_color(float r, float g, float b, float a, Node* walk_node) {
    set_vertices_color(vec4(r, g, b, a), walk_node);
}

void Object::set_vertices_color(vec4 color, Node* walk_node) {
    for_each_object_child(walk_node, [&](Object* o) { o->set_vertices_color(color, o); });
}

void Object::flip_faces(Node* walk_node) {
    for_each_object_child(walk_node, [&](Object* o) { o->flip_faces(o); });
}

void Object::flip_vertex_normals(Node* walk_node) {
    for_each_object_child(walk_node, [&](Object* o) { o->flip_vertex_normals(o); });
}

// --- bounding volume -------------------------------------------------------------------------------------

bool Object::bounding_volume_compute(Node* walk_node) {
    _bounding_volume_compute();
    for_each_object_child_or_own(walk_node, [&](Object* o) {
        o->bounding_volume_compute(nullptr);
        p_->bounding_volume.merge(o->p_->bounding_volume);
    });
    return true;
}

bool Object::_update_bounding_sphere() {
    return true;
}

// The hook a subclass with geometry overrides to write its own bounds. For a plain object it adds
// nothing, and the volume comes from the children alone.
bool Object::_bounding_volume_compute() {
    return true;
}

// Pass false when only the transform has changed: the local bounds are kept and just the absolute
// ones are renewed. Pass true after vertices have moved or children have changed.
void Object::bounding_volume_update(bool recompute) {
    if (recompute) {
        p_->bounding_volume.reset();
        bounding_volume_compute(nullptr);
    }
    p_->bounding_volume.update(get_absolute_transform());
    p_->bounding_volume_dirty = false;
}

// Returns a copy, so changes to it do not reach the object; bounding_volume_get_ptr gives the live
// volume, valid as long as the object.
BoundingVolume Object::bounding_volume_get() const {
    return p_->bounding_volume;
}
BoundingVolume* Object::bounding_volume_get_ptr() {
    return &p_->bounding_volume;
}
// This and the next two setters overwrite a local value by hand; the next recompute replaces it.
void Object::bounding_volume_set_aabb_min(const vec4& v) {
    p_->bounding_volume.set_aabb_min(v);
}
void Object::bounding_volume_set_aabb_max(const vec4& v) {
    p_->bounding_volume.set_aabb_max(v);
}
void Object::bounding_volume_set_sphere_radius(float r) {
    p_->bounding_volume.set_sphere_radius(r);
}
// Only stores the flag and recomputes nothing; _build and bounding_volume_update clear it again.
void Object::bounding_volume_dirty(bool dirty) {
    p_->bounding_volume_dirty = dirty;
}
bool Object::bounding_volume_is_dirty() const {
    return p_->bounding_volume_dirty;
}
vec4 Object::get_bounding_box_min() const {
    return p_->bounding_volume.get_aabb_min();
}
vec4 Object::get_bounding_box_max() const {
    return p_->bounding_volume.get_aabb_max();
}
vec4 Object::get_bounding_box_size() const {
    return p_->bounding_volume.get_aabb_size();
}
vec4 Object::get_bounding_volume_center() const {
    return p_->bounding_volume.get_center();
}
float Object::get_bounding_sphere_radius() const {
    return p_->bounding_volume.get_sphere_radius();
}
// The absolute getters answer for the transform given at the last _build or
// bounding_volume_update, so after a move the volume must be updated before they are read.
vec4 Object::get_absolute_bounding_box_min() const {
    return p_->bounding_volume.get_absolute_aabb_min();
}
vec4 Object::get_absolute_bounding_box_max() const {
    return p_->bounding_volume.get_absolute_aabb_max();
}
vec4 Object::get_absolute_bounding_box_size() const {
    return p_->bounding_volume.get_absolute_aabb_size();
}
vec4 Object::get_absolute_bounding_volume_center() const {
    return p_->bounding_volume.get_absolute_center();
}
float Object::get_absolute_bounding_sphere_radius() const {
    return p_->bounding_volume.get_absolute_sphere_radius();
}

// --- dumps ----------------------------------------------------------------------------------------------

void Object::dump_all_vertices() {
    LogMgr::get().tracef("Dump vertices - object: %s (id: %d)", get_name(), get_id());
    // The 64-bit count is cast because %d expects an int.
    LogMgr::get().tracef("# of vertices: %d", static_cast<int>(get_num_vertices(nullptr)));
}

void Object::dump_all_faces() {
    LogMgr::get().tracef("Dump faces - object: %s (id: %d)", get_name(), get_id());
    LogMgr::get().tracef("# of faces: %d", static_cast<int>(get_num_faces(nullptr)));
}

// --- stored matrices, build flag ---------------------------------------------------------------------------

void Object::set_projection_matrix(const mat4& m, Node* walk_node) {
    // Each object keeps its own copy, so a child added later does not have the matrix until it is
    // set again.
    p_->projection = m;
    for_each_object_child(walk_node, [&](Object* o) { o->set_projection_matrix(m, o); });
}

void Object::set_view_matrix(const mat4& m, Node* walk_node) {
    p_->view = m;
    for_each_object_child(walk_node, [&](Object* o) { o->set_view_matrix(m, o); });
}

mat4 Object::get_projection_matrix() const {
    return p_->projection;
}

mat4 Object::get_view_matrix() const {
    return p_->view;
}

bool Object::get_build_state() const {
    return p_->build;
}

void Object::update_build_state(bool enabled) {
    // Only records the wish and builds nothing itself; Mesh sets it whenever its user geometry
    // changes. Unlike the setters above, it is not passed on to children.
    p_->build = enabled;
}

} // namespace qvk
