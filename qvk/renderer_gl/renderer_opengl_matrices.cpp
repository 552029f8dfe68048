// RendererOpenGL: projection and view matrices, viewport and scissor, and the
// immediate-mode test draws of the fixed-function pipeline.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "qvk/math/mat4.h"
#include "qvk/math/vec.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace qvk {

namespace {

bool load_fixed_matrix(GLenum mode, const mat4& matrix) {
    glMatrixMode(mode);
    glLoadMatrixf(matrix.ptr());
    return true;
}

// With both matrices at identity, vertex positions are taken as clip coordinates, so x and y from
// -1 to 1 span the viewport. GL_MODELVIEW comes last and stays the matrix mode.
void load_identity_matrices() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

} // namespace

// --- matrices ---------------------------------------------------------------------------------

bool RendererOpenGL::set_projection_matrix(const mat4& matrix, bool load_fixed_pipeline) {
    // The record is set in either case, so get_projection_matrix follows even when GL's own stack
    // is left alone.
    state_cache.projection_matrix_set(matrix);
    if (load_fixed_pipeline) load_fixed_matrix(GL_PROJECTION, matrix);
    return true;
}

const float* RendererOpenGL::get_projection_matrix() {
    return state_cache.projection_matrix().ptr();
}

bool RendererOpenGL::set_view_matrix(const mat4& matrix, bool load_fixed_pipeline) {
    state_cache.view_matrix_set(matrix);
    // GL has no separate view stack: the load replaces whatever model transform the modelview
    // matrix held.
    if (load_fixed_pipeline) load_fixed_matrix(GL_MODELVIEW, matrix);
    return true;
}

const float* RendererOpenGL::get_view_matrix() {
    return state_cache.view_matrix().ptr();
}

// --- viewport and scissor -------------------------------------------------------------------------

bool RendererOpenGL::set_viewport(RendererGpu*, int x, int y, int width, int height) {
    // GL refuses a negative size and keeps its viewport.
    if (width < 0 || height < 0) {
        renderer_tracef_warning("set_viewport() - negative size %d x %d", width, height);
        return false;
    }
    if (!gl_context_required("set_viewport")) return false;
    state_cache.viewport_set(x, y, width, height);
    return true;
}

bool RendererOpenGL::set_scissor(RendererGpu*, int x, int y, int width, int height) {
    if (width < 0 || height < 0) {
        renderer_tracef_warning("set_scissor() - negative size %d x %d", width, height);
        return false;
    }
    state_cache.scissor_set(x, y, width, height);
    return true;
}

bool RendererOpenGL::set_viewport_and_scissor(RendererGpu* gpu, int x, int y, int width, int height) {
    // A refused viewport stops the chain, so the scissor keeps its old box.
    return set_viewport(gpu, x, y, width, height) && set_scissor(gpu, x, y, width, height);
}

bool RendererOpenGL::set_scissor_test_state(bool enabled) {
    state_cache.scissor_test_set(enabled);
    return true;
}

bool RendererOpenGL::get_viewport(RendererGpu*, int* x, int* y, int* width, int* height) {
    GLint viewport[4] = {};
    const bool current = gl_context_required("get_viewport");
    // Asks GL itself, not the record. Without a context the zeros are written to the outputs and
    // the answer is false; null outputs are skipped.
    if (current) glGetIntegerv(GL_VIEWPORT, viewport);
    int* outputs[] = {x, y, width, height};
    for (size_t i = 0; i < 4; ++i)
        if (outputs[i] != nullptr) *outputs[i] = viewport[i];
    return current;
}

const int* RendererOpenGL::get_viewport_ptr() {
    // Called for every object drawn: no context check, but without a context
    // the zeros stay rather than an old viewport.
    for (int32_t& value : state_.viewport_cache)
        value = 0;
    glGetIntegerv(GL_VIEWPORT, state_.viewport_cache);
    // The array belongs to the renderer and the next call overwrites it, so a caller that needs
    // the values longer must copy them.
    return state_.viewport_cache;
}

// --- GL2 test draws ---------------------------------------------------------------------------------

bool RendererOpenGL::render_line_gl2(const vec4& p0, const vec4& c0, const vec4& p1, const vec4& c1) {
    if (!gl_context_required("render_line_gl2")) return false;
    if (!gl_is_compatibility_context()) {
        renderer_tracef_warning("render_line_gl2() - immediate mode needs a compatibility context");
        return false;
    }
    glBegin(GL_LINES);
    // Colour goes before position, as glVertex4f takes the colour current at that moment. No state
    // is saved: the matrices and program in use apply, and the last colour stays current.
    glColor4f(c0.x, c0.y, c0.z, c0.w);
    glVertex4f(p0.x, p0.y, p0.z, p0.w);
    glColor4f(c1.x, c1.y, c1.z, c1.w);
    glVertex4f(p1.x, p1.y, p1.z, p1.w);
    glEnd();
    return true;
}

void RendererOpenGL::render_triangle_gl2(const vec4& p0, const vec4& c0, const vec4& p1, const vec4& c1,
                                         const vec4& p2, const vec4& c2) {
    // push_states logs why when it cannot save the state (no context, core
    // profile, full stacks); the draw would then leave its states behind.
    // Everything changed up to pop_states is put back by GL itself, so it
    // goes around the record's doors.
    if (!push_states()) return;
    // The program in use is no attribute state: put back by hand.
    GLint program = 0;
    // Without glUseProgram the context would not know GL_CURRENT_PROGRAM, so the query is skipped
    // and program stays 0.
    if (gl_functions.glUseProgram != nullptr) glGetIntegerv(GL_CURRENT_PROGRAM, &program);

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Centres a band 200 pixels high: a viewport height of 1080 gives 440, so rows 440 to 639 are
    // drawn. For heights well below 200 the start turns negative, which GL accepts.
    const int band_y = viewport[3] / 2 - 100;
    glViewport(0, band_y, viewport[2], 200);
    // glClear ignores the viewport, so without this box the clear below would wipe the whole
    // target instead of the band.
    glScissor(0, band_y, viewport[2], 200);
    glEnable(GL_SCISSOR_TEST);

    load_identity_matrices();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // The bind and the disable below act on the active unit, so unit 0 is chosen first.
    if (gl_functions.glActiveTexture != nullptr) gl_functions.glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    // Program 0 hands the draw to the fixed pipeline, which uses the glColor and glVertex values.
    if (gl_functions.glUseProgram != nullptr) gl_functions.glUseProgram(0);

    glClearColor(0.4f, 0.3f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    const vec4* vertices[][2] = {{&p0, &c0}, {&p1, &c1}, {&p2, &c2}};
    glBegin(GL_TRIANGLES);
    for (const auto& vertex : vertices) {
        // Only three components are sent, so alpha and w become 1 whatever the arguments hold.
        glColor3f(vertex[1]->x, vertex[1]->y, vertex[1]->z);
        glVertex3f(vertex[0]->x, vertex[0]->y, vertex[0]->z);
    }
    glEnd();

    if (gl_functions.glUseProgram != nullptr) gl_functions.glUseProgram(static_cast<GLuint>(program));
    pop_states();
}

bool RendererOpenGL::render_test_triangle_gl2() {
    if (!gl_context_required("render_test_triangle_gl2")) return false;
    if (!gl_is_compatibility_context()) {
        renderer_tracef_warning("render_test_triangle_gl2() - immediate mode needs a compatibility context");
        return false;
    }
    // Unlike render_triangle_gl2, nothing is saved here: the identity matrices stay loaded after
    // the draw.
    load_identity_matrices();
    struct Vertex {
        float color[4];
        float position[4];
    };
    // The corners reach both bottom corners and the top centre of the viewport; they run clockwise
    // on screen, which counts when face culling is on.
    constexpr Vertex VERTICES[] = {
        {{1, 0, 0, 1}, {-1, -1, 0, 1}},
        {{0, 1, 0, 1}, {0, 1, 0, 1}},
        {{0, 0, 1, 1}, {1, -1, 0, 1}},
    };
    glBegin(GL_TRIANGLES);
    for (const Vertex& vertex : VERTICES) {
        glNormal3f(0.0f, 0.0f, 1.0f);
        glColor4fv(vertex.color);
        glVertex4fv(vertex.position);
    }
    glEnd();
    return true;
}

} // namespace qvk
