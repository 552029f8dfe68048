// Scenes, the scene manager, the scene renderer and the 3D window: names and
// ids, the tree, the references the camera and model lists hold, what
// killing a scene hands back, which nodes the scene renderer draws and the
// sequence of Window_3D::render.
#include "qvk/scene/scene.h"

#include "common/log_capture.h"
#include "common/recording_renderer.h"
#include "qvk/scene/camera.h"
#include "qvk/scene/material.h"
#include "qvk/scene/material_mgr.h"
#include "qvk/scene/mesh.h"
#include "qvk/scene/model.h"
#include "qvk/scene/scene_mgr.h"
#include "qvk/scene/scene_renderer.h"
#include "qvk/scene/window_3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qvk;

// Nodes that write their name into a shared list when drawn, and set a flag
// when destroyed.
struct Trace {
    // Each probe appends its own name here when it is drawn, so the vector gives the drawing order
    // as well as which nodes were reached.
    std::vector<std::string> drawn;
    // Names in the order the destructors ran, which lets a test check that children go before
    // their parents.
    std::vector<std::string> destroyed;
};

// Wraps any node type, so one recorder serves both plain objects and meshes. It keeps a reference
// to the Trace, and its destructor still writes there. The Trace must therefore outlive every
// probe, which is why the tests declare it before the Scene: locals are destroyed in reverse
// order.
template <class Base> class Probe : public Base {
public:
    // The Base:: prefix is needed because unqualified lookup does not search a base class that
    // depends on a template parameter.
    Probe(Trace& trace, const char* name) : trace_(trace) { Base::set_name(name); }
    // This body runs before Base's own destructor, so the name can still be read at this point.
    ~Probe() override { trace_.destroyed.push_back(Base::get_name()); }
    // Replaces the real drawing and ignores the renderer, so a probe issues no renderer calls of
    // its own and can be drawn with a null one.
    void _render(Renderer*) override { trace_.drawn.push_back(Base::get_name()); }

private:
    Trace& trace_;
};
using ProbeObject = Probe<Object>;
using ProbeMesh = Probe<Mesh>;

// --- Scene ---------------------------------------------------------------------------------------

TEST(Scene, NewSceneIsNamedAfterItsIdWithAnEmptyRoot) {
    Scene scene;
    EXPECT_EQ(std::string(scene.get_name()), "scene_" + std::to_string(scene.get_id()));
    ASSERT_NE(scene.get_root(), nullptr);
    EXPECT_EQ(scene.get_root()->get_type(), NODE_TYPE_OBJECT);
    EXPECT_EQ(scene.get_root()->get_num_children(), 0u);
    EXPECT_EQ(scene.camera_get_num(), 0u);
    EXPECT_EQ(scene.model_get_num(), 0u);
    Scene other;
    EXPECT_NE(other.get_id(), scene.get_id());
    // A null name is accepted and the name built from the id stays in force.
    scene.set_name(nullptr);
    EXPECT_EQ(std::string(scene.get_name()), "scene_" + std::to_string(scene.get_id()));
    scene.set_name("hall");
    EXPECT_STREQ(scene.get_name(), "hall");
}

TEST(Scene, TreeNodesAreAddedFoundAndRemoved) {
    Trace trace;
    Scene scene;
    auto* a = new ProbeObject(trace, "a");
    auto* b = new ProbeObject(trace, "b");
    EXPECT_FALSE(scene.add_node(nullptr));
    EXPECT_TRUE(scene.add_node(a));
    // b hangs under a and not directly under the root, so finding it by id needs a search that
    // descends. The lookups below start once from the root and once from a given node.
    a->add_child(b);
    // The one reference is the tree's; a new node starts without any.
    EXPECT_EQ(a->get_ref(), 1);
    EXPECT_EQ(scene.get_node(b->get_id()), b);
    EXPECT_EQ(scene.get_node(b->get_id(), a), b);
    EXPECT_EQ(scene.get_node(-7), nullptr);

    // Removing takes the node out of the tree, so it is no longer drawn.
    EXPECT_FALSE(scene.remove_node(nullptr));
    EXPECT_FALSE(scene.remove_node(b)) << "only the root's own children";
    // The tree drops its reference without destroying the node, so the count is 0 and the test
    // owns a, with b still below it, until the release further down.
    EXPECT_TRUE(scene.remove_node(a));
    EXPECT_EQ(scene.get_root()->get_num_children(), 0u);
    EXPECT_EQ(a->get_ref(), 0);
    SceneRenderer renderer;
    renderer.render_scene(nullptr, &scene, nullptr, nullptr);
    EXPECT_TRUE(trace.drawn.empty());
    EXPECT_FALSE(scene.remove_node(a));
    // Releasing a node that nobody holds destroys it. "b" is logged before "a", so the children
    // are let go before the parent's destructor body runs.
    a->release(nullptr, nullptr);
    EXPECT_EQ(trace.destroyed, (std::vector<std::string>{"b", "a"}));
}

TEST(Scene, ListsHoldOneReferenceThatKillsDrop) {
    Scene scene;
    // A created camera is owned by the scene's list alone, hence the count of 1.
    Camera* first = scene.camera_create();
    Camera* second = scene.camera_create();
    EXPECT_EQ(first->get_ref(), 1);
    EXPECT_EQ(scene.camera_get_num(), 2u);
    EXPECT_EQ(scene.camera_get(second->get_id()), second);
    EXPECT_EQ(scene.camera_get_by_index(1), second);
    EXPECT_EQ(scene.camera_get_by_index(2), nullptr);
    EXPECT_EQ(scene.camera_get(-3), nullptr);
    EXPECT_EQ(scene.get_root()->get_num_children(), 0u) << "the lists are not the tree";

    // A camera also hung in the tree survives its kill until the tree lets go.
    scene.add_node(first);
    // The camera holds two references here, one from the list and one from the tree. The kill
    // drops the list's, so 2 becomes 1 and the pointer stays valid for the next check.
    EXPECT_TRUE(scene.camera_kill(nullptr, first));
    EXPECT_EQ(first->get_ref(), 1);
    // The gap closes: second was at index 1 and is now at index 0.
    EXPECT_EQ(scene.camera_get_by_index(0), second);
    EXPECT_FALSE(scene.camera_kill(nullptr, first)) << "no longer listed";
    EXPECT_FALSE(scene.camera_kill(nullptr, nullptr));

    // Removing hands the camera over without destroying it.
    EXPECT_TRUE(scene.camera_remove(second));
    EXPECT_EQ(second->get_ref(), 0);
    EXPECT_FALSE(scene.camera_remove(second));
    EXPECT_FALSE(scene.camera_remove(nullptr));
    // With the list's reference gone nobody else will destroy this camera, so the test has to.
    second->release(nullptr, nullptr);

    // The list is empty by now, so two new cameras give the kill-all something to do.
    scene.camera_create();
    scene.camera_create();
    EXPECT_TRUE(scene.camera_kill_all(nullptr));
    EXPECT_EQ(scene.camera_get_num(), 0u);
    EXPECT_TRUE(scene.camera_kill_all(nullptr)) << "an empty list is killed too";
}

TEST(Scene, ModelsCarryTheScenesVertexParameters) {
    Scene scene;
    MeshDataVertexAttribsAllocParams params;
    params.separate_arrays = true;
    params.vertex_alignment = 16;
    // Set before model_create(), because the checks expect the parameters on the model as soon as
    // it is created.
    scene.set_mesh_vertex_alloc_params(params);
    Model* model = scene.model_create();
    EXPECT_TRUE(model->get_separate_vertex_arrays_state());
    EXPECT_EQ(model->get_vertex_alignment(), 16);
    EXPECT_EQ(scene.model_get(model->get_id()), model);
    EXPECT_EQ(scene.model_get_by_index(0), model);
    EXPECT_EQ(scene.model_get_by_index(1), nullptr);
    Model* kept = scene.model_create();
    EXPECT_TRUE(scene.model_kill(nullptr, model));
    EXPECT_FALSE(scene.model_kill(nullptr, model));
    EXPECT_TRUE(scene.model_remove(kept));
    EXPECT_FALSE(scene.model_remove(kept));
    // A removed model belongs to the caller, just like a removed camera, and has to be released by
    // hand.
    kept->release(nullptr, nullptr);
    scene.model_create();
    EXPECT_TRUE(scene.model_kill_all(nullptr));
    EXPECT_EQ(scene.model_get_num(), 0u);
}

TEST(Scene, CleanupKillsTheCamerasAndKeepsTheModels) {
    Scene scene;
    scene.camera_create();
    scene.model_create();
    // The two lists are treated differently: the camera leaves its list while the model stays in
    // its own, so cleanup() is not a full emptying of the scene.
    EXPECT_TRUE(scene.cleanup(nullptr));
    EXPECT_EQ(scene.camera_get_num(), 0u);
    EXPECT_EQ(scene.model_get_num(), 1u);
}

// --- SceneMgr --------------------------------------------------------------------------------------

TEST(SceneMgr, OneManagerEvenWhenThreadsRaceForIt) {
    // The vector has its full size before any thread starts, so it never reallocates while they
    // write. Each thread fills only its own slot, which makes a lock unnecessary.
    std::vector<SceneMgr*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing i while the threads run;
    // the vector is captured by reference so that the results land in it.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = SceneMgr::get(); });
    // All threads are joined before the slots are read, which both orders the writes before the
    // reads and keeps the std::thread destructors from terminating the program.
    for (std::thread& t : threads)
        t.join();
    for (SceneMgr* mgr : seen)
        EXPECT_EQ(mgr, SceneMgr::get());
}

TEST(SceneMgr, CreatesFindsAndKillsScenes) {
    SceneMgr* mgr = SceneMgr::get();
    // The manager is shared by the whole process and may already hold scenes, so the counts and
    // indexes below are relative to this number.
    const std::uint64_t before = mgr->get_num_scenes();
    Scene* a = mgr->create_scene();
    Scene* b = mgr->create_scene();
    EXPECT_EQ(mgr->get_num_scenes(), before + 2);
    EXPECT_EQ(mgr->get_scene(b->get_id()), b);
    // New scenes go to the end: a sits at before, b at before + 1, and before + 2 is the first
    // index past the end.
    EXPECT_EQ(mgr->get_scene_by_index(before), a);
    EXPECT_EQ(mgr->get_scene_by_index(before + 2), nullptr);
    EXPECT_EQ(mgr->get_scene(-9), nullptr);
    EXPECT_TRUE(mgr->kill_scene(nullptr, a));
    EXPECT_EQ(mgr->get_scene_by_index(before), b) << "the later ones move up";
    // A scene on the stack that the manager did not create. The kill has to refuse it, since its
    // lifetime belongs to this function.
    Scene unlisted;
    EXPECT_FALSE(mgr->kill_scene(nullptr, &unlisted));
    EXPECT_FALSE(mgr->kill_scene(nullptr, nullptr));
    EXPECT_TRUE(mgr->kill_scene(nullptr, b));
    EXPECT_EQ(mgr->get_num_scenes(), before);
}

TEST(SceneMgr, KillSceneReleasesTheTreeAndHandsTheMaterialsBack) {
    Trace trace;
    MaterialMgr* materials = MaterialMgr::get();
    // Taken before the two materials are made, so the last check can show that neither of them is
    // left registered.
    const std::uint64_t registered = materials->get_num_resources();
    Material* own = materials->create_material("scene_test_own");
    Material* shared = materials->create_material("scene_test_shared");
    Scene* scene = SceneMgr::get()->create_scene();
    auto* object = new ProbeObject(trace, "object");
    auto* mesh = new ProbeMesh(trace, "mesh");
    auto* sibling = new ProbeObject(trace, "sibling");
    // Each user of a material adds a reference to the manager's. After the set-up own has 2
    // (manager, mesh) and shared has 3 (manager, mesh, outside).
    mesh->add_material(own);
    mesh->add_material(shared);
    // This object is never put into the scene, so it keeps its hold on the shared material when
    // the scene goes, and the test has to release it.
    auto* outside = new ProbeObject(trace, "outside");
    outside->add_material(shared);
    object->add_child(mesh);
    scene->add_node(object);
    scene->add_node(sibling);
    // Listed cameras and models go with the scene.
    scene->camera_create()->set_name("camera");
    scene->model_create()->set_name("model");

    EXPECT_TRUE(SceneMgr::get()->kill_scene(nullptr, scene));
    // Children come before their parent, and the root's children go in the order they were added.
    EXPECT_EQ(trace.destroyed, (std::vector<std::string>{"mesh", "object", "sibling"}));
    // The manager gives up what nobody else holds and keeps the rest.
    EXPECT_EQ(materials->get_material("scene_test_own"), nullptr);
    // An ASSERT, because the next line dereferences shared and must not run if the manager has
    // dropped it.
    ASSERT_EQ(materials->get_material("scene_test_shared"), shared);
    EXPECT_EQ(shared->get_ref(), 2);
    // The count falls from 2 to the manager's own reference, and the manager then gives this
    // material up as well.
    outside->release(nullptr, nullptr);
    EXPECT_EQ(materials->get_num_resources(), registered);
}

TEST(SceneMgr, KillAllScenesEmptiesTheList) {
    SceneMgr* mgr = SceneMgr::get();
    Trace trace;
    mgr->create_scene()->add_node(new ProbeObject(trace, "one"));
    mgr->create_scene()->add_node(new ProbeObject(trace, "two"));
    EXPECT_TRUE(mgr->kill_all_scenes(nullptr));
    // Exactly zero, not a count relative to a baseline: scenes left by anyone else are killed too.
    EXPECT_EQ(mgr->get_num_scenes(), 0u);
    EXPECT_EQ(trace.destroyed, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(mgr->cleanup(nullptr));
}

// --- SceneRenderer and Window_3D ---------------------------------------------------------------------

TEST(SceneRenderer, DrawsOnlyPlainObjectsDirectlyUnderTheStart) {
    Trace trace;
    Scene scene;
    auto* loose_mesh = new ProbeMesh(trace, "loose mesh");
    // The holder is a plain object directly under the root, so it is drawn, and the mesh below it
    // is drawn through it, parent first. The loose mesh is also directly under the root but is
    // skipped for its type.
    auto* holder = new ProbeObject(trace, "holder");
    auto* held_mesh = new ProbeMesh(trace, "held mesh");
    holder->add_child(held_mesh);
    scene.add_node(loose_mesh);
    scene.add_node(holder);
    test::RecordingRenderer renderer;
    SceneRenderer scene_renderer;
    EXPECT_TRUE(scene_renderer.render_scene(&renderer, &scene, nullptr, nullptr));
    EXPECT_EQ(trace.drawn, (std::vector<std::string>{"holder", "held mesh"}));
    EXPECT_EQ(renderer.count("set_viewport"), 0u) << "no camera, no camera state";
    EXPECT_EQ(renderer.count("set_view_matrix"), 0u);

    // From another start node; with neither start nor scene nothing is drawn.
    trace.drawn.clear();
    // The start node itself is not drawn, only looked under. The holder's one child is a mesh, so
    // the result is empty.
    EXPECT_TRUE(scene_renderer.render_scene(&renderer, &scene, nullptr, holder));
    EXPECT_TRUE(trace.drawn.empty()) << "the held mesh is no plain object";
    EXPECT_TRUE(scene_renderer.render_scene(&renderer, nullptr, nullptr, nullptr));
    EXPECT_TRUE(trace.drawn.empty());
}

TEST(Window3D, RenderBindsTheCameraInItsViewportThenDraws) {
    Trace trace;
    Scene scene;
    scene.add_node(new ProbeObject(trace, "object"));
    Camera camera;
    // Moves the camera off the origin, so that the view matrix compared below is not simply the
    // default one.
    camera.set_position(vec4(0, 1, 5, 1));
    test::RecordingRenderer renderer;
    SceneRenderer scene_renderer;
    Window_3D window;
    window.set_renderer(&renderer);
    window.set_scene(&scene);
    window.set_camera(&camera);
    window.set_scene_renderer(&scene_renderer);
    window.set_viewport(10, 20, 300, 200);
    window.set_layer(3);

    EXPECT_TRUE(window.render());
    // The whole list is compared, so an additional renderer call would fail too. Viewport and
    // scissor come before the two matrices.
    EXPECT_EQ(renderer.names(), (std::vector<std::string>{"set_viewport", "set_scissor",
                                                          "set_projection_matrix", "set_view_matrix"}));
    // The rectangle sits at arguments 1 to 4 as x, y, width and height; argument 0 is not part of
    // it. Both calls must carry the same one.
    for (const char* name : {"set_viewport", "set_scissor"}) {
        const test::RecordedCall* call = renderer.find(name);
        EXPECT_EQ(call->integer(1), 10) << name;
        EXPECT_EQ(call->integer(2), 20) << name;
        EXPECT_EQ(call->integer(3), 300) << name;
        EXPECT_EQ(call->integer(4), 200) << name;
    }
    // The camera has taken over the window's rectangle, not just the renderer.
    EXPECT_EQ(camera.get_viewport().width, 300);
    EXPECT_EQ(mat4(renderer.get_view_matrix()), camera.get_view_matrix());
    EXPECT_EQ(mat4(renderer.get_projection_matrix()), camera.get_projection_matrix());
    EXPECT_EQ(trace.drawn, (std::vector<std::string>{"object"}));
}

TEST(Window3D, RenderWithoutCameraOrSceneRendererRefuses) {
    Trace trace;
    Scene scene;
    scene.add_node(new ProbeObject(trace, "object"));
    Camera camera;
    SceneRenderer scene_renderer;
    test::RecordingRenderer renderer;
    qvk::test::LogCapture log;

    Window_3D no_camera;
    no_camera.set_renderer(&renderer);
    no_camera.set_scene(&scene);
    no_camera.set_scene_renderer(&scene_renderer);
    EXPECT_FALSE(no_camera.render());

    Window_3D no_scene_renderer;
    no_scene_renderer.set_scene(&scene);
    no_scene_renderer.set_camera(&camera);
    EXPECT_FALSE(no_scene_renderer.render());
    // Both refusals come before any work: no node has been drawn and the renderer has not received
    // a single call.
    EXPECT_TRUE(trace.drawn.empty());
    EXPECT_TRUE(renderer.calls().empty());
    // One log entry for each refused render().
    EXPECT_EQ(log.count_containing("Window_3D::render"), 2u);
}

} // namespace
