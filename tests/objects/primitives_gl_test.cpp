// Procedural meshes drawn through the OpenGL renderer on a real headless
// context, back faces culled and depth tested, each pixel coloured by its
// eye-space normal: a shape covers its silhouette (a wrongly wound face is
// culled and leaves a hole, or shows the far side), and what faces the camera
// has normals towards it.
#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "objects/primitives_test_util.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/gpu_program_mgr.h"
#include "qvk/objects/mesh_box.h"
#include "qvk/objects/mesh_pq_torus.h"
#include "qvk/objects/mesh_quad.h"
#include "qvk/objects/mesh_sphere.h"
#include "qvk/renderer_gl/renderer_opengl.h"
#include "qvk/scene/material.h"
#include "qvk/scene/material_mgr.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace qvk {
namespace {

constexpr int SIZE = 128;
// The view spans [-EXTENT, EXTENT] on both axes.
constexpr float EXTENT = 2.0f;

constexpr const char* NORMAL_PROGRAM = R"([Vertex_Shader]
#version 330 core
in vec4 qvn3d_Position;
in vec4 qvn3d_Normal;
uniform mat4 qvn3d_ModelViewProjectionMatrix;
uniform mat4 qvn3d_ModelViewMatrix;
out vec3 v_normal;
void main() {
    v_normal = mat3(qvn3d_ModelViewMatrix) * qvn3d_Normal.xyz;
    gl_Position = qvn3d_ModelViewProjectionMatrix * qvn3d_Position;
}
[Pixel_Shader]
#version 330 core
in vec3 v_normal;
out vec4 frag;
void main() { frag = vec4(normalize(v_normal) * 0.5 + 0.5, 1.0); }
)";

struct Picture {
    std::vector<test::Rgba> pixels;
    int covered() const {
        int n = 0;
        for (const test::Rgba& p : pixels) n += (p[0] | p[1] | p[2]) != 0 ? 1 : 0;
        return n;
    }
    // Covered pixels whose normal points clearly away from the camera (z below
    // -0.5): a front face at a silhouette interpolates corner normals up to
    // half a segment past the edge, a back face shows normals near -1.
    int facing_away() const {
        int n = 0;
        for (const test::Rgba& p : pixels) n += (p[0] | p[1] | p[2]) != 0 && p[2] < 64 ? 1 : 0;
        return n;
    }
    test::Rgba centre() const { return pixels[(SIZE / 2) * SIZE + SIZE / 2]; }
};

class PrimitivesGlTest : public test::GlRendererTest {
protected:
    test::GlContextOptions context_options() const override {
        test::GlContextOptions options;
        options.width = SIZE;
        options.height = SIZE;
        return options;
    }
    void SetUp() override {
        GlRendererTest::SetUp();
        if (HasFatalFailure()) return;
        program = GpuProgramMgr::get().create_gpu_program_from_memory(&renderer, NORMAL_PROGRAM,
                                                                      std::strlen(NORMAL_PROGRAM), "normals");
        ASSERT_TRUE(program && program->is_valid()) << (program ? program->get_shaders_info_log() : "");
        material = MaterialMgr::get()->create_material("normals");
        ASSERT_NE(material, nullptr);
        material->set_gpu_program(program);
        // Each mesh drops its reference when released; the next one reuses it.
        material->add_ref();
        mat4 projection;
        projection.buildRHOrthographicProjectionMatrix(-EXTENT, EXTENT, -EXTENT, EXTENT, 0.1f, 20.0f);
        const mat4 view = mat4::lookat_rh(vec4(0, 0, 6, 1), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0));
        ASSERT_TRUE(renderer.set_projection_matrix(projection, false));
        ASSERT_TRUE(renderer.set_view_matrix(view, false));
        ASSERT_TRUE(renderer.set_viewport(nullptr, 0, 0, SIZE, SIZE));
        ASSERT_TRUE(renderer.set_depth_test_state(true));
    }
    void TearDown() override {
        renderer.set_depth_test_state(false);
        renderer.rasterizer_state_set_cull_face_state(false);
        renderer.rasterizer_state_apply();
        renderer.gpu_program_unbind(nullptr);
        MaterialMgr::get()->kill_all_resources(&renderer, nullptr);
        GpuProgramMgr::get().kill_all_resources(&renderer, nullptr);
        GlRendererTest::TearDown();
    }

    Picture draw(Mesh& mesh, bool culled) {
        renderer.rasterizer_state_set_cull_face_state(culled);
        renderer.rasterizer_state_apply();
        renderer.clear_color_depth_buffers_4f(0, 0, 0, 1, 1);
        mesh.render(&renderer, nullptr);
        Picture picture;
        picture.pixels.resize(SIZE * SIZE);
        glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
        return picture;
    }

    static float pixel_area(float world_area) {
        const float pixels_per_unit = SIZE / (2.0f * EXTENT);
        return world_area * pixels_per_unit * pixels_per_unit;
    }

    GpuProgram* program = nullptr;
    Material* material = nullptr;
};

TEST_F(PrimitivesGlTest, ShapesCoverTheirSilhouetteWithNormalsTowardTheCamera) {
    struct Case {
        const char* name;
        std::function<Mesh*()> make;
        // Area seen along -z in world units; 0: the same mesh drawn without culling.
        float silhouette;
        // The centre pixel is on a surface facing the camera square on.
        bool centre_square_on;
    };
    const Case cases[] = {
        {"sphere",
         [] {
             auto* m = new MeshSphere();
             m->set_build_params(1.5f, 64, 48);
             return m;
         },
         std::numbers::pi_v<float> * 1.5f * 1.5f, true},
        {"box",
         [] {
             auto* m = new MeshBox();
             m->set_build_params(2.4f, 1.6f, 1.0f, 2, 3, 2);
             return m;
         },
         2.4f * 1.6f, true},
        {"quad",
         [] {
             auto* m = new MeshQuad();
             m->set_build_params(3.0f, 2.0f);
             return m;
         },
         3.0f * 2.0f, true},
        {"PQ torus", [] { return new MeshPQTorus(); }, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh* mesh = c.make();
        ASSERT_TRUE(test::build(*mesh));
        ASSERT_TRUE(mesh->add_material(material));
        const Picture culled = draw(*mesh, true);
        const float expected = c.silhouette > 0 ? pixel_area(c.silhouette) : draw(*mesh, false).covered();
        ASSERT_GT(expected, 100.0f) << "the shape must be seen whole and large";
        EXPECT_NEAR(culled.covered(), expected, 0.03f * expected);
        EXPECT_LE(culled.facing_away(), culled.covered() / 50) << "pixels showing faces turned away";
        if (c.centre_square_on) {
            const test::Rgba centre = culled.centre();
            EXPECT_TRUE(test::near(centre, test::Rgba{128, 128, 255, 255}, 8))
                << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
        }
        renderer.geometry_free_buffers(mesh->get_mesh_data());
        mesh->release(&renderer);
    }
}

} // namespace
} // namespace qvk
