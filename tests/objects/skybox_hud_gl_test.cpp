// The sky box and the HUD quad on a real GL context, with faces and textures
// written by ImageMagick and loaded through the stb codec.
#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "common/reference_tools.h"
#include "common/temp_dir.h"
#include "qvk/assets/image_codec_stb.h"
#include "qvk/core/log_mgr.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_data.h"
#include "qvk/gpu/texture_mgr.h"
#include "qvk/objects/hud_quad.h"
#include "qvk/objects/skybox.h"
#include "qvk/renderer_gl/renderer_opengl.h"
#include "qvk/scene/camera.h"
#include "qvk/scene/material.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qvk {
namespace {

namespace fs = std::filesystem;
using test::gl_read_pixel;
using test::Rgba;

// Face colours in cube-face order: +x, -x, +y, -y, +z, -z.
const Rgba kFaces[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                        {255, 255, 0, 255}, {255, 0, 255, 255}, {0, 255, 255, 255}};

// Gives each test six single-colour PNG faces on disk, the stb codec registered by name and a
// cleared 64x64 window. The tests load those files into a sky box or a HUD quad, draw, call
// glFinish and then judge the result from pixels and GL state read back. Objects made with new
// take a reference at once and end with release, so the tests also exercise shared ownership.
// TearDown clears the global texture manager, which would otherwise carry textures and codecs over
// to the next test.
class SkyboxHudGlTest : public test::GlRendererTest {
protected:
    void SetUp() override {
        GlRendererTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the code below would issue GL calls with no working setup.
        if (HasFatalFailure()) return;
        dir = test::make_temp_dir("skybox_hud");
        TextureMgr::get()->set_current_image_codec_name("stb");
        stb = new ImageCodecStb();
        ASSERT_TRUE(TextureMgr::get()->register_image_codec_plugin(stb));
        glViewport(0, 0, 64, 64);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int f = 0; f < 6; ++f) {
            test::Bytes px;
            // Four copies of one colour fill a 2x2 image, so filtering inside a face cannot change
            // what is read back.
            for (int i = 0; i < 4; ++i) px.insert(px.end(), kFaces[f].begin(), kFaces[f].end());
            faces.push_back((dir / ("face" + std::to_string(f) + ".png")).string());
            ASSERT_TRUE(test::magick_write(px, 2, 2, faces.back()));
        }
        // Pointers are taken in a second loop because push_back may move the strings while faces
        // grows, and a short string keeps its characters inside the object. From here on faces
        // must not change.
        for (const auto& f : faces) names.push_back(f.c_str());
    }
    void TearDown() override {
        // Textures go first, then the codecs, then the files, and the base class comes last
        // because SetUp ran it first. The error_code form of remove_all does not throw on a
        // filesystem error, so the base TearDown is still reached.
        TextureMgr::get()->kill_all_resources(nullptr, nullptr);
        TextureMgr::get()->unregister_all_image_codec_plugins();
        std::error_code ec;
        fs::remove_all(dir, ec);
        GlRendererTest::TearDown();
    }
    ImageCodecStb* stb = nullptr;
    fs::path dir;
    std::vector<std::string> faces;
    std::vector<const char*> names;
};

// Turns one camera at the origin along the six axes and checks the centre pixel, which lies on the
// view direction and so in the middle of one face.
TEST_F(SkyboxHudGlTest, CameraAlongEachAxisSeesItsFace) {
    Skybox* sky = new Skybox();
    sky->add_ref();
    ASSERT_TRUE(sky->load_all_faces_from_files(&renderer, names.data(), PIXEL_FORMAT_RGBA_U8));
    Camera* camera = new Camera();
    camera->add_ref();
    camera->set_viewport(0, 0, 64, 64);
    // With a square 60-degree view the half-angle is 30 degrees, below the 45 at which a
    // neighbouring face would come into sight, so one face fills the window.
    camera->build_projection_persp(60.0f, 1.0f, 0.1f, 100.0f, true);
    // The pixel stage negates x: looking along +x shows the face loaded second.
    const struct {
        // The eye is at the origin, so each look point doubles as a direction. The two views along
        // y take z as up, because an up vector parallel to the view gives no sideways axis.
        vec4 look, up;
        int face;
    } cases[] = {{vec4(1, 0, 0, 1), vec4(0, 1, 0, 0), 1}, {vec4(-1, 0, 0, 1), vec4(0, 1, 0, 0), 0},
                 {vec4(0, 1, 0, 1), vec4(0, 0, 1, 0), 2}, {vec4(0, -1, 0, 1), vec4(0, 0, 1, 0), 3},
                 {vec4(0, 0, 1, 1), vec4(0, 1, 0, 0), 4}, {vec4(0, 0, -1, 1), vec4(0, 1, 0, 0), 5}};
    for (const auto& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera->set_view_params(vec4(0, 0, 0, 1), c.look, c.up, true);
        // The bind comes after the view is set and before the sky is drawn, so each pass uses its
        // own direction.
        camera->bind(&renderer, true, false, true, true, false);
        sky->render(&renderer, nullptr);
        glFinish();
        EXPECT_TRUE(test::near(gl_read_pixel(32, 32), kFaces[c.face], 4))
            << c.face << ": " << int(gl_read_pixel(32, 32)[0]) << " " << int(gl_read_pixel(32, 32)[1]) << " "
            << int(gl_read_pixel(32, 32)[2]);
    }
    // The background writes no depth.
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask);
    // Starts at 0 so that a failed read cannot pass. The expected 1 is GL's default clear depth,
    // still present under a pixel the sky has just covered.
    float depth = 0.0f;
    glReadPixels(32, 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_FLOAT_EQ(depth, 1.0f);
    camera->release(&renderer);
    sky->release(&renderer);
}

TEST_F(SkyboxHudGlTest, SkyGivesBackTheDepthMaskItFound) {
    Skybox* sky = new Skybox();
    sky->add_ref();
    ASSERT_TRUE(sky->load_all_faces_from_files(&renderer, names.data(), PIXEL_FORMAT_RGBA_U8));
    Camera* camera = new Camera();
    camera->add_ref();
    camera->set_viewport(0, 0, 64, 64);
    camera->build_projection_persp(60.0f, 1.0f, 0.1f, 100.0f, true);
    camera->set_view_params(vec4(0, 0, 0, 1), vec4(0, 0, 1, 1), vec4(0, 1, 0, 0), true);
    // Ending on GL_TRUE leaves depth writes on for whatever runs later in this context.
    for (GLboolean host : {GL_FALSE, GL_TRUE}) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDepthMask(host);
        camera->bind(&renderer, true, false, true, true, false);
        sky->render(&renderer, nullptr);
        glFinish();
        EXPECT_TRUE(test::near(gl_read_pixel(32, 32), kFaces[4], 4)) << int(host);
        // Starts as the opposite of the expected value, so a query that wrote nothing would fail
        // the check.
        GLboolean mask = !host;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_EQ(mask, host);
    }
    camera->release(&renderer);
    sky->release(&renderer);
}

// Checks two ownership rules: a failed reload leaves the current cube map in place, and releasing
// the sky does not destroy a texture that a material also holds.
TEST_F(SkyboxHudGlTest, FailedLoadKeepsTheWorkingCubeMapAndASharedOneSurvivesCleanUp) {
    Skybox* sky = new Skybox();
    sky->add_ref();
    ASSERT_TRUE(sky->load_all_faces_from_files(&renderer, names.data(), PIXEL_FORMAT_RGBA_U8));
    Texture* cube = sky->get_cubemap();
    std::vector<const char*> broken = names;
    const std::string missing = (dir / "missing.png").string();
    // The bad path sits fourth, with valid faces on both sides, so the set fails as a whole though
    // five of its files are good. The string must outlive the load because broken holds just a
    // pointer into it.
    broken[3] = missing.c_str();
    EXPECT_FALSE(sky->load_all_faces_from_files(&renderer, broken.data(), PIXEL_FORMAT_RGBA_U8));
    EXPECT_EQ(sky->get_cubemap(), cube);
    EXPECT_FALSE(sky->load_all_faces_from_files(&renderer, nullptr, PIXEL_FORMAT_RGBA_U8));

    Material* material = new Material();
    material->add_ref();
    material->add_texture(cube);
    // Counted while both sky and material hold the texture, so a drop after the sky's release
    // would mean it was removed under the material.
    const auto listed = TextureMgr::get()->get_num_resources();
    sky->release(&renderer);
    EXPECT_EQ(TextureMgr::get()->get_num_resources(), listed);
    // The bare cube pointer is still usable because the material keeps the texture alive.
    // glIsTexture turns false once the GL name is deleted.
    EXPECT_TRUE(glIsTexture(cube->get_data_ptr()->get_opengl_texture_id()) == GL_TRUE);
    material->release(&renderer);
}

TEST_F(SkyboxHudGlTest, HudDrawsTheTextureInItsRectangleAndRestoresHostStates) {
    // A 4x4 texture: red, green, blue and white quarters.
    test::Bytes px;
    const Rgba quarters[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Integer division picks the quarter: x = 3, y = 1 gives 0 * 2 + 1 = 1, green, and x =
            // 0, y = 2 gives 1 * 2 + 0 = 2, blue.
            const Rgba& q = quarters[(y / 2) * 2 + x / 2];
            px.insert(px.end(), q.begin(), q.end());
        }
    const std::string file = (dir / "hud.png").string();
    ASSERT_TRUE(test::magick_write(px, 4, 4, file));
    aux::Hud hud;
    EXPECT_FALSE(hud.init_texture(&renderer, nullptr));
    ASSERT_TRUE(hud.init_texture(&renderer, file.c_str()));

    // Sets the four states explicitly, so the checks after render compare against known values and
    // not against leftovers.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    hud.render(&renderer, 16, 16, 32, 32, false, 0, 0);
    glFinish();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // A viewport narrowed to the 32-pixel rectangle and not put back would show here as 32.
    EXPECT_EQ(viewport[2], 64);
    // Each corner of the rectangle shows one quarter; outside it nothing.
    const Rgba corners[4] = {gl_read_pixel(18, 18), gl_read_pixel(45, 18), gl_read_pixel(18, 45),
                             gl_read_pixel(45, 45)};
    // Filtering blends neighbouring texels at the rectangle's edges: each
    // corner is matched to the quarter it is closest to. The image's first
    // row lands at the bottom (the pixel stage turns v round).
    auto nearest = [&](const Rgba& c) {
        // The start distance only has to exceed the largest possible one, 3 * 255 * 255 = 195075.
        int best = -1, best_d = 1 << 30;
        for (int q = 0; q < 4; ++q) {
            int d = 0;
            // Squared distance over red, green and blue; alpha is 255 in all four quarters and
            // could not tell them apart. A blended (200, 40, 30) is 3025 + 1600 + 900 = 5525 from
            // red and far more from the others.
            for (int k = 0; k < 3; ++k) d += (int(c[k]) - int(quarters[q][k])) * (int(c[k]) - int(quarters[q][k]));
            if (d < best_d) best = q, best_d = d;
        }
        return best;
    };
    EXPECT_EQ(nearest(corners[0]), 0);
    EXPECT_EQ(nearest(corners[1]), 1);
    EXPECT_EQ(nearest(corners[2]), 2);
    EXPECT_EQ(nearest(corners[3]), 3);
    // Both points lie outside the rectangle's 16 to 48 span, so they keep the black clear colour.
    EXPECT_TRUE(test::near(gl_read_pixel(4, 4), Rgba{0, 0, 0, 255}));
    EXPECT_TRUE(test::near(gl_read_pixel(60, 60), Rgba{0, 0, 0, 255}));

    // The other way round: a host with depth off and scissor on keeps them.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 64, 64);
    hud.render(&renderer, 16, 16, 32, 32, true, 0, 0);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    // Hud lives on the stack, so its GPU objects are given up by this explicit call while the
    // renderer is still there.
    hud.cleanup(&renderer);
    EXPECT_EQ(hud.texture, nullptr);
    EXPECT_EQ(hud.program, nullptr);
}

} // namespace
} // namespace qvk
