// Model: meshes made with the model's parameters, the opaque and transparent
// lists by material opacity, the references the lists hold, and what the
// list renders draw.
#include "qvk/scene/model.h"

#include "common/recording_renderer.h"
#include "qvk/scene/material.h"
#include "qvk/scene/mesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qvk;

// Names recorded by the probe meshes in call order. The probes hold a reference to it and still
// write during destruction, so a Trace has to be declared before the model and outlive its meshes.
struct Trace {
    std::vector<std::string> drawn;
    std::vector<std::string> geometry;
    std::vector<std::string> destroyed;
};

class ProbeMesh : public Mesh {
public:
    ProbeMesh(Trace& trace, const char* name) : trace_(trace) { set_name(name); }
    // This body runs before the Mesh base is torn down, so the name can still be read here.
    ~ProbeMesh() override { trace_.destroyed.push_back(get_name()); }
    void _render(Renderer*) override { trace_.drawn.push_back(get_name()); }
    void render_geometry(Renderer*) override { trace_.geometry.push_back(get_name()); }

private:
    Trace& trace_;
};

// Returned with no reference taken: the mesh that lists the material becomes its holder, so the
// tests have no material to release.
Material* material_of_opacity(float opacity) {
    auto* material = new Material();
    material->set_opacity(opacity);
    return material;
}

// An empty opacity list gives a mesh with no material, a case the sorting test needs. The mesh
// comes back unattached.
ProbeMesh* mesh_with(Trace& trace, const char* name, std::initializer_list<float> opacities) {
    auto* mesh = new ProbeMesh(trace, name);
    for (float opacity : opacities)
        mesh->add_material(material_of_opacity(opacity));
    return mesh;
}

TEST(Model, CreateMeshCarriesTheParametersAndIsNotAttached) {
    Model model;
    EXPECT_EQ(model.get_type(), NODE_TYPE_MODEL);
    MeshDataVertexAttribsAllocParams params;
    params.separate_arrays = true;
    params.vertex_alignment = 32;
    params.force_face_u32 = true;
    model.set_mesh_vertex_alloc_params(params);
    EXPECT_TRUE(model.get_separate_vertex_arrays_state());
    EXPECT_EQ(model.get_vertex_alignment(), 32);
    Mesh* mesh = model.create_mesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(model.get_num_children(), 0u);
    EXPECT_TRUE(mesh->get_vertex_alloc_params().separate_arrays);
    EXPECT_TRUE(mesh->get_vertex_alloc_params().force_face_u32);
    EXPECT_EQ(mesh->get_vertex_alloc_params().vertex_alignment, 32);
    // The child count stayed at 0 after create_mesh, so the model would not free this mesh and the
    // test has to release it itself.
    mesh->release(nullptr, nullptr);
    Object* object = model.create_object();
    EXPECT_EQ(object->get_type(), NODE_TYPE_OBJECT);
    EXPECT_EQ(object->get_parent(), nullptr);
    object->release(nullptr, nullptr);
}

TEST(Model, MeshesAreSortedByOpacityAgainstTheThreshold) {
    Trace trace;
    auto* model = new Model();
    model->add_child(mesh_with(trace, "opaque", {1.0f}));
    model->add_child(mesh_with(trace, "clear", {0.25f}));
    // With no material there is no opacity to compare, so this mesh enters neither list.
    model->add_child(mesh_with(trace, "bare", {}));
    model->add_child(mesh_with(trace, "at threshold", {0.5f}));
    // 0.9 puts this mesh in the opaque list; 0.1 and 0.2 both fall below 0.5 and still give a
    // single transparent entry.
    model->add_child(mesh_with(trace, "both", {0.9f, 0.1f, 0.2f}));
    auto* group = model->create_object();
    group->add_child(mesh_with(trace, "nested", {0.3f}));
    model->add_child(group);

    model->update_meshes_lists(0.5f);
    model->render_opaque_meshes(nullptr);
    // An opacity equal to the threshold counts as opaque, since 0.5 is not below 0.5.
    EXPECT_EQ(trace.drawn, (std::vector<std::string>{"opaque", "at threshold", "both"}));
    trace.drawn.clear();
    model->render_transparent_meshes(nullptr);
    EXPECT_EQ(trace.drawn, (std::vector<std::string>{"clear", "both", "nested"}))
        << "a mesh is listed once whatever its number of materials";
    // Six meshes give 3 + 3 entries because "both" counts twice and "bare" not at all. "nested" is
    // found although it sits one level down, under the group.
    EXPECT_EQ(model->get_num_opaque_meshes(), 3u);
    EXPECT_EQ(model->get_num_transparent_meshes(), 3u);

    // Rebuilt, not appended.
    model->update_meshes_lists(0.0f);
    // No opacity lies below 0, so the five meshes with a material are opaque. Appending to the
    // earlier three would have given eight.
    EXPECT_EQ(model->get_num_opaque_meshes(), 5u);
    EXPECT_EQ(model->get_num_transparent_meshes(), 0u);
    model->release(nullptr, nullptr);
    EXPECT_EQ(trace.destroyed.size(), 6u);
}

TEST(Model, SingleMeshRendersStayInsideTheList) {
    Trace trace;
    auto* model = new Model();
    model->add_child(mesh_with(trace, "a", {1.0f}));
    model->add_child(mesh_with(trace, "b", {0.1f}));
    model->update_meshes_lists(0.5f);
    // Each list holds one mesh, so index 0 draws it and index 1 is past the end and must draw
    // nothing.
    model->render_opaque_mesh(0, nullptr);
    model->render_opaque_mesh(1, nullptr);
    model->render_transparent_mesh(0, nullptr);
    model->render_transparent_mesh(1, nullptr);
    EXPECT_EQ(trace.drawn, (std::vector<std::string>{"a", "b"}));
    model->render_opaque_mesh_geometry(0, nullptr);
    model->render_opaque_mesh_geometry(1, nullptr);
    model->render_transparent_mesh_geometry(0, nullptr);
    model->render_opaque_meshes_geometry(nullptr);
    model->render_transparent_meshes_geometry(nullptr);
    // The first "a" and "b" come from the single-mesh calls, the second pair from the two
    // whole-list calls.
    EXPECT_EQ(trace.geometry, (std::vector<std::string>{"a", "b", "a", "b"}));
    trace.geometry.clear();
    model->render_geometry(nullptr);
    EXPECT_EQ(trace.geometry, (std::vector<std::string>{"a", "b"}));
    model->release(nullptr, nullptr);
}

// A listed mesh released by someone else stays alive for the list; the model
// lets it go when it goes itself.
TEST(Model, ListsKeepTheirMeshesAlive) {
    Trace trace;
    auto* model = new Model();
    ProbeMesh* mesh = mesh_with(trace, "listed", {1.0f});
    model->add_child(mesh);
    model->update_meshes_lists(0.5f);
    // One reference belongs to the tree and one to the opaque list.
    EXPECT_EQ(mesh->get_ref(), 2);
    mesh->release(nullptr, nullptr);
    EXPECT_TRUE(trace.destroyed.empty());
    model->render_opaque_meshes(nullptr);
    EXPECT_EQ(trace.drawn, (std::vector<std::string>{"listed"}));
    model->release(nullptr, nullptr);
    EXPECT_EQ(trace.destroyed, (std::vector<std::string>{"listed"}));
}

TEST(Model, KillingTheTreeLeavesNoListEntryBehind) {
    Trace trace;
    auto* model = new Model();
    model->add_child(mesh_with(trace, "m", {1.0f}));
    model->update_meshes_lists(0.5f);
    // kill frees whatever the counts say; the list must not touch the mesh again.
    model->kill(nullptr, nullptr);
    EXPECT_EQ(trace.destroyed, (std::vector<std::string>{"m"}));
}

TEST(Model, InitMeshesSubsetsReachesEveryDirectMesh) {
    auto* model = new Model();
    // Builds an unattached mesh of one triangle with two materials. The checks are EXPECT, not
    // ASSERT, because a fatal gtest assertion needs a function returning void and this lambda
    // returns a pointer.
    auto make = [&] {
        Mesh* mesh = model->create_mesh();
        // The count has to be set first, as alloc_vertex_data takes no size of its own.
        mesh->set_vertex_alloc_params_num_vertices(3);
        EXPECT_TRUE(mesh->alloc_vertex_data());
        EXPECT_TRUE(mesh->alloc_face_data(1, false));
        mesh->add_material(material_of_opacity(1.0f));
        mesh->add_material(material_of_opacity(1.0f));
        return mesh;
    };
    Mesh* direct = make();
    model->add_child(direct);
    Object* group = model->create_object();
    Mesh* nested = make();
    group->add_child(nested);
    model->add_child(group);
    model->init_meshes_subsets();
    EXPECT_EQ(direct->get_num_subsets(), 2u) << "one subset per material";
    EXPECT_EQ(nested->get_num_subsets(), 0u) << "only the model's own children";
    model->release(nullptr, nullptr);
}

} // namespace
