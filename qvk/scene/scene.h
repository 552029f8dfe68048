#pragma once
// What the host draws in one view: a root object under which the scene tree
// hangs, a list of cameras, a list of models, a name and the vertex
// allocation parameters its models hand to new meshes.
//
// The camera and model lists are not part of the tree: the traversals see
// them only when the host also attaches them. Each list entry holds one
// reference, dropped by the kills and by SceneMgr::kill_scene.
#include "qvk/api.h"
#include "qvk/geometry/geometry_core.h"

#include <cstdint>
#include <memory>

namespace qvk {

class Camera;
class Model;
class Node;
class Object;
class Renderer;
class SceneMgr;

class QVK_API Scene {
public:
    Scene();
    // The scene manager releases the tree and the lists before it deletes a
    // scene; for a scene deleted otherwise the destructor releases them.
    virtual ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    int get_id() const;
    const char* get_name() const;
    // Null is ignored.
    void set_name(const char* name);
    Object* get_root() const;
    bool init(Renderer* renderer);
    // camera_kill_all; the models stay.
    bool cleanup(Renderer* renderer);

    // --- tree
    // The root takes one reference.
    bool add_node(Node* node);
    // Takes a direct child of the root out and drops the root's reference;
    // false for null or a node that is not the root's child.
    bool remove_node(Node* node);
    // From the start node, or from the root when null.
    Node* get_node(int id, Node* start = nullptr) const;
    void set_mesh_vertex_alloc_params(const MeshDataVertexAttribsAllocParams& params);
    const MeshDataVertexAttribsAllocParams& get_mesh_vertex_alloc_params() const { return params_; }

    // --- cameras
    Camera* camera_create();
    Camera* camera_get(int id) const;
    Camera* camera_get_by_index(std::uint64_t index) const;
    std::uint64_t camera_get_num() const;
    // Releases the list's reference; false for null or an unlisted camera.
    bool camera_kill(Renderer* renderer, Camera* camera);
    bool camera_kill_all(Renderer* renderer);
    // Out of the list without destroying it: the caller takes it over.
    bool camera_remove(Camera* camera);

    // --- models
    Model* model_create();
    Model* model_get(int id) const;
    Model* model_get_by_index(std::uint64_t index) const;
    std::uint64_t model_get_num() const;
    bool model_kill(Renderer* renderer, Model* model);
    bool model_kill_all(Renderer* renderer);
    bool model_remove(Model* model);

private:
    friend class SceneMgr;
    struct Private;
    // Both lists' references, for the scene manager.
    void release_lists(Renderer* renderer);
    // After the manager released the tree, whose root is gone with it.
    void forget_root();

    MeshDataVertexAttribsAllocParams params_;
    std::unique_ptr<Private> p_;
};

} // namespace qvk
