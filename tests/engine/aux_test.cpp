// The script services: per-vertex lighting against the formula written in
// glm, the shadow-map texture matrix against glm's translate, scale and
// inverse, the model-load forwards, and the start and end of the Vulkan
// renderer plug-in (tests/plugins/test_renderer_vulkan2.cpp).
#include "qvk/engine/aux.h"

#include "common/temp_dir.h"
#include "qvk/core/kernel.h"
#include "qvk/core/plugin_mgr.h"
#include "qvk/gpu/gpu_program_data.h"
#include "qvk/gpu/gpu_program_uniform.h"
#include "qvk/gpu/renderer.h"
#include "qvk/platform/dynamic_library.h"
#include "qvk/scene/light.h"
#include "qvk/scene/material.h"
#include "qvk/scene/mesh.h"
#include "qvk/scene/model.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace qvk;

const std::string PLUGIN_DIR = QVK_TEST_PLUGIN_DIR;

glm::vec4 g(const vec4& v) {
    return {v.x, v.y, v.z, v.w};
}

// glm reads the 16 floats column by column, so the two matrices mean the same transform as long as
// mat4 stores its elements in that order too.
glm::mat4 to_glm(const mat4& m) {
    return glm::make_mat4(m.m);
}

mat4 from_glm(const glm::mat4& m) {
    return mat4(glm::value_ptr(m));
}

::testing::AssertionResult near4(const vec4& a, const glm::vec4& e, float tolerance = 1e-5f) {
    // The test inside is written as not (difference <= tolerance), so a NaN on either side fails
    // it; a plain "greater than" would let a NaN pass.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(a[i] - e[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") is not (" << e.x << ", "
                   << e.y << ", " << e.z << ", " << e.w << ")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult near16(const mat4& a, const glm::mat4& e, float tolerance = 1e-5f) {
    const float* p = glm::value_ptr(e);
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m[i] - p[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " is not " << p[i];
    return ::testing::AssertionSuccess();
}

// --- per-vertex lighting ---------------------------------------------------------------------------

struct Shading {
    // Left at these defaults the formula gives 1 * 1 * 1 + c * 1 * 1, which is one plus the vertex
    // colour: the result expected when neither light nor material is given.
    glm::vec4 la{1}, ld{1}, ma{1}, md{1};
    float radius = 0;
    bool light = false;
};

// The lighting written out in glm: one light, linear fall-off to the radius,
// the facing term never below 0.
glm::vec4 reference(const Shading& s, const glm::mat4& m, const glm::vec4& p, const glm::vec4& n,
                    const glm::vec4& c, const glm::vec3& light_position, bool clamp) {
    // Without a light both factors stay 1, so neither distance nor facing dims the sum.
    float k = 1, f = 1;
    if (s.light) {
        // The vector runs from the light to the vertex. A surface that faces the light therefore
        // has a negative dot product with it, which is why the facing term below is negated.
        const glm::vec3 d = glm::vec3(m * p) - light_position;
        // Linear fall-off: with a radius of 12, a distance of 3 gives 1 - 3 / 12 = 0.75, and 12 or
        // more gives 0. A radius of zero or less skips the division and gives 0 as well.
        k = s.radius > 0 ? glm::clamp(1.0f - glm::length(d) / s.radius, 0.0f, 1.0f) : 0.0f;
        // The test normals carry w = 0, so the translation in the matrix does not move them.
        // Normalizing again removes the length that a scale in the matrix would add.
        const glm::vec3 nn = glm::normalize(glm::vec3(m * n));
        f = glm::max(0.0f, -glm::dot(glm::normalize(d), nn));
    }
    // The distance factor covers the ambient part too, so beyond the radius all four components
    // become 0, alpha included.
    glm::vec4 out = (s.md * s.ld * f + c * s.ma * s.la) * k;
    if (clamp) out = glm::clamp(out, glm::vec4(0), glm::vec4(1));
    return out;
}

// Puts a mesh and a light under a root that is itself moved and turned. Their absolute transforms
// then differ from their local ones, so code that mixed up the two would miss the expected
// colours.
class VertexLightingTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = new Object();
        root->set_position(1, 2, 3);
        root->set_orientation_euler_xyz(0, 90, 0);
        mesh = new Mesh();
        // The count has to be in place first, since alloc_vertex_data() takes no size of its own
        // and the loop below writes to every index up to it.
        mesh->set_vertex_alloc_params_num_vertices(VERTICES.size());
        ASSERT_TRUE(mesh->alloc_vertex_data());
        for (std::size_t i = 0; i < VERTICES.size(); ++i) {
            mesh->set_vertex_position(i, VERTICES[i].p);
            mesh->set_vertex_normal(i, VERTICES[i].n);
            mesh->set_vertex_color(i, VERTICES[i].c);
        }
        mesh->set_position(0, 1, 0);
        root->add_child(mesh);
        light = new Light();
        light->set_position(4, 5, 6);
        light->set_radius(12);
        light->set_ambient(0.1f, 0.2f, 0.3f, 1);
        light->set_diffuse(0.9f, 0.8f, 0.7f, 1);
        root->add_child(light);
        material = new Material();
        material->set_ambient(0.5f, 0.6f, 0.7f, 1);
        material->set_diffuse(1, 0.5f, 0.25f, 1);
    }
    void TearDown() override {
        // The mesh and the light hang under the root; the material was never attached to it and so
        // needs a release of its own.
        root->release(nullptr, nullptr);
        material->release(nullptr, nullptr);
    }
    // Reads the colours and the radius back from the light and the material, so the expected value
    // follows whatever SetUp or a test has set there instead of repeating the numbers.
    Shading lit() const {
        Shading s;
        s.light = true;
        s.la = g(light->get_ambient());
        s.ld = g(light->get_diffuse());
        s.ma = g(material->get_ambient());
        s.md = g(material->get_diffuse());
        s.radius = light->get_radius();
        return s;
    }

    struct V {
        vec4 p, n, c;
    };
    // Facing the light, turned away, far beyond the radius, and on the light.
    const std::vector<V> VERTICES = {
        {{1, 0, 0, 1}, {0, 1, 0, 0}, {0.2f, 0.4f, 0.6f, 1}},
        {{0, 0, 1, 1}, {0, -1, 0, 0}, {1, 1, 1, 1}},
        {{0, -50, 0, 1}, {0, 1, 0, 0}, {1, 0, 0, 1}},
        {{0.5f, 2, -1, 1}, {1, 1, 1, 0}, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    Object* root = nullptr;
    Mesh* mesh = nullptr;
    Light* light = nullptr;
    Material* material = nullptr;
};

TEST_F(VertexLightingTest, BothFormsMatchTheFormula) {
    const glm::mat4 m = to_glm(mesh->get_absolute_transform());
    const vec4 lp = light->get_absolute_position();
    for (bool clamp : {false, true}) {
        for (std::size_t i = 0; i < VERTICES.size(); ++i) {
            const glm::vec4 expected = reference(lit(), m, g(VERTICES[i].p), g(VERTICES[i].n),
                                                 g(VERTICES[i].c), glm::vec3(g(lp)), clamp);
            vec4 out;
            ASSERT_TRUE(aux::compute_object_vertex_color(mesh, i, &out, material, light, clamp));
            EXPECT_TRUE(near4(out, expected)) << "vertex " << i << " clamp " << clamp;
            vec4 out2;
            // This form is handed the transform and the light position that the first form has to
            // find by itself. Given the mesh's and the light's own values, both must meet the same
            // expected colour.
            ASSERT_TRUE(aux::compute_object_vertex_color_v2(mesh, mesh->get_absolute_transform(), i, &out2,
                                                            material, light, lp, clamp));
            EXPECT_TRUE(near4(out2, expected)) << "vertex " << i;
        }
    }
    // The turned-away vertex gets ambient only, never a negative diffuse.
    vec4 away;
    // In the root's space the vertex is at (0, 1, 1) and the light at (4, 5, 6), so d = (-4, -4,
    // -5), and its dot product with the normal (0, -1, 0) is +4. Without the lower limit the
    // facing term would be about -0.53, and the red diffuse part, about -0.48 before fall-off,
    // would outweigh the ambient 0.05.
    aux::compute_object_vertex_color(mesh, 1, &away, material, light, false);
    EXPECT_GE(away.x, 0.0f);
    // Beyond the radius: nothing.
    vec4 far;
    // In the root's space the vertex is at y = -49 and the light at y = 5. That is at least 54
    // apart against a radius of 12, so the distance factor is held at 0.
    aux::compute_object_vertex_color(mesh, 2, &far, material, light, false);
    EXPECT_TRUE(near4(far, glm::vec4(0)));
}

TEST_F(VertexLightingTest, TheSecondFormUsesTheGivenTransformAndLightPosition) {
    // Neither this matrix nor the light position below belongs to the scene, so a form that
    // ignored its arguments would fail. Vertex 0 is scaled to (2, 0, 0) and moved to (-1, 0, 2);
    // from the light at (0, 4, 0) that is a distance of about 4.58, and the factor is 1 - 4.58 /
    // 12, about 0.62.
    const glm::mat4 m =
        glm::translate(glm::mat4(1), glm::vec3(-3, 0, 2)) * glm::scale(glm::mat4(1), glm::vec3(2));
    const glm::vec3 lp(0, 4, 0);
    vec4 out;
    ASSERT_TRUE(aux::compute_object_vertex_color_v2(mesh, from_glm(m), 0, &out, material, light,
                                                    vec4(lp.x, lp.y, lp.z, 1), false));
    EXPECT_TRUE(
        near4(out, reference(lit(), m, g(VERTICES[0].p), g(VERTICES[0].n), g(VERTICES[0].c), lp, false)));
}

TEST_F(VertexLightingTest, WithoutLightAndMaterialTheColourIsOnePlusTheVertexColour) {
    vec4 out;
    ASSERT_TRUE(aux::compute_object_vertex_color(mesh, 0, &out, nullptr, nullptr, false));
    // Vertex 0 has the colour (0.2, 0.4, 0.6, 1), and 1 is added to each component, alpha
    // included. With clamping on, all four are above 1 and are cut back to it.
    EXPECT_TRUE(near4(out, glm::vec4(1.2f, 1.4f, 1.6f, 2.0f)));
    ASSERT_TRUE(aux::compute_object_vertex_color(mesh, 0, &out, nullptr, nullptr, true));
    EXPECT_TRUE(near4(out, glm::vec4(1)));
}

TEST_F(VertexLightingTest, ARadiusOfZeroOrLessLightsNothing) {
    for (float radius : {0.0f, -5.0f}) {
        light->set_radius(radius);
        vec4 out;
        // Vertex 3 is about 8.1 away from the light and would receive light under the fixture's
        // radius of 12, so the zero result comes from the changed radius alone.
        ASSERT_TRUE(aux::compute_object_vertex_color(mesh, 3, &out, material, light, false));
        EXPECT_TRUE(near4(out, glm::vec4(0))) << radius;
    }
}

TEST_F(VertexLightingTest, MissingObjectOutputOrVertexGivesFalse) {
    // The value 7 marks the output: the last check of the test finds it unchanged, which shows
    // that the refused calls wrote nothing.
    vec4 out(7, 7, 7, 7);
    EXPECT_FALSE(aux::compute_object_vertex_color(nullptr, 0, &out, nullptr, nullptr, false));
    EXPECT_FALSE(aux::compute_object_vertex_color(mesh, 0, nullptr, nullptr, nullptr, false));
    // The size is the first index past the end: four vertices have the indices 0 to 3.
    EXPECT_FALSE(aux::compute_object_vertex_color(mesh, VERTICES.size(), &out, nullptr, nullptr, false));
    EXPECT_FALSE(aux::compute_object_vertex_color(root, 0, &out, nullptr, nullptr, false)) << "no vertices";
    EXPECT_FALSE(
        aux::compute_object_vertex_color_v2(nullptr, mat4(), 0, &out, nullptr, nullptr, vec4(), false));
    EXPECT_TRUE(near4(out, glm::vec4(7)));
}

// --- shadow-map texture matrix ---------------------------------------------------------------------

TEST(ShadowMapping, IdentityGivesTheBiasThatMapsClipXYToTextureSpace) {
    mat4 out;
    aux::shadow_mapping_compute_texture_matrix(mat4(), mat4(), nullptr, nullptr, nullptr, &out);
    // The scale acts first and the translation second: x = -1 becomes -0.5 + 0.5 = 0, and x = 1
    // becomes 0.5 + 0.5 = 1. The same holds for y.
    const glm::mat4 bias = glm::translate(glm::mat4(1), glm::vec3(0.5f, 0.5f, 0)) *
                           glm::scale(glm::mat4(1), glm::vec3(0.5f, 0.5f, 1));
    EXPECT_TRUE(near16(out, bias));
    EXPECT_TRUE(near4(out * vec4(-1, -1, 0.3f, 1), glm::vec4(0, 0, 0.3f, 1))) << "z is left as it is";
    EXPECT_TRUE(near4(out * vec4(1, 1, -0.7f, 1), glm::vec4(1, 1, -0.7f, 1)));
}

TEST(ShadowMapping, ProductWithTheInverseOfTheThirdMatrixMatchesGlm) {
    const glm::mat4 projection = glm::perspectiveRH_NO(glm::radians(50.0f), 1.0f, 1.0f, 40.0f);
    const glm::mat4 view = glm::lookAtRH(glm::vec3(5, 10, 5), glm::vec3(0), glm::vec3(0, 1, 0));
    const glm::mat4 camera = glm::lookAtRH(glm::vec3(-3, 2, 8), glm::vec3(0, 1, 0), glm::vec3(0, 1, 0));
    const glm::mat4 bias = glm::translate(glm::mat4(1), glm::vec3(0.5f, 0.5f, 0)) *
                           glm::scale(glm::mat4(1), glm::vec3(0.5f, 0.5f, 1));
    mat4 out;
    aux::shadow_mapping_compute_texture_matrix(from_glm(projection), from_glm(view), nullptr, nullptr,
                                               nullptr, &out);
    // Read from right to left: a point goes through the view, then the projection, then the bias.
    EXPECT_TRUE(near16(out, bias * projection * view));
    const mat4 third = from_glm(camera);
    aux::shadow_mapping_compute_texture_matrix(from_glm(projection), from_glm(view), &third, nullptr, nullptr,
                                               &out);
    // The inverse takes a point from the camera's space back to the world before the light's own
    // matrices apply. The tolerance is ten times wider here, to leave room for the rounding that
    // the inversion and the longer product add.
    EXPECT_TRUE(near16(out, bias * projection * view * glm::inverse(camera), 1e-4f));
}

TEST(ShadowMapping, TheMatrixGoesToTheProgramsUniform) {
    const glm::mat4 view = glm::translate(glm::mat4(1), glm::vec3(1, 2, 3));
    for (const char* name : {static_cast<const char*>(nullptr), "light_matrix"}) {
        GpuProgramData program;
        // The output pointer is null, so the matrix can leave only through the program. A null
        // name has to end up at the default uniform QVK_TextureMatrix, and a given name is used as
        // it stands.
        aux::shadow_mapping_compute_texture_matrix(mat4(), from_glm(view), nullptr, &program, name, nullptr);
        const GpuProgramUniform* uniform = program.find_uniform(name ? name : "QVK_TextureMatrix");
        ASSERT_NE(uniform, nullptr) << (name ? name : "default name");
        int count = 0;
        const float* m = uniform->get_matrices_f(&count);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(count, 1);
        mat4 expected;
        aux::shadow_mapping_compute_texture_matrix(mat4(), from_glm(view), nullptr, nullptr, nullptr,
                                                   &expected);
        // Compared without a tolerance, because both matrices come from the same function with the
        // same inputs.
        EXPECT_EQ(mat4(m), expected);
    }
}

// --- model-load forwards -----------------------------------------------------------------------------

TEST(AuxModels, ForwardsReachTheKernel) {
    Kernel& kernel = Kernel::get();
    // The kernel is one object shared by the whole test process, so plug-ins left by earlier tests
    // are dropped first, and this test's own are dropped at its end.
    kernel.unload_all_plugins();
    ASSERT_NE(kernel.load_plugin((PLUGIN_DIR + "test_loader3d.so").c_str(), false, false), nullptr);
    ASSERT_NE(kernel.load_plugin((PLUGIN_DIR + "test_loader3d_fbx.so").c_str(), false, false), nullptr);
    MeshDataVertexAttribsAllocParams params;
    Model* model = aux::load_model_from_file(params, "a.ok", nullptr, nullptr, 1.0f);
    ASSERT_NE(model, nullptr);
    model->release(nullptr, nullptr);
    model = aux::load_model_from_file_fbx(params, "b.ok", nullptr, nullptr);
    ASSERT_NE(model, nullptr);
    model->release(nullptr, nullptr);
    EXPECT_EQ(aux::load_model_from_file(params, "a.fail", nullptr, nullptr, 1.0f), nullptr);
    // The loaded plug-in accepts a.ok, yet these two forms give null: they ask for built-in
    // loaders, and a loader plug-in does not stand in for those.
    EXPECT_EQ(aux::load_model_from_file_lib3ds(params, "a.ok", nullptr, nullptr), nullptr);
    EXPECT_EQ(aux::load_model_from_file_obj(params, "a.ok", nullptr, nullptr), nullptr);
    kernel.unload_all_plugins();
}

// --- Vulkan renderer plug-in ---------------------------------------------------------------------------

// The test's own handle keeps the plug-in's counters readable after unloading.
class LibraryProbe {
public:
    explicit LibraryProbe(const std::string& path) : handle_(platform::library_open(path.c_str())) {}
    ~LibraryProbe() { platform::library_close(handle_); }
    // Copying is ruled out because two probes with one handle would close it twice.
    LibraryProbe(const LibraryProbe&) = delete;
    LibraryProbe& operator=(const LibraryProbe&) = delete;
    int call(const char* counter) const {
        // A missing counter reads -1000 both before and after an action, so a check for an
        // increase fails: -1000 is not -999.
        auto fn = reinterpret_cast<int (*)()>(platform::library_symbol(handle_, counter));
        return fn ? fn() : -1000;
    }

private:
    void* handle_;
};

class VulkanPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The held renderer is ended first, while the library with its code is still loaded.
        // Plug-ins and search directories go next, so each test starts with an empty path.
        aux::vk_cleanup();
        kernel.unload_all_plugins();
        kernel.plugin_search_path_clear();
    }
    void TearDown() override {
        aux::vk_cleanup();
        kernel.unload_all_plugins();
        kernel.plugin_search_path_clear();
    }
    Kernel& kernel = Kernel::get();
    const std::string vulkan_dir = PLUGIN_DIR + "vulkan/";
    const std::string other_dir = PLUGIN_DIR + "other_api/";
};

TEST_F(VulkanPluginTest, InitLoadsAlongTheSearchPathInitialisesAndCleanupUnloads) {
    LibraryProbe probe(vulkan_dir + "plugin_qvk_vulkan2_x64.so");
    // The first directory does not exist, so the search has to get past it to reach the plug-in in
    // the second.
    kernel.plugin_search_path_add_dir((PLUGIN_DIR + "missing/").c_str());
    kernel.plugin_search_path_add_dir(vulkan_dir.c_str());
    // The counters run on for as long as the library stays loaded, and the probe keeps it loaded.
    // The checks therefore compare with a value read just before the action and not with a fixed
    // number.
    const int initialised = probe.call("test_renderer_initialize_calls");
    const int gpus = probe.call("test_renderer_gpu_init_calls");
    ASSERT_TRUE(aux::vk_init("gpu_features_info_disabled extra_option"));
    EXPECT_EQ(PluginMgr::get().get_num_plugins(), 1);
    EXPECT_EQ(probe.call("test_renderer_initialize_calls"), initialised + 1);
    EXPECT_EQ(probe.call("test_renderer_gpu_init_calls"), gpus + 2) << "every GPU";
    Renderer* renderer = aux::vk_get_renderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->get_api_type(), QVK_API3D_VULKAN);
    // The option text given to vk_init holds two words separated by a space; finding the second
    // shows that the text was split and reached the renderer.
    EXPECT_TRUE(renderer->find_option("extra_option"));
    EXPECT_FALSE(renderer->get_core_plugin_state());

    // Held: a second start loads and initialises nothing.
    EXPECT_TRUE(aux::vk_init(nullptr));
    EXPECT_EQ(aux::vk_get_renderer2(), renderer);
    EXPECT_EQ(PluginMgr::get().get_num_plugins(), 1);
    EXPECT_EQ(probe.call("test_renderer_initialize_calls"), initialised + 1);

    const int destroyed = probe.call("test_renderer_destroyed");
    const int cleaned = probe.call("test_renderer_gpu_cleanup_calls");
    const int terminated = probe.call("test_renderer_terminate_calls");
    EXPECT_TRUE(aux::vk_cleanup());
    EXPECT_EQ(probe.call("test_renderer_gpu_cleanup_calls"), cleaned + 2);
    // A lower bound only: the test leaves open whether the renderer is terminated more than once
    // on its way out.
    EXPECT_GE(probe.call("test_renderer_terminate_calls"), terminated + 1);
    EXPECT_EQ(probe.call("test_renderer_destroyed"), destroyed + 1);
    EXPECT_EQ(PluginMgr::get().get_num_plugins(), 0);
    EXPECT_TRUE(aux::vk_cleanup()) << "nothing held";
}

TEST_F(VulkanPluginTest, EmptySearchPathFindsNothing) {
    EXPECT_FALSE(aux::vk_init(nullptr));
    EXPECT_EQ(aux::vk_get_renderer(), nullptr);
    EXPECT_EQ(PluginMgr::get().get_num_plugins(), 0);
}

TEST_F(VulkanPluginTest, AnotherApiKindIsRefusedAndLeavesNothingBehind) {
    LibraryProbe probe(other_dir + "plugin_qvk_vulkan2_x64.so");
    kernel.plugin_search_path_add_dir(other_dir.c_str());
    const int initialised = probe.call("test_renderer_initialize_calls");
    const int destroyed = probe.call("test_renderer_destroyed");
    // The plug-in has the expected file name and gets as far as creating a renderer, which is then
    // refused for its API type. That is why the destroyed counter rises by one while the
    // initialize counter stays where it was.
    EXPECT_FALSE(aux::vk_init(nullptr));
    EXPECT_EQ(probe.call("test_renderer_initialize_calls"), initialised);
    EXPECT_EQ(probe.call("test_renderer_destroyed"), destroyed + 1);
    EXPECT_EQ(PluginMgr::get().get_num_plugins(), 0);
    EXPECT_EQ(aux::vk_get_renderer(), nullptr) << "a later start tries again, and fails again";
}

TEST_F(VulkanPluginTest, APluginOfAnotherKindIsUnloadedAgain) {
    // A loader plug-in under the renderer's file name.
    const std::string dir = test::make_temp_dir("vk_kind").string() + "/";
    // The search goes by file name, so the copy is found and loaded like a renderer. Only its kind
    // can give it away, and the plug-in must then be unloaded again.
    std::filesystem::copy_file(PLUGIN_DIR + "test_loader3d.so", dir + "plugin_qvk_vulkan2_x64.so",
                               std::filesystem::copy_options::overwrite_existing);
    kernel.plugin_search_path_add_dir(dir.c_str());
    EXPECT_FALSE(aux::vk_init(nullptr));
    EXPECT_EQ(PluginMgr::get().get_num_plugins(), 0);
    std::filesystem::remove_all(dir);
}

} // namespace
