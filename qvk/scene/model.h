#pragma once
// The meshes of one loaded 3D model, hung under it as children. Loaders make
// the meshes through create_mesh so each one gets the model's vertex
// allocation parameters. update_meshes_lists sorts them by material opacity
// into an opaque and a transparent list, for drawing the opaque ones first.
//
// Ownership: each list entry holds one reference on its mesh, dropped when the
// lists are rebuilt and when the model is cleaned up or destroyed, so a mesh
// released elsewhere is never drawn from a list after it was freed.
#include "qvk/api.h"
#include "qvk/geometry/geometry_core.h"
#include "qvk/scene/object.h"

#include <cstdint>
#include <vector>

namespace qvk {

class Mesh;
class Renderer;

class QVK_API Model : public Object {
public:
    Model();
    ~Model() override;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    bool _cleanup(Renderer* renderer) override;
    bool _kill(Renderer* renderer) override;
    // Each direct Object child's geometry, in order.
    void render_geometry(Renderer* renderer) override;

    // Not attached: the caller adds it as a child.
    Mesh* create_mesh();
    Object* create_object();
    void set_mesh_vertex_alloc_params(const MeshDataVertexAttribsAllocParams& params) { params_ = params; }
    const MeshDataVertexAttribsAllocParams& get_mesh_vertex_alloc_params() const { return params_; }
    bool get_separate_vertex_arrays_state() const { return params_.separate_arrays; }
    int get_vertex_alignment() const { return params_.vertex_alignment; }

    void init_meshes_subsets();
    // A mesh goes to the transparent list for a material whose opacity is
    // below the threshold and to the opaque list otherwise (both when it has
    // both kinds); a mesh without materials goes to neither.
    void update_meshes_lists(float opacity_threshold);
    std::uint64_t get_num_opaque_meshes() const { return opaque_.size(); }
    std::uint64_t get_num_transparent_meshes() const { return transparent_.size(); }

    // An index outside the list draws nothing.
    void render_opaque_mesh(std::uint64_t index, Renderer* renderer);
    void render_transparent_mesh(std::uint64_t index, Renderer* renderer);
    void render_opaque_mesh_geometry(std::uint64_t index, Renderer* renderer);
    void render_transparent_mesh_geometry(std::uint64_t index, Renderer* renderer);
    // The node argument is not used.
    void render_opaque_meshes(Renderer* renderer, Node* node = nullptr);
    void render_transparent_meshes(Renderer* renderer, Node* node = nullptr);
    void render_opaque_meshes_geometry(Renderer* renderer, Node* node = nullptr);
    void render_transparent_meshes_geometry(Renderer* renderer, Node* node = nullptr);

private:
    using MeshList = std::vector<Mesh*>;
    static bool list_has(const MeshList& list, const Mesh* mesh);
    static void list_add(MeshList& list, Mesh* mesh);
    void sort_node(Node* node, float threshold);
    void clear_lists(Renderer* renderer);

    MeshDataVertexAttribsAllocParams params_;
    MeshList opaque_;
    MeshList transparent_;
};

} // namespace qvk
