/*
 * Keeps the scene list and takes scenes apart when they are killed. Destruction runs in a fixed
 * order: the scene forgets its root, the tree is released from the leaves up, the camera and model
 * lists give up their references, and then the scene is deleted. A killed scene leaves the list
 * before any of this starts, so a lookup made from within the release cannot find it.
 */
#include "qvk/scene/scene_mgr.h"

#include "qvk/core/node.h"
#include "qvk/core/node_registry_private.h"
#include "qvk/core/resource.h"
#include "qvk/core/singleton.h"
#include "qvk/gpu/gpu_program_mgr.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr.h"
#include "qvk/scene/material_mgr.h"
#include "qvk/scene/object.h"
#include "qvk/scene/scene.h"

#include <algorithm>
#include <new>

namespace qvk {

std::atomic<SceneMgr*> SceneMgr::instance_{nullptr};

SceneMgr* SceneMgr::get() {
    return singleton_get(instance_, [] { return new SceneMgr(); });
}

SceneMgr::~SceneMgr() {
    kill_all_scenes(nullptr);
}

bool SceneMgr::init(Renderer*) {
    return true;
}

bool SceneMgr::cleanup(Renderer* renderer) {
    kill_all_scenes(renderer);
    return true;
}

Scene* SceneMgr::create_scene() {
    Scene* scene = new (std::nothrow) Scene();
    if (!scene) return nullptr;
    ThreadLockScope scope(lock_);
    scenes_.push_back(scene);
    return scene;
}

Scene* SceneMgr::get_scene(int id) const {
    for (Scene* scene : scenes_)
        if (scene->get_id() == id) return scene;
    return nullptr;
}

// Indices follow creation order and shift on a kill: with A, B and C listed, killing A makes B
// index 0.
Scene* SceneMgr::get_scene_by_index(std::uint64_t index) const {
    return index < scenes_.size() ? scenes_[index] : nullptr;
}

std::uint64_t SceneMgr::get_num_scenes() const {
    return scenes_.size();
}

bool SceneMgr::kill_scene(Renderer* renderer, Scene* scene) {
    ThreadLockScope scope(lock_);
    // The search compares addresses and does not read the scene, so a null or unlisted pointer
    // returns false.
    const auto it = std::find(scenes_.begin(), scenes_.end(), scene);
    if (it == scenes_.end()) return false;
    scenes_.erase(it);
    destroy_scene(renderer, scene);
    return true;
}

bool SceneMgr::kill_all_scenes(Renderer* renderer) {
    ThreadLockScope scope(lock_);
    std::vector<Scene*> scenes;
    scenes.swap(scenes_);
    for (Scene* scene : scenes)
        destroy_scene(renderer, scene);
    return true;
}

void SceneMgr::destroy_scene(Renderer* renderer, Scene* scene) {
    // The tree goes first, while the lists still hold their references, so a camera or model that
    // is both listed and attached outlives the walk until release_lists.
    cleanup_scene(renderer, scene);
    scene->release_lists(renderer);
    delete scene;
}

bool SceneMgr::cleanup_scene(Renderer* renderer, Scene* scene) {
    Object* root = scene->get_root();
    if (!root) return true;
    scene->forget_root();
    return release_scene_node(renderer, root);
}

bool SceneMgr::release_scene_node(Renderer* renderer, Node* node) {
    if (!node) return false;
    // A child destroyed by its release leaves the list at once, so the walk
    // goes over a copy; a child listed twice may be gone at its second entry.
    std::vector<Node*> children;
    for (std::uint64_t i = 0; i < node->get_num_children(); ++i)
        children.push_back(node->get_child(i));
    for (Node* child : children)
        if (node_registry_contains(child)) release_scene_node(renderer, child);
    // By now the children have been released, so the node must not keep pointers to them if
    // another reference keeps it alive.
    node->clear_children_list();
    switch (node->get_type()) {
    case NODE_TYPE_GPU_PROGRAM:
        GpuProgramMgr::get().release_resource(renderer, static_cast<Resource*>(node), nullptr);
        break;
    case NODE_TYPE_TEXTURE:
        TextureMgr::get()->release_texture(renderer, static_cast<Texture*>(node), nullptr);
        break;
    case NODE_TYPE_MATERIAL:
        MaterialMgr::get()->release_resource(renderer, static_cast<Resource*>(node), nullptr);
        break;
    default:
        node->release(renderer, nullptr);
        break;
    }
    return true;
}

} // namespace qvk
