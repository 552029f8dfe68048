/*
 * Sorts the meshes below a model into two lists by material opacity and draws from them, whole or
 * by index. The lists are filled only by update_meshes_lists, so it must run before the list draws
 * and again after meshes or opacities change. That sorting reaches meshes at any depth, while
 * render_geometry and init_meshes_subsets stop at the direct children. Rebuilding, cleanup, kill
 * and destruction all go through clear_lists, which gives back the references list_add took.
 */
#include "qvk/scene/model.h"

#include "qvk/core/node_registry_private.h"
#include "qvk/scene/material.h"
#include "qvk/scene/mesh.h"

#include <algorithm>
#include <new>

namespace qvk {

Model::Model() {
    set_type(NODE_TYPE_MODEL);
}

Model::~Model() {
    // No renderer is at hand here; after a cleanup or kill the lists are already empty and nothing
    // is released twice.
    clear_lists(nullptr);
}

bool Model::_cleanup(Renderer* renderer) {
    clear_lists(renderer);
    return Object::_cleanup(renderer);
}

bool Model::_kill(Renderer* renderer) {
    // Needed here as well: Object::_kill calls its own _cleanup by qualified name, so
    // Model::_cleanup does not run on this path.
    clear_lists(renderer);
    return Object::_kill(renderer);
}

void Model::render_geometry(Renderer* renderer) {
    for_each_object_child(this, [&](Object* o) { o->render_geometry(renderer); });
}

// Null when the mesh cannot be allocated, so the caller must check.
Mesh* Model::create_mesh() {
    Mesh* mesh = new (std::nothrow) Mesh();
    if (mesh) mesh->set_vertex_alloc_params(params_);
    return mesh;
}

Object* Model::create_object() {
    return new (std::nothrow) Object();
}

void Model::init_meshes_subsets() {
    for (std::uint64_t i = 0; i < get_num_children(); ++i) {
        Node* child = get_child(i);
        if (child && child->is_type_of(NODE_TYPE_MESH)) static_cast<Mesh*>(child)->init_subsets();
    }
}

// --- lists -----------------------------------------------------------------------------------------

bool Model::list_has(const MeshList& list, const Mesh* mesh) {
    return std::find(list.begin(), list.end(), mesh) != list.end();
}

void Model::list_add(MeshList& list, Mesh* mesh) {
    // sort_node calls this once per material, so a mesh with three opaque materials arrives three
    // times; it must be drawn once and hold one reference per list.
    if (list_has(list, mesh)) return;
    mesh->add_ref();
    list.push_back(mesh);
}

void Model::clear_lists(Renderer* renderer) {
    for (MeshList* list : {&opaque_, &transparent_}) {
        // A mesh killed outright (kill ignores counts) is gone already.
        for (Mesh* mesh : *list)
            if (node_registry_contains(mesh)) mesh->release(renderer, nullptr);
        list->clear();
    }
}

void Model::sort_node(Node* node, float threshold) {
    if (node->is_type_of(NODE_TYPE_MESH)) {
        auto* mesh = static_cast<Mesh*>(node);
        for (std::uint64_t m = 0; m < mesh->get_num_materials(); ++m) {
            const Material* material = mesh->get_material_by_index(m);
            if (!material) continue;
            // With a threshold of 1, an opacity of 0.5 goes to the transparent list and exactly 1
            // to the opaque one.
            list_add(threshold > material->get_opacity() ? transparent_ : opaque_, mesh);
        }
    }
    for (std::uint64_t i = 0; i < node->get_num_children(); ++i)
        if (Node* child = node->get_child(i)) sort_node(child, threshold);
}

void Model::update_meshes_lists(float threshold) {
    // Cleared first, so meshes since removed or changed do not linger in their old list.
    clear_lists(nullptr);
    for (std::uint64_t i = 0; i < get_num_children(); ++i)
        if (Node* child = get_child(i)) sort_node(child, threshold);
}

// --- drawing ---------------------------------------------------------------------------------------

namespace {

Mesh* at(const std::vector<Mesh*>& list, std::uint64_t index) {
    return index < list.size() ? list[index] : nullptr;
}

} // namespace

void Model::render_opaque_mesh(std::uint64_t index, Renderer* renderer) {
    if (Mesh* mesh = at(opaque_, index)) mesh->render(renderer, nullptr);
}

void Model::render_transparent_mesh(std::uint64_t index, Renderer* renderer) {
    if (Mesh* mesh = at(transparent_, index)) mesh->render(renderer, nullptr);
}

void Model::render_opaque_mesh_geometry(std::uint64_t index, Renderer* renderer) {
    if (Mesh* mesh = at(opaque_, index)) mesh->render_geometry(renderer);
}

void Model::render_transparent_mesh_geometry(std::uint64_t index, Renderer* renderer) {
    if (Mesh* mesh = at(transparent_, index)) mesh->render_geometry(renderer);
}

void Model::render_opaque_meshes(Renderer* renderer, Node*) {
    for (Mesh* mesh : opaque_)
        mesh->render(renderer, nullptr);
}

// Drawn in the order the tree walk found them; no sorting by depth happens here.
void Model::render_transparent_meshes(Renderer* renderer, Node*) {
    for (Mesh* mesh : transparent_)
        mesh->render(renderer, nullptr);
}

void Model::render_opaque_meshes_geometry(Renderer* renderer, Node*) {
    for (Mesh* mesh : opaque_)
        mesh->render_geometry(renderer);
}

void Model::render_transparent_meshes_geometry(Renderer* renderer, Node*) {
    for (Mesh* mesh : transparent_)
        mesh->render_geometry(renderer);
}

} // namespace qvk
