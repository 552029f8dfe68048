// qvk-demo: the demo host. It starts the engine with a log file in out/,
// prints the line the engine logged at start, creates the OpenGL renderer on an
// off-screen window (or an X11 window with --window), draws a frame, saves it
// to out/demo.png, prints a one-line summary and stops the engine.
// It also writes a QR code to out/qr.png and scans it back, and prints a line
// about the machine. The GUI's demo windows, themed, sit over the top of the
// frame. It grows with the engine.
#include "qvk/assets/image_codec_stb.h"
#include "qvk/core/kernel.h"
#include "qvk/engine/core_api.h"
#include "qvk/gpu/font_data.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/gpu_program_mgr.h"
#include "qvk/gpu/gpu_render_target.h"
#include "qvk/gpu/render_window.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gpu/texture_data.h"
#include "qvk/gpu/texture_mgr.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_effects.h"
#include "qvk/gui/imgui_imnodes.h"
#include "qvk/gui/imgui_implot.h"
#include "qvk/gui/plot_widget_registry.h"
#include "qvk/gui/imgui_style.h"
#include "qvk/gui/nvg.h"
#include "qvk/gui/osd.h"
#include "qvk/platform/x11_input.h"
#include "qvk/platform/x11_window.h"
#include "qvk/scene/camera.h"
#include "qvk/scene/object.h"
#include "qvk/scene/scene.h"
#include "qvk/scene/scene_mgr.h"
#include "qvk/scene/scene_renderer.h"
#include "qvk/scene/window_3d.h"
#include "qvk/math/math.h"
#include "qvk/objects/grid.h"
#include "qvk/objects/particle_system.h"
#include "qvk/objects/tripod_visualizers.h"
#include "qvk/services/keyboard.h"
#include "qvk/services/qrcode.h"
// showcase scene block
#include "examples/qvk_demo_showcase.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/gpu_program_mgr.h"
#include "qvk/gpu/texture.h"
#include "qvk/objects/mesh_box.h"
#include "qvk/objects/mesh_gear.h"
#include "qvk/objects/mesh_sphere.h"
#include "qvk/objects/mesh_torus.h"
#include "qvk/scene/light.h"
#include "qvk/scene/material.h"
#include "qvk/scene/material_mgr.h"
// end of showcase scene block
#include "qvk/utils/digest.h"
#include "qvk/utils/gpu_info.h"
#include "qvk/utils/system_info.h"
// model loading block
#include "qvk/scene/material.h"
#include "qvk/scene/mesh.h"
#include "qvk/scene/model.h"

#include <GL/gl.h>
#include <imgui/imgui.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

const char* const OUT_DIR = "out";
const char* const LOG_FILE = "out/qvk-demo.log";
const char* const IMAGE_FILE = "out/demo.png";
constexpr int WIDTH = qvk::demo::FRAME_WIDTH;
constexpr int HEIGHT = qvk::demo::FRAME_HEIGHT;
constexpr int SCENE_W = qvk::demo::SCENE_WIDTH;

// --- window loop block: the camera's turn about the vertical axis through
// what it looks at, in radians; a drag outside the GUI turns it (0 off-screen).
float g_orbit_yaw = 0.0f;

qvk::vec4 orbited(const qvk::vec4& eye, const qvk::vec4& target) {
    const float c = std::cos(g_orbit_yaw), s = std::sin(g_orbit_yaw);
    const float dx = eye.x - target.x, dz = eye.z - target.z;
    return qvk::vec4(target.x + c * dx + s * dz, eye.y, target.z - s * dx + c * dz, 1.0f);
}
// --- end of window loop block ---

// The engine's start line is the one that tells initialisation went through.
void on_log_line(const char* text, void* user) {
    const std::string line = text;
    const std::string ending = "initialization ok.";
    if (line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
        *static_cast<std::string*>(user) = line;
}

// --- a plain object's ground grid and axis tripod, seen from above and in front
bool draw_object_grid_and_tripod(qvk::Renderer& renderer) {
    qvk::mat4 projection, view;
    projection.buildRHPerspectiveProjectionMatrix(50.0f, float(SCENE_W) / float(HEIGHT), 0.1f, 100.0f, 0.0f);
    view = qvk::mat4::lookat_rh(orbited(qvk::vec4(7, 6, 9, 1), qvk::vec4(0, 0, 0, 1)), qvk::vec4(0, 0, 0, 1),
                                qvk::vec4(0, 1, 0, 0));
    // Loaded into the fixed pipeline too: the object's immediate-mode lines use it.
    bool ok = renderer.set_projection_matrix(projection, true);
    ok = renderer.set_view_matrix(view, true) && ok;
    ok = renderer.set_depth_test_state(false) && ok;
    auto* object = new qvk::Object();
    object->set_display_grid_state(true);
    object->set_display_tripod_state(true);
    object->set_tripod_size(3, 3, 3);
    object->_render(&renderer);
    object->release(&renderer);
    return ok;
}

// --- lines, particles and camera tripod block -------------------------------------
// A ground grid and a small fountain of particles drawn with the scene
// window's camera (its scene renderer draws plain objects only), and the
// camera's orientation tripod in the window's bottom-left corner.
bool draw_grid_particles_and_tripod(qvk::Renderer& renderer, qvk::Camera* camera, int x, int y) {
    auto* grid = new qvk::Grid();
    grid->add_ref();
    grid->set_size(6.0f, 6.0f);
    grid->set_num_subdiv(6, 6);
    grid->set_lines_color(0.3f, 0.8f, 1.0f, 1.0f);
    auto* particles = new qvk::ParticleSystem();
    particles->add_ref();
    particles->initialize(3000);
    qvk::ParticleEmitter* emitter = particles->create_emitter();
    emitter->set_particle_rate(2500.0f);
    emitter->set_spawn_directions(qvk::vec3(-0.3f, 1.0f, -0.3f), qvk::vec3(0.3f, 1.5f, 0.3f));
    emitter->set_particle_speed(4.0f);
    particles->create_action()->set_gravity(0.0f, -9.81f, 0.0f);
    qvk::Math::srnd(22);
    for (int frame = 0; frame < 60; ++frame) particles->update(1.0f / 60.0f);
    camera->bind(&renderer, true, true, true, true, true);
    grid->render(&renderer, nullptr);
    particles->render(&renderer, nullptr);
    grid->release(&renderer);
    particles->release(&renderer);

    qvk::aux::TripodVisualizerCamera tripod;
    const bool ok = tripod.init(&renderer);
    if (ok) tripod.render(&renderer, camera, x, y, 40, 40);
    tripod.cleanup(&renderer);
    return ok;
}
// --- end of lines, particles and camera tripod block ----------------------------

// --- a scene drawn through a 3D window: camera, plain object with grid and
// tripod, in an inset viewport at the top right of the frame
bool draw_scene_window(qvk::Renderer& renderer) {
    constexpr int INSET_W = 128, INSET_H = 96;
    const int x = SCENE_W - INSET_W - 8, y = HEIGHT - INSET_H - 8;
    bool ok = renderer.set_scissor_test_state(true);
    ok = renderer.set_scissor(nullptr, x, y, INSET_W, INSET_H) && ok;
    ok = renderer.clear_color_buffer_4f(0.02f, 0.02f, 0.05f, 1.0f) && ok;
    qvk::Scene* scene = qvk::SceneMgr::get()->create_scene();
    auto* object = new qvk::Object();
    object->set_display_grid_state(true);
    object->set_display_tripod_state(true);
    object->set_tripod_size(4, 4, 4);
    scene->add_node(object);
    qvk::Camera* camera = scene->camera_create();
    camera->set_aspect(float(INSET_W) / float(INSET_H));
    camera->set_view_params(qvk::vec4(0, 9, 9, 1), qvk::vec4(0, 0, 0, 1), qvk::vec4(0, 1, 0, 0), true);
    qvk::SceneRenderer scene_renderer;
    qvk::Window_3D window;
    window.set_renderer(&renderer);
    window.set_scene(scene);
    window.set_camera(camera);
    window.set_scene_renderer(&scene_renderer);
    window.set_viewport(x, y, INSET_W, INSET_H);
    ok = window.render() && ok;
    ok = draw_grid_particles_and_tripod(renderer, camera, x, y) && ok;
    ok = qvk::SceneMgr::get()->kill_scene(&renderer, scene) && ok;
    ok = renderer.set_scissor_test_state(false) && ok;
    ok = renderer.set_viewport(nullptr, 0, 0, SCENE_W, HEIGHT) && ok;
    return ok;
}

// The demo's model files, copied beside the program by the build.
std::string demo_data_dir() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (program.parent_path() / "data").string() + "/";
}

// --- showcase scene block ---------------------------------------------------------
// A camera, a point light and, under a plain object, a checker-textured box, a
// sphere, a torus and a gear, lit per pixel by one GLSL text on the engine's
// automatic names, drawn through a 3D window over the whole frame.

// Lighting in eye space: the light's world position comes in as the light's
// uniform and goes through the view matrix the object sends along.
constexpr const char* SHOWCASE_VERTEX_SHADER = R"(#version 330 core
in vec4 qvn3d_Position;
in vec4 qvn3d_TexCoord0;
in vec4 qvn3d_Normal;
uniform mat4 qvn3d_ModelViewProjectionMatrix;
uniform mat4 qvn3d_ModelViewMatrix;
uniform mat4 qvn3d_ViewMatrix;
uniform vec4 qvk_light_position_0;
out vec3 v_normal;
out vec3 v_to_light;
out vec3 v_to_eye;
out vec2 v_uv;
void main() {
    vec4 p = qvn3d_ModelViewMatrix * qvn3d_Position;
    v_normal = mat3(qvn3d_ModelViewMatrix) * qvn3d_Normal.xyz;
    v_to_light = (qvn3d_ViewMatrix * qvk_light_position_0).xyz - p.xyz;
    v_to_eye = -p.xyz;
    v_uv = qvn3d_TexCoord0.xy;
    gl_Position = qvn3d_ModelViewProjectionMatrix * qvn3d_Position;
}
)";

constexpr const char* SHOWCASE_PIXEL_SHADER = R"(
in vec3 v_normal;
in vec3 v_to_light;
in vec3 v_to_eye;
in vec2 v_uv;
uniform vec4 material_diffuse;
uniform vec4 material_specular;
uniform float material_shininess;
uniform vec4 qvk_light_ambient_0;
uniform vec4 qvk_light_diffuse_0;
uniform vec4 qvk_light_specular_0;
uniform sampler2D surface_texture;
out vec4 frag;
void main() {
    vec3 n = normalize(gl_FrontFacing ? v_normal : -v_normal);
    vec3 l = normalize(v_to_light);
    vec3 h = normalize(l + normalize(v_to_eye));
    float diffuse = max(dot(n, l), 0.0);
    float specular = diffuse > 0.0 ? pow(max(dot(n, h), 0.0), material_shininess) : 0.0;
#ifdef TEXTURED
    vec3 albedo = material_diffuse.rgb * texture(surface_texture, v_uv).rgb;
#else
    vec3 albedo = material_diffuse.rgb;
#endif
    vec3 colour = albedo * (qvk_light_ambient_0.rgb + qvk_light_diffuse_0.rgb * diffuse) +
                  material_specular.rgb * qvk_light_specular_0.rgb * specular;
    frag = vec4(colour, 1.0);
}
)";

qvk::GpuProgram* showcase_program(qvk::Renderer& renderer, bool textured, const char* name) {
    const std::string text = std::string("[Vertex_Shader]\n") + SHOWCASE_VERTEX_SHADER +
                             "[Pixel_Shader]\n#version 330 core\n" + (textured ? "#define TEXTURED\n" : "") +
                             SHOWCASE_PIXEL_SHADER;
    qvk::GpuProgram* program =
        qvk::GpuProgramMgr::get().create_gpu_program_from_memory(&renderer, text.c_str(), text.size(), name);
    if (program && !program->is_valid()) {
        std::fprintf(stderr, "qvk-demo: program %s: %s\n", name, program->get_shaders_info_log());
        return nullptr;
    }
    return program;
}

// Two warm tones in 8 x 8 squares, made here and uploaded through the renderer.
qvk::Texture* showcase_checker_texture(qvk::Renderer& renderer) {
    constexpr int SIDE = 64, SQUARE = 8;
    qvk::Texture* texture = qvk::TextureMgr::get()->create_texture_2d(SIDE, SIDE, qvk::PIXEL_FORMAT_RGBA_U8, true);
    if (!texture) return nullptr;
    std::vector<std::uint8_t> pixels(SIDE * SIDE * 4);
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            const bool light = ((x / SQUARE) + (y / SQUARE)) % 2 == 0;
            std::uint8_t* p = &pixels[(y * SIDE + x) * 4];
            p[0] = light ? 250 : 200;
            p[1] = light ? 235 : 70;
            p[2] = light ? 205 : 40;
            p[3] = 255;
        }
    if (!texture->update_pixmap_rgba_u8(pixels.data()) || !texture->upload(&renderer, 0, false)) return nullptr;
    return texture;
}

qvk::Material* showcase_material(qvk::GpuProgram* program, const char* name, const qvk::vec4& diffuse,
                                 float shininess) {
    qvk::Material* material = qvk::MaterialMgr::get()->create_material(name);
    if (!material) return nullptr;
    material->set_gpu_program(program);
    material->gpu_program_apply_material_colors(true);
    material->set_diffuse(diffuse);
    material->set_specular(0.5f, 0.5f, 0.5f, 1.0f);
    material->set_shininess(shininess);
    return material;
}

bool showcase_place(qvk::Object* root, qvk::Mesh* mesh, qvk::Material* material, const qvk::vec4& centre) {
    if (!material || !mesh->build() || !mesh->add_material(material)) {
        mesh->release(nullptr);
        return false;
    }
    mesh->set_position(centre);
    return root->add_child(mesh);
}

// The crate of examples/data/, loaded through the kernel's model loaders: its
// material, made from the MTL file, gets the textured program and the texture
// the MTL names, read from the model's folder.
bool showcase_crate(qvk::Renderer& renderer, qvk::Object* root, qvk::GpuProgram* textured) {
    const std::string dir = demo_data_dir();
    qvk::MeshDataVertexAttribsAllocParams params;
    qvk::Model* crate = qvk::Kernel::get().load_model_from_file(params, "crate.obj", dir.c_str(), dir.c_str(), 1.0f);
    if (crate == nullptr) return false;
    for (std::uint64_t i = 0; i < crate->get_num_materials(); ++i) {
        qvk::Material* material = crate->get_material_by_index(i);
        material->set_gpu_program(textured);
        material->gpu_program_apply_material_colors(true);
        material->async_loading_process_all_texture_filenames(&renderer, dir.c_str(), qvk::PIXEL_FORMAT_RGBA_U8,
                                                              false);
        for (std::uint64_t t = 0; t < material->get_num_textures(); ++t)
            material->get_texture_by_index(t)->upload(&renderer, 0, false);
    }
    crate->set_position(qvk::demo::CRATE_CENTRE);
    crate->set_scale(qvk::demo::CRATE_SIZE, qvk::demo::CRATE_SIZE, qvk::demo::CRATE_SIZE);
    return root->add_child(crate);
}

// The meshes under one plain object: the scene renderer starts only from those.
bool showcase_meshes(qvk::Renderer& renderer, qvk::Object* root) {
    using namespace qvk::demo;
    qvk::GpuProgram* textured = showcase_program(renderer, true, "showcase_textured");
    qvk::GpuProgram* plain = showcase_program(renderer, false, "showcase_plain");
    qvk::Texture* checker = showcase_checker_texture(renderer);
    if (!textured || !plain || !checker) return false;

    qvk::Material* box_material = showcase_material(textured, "showcase_box", qvk::vec4(1, 1, 1, 1), 24.0f);
    if (box_material) box_material->add_texture(checker);
    auto* box = new qvk::MeshBox();
    box->set_build_params(BOX_SIZE, BOX_SIZE, BOX_SIZE, 2, 2, 2);
    bool ok = showcase_place(root, box, box_material, BOX_CENTRE);
    box->set_orientation_euler_xyz(0.0f, 20.0f, 0.0f);

    auto* sphere = new qvk::MeshSphere();
    sphere->set_build_params(SPHERE_RADIUS, 48, 32);
    ok = showcase_place(root, sphere,
                        showcase_material(plain, "showcase_sphere", qvk::vec4(0.25f, 0.5f, 0.95f, 1), 48.0f),
                        SPHERE_CENTRE) && ok;

    auto* torus = new qvk::MeshTorus();
    torus->set_build_params(1.0f, 0.35f, 48);
    ok = showcase_place(root, torus,
                        showcase_material(plain, "showcase_torus", qvk::vec4(0.3f, 0.85f, 0.4f, 1), 32.0f),
                        TORUS_CENTRE) && ok;
    torus->set_orientation_euler_xyz(30.0f, 35.0f, 0.0f);

    auto* gear = new qvk::MeshGear();
    gear->set_build_params(0.4f, 1.3f, 0.35f, 16, 0.4f);
    ok = showcase_place(root, gear,
                        showcase_material(plain, "showcase_gear", qvk::vec4(0.95f, 0.3f, 0.25f, 1), 16.0f),
                        GEAR_CENTRE) && ok;
    return showcase_crate(renderer, root, textured) && ok;
}

// The light's values are uniforms of the program current when it binds, so it
// binds once into each program, which keeps them from frame to frame.
void showcase_bind_light(qvk::Renderer& renderer, qvk::Light* light) {
    for (const char* name : {"showcase_textured", "showcase_plain"}) {
        qvk::Resource* found = qvk::GpuProgramMgr::get().get_resource(name);
        auto* program = dynamic_cast<qvk::GpuProgram*>(found);
        if (!program || !program->bind(&renderer)) continue;
        light->bind(&renderer);
        program->unbind(&renderer);
    }
}

bool draw_showcase_scene(qvk::Renderer& renderer) {
    using namespace qvk::demo;
    qvk::Scene* scene = qvk::SceneMgr::get()->create_scene();
    auto* root = new qvk::Object();
    root->set_name("showcase");
    scene->add_node(root);
    bool ok = showcase_meshes(renderer, root);

    auto* light = new qvk::Light();
    light->enable_fixed_pipeline(false);
    light->set_position(LIGHT_POSITION);
    light->set_diffuse(1.0f, 0.97f, 0.9f, 1.0f);
    light->set_ambient(0.16f, 0.16f, 0.2f, 1.0f);
    root->add_child(light);
    showcase_bind_light(renderer, light);

    qvk::Camera* camera = scene->camera_create();
    camera->set_fov(CAMERA_FOV);
    camera->set_aspect(float(SCENE_W) / float(HEIGHT));
    camera->set_view_params(orbited(CAMERA_EYE, CAMERA_TARGET), CAMERA_TARGET, CAMERA_UP, true);

    qvk::SceneRenderer scene_renderer;
    qvk::Window_3D window;
    window.set_renderer(&renderer);
    window.set_scene(scene);
    window.set_camera(camera);
    window.set_scene_renderer(&scene_renderer);
    window.set_viewport(0, 0, SCENE_W, HEIGHT);
    ok = renderer.set_scissor_test_state(true) && ok;
    ok = renderer.set_scissor(nullptr, 0, 0, SCENE_W, HEIGHT) && ok;
    ok = renderer.clear_depth_buffer(1.0f) && ok;
    ok = renderer.set_depth_test_state(true) && ok;
    ok = window.render() && ok;
    ok = renderer.gpu_program_unbind(nullptr) && ok;
    ok = renderer.set_depth_test_state(false) && ok;
    ok = renderer.set_scissor_test_state(false) && ok;
    ok = qvk::SceneMgr::get()->kill_scene(&renderer, scene) && ok;
    return ok;
}
// --- end of showcase scene block ----------------------------------------------------

// The frame: a dark background, the ground grid and tripod, the lit scene over
// them and the 3D window inset.
bool draw_frame(qvk::Renderer& renderer) {
    bool ok = renderer.set_viewport(nullptr, 0, 0, SCENE_W, HEIGHT);
    ok = renderer.clear_color_depth_buffers_4f(qvk::demo::CLEAR_RGB[0], qvk::demo::CLEAR_RGB[1],
                                               qvk::demo::CLEAR_RGB[2], 1.0f, 1.0f) && ok;
    ok = draw_object_grid_and_tripod(renderer) && ok;
    ok = draw_showcase_scene(renderer) && ok; // showcase scene block
    ok = draw_scene_window(renderer) && ok;
    return ok;
}

// --- bitmap font caption block ---------------------------------------------------
// A caption along the frame's top, drawn with a bold bitmap font of the
// system's Arial (or its metric twin) through the renderer's display lists.
const char* const CAPTION = "qvk-demo: a bitmap-font caption";

bool draw_caption(qvk::Renderer& renderer) {
    qvk::FontData font;
    font.height = 16;
    font.viewport_width = WIDTH;
    font.viewport_height = HEIGHT;
    if (!renderer.bitmap_font_win32_create(&font)) return false;
    const bool drawn = renderer.bitmap_font_win32_render(&font, 20, 12, 1.0f, 1.0f, 1.0f, 1.0f, CAPTION,
                                                         static_cast<int>(std::strlen(CAPTION)));
    renderer.bitmap_font_win32_kill(&font);
    return drawn;
}
// --- end of bitmap font caption block ---------------------------------------------

// --- vector widgets block ------------------------------------------------------------
// A button and a slider drawn with the vector-drawing API in the bottom
// corners, over the grid.
bool draw_vector_widgets(qvk::Renderer& renderer) {
    if (!renderer.set_viewport(nullptr, 0, 0, WIDTH, HEIGHT) || !qvk::nvg::init(&renderer, true)) return false;
    const bool fonts = qvk::nvg::load_font("sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") &&
                       qvk::nvg::load_font("sans-bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf") &&
                       qvk::nvg::load_font("icons", "/usr/share/fonts/truetype/fonts-entypo/entypo.ttf");
    if (fonts) {
        const float blue[4] = {0, 96 / 255.0f, 128 / 255.0f, 1};
        qvk::nvg::begin_frame(WIDTH, HEIGHT, 1);
        qvk::nvg::button_draw(0xE740, "nvg", 6, 204, 84, 28, blue);
        qvk::nvg::slider_draw(0.6f, 226, 210, 86, 24, nullptr);
        qvk::nvg::end_frame();
    }
    qvk::nvg::terminate(&renderer);
    return fonts;
}
// --- end of vector widgets block -----------------------------------------------------

// --- on-screen display block -------------------------------------------------------
// A line along the frame's bottom, between the vector-drawn button and slider,
// drawn by the overlay in the frame's context with a TrueType font baked by
// the text object.
const char* const OVERLAY_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const OVERLAY_LINE = "on-screen display";

bool draw_overlay() {
    const int font = yv_osd_create_font(OVERLAY_FONT, 14.0f, 256);
    if (font == 0 || !yv_osd_gl_init()) {
        yv_osd_kill_all_fonts();
        return false;
    }
    yv_osd_text_2d(font, 98, HEIGHT - 14, 1.0f, 0.9f, 0.3f, 1.0f, OVERLAY_LINE);
    yv_osd_gl_render_begin(0, 0, WIDTH, HEIGHT, nullptr);
    const bool drawn = yv_osd_gl_draw_all_fonts(WIDTH, HEIGHT);
    yv_osd_gl_render_end();
    yv_osd_gl_terminate();
    return drawn;
}
// --- end of on-screen display block ------------------------------------------------

// --- shadow map block ---------------------------------------------------------------
// A square floating over a ground quad, lit from above: a depth pass from the
// light into a depth-only target, then the lighting pass compares against it.
// Saved to out/shadow.png. Returns the summary line or "".
const char* const SHADOW_FILE = "out/shadow.png";
constexpr const char* SHADOW_PROGRAM = R"([Vertex_Shader]
#version 330 compatibility
uniform mat4 u_projection;
uniform mat4 u_view;
uniform vec4 u_rect;
uniform float u_z;
uniform mat4 qvn3d_TextureMatrix;
out vec4 v_shadow;
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    vec4 eye = u_view * vec4(mix(u_rect.xy, u_rect.zw, corner), u_z, 1.0);
    v_shadow = qvn3d_TextureMatrix * eye;
    v_shadow.z -= 0.004 * v_shadow.w;
    gl_Position = u_projection * eye;
}
[Pixel_Shader]
#version 330 compatibility
uniform sampler2DShadow u_depth;
uniform vec3 u_colour;
in vec4 v_shadow;
out vec4 frag;
void main() { frag = vec4(u_colour * (0.3 + 0.7 * textureProj(u_depth, v_shadow)), 1.0); }
)";

void shadow_quads(qvk::GpuProgram* program, qvk::Renderer* renderer) {
    struct Quad {
        float x0, y0, x1, y1, z, r, g, b;
    };
    const Quad quads[] = {{-2, -2, 2, 2, -2, 0.85f, 0.85f, 0.80f}, {-0.7f, -0.5f, 0.5f, 0.7f, -1, 0.95f, 0.55f, 0.15f}};
    for (const Quad& q : quads) {
        program->set_uniform_4f(nullptr, "u_rect", q.x0, q.y0, q.x1, q.y1);
        program->set_uniform_1f(nullptr, "u_z", q.z);
        program->set_uniform_3f(nullptr, "u_colour", q.r, q.g, q.b);
        program->bind_uniforms(renderer);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
}

std::string run_shadow(qvk::Renderer& renderer) {
    qvk::GpuProgram* program = qvk::GpuProgramMgr::get().create_gpu_program_from_memory(
        &renderer, SHADOW_PROGRAM, std::strlen(SHADOW_PROGRAM), "demo shadow");
    qvk::GpuRenderTarget* depth = renderer.gpu_render_target_create_depth_2d(nullptr, 512, 512, true, true);
    if (program == nullptr || !program->is_valid() || depth == nullptr || !program->bind(&renderer)) return "";
    qvk::mat4 light_projection, light_view, projection, view;
    light_projection.buildRHOrthographicProjectionMatrix(-2.5f, 2.5f, -2.5f, 2.5f, 0.1f, 10.0f);
    light_view = qvk::mat4::lookat_rh(qvk::vec4(0.8f, 0.6f, 2, 1), qvk::vec4(0, 0, -2, 1), qvk::vec4(0, 1, 0, 0));
    projection.buildRHPerspectiveProjectionMatrix(45.0f, float(WIDTH) / float(HEIGHT), 0.1f, 100.0f, 0.0f);
    view = qvk::mat4::lookat_rh(qvk::vec4(0, -4.5f, 1.5f, 1), qvk::vec4(0, 0, -2, 1), qvk::vec4(0, 0, 1, 0));
    program->set_uniform_1i(nullptr, "u_depth", 1);

    // From the light, depth only.
    renderer.gpu_render_target_bind(depth);
    renderer.set_viewport(nullptr, 0, 0, 512, 512);
    renderer.shadow_map_pass_begin_v2(0);
    program->set_uniform_4x4fv(nullptr, "u_projection", light_projection.ptr(), 1);
    program->set_uniform_4x4fv(nullptr, "u_view", light_view.ptr(), 1);
    shadow_quads(program, &renderer);
    renderer.shadow_map_pass_end_v2(0);
    renderer.gpu_render_target_unbind(depth);

    // From the camera: depth first, then the lit colours where depth is equal.
    renderer.set_viewport(nullptr, 0, 0, WIDTH, HEIGHT);
    renderer.clear_color_depth_buffers_4f(0.08f, 0.08f, 0.12f, 1.0f, 1.0f);
    renderer.set_view_matrix(view, false);
    program->set_uniform_4x4fv(nullptr, "u_projection", projection.ptr(), 1);
    program->set_uniform_4x4fv(nullptr, "u_view", view.ptr(), 1);
    renderer.shadow_map_pass_begin_v2(3);
    shadow_quads(program, &renderer);
    renderer.shadow_map_pass_end_v2(3);
    renderer.shadow_map_lighting_pass_begin(depth, 1, light_projection, light_view, program->get_data_ptr());
    shadow_quads(program, &renderer);
    renderer.shadow_map_lighting_pass_end(depth, 1);
    program->deactivate(&renderer);
    if (!qvk::TextureMgr::get()->do_screenshot_v2(&renderer, SHADOW_FILE, 0, 0, WIDTH, HEIGHT, true, "png", nullptr))
        return "";
    return "qvk-demo: drew a square's shadow on a ground quad and saved " + std::string(SHADOW_FILE);
}
// --- end of shadow map block -------------------------------------------------------

// --- GUI block ----------------------------------------------------------------------
// The binding's demo windows over the top of the frame, in the "cherry" theme,
// shrunk into a band above the meshes. A window measures itself in the frame
// it first appears in, so a first GUI frame runs before the scene is drawn
// (the scene's clear wipes it).
constexpr float GUI_DT = 1.0f / 60.0f;

// A plot of one sine period and a progress gauge in a bare window at the
// right, under the second demo window.
int gui_plot_id = 0;

void gui_plot_create() {
    using namespace qvk::imgui;
    gui_plot_id = imgui_plot_create("");
    imgui_plot_set_axis_label(gui_plot_id, 0, "");
    imgui_plot_set_axis_label(gui_plot_id, 1, "");
    for (int axis = 0; axis < 2; ++axis)
        imgui_plot_set_axis_param_bool(gui_plot_id, axis, "show_tick_labels", false);
    imgui_plot_set_state(gui_plot_id, "show_legend", false);
    imgui_plot_set_axis_param_float(gui_plot_id, 1, "minimum", -1.2f);
    imgui_plot_set_axis_param_float(gui_plot_id, 1, "maximum", 1.2f);
    const int item = imgui_plot_add_item(gui_plot_id, "sine", 0);
    for (int i = 0; i <= 100; ++i)
        imgui_plot_item_add_data(gui_plot_id, item, float(i), std::sin(float(i) * 0.0628f));
}

void gui_plot_window() {
    ImGui::SetNextWindowPos(ImVec2(qvk::demo::GUI_PLOT_X, qvk::demo::GUI_PLOT_Y));
    ImGui::SetNextWindowSize(ImVec2(118, 62));
    // Not focused on appearing: the demo windows keep the focused title bar.
    ImGui::Begin("Plot", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing);
    qvk::imgui::imgui_plot_draw(gui_plot_id, "##sine", 0, 70, 46);
    qvk::imgui::progress_bar_arc_v2(30, 270, 65, 4, 82, 16);
    ImGui::End();
}

// --- the add-on column: a plot through ImPlot's wrappers ---
int implot_data_id = 0;

void implot_data_create() {
    using namespace qvk::imgui;
    implot_data_id = implot_create_dataplot(0);
    for (int i = 0; i <= 64; ++i)
        implot_add_data(implot_data_id, float(i) / 64.0f, 0.5f + 0.4f * std::sin(float(i) * 0.196f));
}

// A window of the add-on column: no title bar, no scrolling, small padding.
bool addon_window_begin(const char* name, float x, float y, float height) {
    ImGui::SetNextWindowPos(ImVec2(x, y));
    ImGui::SetNextWindowSize(ImVec2(qvk::demo::ADDON_WINDOW_W, height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(qvk::demo::ADDON_PADDING, qvk::demo::ADDON_PADDING));
    const bool open = ImGui::Begin(name, nullptr,
                                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::PopStyleVar();
    return open;
}

// A node graph through the imnodes wrappers: a source whose output feeds a
// shader's input. Node and pin ids share one space; the link has its own.
void nodes_window() {
    using namespace qvk::imgui;
    using namespace qvk::demo;
    enum : int { SOURCE = 1, SOURCE_OUT, SHADER, SHADER_IN, LINK };
    static bool placed = false;
    addon_window_begin("Nodes", NODES_X, NODES_Y, NODES_H);
    imnodes_begin_node_editor();
    if (!placed) {
        imnodes_set_node_grid_space_pos(SOURCE, 6, 4);
        imnodes_set_node_grid_space_pos(SHADER, 126, 4);
        placed = true;
    }
    imnodes_begin_node(SOURCE);
    imnodes_begin_node_title_bar();
    ImGui::TextUnformatted("noise");
    imnodes_end_node_title_bar();
    imnodes_begin_output_attribute(SOURCE_OUT, -1);
    ImGui::TextUnformatted("value");
    imnodes_end_output_attribute();
    imnodes_end_node();
    imnodes_begin_node(SHADER);
    imnodes_begin_node_title_bar();
    ImGui::TextUnformatted("shade");
    imnodes_end_node_title_bar();
    imnodes_begin_input_attribute(SHADER_IN, -1);
    ImGui::TextUnformatted("colour");
    imnodes_end_input_attribute();
    imnodes_end_node();
    imnodes_link(LINK, SOURCE_OUT, SHADER_IN);
    imnodes_end_node_editor();
    ImGui::End();
}

void implot_window() {
    using namespace qvk::imgui;
    using namespace qvk::demo;
    addon_window_begin("ImPlot", IMPLOT_X, IMPLOT_Y, IMPLOT_H);
    // No legend or mouse text (flags 2 and 4): the plot is small.
    if (implot_begin_plot_v2("##wave", ADDON_WINDOW_W - 2 * ADDON_PADDING, IMPLOT_H - 2 * ADDON_PADDING, 2 | 4)) {
        implot_setup_axis_limits(0, 0.0, 1.0, 1);
        implot_setup_axis_limits(1, 0.0, 1.0, 1);
        implot_spec_line_params(0.2f, 1.0f, 0.3f, 1.0f, 2.0f);
        implot_draw_plotline(implot_data_id, "wave", -1, 0, 0);
        implot_end_plot();
    }
    ImGui::End();
}

bool gui_start(qvk::Renderer& renderer, qvk::RenderWindow* window) {
    if (!qvk::imgui::init_v2(&renderer, window, nullptr)) return false;
    qvk::imgui::set_style_colors("dark");
    qvk::imgui::set_style_colors("cherry");
    gui_plot_create();
    implot_data_create();
    return true;
}

// The pointer as the GUI sees it; off-screen it is outside the frame.
struct GuiPointer {
    int x = -1;
    int y = -1;
    bool left = false;
    bool right = false;
    float wheel = 0.0f;
};

bool gui_frame(qvk::Renderer& renderer, const GuiPointer& pointer = {}) {
    qvk::imgui::frame_begin(WIDTH, HEIGHT, pointer.x, pointer.y, pointer.left, pointer.right, pointer.wheel, GUI_DT);
    qvk::imgui::frame_demo(GUI_DT);
    ImGui::SetWindowPos("Quarvel Window 1", ImVec2(6, 32));
    ImGui::SetWindowSize("Quarvel Window 1", ImVec2(150, 70));
    ImGui::SetWindowPos("Quarvel Window 2", ImVec2(164, 32));
    ImGui::SetWindowSize("Quarvel Window 2", ImVec2(150, 70));
    gui_plot_window();
    nodes_window();
    implot_window();
    qvk::imgui::frame_end();
    return qvk::imgui::frame_render(&renderer);
}
// --- end of GUI block -----------------------------------------------------------------

// --- window loop block ---------------------------------------------------------------
// With --window: frames until the window is closed, the X11 pointer, wheel,
// keys and typed characters fed through the GUI binding; a left drag that
// starts outside the GUI turns the camera.
void window_key(const qvk::Keyboard& keyboard, const qvk::platform::X11InputEvent& e) {
    const unsigned code = keyboard.convert_vk_to_kc(e.virtual_key);
    if (code != 0)
        qvk::imgui::set_key(static_cast<qvk::KeyCode>(code), e.kind == qvk::platform::X11_INPUT_KEY_DOWN ? 1 : 0);
    if (e.codepoint < 0x20 || e.codepoint == 0x7F) return;
    if (e.codepoint > 0xFFFF) {
        qvk::imgui::add_input_char(0xD800 + ((e.codepoint - 0x10000) >> 10));
        qvk::imgui::add_input_char(0xDC00 + ((e.codepoint - 0x10000) & 0x3FF));
    } else {
        qvk::imgui::add_input_char(e.codepoint);
    }
}

// Applies one event; false when the window is to close.
bool window_event(const qvk::Keyboard& keyboard, const qvk::platform::X11InputEvent& e, GuiPointer& pointer,
                  bool& dragging) {
    using namespace qvk::platform;
    constexpr float TURN_PER_PIXEL = 0.01f;
    if (e.kind == X11_INPUT_CLOSE) return false;
    if (e.kind == X11_INPUT_KEY_DOWN || e.kind == X11_INPUT_KEY_UP) {
        window_key(keyboard, e);
        return true;
    }
    if (dragging) g_orbit_yaw += float(e.x - pointer.x) * TURN_PER_PIXEL;
    pointer.x = e.x;
    pointer.y = e.y;
    const bool down = e.kind == X11_INPUT_BUTTON_DOWN;
    if (e.kind == X11_INPUT_BUTTON_DOWN || e.kind == X11_INPUT_BUTTON_UP) {
        if (e.button == 1) {
            pointer.left = down;
            dragging = down && !ImGui::GetIO().WantCaptureMouse;
        } else if (e.button == 3) {
            pointer.right = down;
        } else if (down && (e.button == 4 || e.button == 5)) {
            pointer.wheel += e.button == 4 ? 1.0f : -1.0f;
        }
    }
    return true;
}

void window_loop(qvk::Renderer& renderer, qvk::RenderWindow* window, void* display, unsigned long x11_window) {
    qvk::platform::x11_input_select(display, x11_window);
    qvk::Keyboard keyboard;
    keyboard.init();
    GuiPointer pointer;
    bool dragging = false;
    for (;;) {
        qvk::platform::X11InputEvent e;
        while (qvk::platform::x11_input_next(display, x11_window, &e))
            if (!window_event(keyboard, e, pointer, dragging)) return;
        draw_frame(renderer);
        draw_caption(renderer);
        gui_frame(renderer, pointer);
        pointer.wheel = 0.0f;
        renderer.render_window_swap_buffers(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}
// --- end of window loop block ---------------------------------------------------------

struct Demo {
    qvk::Renderer* renderer = nullptr;
    qvk::RenderWindow* window = nullptr;
    qvk::NativeWindowHandle x11_window = 0;
    void* display = nullptr;
};

bool open_window(Demo& demo, bool on_screen) {
    qvk::RenderWindowData data;
    data.width = WIDTH;
    data.height = HEIGHT;
    data.major_version = 4;
    data.minor_version = 5;
    if (on_screen) {
        demo.display = qvk::platform::x11_display_open(nullptr);
        if (demo.display)
            demo.x11_window = qvk::platform::x11_window_create(demo.display, WIDTH, HEIGHT, "qvk-demo");
        if (demo.x11_window == 0) {
            std::fprintf(stderr, "qvk-demo: no X11 window (is DISPLAY set?)\n");
            return false;
        }
        data.native_window = &demo.x11_window;
    }
    demo.window = demo.renderer->render_window_create();
    return demo.window && demo.renderer->render_window_create_context(demo.window, &data, nullptr) &&
           demo.renderer->render_window_make_current(demo.window, true);
}

void close_window(Demo& demo) {
    if (demo.window) {
        demo.renderer->render_window_make_current(demo.window, false);
        demo.renderer->render_window_delete_context(demo.window);
        demo.renderer->render_window_kill(demo.window);
    }
    if (demo.x11_window) qvk::platform::x11_window_destroy(demo.display, demo.x11_window);
    if (demo.display) qvk::platform::x11_display_close(demo.display);
}

// Renderer, window, one frame and its screenshot. Returns the summary line or "".
std::string run_frame(bool on_screen) {
    Demo demo;
    demo.renderer = qvk::Kernel::get().load_core_opengl_renderer_plugin(true);
    if (!demo.renderer || !demo.renderer->initialize()) return "";
    std::string summary;
    const bool started = open_window(demo, on_screen) && demo.renderer->start();
    const bool gui = started && gui_start(*demo.renderer, demo.window) && gui_frame(*demo.renderer); // GUI block
    if (started && !gui) std::fprintf(stderr, "qvk-demo: the GUI did not start (see %s)\n", LOG_FILE);
    if (started && draw_frame(*demo.renderer) && draw_caption(*demo.renderer) &&
        draw_vector_widgets(*demo.renderer) && draw_overlay() && (!gui || gui_frame(*demo.renderer))) {
        if (qvk::TextureMgr::get()->do_screenshot_v2(demo.renderer, IMAGE_FILE, 0, 0, WIDTH, HEIGHT, true,
                                                     "png", nullptr)) {
            summary = "qvk-demo: drew a " + std::to_string(WIDTH) + "x" + std::to_string(HEIGHT) +
                      " frame on " + std::string(on_screen ? "an X11 window" : "an off-screen window") +
                      " with vector widgets and an overlay line and saved " + IMAGE_FILE;
        }
        // shadow map block
        const std::string shadow = run_shadow(*demo.renderer);
        if (shadow.empty())
            std::fprintf(stderr, "qvk-demo: the shadow scene was not drawn or saved (see %s)\n", LOG_FILE);
        else if (!summary.empty())
            summary += "\n" + shadow;
        if (on_screen) demo.renderer->render_window_swap_buffers(demo.window);
        if (on_screen && gui) window_loop(*demo.renderer, demo.window, demo.display, demo.x11_window);
    }
    if (started) {
        qvk::imgui::terminate(demo.renderer); // GUI block
        demo.renderer->stop();
    }
    close_window(demo);
    demo.renderer->terminate();
    qvk::Kernel::get().unload_plugin(demo.renderer);
    return summary;
}

// --- QR code block --------------------------------------------------------------
// A QR code drawn by qrcode::gen_v1, saved to out/qr.png four pixels a module
// (one pixel a module is too small for scanners), read back from the file and
// scanned. Returns the summary line or "".
const char* const QR_FILE = "out/qr.png";
const char* const QR_TEXT = "qvk-demo: a QR code drawn by gen_v1";
constexpr int QR_SCALE = 4;

std::string run_qr() {
    qvk::TextureData code;
    if (!qvk::qrcode::gen_v1(QR_TEXT, &code, 1)) return "";
    const std::uint64_t side = code.image.width, big = side * QR_SCALE;
    qvk::Image image;
    if (!image.create(big, big, 1, qvk::PIXEL_FORMAT_R_U8, false, true)) return "";
    for (std::uint64_t y = 0; y < big; ++y)
        for (std::uint64_t x = 0; x < big; ++x)
            image.pixels_u8[y * big + x] = code.image.pixels_u8[(y / QR_SCALE) * side + x / QR_SCALE];
    qvk::ImageCodecStb codec;
    if (!codec.save_image_to_file(&image, QR_FILE, "png", nullptr)) return "";

    qvk::Image loaded;
    if (!codec.load_image_from_file(&loaded, QR_FILE, false, qvk::PIXEL_FORMAT_R_U8)) return "";
    std::vector<char> payload(qvk::qrcode::QRCODE_MAX_PAYLOAD);
    int length = 0;
    const bool scanned = qvk::qrcode::scan_v1(loaded.get_u8_ptr(), static_cast<int>(loaded.width),
                                              static_cast<int>(loaded.height), &length, payload.data(), nullptr);
    codec.free_image_resources(&loaded);
    if (!scanned || std::string(payload.data(), length > 0 ? std::size_t(length) : 0) != QR_TEXT) return "";
    return "qvk-demo: wrote " + std::string(QR_FILE) + " (" + std::to_string(side - 12) +
           " modules a side) and read back \"" + QR_TEXT + "\"";
}
// --- end of QR code block ---------------------------------------------------------

// --- model loading block -------------------------------------------------------
// A small OBJ with its MTL and texture, from examples/data/ (copied beside the
// program by the build), loaded through the kernel (the first loader that
// takes the file wins). Returns the summary line or "".
const char* const MODEL_FILE = "crate.obj";

std::string run_model_load() {
    const std::string dir = demo_data_dir();
    qvk::MeshDataVertexAttribsAllocParams params;
    qvk::Model* model = qvk::Kernel::get().load_model_from_file(params, MODEL_FILE, dir.c_str(), dir.c_str(), 1.0f);
    if (model == nullptr) return "";
    std::uint64_t meshes = 0, triangles = 0;
    for (std::uint64_t i = 0; i < model->get_num_children(); ++i) {
        auto* mesh = dynamic_cast<qvk::Mesh*>(model->get_child(i));
        if (mesh == nullptr) continue;
        ++meshes;
        triangles += mesh->get_data()->get_num_faces();
    }
    std::string texture = "no texture";
    if (model->get_num_materials() > 0) {
        const qvk::Material* material = model->get_material_by_index(0);
        if (material->async_loading_get_num_texture_filenames() > 0)
            texture = std::string("texture ") + material->async_loading_get_texture_filename(0);
    }
    model->release(nullptr);
    return "qvk-demo: loaded " + std::string(MODEL_FILE) + ": " + std::to_string(meshes) + " mesh(es), " +
           std::to_string(triangles) + " triangles, " + texture;
}
// --- end of model loading block ----------------------------------------------------

// OS, processor, cores and what the GL probe finds.
std::string machine_line() {
    char cpu[128] = "unknown processor";
    qvk::utils::get_cpu_name(cpu);
    qvk::utils::win32_cpu_usage_init();
    const auto cores = qvk::utils::win32_cpu_usage_get_core_count();
    const auto physical = qvk::utils::win32_cpu_usage_get_physical_core_count();
    qvk::utils::win32_cpu_usage_cleanup();
    int major = 0, minor = 0;
    const std::string gl = qvk::utils::check_opengl_support(&major, &minor)
                               ? "OpenGL " + std::to_string(major) + "." + std::to_string(minor)
                               : std::string("no OpenGL");
    return std::string("qvk-demo: ") + qvk::utils::get_os_name() + ", " + cpu + ", " + std::to_string(cores) +
           " cores (" + std::to_string(physical) + " physical), " + gl;
}

} // namespace

const char* const USAGE = "usage: qvk-demo [--window] [--help]\n"
                          "  --window  draw on an X11 window (DISPLAY must be set) instead of off-screen, and\n"
                          "            keep drawing until the window is closed\n"
                          "  --help    print these options and exit\n";

int main(int argc, char** argv) {
    bool on_screen = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--window") == 0) {
            on_screen = true;
            continue;
        }
        std::fprintf(stderr, "qvk-demo: unknown option %s\n%s", argv[i], USAGE);
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(OUT_DIR, error);
    if (error) {
        std::fprintf(stderr, "qvk-demo: cannot create %s: %s\n", OUT_DIR, error.message().c_str());
        return 1;
    }

    std::string start_line;
    if (!qvk::core::start(LOG_FILE, true, &on_log_line, &start_line) || start_line.empty()) {
        std::fprintf(stderr, "qvk-demo: the engine did not start (see %s)\n", LOG_FILE);
        qvk::core::stop(nullptr);
        return 1;
    }
    std::printf("%s\n", start_line.c_str());
    std::printf("%s\n", machine_line().c_str());

    const std::string summary = run_frame(on_screen);
    if (summary.empty())
        std::fprintf(stderr, "qvk-demo: the frame was not drawn or saved (see %s)\n", LOG_FILE);
    else
        std::printf("%s\n", summary.c_str());

    // QR code block
    const std::string qr_summary = run_qr();
    if (qr_summary.empty())
        std::fprintf(stderr, "qvk-demo: the QR code was not written or not read back (see %s)\n", LOG_FILE);
    else
        std::printf("%s\n", qr_summary.c_str());

    // model loading block
    const std::string model_summary = run_model_load();
    if (model_summary.empty())
        std::fprintf(stderr, "qvk-demo: the model %s was not loaded (see %s)\n", MODEL_FILE, LOG_FILE);
    else
        std::printf("%s\n", model_summary.c_str());

    qvk::core::stop("qvk-demo done.");

    // After the stop, which ends the screenshot saver, so the file is complete.
    std::uint8_t digest[qvk::utils::sha256_digest_size];
    char digest_text[2 * qvk::utils::sha256_digest_size + 1];
    if (!summary.empty() && qvk::utils::sha256_from_file(IMAGE_FILE, digest, digest_text))
        std::printf("qvk-demo: %s SHA-256 %s\n", IMAGE_FILE, digest_text);
    return summary.empty() || qr_summary.empty() || model_summary.empty() ? 1 : 0;
}
