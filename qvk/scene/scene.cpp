/*
 * Holds a node tree under one root object and, beside it, lists of cameras and models that the
 * scene keeps references to. Creating an item adds a reference and lists it; killing one takes it
 * off the list and calls release with the renderer, while removing one only drops a reference.
 * Shared list templates do this for both kinds. The destructor releases what is still listed and
 * then the root, unless forget_root has cleared it.
 */
#include "qvk/scene/scene.h"

#include "qvk/core/id_generator.h"
#include "qvk/core/node.h"
#include "qvk/scene/camera.h"
#include "qvk/scene/model.h"
#include "qvk/scene/object.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace qvk {

struct Scene::Private {
    // Declared ahead of name, whose initializer reads it; members are initialized in declaration
    // order.
    int id = GenId();
    std::string name = "scene_" + std::to_string(id);
    Object* root = new Object();
    std::vector<Camera*> cameras;
    std::vector<Model*> models;
};

namespace {

template <class T> T* list_find(const std::vector<T*>& list, int id) {
    for (T* item : list)
        if (item->get_id() == id) return item;
    return nullptr;
}

template <class T> T* list_at(const std::vector<T*>& list, std::uint64_t index) {
    return index < list.size() ? list[index] : nullptr;
}

// Only takes the pointer off the list and leaves references alone. Kill and remove act on an item
// only after this succeeds, so one that is not listed is never released through them.
template <class T> bool list_take(std::vector<T*>& list, T* item) {
    if (!item) return false;
    const auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

template <class T> bool list_kill(std::vector<T*>& list, Renderer* renderer, T* item) {
    if (!list_take(list, item)) return false;
    item->release(renderer, nullptr);
    return true;
}

template <class T> void list_kill_all(std::vector<T*>& list, Renderer* renderer) {
    // Taken out first: a release that reaches the scene again sees an empty list.
    std::vector<T*> items;
    items.swap(list);
    for (T* item : items)
        item->release(renderer, nullptr);
}

template <class T> bool list_remove(std::vector<T*>& list, T* item) {
    if (!list_take(list, item)) return false;
    item->remove_ref();
    return true;
}

// A null item, such as a failed non-throwing allocation in the create methods, passes through as
// null and is not listed.
template <class T> T* list_adopt(std::vector<T*>& list, T* item) {
    if (!item) return nullptr;
    item->add_ref();
    list.push_back(item);
    return item;
}

} // namespace

Scene::Scene() : p_(std::make_unique<Private>()) {}

// A scene deleted outside the manager would leak its tree and lists: what the
// manager did not release is released here, without a renderer.
Scene::~Scene() {
    release_lists(nullptr);
    if (p_->root) p_->root->release(nullptr, nullptr);
}

int Scene::get_id() const {
    return p_->id;
}

const char* Scene::get_name() const {
    return p_->name.c_str();
}

void Scene::set_name(const char* name) {
    // A null name keeps the current one.
    if (name) p_->name = name;
}

Object* Scene::get_root() const {
    return p_->root;
}

bool Scene::init(Renderer*) {
    return true;
}

bool Scene::cleanup(Renderer* renderer) {
    // Only cameras are released here; models stay listed until they are killed, removed or
    // released by release_lists.
    camera_kill_all(renderer);
    return true;
}

// --- tree --------------------------------------------------------------------------------------------

bool Scene::add_node(Node* node) {
    if (!node || !p_->root) return false;
    return p_->root->add_child(node);
}

bool Scene::remove_node(Node* node) {
    if (!node || !p_->root) return false;
    Object* root = p_->root;
    // Looks at direct children of the root only: a node deeper in the tree gives false and stays
    // where it is.
    for (std::uint64_t i = 0; i < root->get_num_children(); ++i) {
        if (root->get_child(i) != node) continue;
        root->remove_child(node);
        return true;
    }
    return false;
}

Node* Scene::get_node(int id, Node* start) const {
    // Without a start node the search begins at the root, and gives null if the root has been
    // forgotten.
    Node* from = start ? start : p_->root;
    return from ? from->find_child(id, from) : nullptr;
}

void Scene::set_mesh_vertex_alloc_params(const MeshDataVertexAttribsAllocParams& params) {
    // Applies to models created afterwards; those already listed are not changed.
    params_ = params;
}

// --- cameras ---------------------------------------------------------------------------------------------

Camera* Scene::camera_create() {
    return list_adopt(p_->cameras, new (std::nothrow) Camera());
}

Camera* Scene::camera_get(int id) const {
    return list_find(p_->cameras, id);
}

Camera* Scene::camera_get_by_index(std::uint64_t index) const {
    return list_at(p_->cameras, index);
}

std::uint64_t Scene::camera_get_num() const {
    return p_->cameras.size();
}

bool Scene::camera_kill(Renderer* renderer, Camera* camera) {
    return list_kill(p_->cameras, renderer, camera);
}

bool Scene::camera_kill_all(Renderer* renderer) {
    list_kill_all(p_->cameras, renderer);
    return true;
}

bool Scene::camera_remove(Camera* camera) {
    return list_remove(p_->cameras, camera);
}

// --- models ------------------------------------------------------------------------------------------------

Model* Scene::model_create() {
    Model* model = new (std::nothrow) Model();
    // Set before the model is listed, so it is never reachable through the scene without these
    // parameters.
    if (model) model->set_mesh_vertex_alloc_params(params_);
    return list_adopt(p_->models, model);
}

Model* Scene::model_get(int id) const {
    return list_find(p_->models, id);
}

Model* Scene::model_get_by_index(std::uint64_t index) const {
    return list_at(p_->models, index);
}

std::uint64_t Scene::model_get_num() const {
    return p_->models.size();
}

bool Scene::model_kill(Renderer* renderer, Model* model) {
    return list_kill(p_->models, renderer, model);
}

bool Scene::model_kill_all(Renderer* renderer) {
    list_kill_all(p_->models, renderer);
    return true;
}

bool Scene::model_remove(Model* model) {
    return list_remove(p_->models, model);
}

// Clears the pointer without releasing the object, so the destructor leaves it alone. After this
// add_node and remove_node return false.
void Scene::forget_root() {
    p_->root = nullptr;
}

// Both lists end up empty, so the destructor's call does nothing more if this has already run.
void Scene::release_lists(Renderer* renderer) {
    list_kill_all(p_->cameras, renderer);
    list_kill_all(p_->models, renderer);
}

} // namespace qvk
