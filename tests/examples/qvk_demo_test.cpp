// qvk-demo run in a fresh folder: it exits 0, prints its lines and writes
// out/demo.png, in which every mesh covers the background and the sphere's
// side toward the light is brighter than the side away from it.
#include "examples/qvk_demo_showcase.h"

#include "common/reference_tools.h"
#include "common/temp_dir.h"
#include "qvk/assets/image.h"
#include "qvk/assets/image_codec_stb.h"
#include "qvk/scene/camera.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qvk {
namespace {

using namespace qvk::demo;

struct Pixel {
    int r = 0, g = 0, b = 0;
    int luminance() const { return (r * 3 + g * 6 + b) / 10; }
};

class DemoPicture {
public:
    explicit DemoPicture(const std::filesystem::path& file) {
        ImageCodecStb codec;
        loaded_ = codec.load_image_from_file(&image_, file.c_str(), false, PIXEL_FORMAT_RGBA_U8);
        camera_.set_fov(CAMERA_FOV);
        camera_.set_aspect(float(SCENE_WIDTH) / float(FRAME_HEIGHT));
        camera_.set_view_params(CAMERA_EYE, CAMERA_TARGET, CAMERA_UP, true);
    }
    bool loaded() const { return loaded_ && image_.width == FRAME_WIDTH && image_.height == FRAME_HEIGHT; }

    // The pixel a world point lands on; the file's first row is the frame's top.
    Pixel at_world(const vec4& point) {
        const vec4 clip = camera_.get_projection_matrix() * (camera_.get_view_matrix() * point);
        const float x = (clip.x / clip.w * 0.5f + 0.5f) * SCENE_WIDTH;
        const float y = (clip.y / clip.w * 0.5f + 0.5f) * FRAME_HEIGHT;
        return at(static_cast<int>(x), FRAME_HEIGHT - 1 - static_cast<int>(y));
    }
    Pixel at(int x, int row) const {
        const std::uint8_t* p = image_.get_u8_ptr() + (std::uint64_t(row) * image_.width + x) * 4;
        return {p[0], p[1], p[2]};
    }
    Camera& camera() { return camera_; }

private:
    Image image_;
    Camera camera_;
    bool loaded_ = false;
};

bool is_background(const Pixel& p) {
    const auto near = [](int v, float c) { return std::abs(v - static_cast<int>(c * 255.0f + 0.5f)) <= 3; };
    return near(p.r, CLEAR_RGB[0]) && near(p.g, CLEAR_RGB[1]) && near(p.b, CLEAR_RGB[2]);
}

vec4 along(const vec4& centre, const vec4& direction, float distance) {
    return vec4(centre.x + direction.x * distance, centre.y + direction.y * distance,
                centre.z + direction.z * distance, 1.0f);
}

vec4 unit(const vec4& v) {
    const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return vec4(v.x / n, v.y / n, v.z / n, 0.0f);
}

TEST(QvkDemo, WritesALitPictureOfItsMeshes) {
    const std::filesystem::path dir = test::make_temp_dir("qvk_demo");
    // In the sanitizer build the demo's exit would report what Mesa's driver
    // keeps for the life of the process, from a driver already unmapped, so
    // its frames cannot be named or suppressed. The library's own leaks are
    // the unit suites' to find: the demo runs without the leak check.
    const std::string output = test::tool_output("cd " + test::shell_quoted(dir.string()) +
                                                 " && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " +
                                                 test::shell_quoted(QVK_DEMO_PROGRAM) + " 2>&1");
    for (const char* line :
         {"initialization ok.", "qvk-demo: drew a 560x240 frame on an off-screen window",
          "and read back \"qvk-demo: a QR code drawn by gen_v1\"", "out/demo.png SHA-256 "})
        EXPECT_NE(output.find(line), std::string::npos) << "no \"" << line << "\" in:\n" << output;
    ASSERT_TRUE(test::file_is(dir / "out/demo.png", test::FileKind::PNG));

    DemoPicture picture(dir / "out/demo.png");
    ASSERT_TRUE(picture.loaded());
    struct Mesh {
        const char* name;
        vec4 centre;
    };
    for (const Mesh& mesh : {Mesh{"box", BOX_CENTRE}, Mesh{"sphere", SPHERE_CENTRE},
                             Mesh{"torus", TORUS_CENTRE}, Mesh{"gear", GEAR_CENTRE}}) {
        // The torus's and the gear's centres are holes: look a little beside
        // them, where the ring is whatever the turn.
        int covered = 0;
        for (const vec4& offset :
             {vec4(0.7f, 0, 0, 0), vec4(-0.7f, 0, 0, 0), vec4(0, 0.7f, 0, 0), vec4(0, -0.7f, 0, 0)})
            covered += is_background(picture.at_world(along(mesh.centre, offset, 1.0f))) ? 0 : 1;
        EXPECT_GE(covered, 3) << mesh.name << " hardly covers the background";
    }

    // Across the sphere, on the plane facing the camera: the point toward the
    // light and the point away from it are both on the visible half.
    const vec4 view = unit(CAMERA_EYE - SPHERE_CENTRE);
    vec4 to_light = unit(LIGHT_POSITION - SPHERE_CENTRE);
    const float d = to_light.x * view.x + to_light.y * view.y + to_light.z * view.z;
    to_light = unit(vec4(to_light.x - d * view.x, to_light.y - d * view.y, to_light.z - d * view.z, 0));
    const Pixel lit = picture.at_world(along(SPHERE_CENTRE, to_light, 0.7f * SPHERE_RADIUS));
    const Pixel unlit = picture.at_world(along(SPHERE_CENTRE, to_light, -0.7f * SPHERE_RADIUS));
    EXPECT_FALSE(is_background(lit));
    EXPECT_FALSE(is_background(unlit));
    EXPECT_GT(lit.luminance(), unlit.luminance() + 60)
        << "lit " << lit.r << "," << lit.g << "," << lit.b << " unlit " << unlit.r << "," << unlit.g << ","
        << unlit.b;
    // The sphere is blue: its colour comes from the material, not the light.
    EXPECT_GT(lit.b, lit.r);
}

// The GUI's demo windows sit in a band over the top of the frame: the focused
// window's title bar is the cherry theme's wine red.
TEST(QvkDemo, DrawsTheGuiDemoWindowsThemed) {
    const std::filesystem::path dir = test::make_temp_dir("qvk_demo_gui");
    test::tool_output("cd " + test::shell_quoted(dir.string()) + " && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " +
                      test::shell_quoted(QVK_DEMO_PROGRAM) + " >/dev/null 2>&1");
    DemoPicture picture(dir / "out/demo.png");
    ASSERT_TRUE(picture.loaded());
    const Pixel title = picture.at(240, 40);
    EXPECT_NEAR(title.r, 128, 6);
    EXPECT_NEAR(title.g, 19, 6);
    EXPECT_NEAR(title.b, 65, 6);
    EXPECT_TRUE(is_background(picture.at(2, FRAME_HEIGHT - 2)));
    // The plot widget's window beside the scene: its frame is yellow.
    const Pixel frame = picture.at(int(GUI_PLOT_X) + 11, int(GUI_PLOT_Y) + 11);
    EXPECT_GT(frame.r, 200);
    EXPECT_GT(frame.g, 200);
    EXPECT_LT(frame.b, 60);
}

// The add-on column beside the scene: two node title bars joined by a blue
// link, and the plot's green line.
TEST(QvkDemo, DrawsANodeGraphAndAPlotBesideTheScene) {
    const std::filesystem::path dir = test::make_temp_dir("qvk_demo_addons");
    test::tool_output("cd " + test::shell_quoted(dir.string()) + " && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " +
                      test::shell_quoted(QVK_DEMO_PROGRAM) + " >/dev/null 2>&1");
    DemoPicture picture(dir / "out/demo.png");
    ASSERT_TRUE(picture.loaded());
    const auto count = [&](float x, float y, float h, auto&& is) {
        int n = 0;
        for (int row = int(y); row < int(y + h); ++row)
            for (int col = int(x); col < int(x + ADDON_WINDOW_W); ++col)
                n += is(picture.at(col, row)) ? 1 : 0;
        return n;
    };
    const int title_bars = count(NODES_X, NODES_Y, NODES_H, [](const Pixel& p) {
        return std::abs(p.r - 41) <= 4 && std::abs(p.g - 74) <= 4 && std::abs(p.b - 122) <= 4;
    });
    const int link = count(NODES_X, NODES_Y, NODES_H, [](const Pixel& p) { return p.b > 180 && p.r < 140; });
    const int line = count(IMPLOT_X, IMPLOT_Y, IMPLOT_H, [](const Pixel& p) { return p.g > 200 && p.r < 120; });
    EXPECT_GT(title_bars, 1000) << "two node title bars";
    EXPECT_GT(link, 40) << "a link between the pins";
    EXPECT_GT(line, 150) << "the plot's line";
    // The column is beside the scene: the scene's right edge is still clear.
    EXPECT_TRUE(is_background(picture.at(SCENE_WIDTH + 1, FRAME_HEIGHT - 2)));
}

TEST(QvkDemo, HelpPrintsTheOptionsAndAnUnknownOneExitsTwo) {
    const std::string program = test::shell_quoted(QVK_DEMO_PROGRAM);
    const std::string help = test::tool_output(program + " --help; echo \"exit $?\"");
    EXPECT_NE(help.find("--window"), std::string::npos) << help;
    EXPECT_NE(help.find("exit 0"), std::string::npos) << help;
    const std::string unknown = test::tool_output(program + " --frobnicate 2>&1; echo \"exit $?\"");
    EXPECT_NE(unknown.find("unknown option --frobnicate"), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("--help"), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("exit 2"), std::string::npos) << unknown;
}

} // namespace
} // namespace qvk
