/*
 * Draws a texture into a viewport rectangle as a quad that fills an orthographic camera. Camera,
 * program and quad are created on the first draw that needs them and kept until cleanup. A draw
 * first makes sure these exist, then reads host states, sets its own, renders and puts the read
 * states back. init_texture loads the texture the Hud owns; the other render takes one from the
 * caller and neither keeps nor releases it. The destructor frees nothing, so cleanup has to be
 * called with the renderer beforehand.
 */
#include "qvk/objects/hud_quad.h"

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/gpu_program_mgr.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr.h"
#include "qvk/math/vec.h"
#include "qvk/objects/mesh_quad.h"
#include "qvk/objects/tripod_visualizers.h"
#include "qvk/scene/camera.h"

namespace qvk::aux {

namespace {

// version must be a string literal, because it is joined to its neighbours at compile time; GLSL
// needs the line break after the version number.
#define QVK_HUD_MODERN_VS(version)                                                                           \
    "#version " version "\n"                                                                                 \
    "in vec4 qvn3d_Position;\n"                                                                              \
    "in vec4 qvn3d_TexCoord0;\n"                                                                             \
    "out vec4 Vertex_UV;\n"                                                                                  \
    "uniform mat4 qvn3d_ModelViewProjectionMatrix;\n"                                                        \
    "void main() {\n"                                                                                        \
    "  gl_Position = qvn3d_ModelViewProjectionMatrix * qvn3d_Position;\n"                                    \
    "  Vertex_UV = qvn3d_TexCoord0;\n"                                                                       \
    "}\n"
// The shader negates v: 0.25 becomes -0.25, which under repeat wrapping reads the same row as
// 0.75.
#define QVK_HUD_MODERN_PS(version)                                                                           \
    "#version " version "\n"                                                                                 \
    "uniform sampler2D tex0;\n"                                                                              \
    "in vec4 Vertex_UV;\n"                                                                                   \
    "out vec4 Out_Color;\n"                                                                                  \
    "void main() {\n"                                                                                        \
    "  vec2 uv = Vertex_UV.xy;\n"                                                                            \
    "  uv.y *= -1.0;\n"                                                                                      \
    "  Out_Color = texture(tex0, uv);\n"                                                                     \
    "}\n"

// GLSL 1.20 takes position and texture coordinate from the built-in gl_Vertex and
// gl_MultiTexCoord0 instead of named inputs.
constexpr const char* kHud120Vs = R"(#version 120
uniform mat4 qvn3d_ModelViewProjectionMatrix;
void main() {
  gl_Position = qvn3d_ModelViewProjectionMatrix * gl_Vertex;
  gl_TexCoord[0] = gl_MultiTexCoord0;
}
)";
constexpr const char* kHud120Ps = R"(#version 120
uniform sampler2D tex0;
void main() {
  vec2 uv = gl_TexCoord[0].xy;
  uv.y *= -1.0;
  gl_FragColor = texture2D(tex0, uv);
}
)";

struct Sources {
    const char* vs;
    const char* ps;
};
// The array is indexed by GLSL_GENERATION, so the rows must stay in the order of its values.
constexpr Sources kHudSources[3] = {{kHud120Vs, kHud120Ps},
                                    {QVK_HUD_MODERN_VS("130"), QVK_HUD_MODERN_PS("130")},
                                    {QVK_HUD_MODERN_VS("150"), QVK_HUD_MODERN_PS("150")}};

// A host state read before the draw; the usual value when the renderer cannot say.
bool read_state(Renderer* renderer, const char* name, bool fallback) {
    int value = 0;
    return renderer->get_render_state_1i(name, &value) ? value != 0 : fallback;
}

} // namespace

// A null argument leaves the current texture in place; past that check the old one is released
// before the new one loads. After a failed load or upload texture is null, and the render overload
// without a texture argument draws nothing.
bool Hud::init_texture(Renderer* renderer, const char* file) {
    if (!renderer || !file) return false;
    TextureMgr* mgr = TextureMgr::get();
    if (texture) mgr->release_texture(renderer, texture, nullptr);
    texture = mgr->create_texture_2d_from_file(file, false, static_cast<PIXEL_FORMAT>(1));
    if (!texture) {
        LogMgr::get().tracef_error("- Unable to load texture (%s).", file);
        return false;
    }
    if (!texture->upload(renderer, 0, false)) {
        LogMgr::get().tracef_error("- Unable to upload texture (%s) to renderer.", file);
        mgr->release_texture(renderer, texture, nullptr);
        texture = nullptr;
        return false;
    }
    return true;
}

void Hud::render(Renderer* renderer, int x, int y, int w, int h, bool blend, int src, int dst) {
    if (texture) render(renderer, texture, x, y, w, h, blend, src, dst);
}

// Builds the program once. program is set only after the validity check and a trial activation
// pass; a failure sets program_failed_, which stops further attempts until cleanup clears it.
bool Hud::make_program(Renderer* renderer) {
    if (program) return true;
    if (program_failed_) return false;
    int major = 0, minor = 0;
    renderer->get_version(&major, &minor);
    const GLSL_GENERATION g = glsl_generation_for(major, minor);
    GpuProgramMgr& mgr = GpuProgramMgr::get();
    GpuProgram* p = mgr.create_gpu_program_from_shaders(renderer, kHudSources[g].vs, kHudSources[g].ps, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr);
    if (!p) {
        program_failed_ = true;
        return false;
    }
    if (!p->is_valid()) {
        const char* info = p->get_shaders_info_log();
        if (info && *info)
            LogMgr::get().tracef_error("- QVK_hud_tex_ortho_proj_XXXX GPU program error: %s", info);
        else
            LogMgr::get().tracef_error("- QVK_hud_tex_ortho_proj_XXXX GPU program has erros");
        mgr.release_resource(renderer, p, nullptr);
        program_failed_ = true;
        return false;
    }
    if (!p->activate(renderer)) {
        LogMgr::get().tracef_error("- unable to create the GPU program QVK_hud_tex_ortho_proj_XXXX.");
        mgr.release_resource(renderer, p, nullptr);
        program_failed_ = true;
        return false;
    }
    // The uniform is set while the program is active, hence its place between activate and
    // deactivate. Unit 0 matches the unit that render binds the texture to.
    p->set_uniform_1i(renderer, "tex0", 0);
    p->deactivate(renderer);
    program = p;
    return true;
}

void Hud::render(Renderer* renderer, Texture* tex, int x, int y, int w, int h, bool blend, int src, int dst) {
    if (!renderer || !tex) return;
    int major = 0, minor = 0;
    renderer->get_version(&major, &minor);
    if (!camera) {
        camera = new Camera();
        camera->add_ref();
        camera->set_viewport(x, y, w, h);
        // Extents of -1 to 1 are 2 units across, matching the 2 by 2 quad, so the image fills the
        // rectangle whatever its size in pixels.
        camera->build_projection_ortho(-1, 1, 1, -1, 1, -1, true);
        camera->set_view_params(vec4(0, 0, 1, 0), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0), true);
    }
    // A failure leaves here, before any host state is touched.
    if (!make_program(renderer)) return;
    if (!quad) {
        quad = new MeshQuad();
        quad->add_ref();
        MeshDataVertexAttribsAllocParams params = quad->get_vertex_alloc_params();
        params.separate_arrays = false;
        quad->set_vertex_alloc_params(params);
        quad->set_build_params(2.0f, 2.0f);
        quad->build(nullptr);
        // GL 2.1 gives true, GL 3.0 and later give false. This is decided once, when the quad is
        // made, so moving to a context of another generation needs a cleanup first.
        const bool gl2 = major < 3;
        quad->set_use_gl2_vertex_array_state(gl2, nullptr);
        quad->set_use_fixed_mvp_matrices_state(gl2, nullptr);
    }

    // These are read before the changes below. When a query fails, the depth test ends up on after
    // the draw and the other three off.
    const bool depth = read_state(renderer, "GL_DEPTH_TEST", true);
    const bool scissor = read_state(renderer, "GL_SCISSOR_TEST", false);
    const bool cull = read_state(renderer, "GL_CULL_FACE", false);
    const bool blending = read_state(renderer, "GL_BLEND", false);
    int vx = 0, vy = 0, vw = 0, vh = 0;
    renderer->get_viewport(nullptr, &vx, &vy, &vw, &vh);

    renderer->rasterizer_state_set_cull_face_state(false);
    renderer->rasterizer_state_set_cull_face(1);
    renderer->rasterizer_state_set_polygon_mode(3, 2);
    renderer->rasterizer_state_apply();
    renderer->set_depth_test_state(false);
    renderer->set_blending_state(blend);
    if (blend) renderer->set_blending_factors(src, dst);

    renderer->set_scissor_test_state(true);
    // The rectangle can differ from the one the camera was created with, so it is set again on
    // each draw.
    camera->set_viewport(x, y, w, h);
    camera->bind(renderer, true, true, true, true, false);
    program->activate(renderer);
    tex->bind(renderer, 0);
    quad->render(renderer, nullptr);

    renderer->set_scissor_test_state(scissor);
    renderer->set_blending_state(blending);
    renderer->set_depth_test_state(depth);
    if (cull) {
        renderer->rasterizer_state_set_cull_face_state(true);
        renderer->rasterizer_state_apply();
    }
    renderer->set_viewport(nullptr, vx, vy, vw, vh);
}

void Hud::cleanup(Renderer* renderer) {
    // Program and texture go back to their managers; quad and camera give up the reference taken
    // with add_ref. Nulling the pointers makes a second cleanup do nothing and lets a later draw
    // build program, quad and camera anew.
    if (program) GpuProgramMgr::get().release_resource(renderer, program, nullptr);
    if (texture) TextureMgr::get()->release_texture(renderer, texture, nullptr);
    if (quad) quad->release(renderer);
    if (camera) camera->release(renderer);
    program = nullptr, texture = nullptr, quad = nullptr, camera = nullptr;
    program_failed_ = false;
}

} // namespace qvk::aux
