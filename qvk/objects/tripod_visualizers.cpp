/*
 * Draws three coloured axis lines that show the orientation of a camera or of an object. init
 * picks shaders by GL version and builds a six-vertex line object; the render methods set its
 * transform and pass it to draw_tripod, which activates the program and draws. init must succeed
 * before render has any effect, and cleanup must run before destruction, since the destructors
 * release nothing. The modern_ flag chosen in init decides which vertex path the later draws use.
 */
#include "qvk/objects/tripod_visualizers.h"

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/gpu_program_mgr.h"
#include "qvk/gpu/renderer.h"
#include "qvk/math/vec.h"
#include "qvk/objects/polyline.h"
#include "qvk/scene/camera.h"
#include "qvk/scene/tripod.h"

namespace qvk::aux {

namespace {

// init gives the program no uniform or attribute names, so the names used here have to be ones the
// engine finds by itself.
constexpr const char* kTripod150Vs = R"(#version 150
in vec4 qvn3d_Position;
in vec4 qvn3d_Color;
out vec4 Vertex_Color;
uniform mat4 qvn3d_ModelViewProjectionMatrix;
void main() {
  gl_Position = qvn3d_ModelViewProjectionMatrix * qvn3d_Position;
  Vertex_Color = qvn3d_Color;
}
)";
constexpr const char* kTripod150Ps = R"(#version 150
in vec4 Vertex_Color;
out vec4 Out_Color;
void main() {
  Out_Color = Vertex_Color;
}
)";
constexpr const char* kTripod130Vs = R"(#version 130
in vec4 qvn3d_Position;
in vec4 qvn3d_Color;
out vec4 Vertex_Color;
uniform mat4 qvn3d_ModelViewProjectionMatrix;
void main() {
  gl_Position = qvn3d_ModelViewProjectionMatrix * qvn3d_Position;
  Vertex_Color = qvn3d_Color;
}
)";
constexpr const char* kTripod130Ps = R"(#version 130
in vec4 Vertex_Color;
out vec4 Out_Color;
void main() {
  Out_Color = Vertex_Color;
}
)";
// This version takes position and colour from the built-in gl_Vertex and gl_Color, so it works
// only with the line object in its GL 2 state, which init sets when modern_ is false.
constexpr const char* kTripod120Vs = R"(#version 120
uniform mat4 qvn3d_ModelViewProjectionMatrix;
void main() {
  gl_Position = qvn3d_ModelViewProjectionMatrix * gl_Vertex;
  gl_FrontColor = gl_Color;
}
)";
constexpr const char* kTripod120Ps = R"(#version 120
void main() {
  gl_FragColor = gl_Color;
}
)";

struct Sources {
    const char* vs;
    const char* ps;
};
// Indexed directly by GLSL_GENERATION, so the order must follow the enumeration's values 0, 1 and
// 2.
constexpr Sources kTripodSources[3] = {
    {kTripod120Vs, kTripod120Ps}, {kTripod130Vs, kTripod130Ps}, {kTripod150Vs, kTripod150Ps}};

} // namespace

GLSL_GENERATION glsl_generation_for(int major, int minor) {
    // Major versions from 4 up pass whatever their minor number: 4.0 would fail the minor test
    // meant for 3.x. For example, 3.2 gives 150, 3.1 falls through to 130 and 2.1 to 120.
    if (major >= 4 || (major == 3 && minor >= 2)) return GLSL_GENERATION_150;
    if (major == 3) return GLSL_GENERATION_130;
    return GLSL_GENERATION_120;
}

// May be called again: a program or line object that already exists is kept. The result is true
// only when both exist, so a call without a renderer fails unless the program was made earlier.
bool TripodVisualizer::init(Renderer* renderer) {
    if (!program_ && renderer) {
        int major = 0, minor = 0;
        renderer->get_version(&major, &minor);
        const GLSL_GENERATION g = glsl_generation_for(major, minor);
        modern_ = g != GLSL_GENERATION_120;
        GpuProgramMgr& mgr = GpuProgramMgr::get();
        GpuProgram* p = mgr.create_gpu_program_from_shaders(renderer, kTripodSources[g].vs, kTripodSources[g].ps,
                                                            nullptr, nullptr, nullptr, nullptr, nullptr);
        if (p && !p->is_valid()) {
            const char* info = p->get_shaders_info_log();
            if (info && *info)
                LogMgr::get().tracef_error("- tripod visualizer GPU program error: %s", info);
            else
                LogMgr::get().tracef_error("- tripod visualizer GPU program has erros");
            mgr.release_resource(renderer, p, nullptr);
            return false;
        }
        // A trial activation shows that the program can be used before it is kept; it is switched
        // off again at once, and draw_tripod activates it for each draw.
        if (p && !p->activate(renderer)) {
            LogMgr::get().tracef_error("- unable to create the GPU program for the tripod visualizer.");
            mgr.release_resource(renderer, p, nullptr);
            return false;
        }
        if (p) {
            p->deactivate(renderer);
            program_ = p;
        }
    }
    if (!tripod_) {
        tripod_ = new Polyline();
        tripod_->add_ref();
        tripod_->set_opengl_2_3_rendering_states(!modern_, nullptr);
        tripod_->initialize(6, LINE_RENDER_MODE_LINES);
        const vec4 colors[3] = {vec4(1, 0, 0, 1), vec4(0, 1, 0, 1), vec4(0, 0, 1, 1)};
        // Axis a owns vertices 2a (the origin) and 2a + 1 (the tip), both in its colour. For a = 1
        // these are vertices 2 and 3 in green, and set_scale places the tips at 1, 3 and 5.
        for (int a = 0; a < 3; ++a) {
            tripod_->set_vertex_position(2 * a, 0.0f, 0.0f, 0.0f);
            tripod_->set_vertex_color(2 * a, colors[a]);
            tripod_->set_vertex_color(2 * a + 1, colors[a]);
        }
        set_scale(1.0f);
    }
    return tripod_ && program_;
}

void TripodVisualizer::cleanup(Renderer* renderer) {
    if (program_) GpuProgramMgr::get().release_resource(renderer, program_, nullptr);
    program_ = nullptr;
    if (tripod_) tripod_->release(renderer);
    tripod_ = nullptr;
}

// Moves only the three tips, so s is the length of each axis. Before init there is no line object
// and the call is dropped; init then starts at 1.
void TripodVisualizer::set_scale(float s) {
    if (!tripod_) return;
    tripod_->set_vertex_position(1, s, 0.0f, 0.0f);
    tripod_->set_vertex_position(3, 0.0f, s, 0.0f);
    tripod_->set_vertex_position(5, 0.0f, 0.0f, s);
}

// Callers must have checked program_ and tripod_, as neither is tested here. The program is
// activated before its uniforms are bound and the lines are drawn.
void TripodVisualizer::draw_tripod(Renderer* renderer) {
    program_->activate(renderer);
    tripod_->bind_gpu_program_uniforms(renderer, program_->get_data_ptr(), !modern_);
    tripod_->render(renderer, nullptr);
}

bool TripodVisualizerCamera::init(Renderer* renderer) {
    if (!TripodVisualizer::init(renderer)) return false;
    if (camera_) return true;
    camera_ = new Camera();
    camera_->add_ref();
    // This viewport is only a starting value, replaced on each render. From a distance of 3 with a
    // 45 degree view, half the height at the origin is 3 * tan(22.5) = 1.24, so axes of length 1
    // fit.
    camera_->set_viewport(0, 0, 100, 100);
    camera_->build_projection_persp(45.0f, 1.0f, 1.0f, 100.0f, true);
    camera_->set_view_params(vec4(0, 0, 3, 1), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0), true);
    return true;
}

void TripodVisualizerCamera::cleanup(Renderer* renderer) {
    if (camera_) camera_->release(renderer);
    camera_ = nullptr;
    TripodVisualizer::cleanup(renderer);
}

void TripodVisualizerCamera::render(Renderer* renderer, Camera* camera, int x, int y, int w, int h) {
    if (!renderer || !tripod_ || !program_ || !camera || !camera_) return;
    mat4 view = camera->get_view_matrix();
    // Without its translation the view matrix leaves the tripod at the origin, where the private
    // camera looks, and only the rotation shows.
    view.set_translate(0.0f, 0.0f, 0.0f);
    tripod_->get_tripod()->set_transform(view);
    int vx = 0, vy = 0, vw = 0, vh = 0;
    // The caller's viewport is read before the private camera is bound and is put back after the
    // draw, so the small rectangle does not affect later drawing.
    renderer->get_viewport(nullptr, &vx, &vy, &vw, &vh);
    camera_->set_viewport(x, y, w, h);
    camera_->bind(renderer, true, false, true, true, !modern_);
    draw_tripod(renderer);
    renderer->set_viewport(nullptr, vx, vy, vw, vh);
}

// Uses the object's absolute transform, so the tripod sits at the object's place in the scene. No
// camera is bound here: the caller must have bound the scene's camera already.
void TripodVisualizerObject::render(Renderer* renderer, Object* object) {
    if (!renderer || !tripod_ || !program_ || !object) return;
    tripod_->get_tripod()->set_transform(object->get_absolute_transform());
    draw_tripod(renderer);
}

} // namespace qvk::aux
