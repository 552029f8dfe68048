// The on-screen display over OpenGL: a core OpenGL renderer of the overlay's
// own on the host's current context, a camera whose orthographic projection
// puts pixel (x, y) from the top-left corner where a text is queued, and two
// GPU programs (GLSL 1.20 on the built-in attributes, GLSL 1.50 on generic
// ones) that draw the fonts' single-channel glyph images.
//
// State: render_begin saves the host's state (the attribute and matrix stacks
// plus the enables and bindings those stacks do not hold) and render_end gives
// it back. A core profile context has no such stacks: init refuses it, since
// nothing could be restored.
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/gpu_program_mgr.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gpu/texture.h"
#include "qvk/gui/osd.h"
#include "qvk/gui/osd_kernel.h"
#include "qvk/gui/osd_private.h"
#include "qvk/scene/camera.h"
#include "qvk/scene/font.h"

namespace qvk {

namespace {

// Moves the origin from the top left corner to the centre, where the camera looks. The viewport's
// z and w hold width and height, so at 800 by 600 the point (0, 0) becomes (-400, 300). Visible
// vertices therefore have y between 0 and -600 here, negative going down.
const char* const PROGRAM_A_VS = R"(#version 120
uniform vec4 qvn3d_Viewport;
varying vec4 Vertex_UV;
varying vec4 Vertex_Color;
void main() {
    vec4 V = vec4(gl_Vertex.xyz, 1.0);
    V.x -= qvn3d_Viewport.z / 2.0;
    V.y += qvn3d_Viewport.w / 2.0;
    gl_Position = gl_ModelViewProjectionMatrix * V;
    Vertex_UV = gl_MultiTexCoord0;
    Vertex_Color = gl_Color;
}
)";

// The glyph image's red channel is the coverage t, which scales colour and alpha alike. Where t is
// 0 the output is all zero, so additive blending leaves the background as it was.
const char* const PROGRAM_A_PS = R"(#version 120
uniform sampler2D tex0;
varying vec4 Vertex_UV;
varying vec4 Vertex_Color;
void main() {
    float t = texture2D(tex0, Vertex_UV.xy).r;
    gl_FragColor = vec4(t * Vertex_Color.rgb, Vertex_Color.a * t);
}
)";

// The same shift as in program A, but the matrix comes in as a uniform, since GLSL 1.50 core has
// no built-in matrix stack. This is why draw_font asks the camera for no fixed matrices.
const char* const PROGRAM_B_VS = R"(#version 150
in vec4 qvn3d_Position;
in vec4 qvn3d_TexCoord0;
in vec4 qvn3d_Color;
uniform mat4 qvn3d_ModelViewProjectionMatrix;
uniform vec4 qvn3d_Viewport;
out vec4 Vertex_UV;
out vec4 Vertex_Color;
void main() {
    vec4 V = vec4(qvn3d_Position.xyz, 1.0);
    V.x -= qvn3d_Viewport.z / 2.0;
    V.y += qvn3d_Viewport.w / 2.0;
    gl_Position = qvn3d_ModelViewProjectionMatrix * V;
    Vertex_UV = qvn3d_TexCoord0;
    Vertex_Color = qvn3d_Color;
}
)";

const char* const PROGRAM_B_PS = R"(#version 150
uniform sampler2D tex0;
in vec4 Vertex_UV;
in vec4 Vertex_Color;
out vec4 FragColor;
void main() {
    float t = texture(tex0, Vertex_UV.xy).r;
    FragColor = vec4(t * Vertex_Color.rgb, Vertex_Color.a * t);
}
)";

// Blend factor codes of the renderer.
constexpr int BLEND_ONE = 1;
constexpr int BLEND_SRC_ALPHA = 2;
constexpr int BLEND_ONE_MINUS_SRC_ALPHA = 5;

constexpr const char* SAVED_ENABLES[] = {"GL_CULL_FACE", "GL_DEPTH_TEST", "GL_BLEND"};
// Indices into SAVED_ENABLES, so both lists must keep the same order. A new entry also means a
// larger array in OsdGlState and a higher loop bound in render_begin.
enum { CULL_FACE, DEPTH_TEST, BLEND };
constexpr const char* SAVED_BINDINGS[] = {"GL_CURRENT_PROGRAM", "GL_TEXTURE_BINDING_2D",
                                          "GL_ARRAY_BUFFER_BINDING", "GL_ELEMENT_ARRAY_BUFFER_BINDING",
                                          "GL_VERTEX_ARRAY_BINDING"};
// Indices into SAVED_BINDINGS, under the same rule.
enum { PROGRAM, TEXTURE_2D, ARRAY_BUFFER, ELEMENT_ARRAY_BUFFER, VERTEX_ARRAY };

struct OsdGlState {
    bool initialised = false;
    Renderer* renderer = nullptr;
    Camera* camera = nullptr;
    GpuProgram* program_a = nullptr;
    GpuProgram* program_b = nullptr;
    int enables[3] = {};
    int bindings[5] = {};
    // Set by a render_begin whose state push succeeded: only then has
    // render_end anything to give back.
    bool begun = false;
};

// One state for the whole process, so the overlay serves a single OpenGL renderer at a time.
OsdGlState& gl_state() {
    static OsdGlState state;
    return state;
}

// started tells whether start succeeded, as only then is there something to stop. The unload comes
// last because the renderer's id is still read from the renderer for it.
void drop_renderer(Renderer* renderer, bool started) {
    if (started) renderer->stop();
    renderer->terminate();
    osd_unload_plugin(renderer->get_id());
}

bool has_text(const char* text) {
    return text && text[0] != '\0';
}

// Null when the program cannot be created. Otherwise tex0 is set once to unit 0, the unit
// draw_font binds the glyph texture to; the program has to be bound while the uniform is set.
GpuProgram* make_program(Renderer* renderer, const char* vs, const char* ps) {
    GpuProgram* program = GpuProgramMgr::get().create_gpu_program_from_shaders(
        renderer, vs, ps, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!program) return nullptr;
    program->bind(renderer);
    program->set_uniform_1i(renderer, "tex0", 0);
    program->unbind(renderer);
    return program;
}

// Takes the address of the pointer so that it ends up null, and a program that was not created is
// skipped.
void release_program(Renderer* renderer, GpuProgram** program) {
    if (*program) GpuProgramMgr::get().release_resource(renderer, *program, nullptr);
    *program = nullptr;
}

void camera_set_up(OsdGlState& s, int w, int h, bool fixed_matrices) {
    s.camera->set_viewport(0, 0, w, h);
    // Centred on the origin with one unit per pixel: 800 by 600 gives -400 to 400 and -300 to 300.
    // Dividing by 2.0f keeps the half for odd sizes, so 801 gives 400.5. The eye sits at z = 4,
    // which puts the z = 0 plane between the near and far limits of 1 and 10.
    s.camera->build_projection_ortho(-w / 2.0f, w / 2.0f, -h / 2.0f, h / 2.0f, 1.0f, 10.0f, true);
    s.camera->set_view_params(vec4(0, 0, 4, 0), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0), true);
    s.camera->bind(s.renderer, true, false, true, true, fixed_matrices);
}

// A font created after init has no texture yet: it gets one at its first draw.
Texture* font_texture(Renderer* renderer, Font* font) {
    // Without a baked image there is nothing to build from, and the null texture returned makes
    // draw_font skip the font.
    if (!font->get_truetype_texture() && font->get_baked_image())
        font->stbttf_build_font_texture(renderer, 0);
    return font->get_truetype_texture();
}

void draw_font(Renderer* renderer, Font* font) {
    Texture* texture = font_texture(renderer, font);
    if (!texture) return;
    texture->bind(renderer, 0);
    // Brings the vertex buffer up to date before it is rendered, so texts queued since the last
    // draw are included.
    font->stbtt_update_vb(renderer, false);
    font->stbtt_render_vb(renderer);
}

} // namespace

// Null until init has finished, so callers such as yv_osd_kill_all_fonts can pass the result on at
// any time.
Renderer* osd_gl_renderer() {
    const OsdGlState& s = gl_state();
    return s.initialised ? s.renderer : nullptr;
}

} // namespace qvk

using namespace qvk;

extern "C" {

bool yv_osd_gl_init() {
    OsdGlState& s = gl_state();
    // A repeated init keeps the existing renderer and answers true.
    if (s.initialised) return true;
    Renderer* renderer = osd_load_core_opengl_renderer();
    if (!renderer) return false;
    renderer->initialize();
    if (!renderer->start()) {
        drop_renderer(renderer, false);
        return false;
    }
    // push_states is tried last, so a missing renderer or version string fails with nothing
    // pushed. Its success also shows that the state stacks exist, and it protects the host's state
    // while programs and textures are built.
    if (!has_text(renderer->get_renderer_string(nullptr)) || !has_text(renderer->get_version_string()) ||
        !renderer->push_states()) {
        drop_renderer(renderer, true);
        return false;
    }
    s.renderer = renderer;
    s.camera = new Camera();
    s.camera->add_ref();
    // A program that fails to build does not fail init: each draw function tests the one it needs
    // and answers false without it.
    s.program_a = make_program(renderer, PROGRAM_A_VS, PROGRAM_A_PS);
    s.program_b = make_program(renderer, PROGRAM_B_VS, PROGRAM_B_PS);
    // Covers the fonts created before init; later ones are handled by font_texture.
    for (OsdFontEntry* e : osd_fonts())
        if (e->font) e->font->stbttf_build_font_texture(renderer, 0);
    renderer->pop_states();
    s.initialised = true;
    return true;
}

bool yv_osd_gl_terminate() {
    OsdGlState& s = gl_state();
    if (!s.initialised) return true;
    Renderer* renderer = s.renderer;
    // Fonts, programs and camera are released with the renderer, so they go before it is dropped.
    // The font list is shared, so the Vulkan path loses its fonts here too.
    osd_delete_all_fonts(renderer);
    release_program(renderer, &s.program_a);
    release_program(renderer, &s.program_b);
    if (s.camera) s.camera->release(renderer);
    s.camera = nullptr;
    drop_renderer(renderer, true);
    s.renderer = nullptr;
    s.initialised = false;
    s.begun = false;
    return true;
}

void yv_osd_gl_render_begin(int x, int y, int width, int height, const float* clear_color) {
    OsdGlState& s = gl_state();
    // A second begin before the end is ignored; otherwise it would overwrite the saved host values
    // with the overlay's own.
    if (!s.initialised || s.begun) return;
    Renderer* r = s.renderer;
    if (!r->push_states()) return;
    s.begun = true;
    // Clearing obeys the scissor rectangle, so the optional clear below stays inside the given
    // area.
    r->set_scissor_test_state(true);
    r->set_viewport_and_scissor(nullptr, x, y, width, height);
    for (int i = 0; i < 3; ++i) {
        // Zeroed first, so a query that writes nothing reads as disabled.
        s.enables[i] = 0;
        r->get_render_state_1i(SAVED_ENABLES[i], &s.enables[i]);
    }
    // When the host already has blending on, its own factors stay in force; they are set only when
    // blending is switched on here.
    if (!s.enables[BLEND]) {
        r->enable_render_state("GL_BLEND");
        r->set_blending_factors(BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA);
    }
    if (s.enables[DEPTH_TEST]) r->disable_render_state("GL_DEPTH_TEST");
    if (s.enables[CULL_FACE]) r->disable_render_state("GL_CULL_FACE");
    // Read before the draw calls bind programs, textures and buffers of their own.
    for (int i = 0; i < 5; ++i) {
        s.bindings[i] = 0;
        r->get_render_state_1i(SAVED_BINDINGS[i], &s.bindings[i]);
    }
    // A null colour skips the clear and leaves the host's picture under the text.
    if (clear_color) r->clear_color_buffer_4f(clear_color[0], clear_color[1], clear_color[2], clear_color[3]);
}

void yv_osd_gl_render_end() {
    OsdGlState& s = gl_state();
    if (!s.initialised || !s.begun) return;
    // Cleared at once, so a second end without a new begin does nothing.
    s.begun = false;
    Renderer* r = s.renderer;
    r->pop_states();
    r->texture_2d_bind_id_current_unit(static_cast<unsigned>(s.bindings[TEXTURE_2D]));
    r->bind_index_buffer_id(static_cast<unsigned>(s.bindings[ELEMENT_ARRAY_BUFFER]));
    r->bind_vertex_buffer_id(static_cast<unsigned>(s.bindings[ARRAY_BUFFER]));
    r->bind_vertex_array_id(static_cast<unsigned>(s.bindings[VERTEX_ARRAY]));
    r->gpu_program_bind_by_id(static_cast<unsigned>(s.bindings[PROGRAM]));
    // Undoes just what render_begin switched: culling and depth test come back on if they were on,
    // and blending goes off if it was off.
    if (s.enables[CULL_FACE]) r->enable_render_state("GL_CULL_FACE");
    if (s.enables[DEPTH_TEST]) r->enable_render_state("GL_DEPTH_TEST");
    if (!s.enables[BLEND]) r->disable_render_state("GL_BLEND");
}

bool yv_osd_gl_draw_all_fonts(int width, int height) {
    OsdGlState& s = gl_state();
    if (!s.initialised || !s.program_a) return false;
    Renderer* r = s.renderer;
    camera_set_up(s, width, height, true);
    r->set_depth_test_state(false);
    r->set_blending_state(true);
    // Purely additive: glyph colour is added to the background, so text can brighten but not
    // darken it.
    r->set_blending_factors(BLEND_ONE, BLEND_ONE);
    s.program_a->bind(r);
    // The shader takes only width and height from this, for its shift to the centre. They must
    // match the sizes given to the camera, or the text would be displaced.
    s.program_a->set_uniform_4f(r, "qvn3d_Viewport", 0.0f, 0.0f, float(width), float(height));
    for (OsdFontEntry* e : osd_fonts())
        if (e->font) draw_font(r, e->font);
    r->set_blending_state(false);
    r->gpu_program_unbind_v2(nullptr);
    return true;
}

// Sets no blend state, so what render_begin or an earlier draw left applies. Program B stays bound
// afterwards, until render_end gives the host's program back.
bool yv_osd_gl_draw_font(int font_id, int width, int height) {
    OsdGlState& s = gl_state();
    OsdFontEntry* e = osd_find_font(font_id);
    if (!s.initialised || !e || !e->font || !s.program_b) return false;
    Renderer* r = s.renderer;
    camera_set_up(s, width, height, false);
    s.program_b->bind(r);
    s.program_b->set_uniform_4f(r, "qvn3d_Viewport", 0.0f, 0.0f, float(width), float(height));
    draw_font(r, e->font);
    return true;
}

} // extern "C"
