// RendererOpenGL: depth, blending, colour mask, render states by name, the
// rasterizer state, polygon offset, lines, vendor states, finish and flush,
// and push and pop of the whole state.
//
// Every setter sends to GL on every call; the state the renderer records goes
// through the doors of `state_cache` (see gl_state_cache.h for why nothing is
// skipped).
#include "qvk/renderer_gl/renderer_opengl.h"

#include "qvk/math/vec.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <iterator>
#include <string_view>

namespace qvk {

namespace {

// --- code tables ---------------------------------------------------------------------

constexpr GLenum BLEND_EQUATIONS[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                                      GL_MAX};

// Uses a renderer code as an index into a table of GL enums and answers `otherwise` for a code
// outside it. N comes from the array itself, so adding an entry widens the accepted range. With
// the five blend equations, code 4 gives GL_MAX, while 5 and -1 give the fallback.
template <size_t N> GLenum code_to_gl(const GLenum (&table)[N], int code, GLenum otherwise) {
    return code >= 0 && static_cast<size_t>(code) < N ? table[code] : otherwise;
}

// Serves both the cull face and the polygon-mode face. Any code but 1 and 2, 0 included, means
// both faces; as a cull face that drops every polygon while points and lines still draw.
GLenum face_to_gl(int code) {
    return code == 1 ? GL_BACK : code == 2 ? GL_FRONT : GL_FRONT_AND_BACK;
}

GLenum polygon_mode_to_gl(int code) {
    return code == 0 ? GL_POINT : code == 1 ? GL_LINE : GL_FILL;
}

// Goes straight to GL, past state_cache, so no record changes here.
void gl_switch(GLenum state, bool enabled) {
    if (enabled)
        glEnable(state);
    else
        glDisable(state);
}

// --- render states by name ------------------------------------------------------------

struct RenderStateRow {
    const char* name;
    GLenum state;
};

// Rows are found by name, so their order is free, but a name must appear once because the first
// match wins. Fixed-function rows such as GL_LIGHTING are valid only in a compatibility context;
// elsewhere GL answers GL_INVALID_ENUM and changes nothing.
constexpr RenderStateRow RENDER_STATES[] = {
    {"GL_CLIP_DISTANCE0", GL_CLIP_DISTANCE0},
    {"GL_CLIP_DISTANCE1", GL_CLIP_DISTANCE1},
    {"GL_CLIP_DISTANCE2", GL_CLIP_DISTANCE2},
    {"GL_CLIP_DISTANCE3", GL_CLIP_DISTANCE3},
    {"GL_CULL_FACE", GL_CULL_FACE},
    {"GL_BLEND", GL_BLEND},
    {"GL_DEPTH_TEST", GL_DEPTH_TEST},
    {"GL_SCISSOR_TEST", GL_SCISSOR_TEST},
    {"GL_DEPTH_BOUNDS_TEST_EXT", GL_DEPTH_BOUNDS_TEST_EXT},
    {"GL_POLYGON_OFFSET_FILL", GL_POLYGON_OFFSET_FILL},
    {"GL_DITHER", GL_DITHER},
    {"GL_STENCIL_TEST", GL_STENCIL_TEST},
    {"GL_TEXTURE_2D", GL_TEXTURE_2D},
    {"GL_PROGRAM_POINT_SIZE", GL_PROGRAM_POINT_SIZE},
    {"GL_CONSERVATIVE_RASTERIZATION_INTEL", GL_CONSERVATIVE_RASTERIZATION_INTEL},
    {"GL_CONSERVATIVE_RASTERIZATION_NV", GL_CONSERVATIVE_RASTERIZATION_NV},
    {"GL_MULTISAMPLE", GL_MULTISAMPLE},
    {"GL_SAMPLE_ALPHA_TO_COVERAGE", GL_SAMPLE_ALPHA_TO_COVERAGE},
    {"GL_SAMPLE_ALPHA_TO_ONE", GL_SAMPLE_ALPHA_TO_ONE},
    {"GL_POINT_SPRITE", GL_POINT_SPRITE},
    {"GL_TEXTURE_CUBE_MAP_SEAMLESS", GL_TEXTURE_CUBE_MAP_SEAMLESS},
    {"GL_LIGHTING", GL_LIGHTING},
    {"GL_LIGHT0", GL_LIGHT0},
    {"GL_LIGHT1", GL_LIGHT1},
    {"GL_LIGHT2", GL_LIGHT2},
    {"GL_LIGHT3", GL_LIGHT3},
};
// Doubles as the "not found" answer of the lookups below.
constexpr size_t NUM_RENDER_STATES = sizeof(RENDER_STATES) / sizeof(RENDER_STATES[0]);

// Compares whole names, case included. It is constexpr so that the same search can run at compile
// time for the fixed rows below and at run time for a caller's name.
constexpr size_t render_state_row(std::string_view name) {
    for (size_t row = 0; row < NUM_RENDER_STATES; ++row)
        if (name == RENDER_STATES[row].name) return row;
    // One past the last row: a caller must test for it before indexing the table.
    return NUM_RENDER_STATES;
}

// Resolved while compiling, so the setters that use these two rows index the table without a
// search.
constexpr size_t ROW_DEPTH_BOUNDS_TEST = render_state_row("GL_DEPTH_BOUNDS_TEST_EXT");
constexpr size_t ROW_POLYGON_OFFSET_FILL = render_state_row("GL_POLYGON_OFFSET_FILL");
// Renaming or removing either row stops the build here instead of letting a setter read past the
// table.
static_assert(ROW_DEPTH_BOUNDS_TEST < NUM_RENDER_STATES && ROW_POLYGON_OFFSET_FILL < NUM_RENDER_STATES);

// The null test has to come first, since building a string_view from a null pointer is undefined.
// Null then counts as an unknown name.
size_t render_state_find(const char* name) {
    return name != nullptr ? render_state_row(name) : NUM_RENDER_STATES;
}

// The matrix stacks that push_states saves: every matrix the renderer loads.
constexpr GLenum PUSHED_MATRIX_MODES[] = {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE};

struct StackDepthQuery {
    GLenum depth;
    GLenum maximum;
    const char* name;
};
// Has to cover the attribute stack and every mode in PUSHED_MATRIX_MODES: a mode added there needs
// a row here, or push_states would push it without checking for room.
constexpr StackDepthQuery PUSHED_STACKS[] = {
    {GL_ATTRIB_STACK_DEPTH, GL_MAX_ATTRIB_STACK_DEPTH, "attribute"},
    {GL_PROJECTION_STACK_DEPTH, GL_MAX_PROJECTION_STACK_DEPTH, "projection matrix"},
    {GL_MODELVIEW_STACK_DEPTH, GL_MAX_MODELVIEW_STACK_DEPTH, "model-view matrix"},
    {GL_TEXTURE_STACK_DEPTH, GL_MAX_TEXTURE_STACK_DEPTH, "texture matrix"},
};

// A query that GL refuses leaves the variable untouched, so the answer is then 0. If both queries
// of a stack failed, push_states would compare 0 >= 0 and treat the stack as full.
GLint gl_integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

// --- helpers -------------------------------------------------------------------------------

bool RendererOpenGL::gl_context_required(const char* operation) {
    // glGetString answers null through the dispatch's no-op table when nothing
    // is current, and costs far less than asking EGL.
    if (glGetString(GL_VERSION) != nullptr) return true;
    renderer_tracef_warning("%s() - no current OpenGL context", operation);
    return false;
}



// --- colour mask, depth and blending -------------------------------------------------------------

bool RendererOpenGL::set_color_mask_state(bool enabled) {
    // The mask applies to colour clears as well as to drawing, so with false a glClear leaves the
    // colour buffer as it was.
    const GLboolean value = enabled ? GL_TRUE : GL_FALSE;
    glColorMask(value, value, value, value);
    return true;
}

bool RendererOpenGL::set_color_mask(bool r, bool g, bool b, bool a) {
    glColorMask(r ? GL_TRUE : GL_FALSE, g ? GL_TRUE : GL_FALSE, b ? GL_TRUE : GL_FALSE,
                a ? GL_TRUE : GL_FALSE);
    return true;
}

// Only code 1 selects the upper-left origin or the zero-to-one depth range; any other value
// selects GL's default. False means the entry point is absent and nothing was changed.
bool RendererOpenGL::set_clip_control(int origin, int depth_mode) {
    if (gl_functions.glClipControl == nullptr) return false;
    gl_functions.glClipControl(origin == 1 ? GL_UPPER_LEFT : GL_LOWER_LEFT,
                               depth_mode == 1 ? GL_ZERO_TO_ONE : GL_NEGATIVE_ONE_TO_ONE);
    return true;
}

// GL clamps both values to 0..1. z_near may be larger than z_far, which reverses the depth
// mapping.
bool RendererOpenGL::set_depth_range(float z_near, float z_far) {
    if (gl_functions.glDepthRangef == nullptr) return false;
    gl_functions.glDepthRangef(z_near, z_far);
    return true;
}

// Takes effect at the next depth clear. shadow_map_pass_begin_v2 sets the clear depth to 1 itself,
// so a value set here does not outlast a shadow pass.
bool RendererOpenGL::set_clear_depth(float depth) {
    if (gl_functions.glClearDepthf == nullptr) return false;
    gl_functions.glClearDepthf(depth);
    return true;
}

// The bounds are compared with the depth already stored at the pixel, not with the fragment's own,
// and only while set_depth_bounds_test_state has the test on. GL refuses zmin greater than zmax.
bool RendererOpenGL::set_depth_bounds(float zmin, float zmax) {
    if (gl_functions.glDepthBoundsEXT == nullptr) return false;
    gl_functions.glDepthBoundsEXT(static_cast<double>(zmin), static_cast<double>(zmax));
    return true;
}

bool RendererOpenGL::set_depth_bounds_test_state(bool enabled) {
    gl_switch(RENDER_STATES[ROW_DEPTH_BOUNDS_TEST].state, enabled);
    return true;
}

// Switching the test off also stops depth writes, whatever the depth mask says. To write depth
// unconditionally, keep the test on and use a function that passes.
bool RendererOpenGL::set_depth_test_state(bool enabled) {
    state_cache.depth_test_set(enabled);
    return true;
}

// The mask gates depth clears too, which is why the shadow depth pass turns it on before its
// glClear.
bool RendererOpenGL::set_depth_mask_state(bool enabled) {
    state_cache.depth_mask_set(enabled);
    return true;
}

bool RendererOpenGL::set_depth_func(int func) {
    // The code is kept as given (9 stays 9) while GL gets GL_LESS.
    state_cache.depth_func_set(func);
    return true;
}

bool RendererOpenGL::set_blending_state(bool enabled) {
    state_cache.blend_set(enabled);
    return true;
}

bool RendererOpenGL::set_blending_factors(int source, int destination) {
    state_cache.blend_factors_set(source, destination);
    return true;
}

// Code 2 gives GL_FUNC_REVERSE_SUBTRACT; a code outside 0..4 falls back to addition. With GL_MIN
// and GL_MAX (3 and 4) the blend factors have no effect.
bool RendererOpenGL::set_blending_equation(int equation) {
    if (gl_functions.glBlendEquation == nullptr) return false;
    gl_functions.glBlendEquation(code_to_gl(BLEND_EQUATIONS, equation, GL_FUNC_ADD));
    return true;
}

// Matters only while a blend factor refers to the constant colour.
bool RendererOpenGL::set_blending_color(const vec4& color) {
    if (gl_functions.glBlendColor == nullptr) return false;
    gl_functions.glBlendColor(color.x, color.y, color.z, color.w);
    return true;
}

// --- render states by name --------------------------------------------------------------------

void RendererOpenGL::enable_render_state(const char* state_name) {
    const size_t row = render_state_find(state_name);
    if (row == NUM_RENDER_STATES) {
        // The null name is replaced because passing null to %s is undefined.
        renderer_tracef_warning("enable_render_state() - unknown render state: %s",
                                state_name ? state_name : "(null)");
        return;
    }
    gl_switch(RENDER_STATES[row].state, true);
}

void RendererOpenGL::disable_render_state(const char* state_name) {
    const size_t row = render_state_find(state_name);
    if (row == NUM_RENDER_STATES) {
        renderer_tracef_warning("disable_render_state() - unknown render state: %s",
                                state_name ? state_name : "(null)");
        return;
    }
    gl_switch(RENDER_STATES[row].state, false);
}

// --- rasterizer state ------------------------------------------------------------------------

bool RendererOpenGL::rasterizer_state_set_cull_face_state(bool enabled) {
    // Like most of the rasterizer setters, this only fills the pending record; GL sees it at the
    // next rasterizer_state_apply.
    state_.pending_rasterizer_state.culling_enabled = enabled;
    return true;
}

bool RendererOpenGL::rasterizer_state_set_cull_face(int face) {
    // Stored as a code and translated on apply: 1 back, 2 front, anything else both.
    state_.pending_rasterizer_state.cull_face = face;
    return true;
}

bool RendererOpenGL::rasterizer_state_set_front_face(bool counter_clockwise) {
    // Decides which winding counts as front, so flipping it makes the same cull_face remove the
    // opposite triangles.
    state_.pending_rasterizer_state.front_face_ccw = counter_clockwise;
    return true;
}

bool RendererOpenGL::rasterizer_state_set_polygon_mode(int face, int mode) {
    // Core profiles accept only both faces for glPolygonMode, so there the face code must be
    // something other than 1 or 2.
    state_.pending_rasterizer_state.polygon_face = face;
    state_.pending_rasterizer_state.polygon_mode = mode;
    return true;
}

bool RendererOpenGL::rasterizer_state_set_polygon_offset_state(bool enabled) {
    state_.pending_rasterizer_state.polygon_offset_enabled = enabled;
    return true;
}

bool RendererOpenGL::rasterizer_state_set_polygon_offset(float factor, float units) {
    // Unlike its neighbours, this setter also sends the values at once. They are kept in the
    // pending record as well, so the next apply repeats them instead of restoring older ones.
    state_.pending_rasterizer_state.polygon_offset_factor = factor;
    state_.pending_rasterizer_state.polygon_offset_units = units;
    glPolygonOffset(factor, units);
    return true;
}

void RendererOpenGL::after_foreign_gl(const GlForeignChanges& changes) {
    state_cache.after_foreign_gl(changes);
    // The rasterizer record lives outside state_cache and has to be updated separately. The test
    // asks whether a change was reported, not whether culling is on, so a reported false is
    // recorded too.
    if (changes.cull_face) state_.current_rasterizer_state.culling_enabled = *changes.cull_face;
}

// Every field of the pending record, every time: GL may hold anything by now.
bool RendererOpenGL::rasterizer_state_apply() {
    // The pending record is not cleared by applying it: the next apply sends the same values plus
    // whatever the setters changed since.
    const Renderer_Rasterizer_State& wanted = state_.pending_rasterizer_state;
    state_cache.cull_face_set(wanted.culling_enabled);
    glCullFace(face_to_gl(wanted.cull_face));
    glFrontFace(wanted.front_face_ccw ? GL_CCW : GL_CW);
    glPolygonMode(face_to_gl(wanted.polygon_face), polygon_mode_to_gl(wanted.polygon_mode));
    gl_switch(GL_POLYGON_OFFSET_FILL, wanted.polygon_offset_enabled);
    glPolygonOffset(wanted.polygon_offset_factor, wanted.polygon_offset_units);
    // The current record keeps codes, not GL enums: a cull_face of 7 is recorded as 7 while GL
    // culls both faces. Shadow passes change only this record, so applying again brings back the
    // pending culling.
    state_.current_rasterizer_state.culling_enabled = wanted.culling_enabled;
    state_.current_rasterizer_state.cull_face = wanted.cull_face;
    state_.current_rasterizer_state.front_face_ccw = wanted.front_face_ccw;
    state_.current_rasterizer_state.polygon_face = wanted.polygon_face;
    state_.current_rasterizer_state.polygon_mode = wanted.polygon_mode;
    state_.current_rasterizer_state.polygon_offset_enabled = wanted.polygon_offset_enabled;
    state_.current_rasterizer_state.polygon_offset_factor = wanted.polygon_offset_factor;
    state_.current_rasterizer_state.polygon_offset_units = wanted.polygon_offset_units;
    return true;
}

// --- polygon offset, lines and vendor states --------------------------------------------------------

bool RendererOpenGL::set_polygon_offset(float factor, float units) {
    // Touches neither rasterizer record, so the next rasterizer_state_apply replaces these values
    // with the pending ones.
    glPolygonOffset(factor, units);
    return true;
}

bool RendererOpenGL::set_polygon_offset_fill_state(bool enabled) {
    // Holds until the next rasterizer_state_apply, which sets the same switch from the pending
    // record.
    gl_switch(RENDER_STATES[ROW_POLYGON_OFFSET_FILL].state, enabled);
    return true;
}

// The width test is written as a negation so that NaN, which compares false with everything, is
// refused along with zero and negative widths; isfinite catches infinity.
bool RendererOpenGL::set_line_width(float width) {
    // GL refuses these and keeps its width, so the record must not take them.
    if (!(width > 0.0f) || !std::isfinite(width)) {
        renderer_tracef_warning("set_line_width() - invalid width %f", static_cast<double>(width));
        return false;
    }
    state_cache.line_width_set(width);
    return true;
}

bool RendererOpenGL::set_line_stipple(int factor, int pattern) {
    // Only the low 16 bits form the pattern: 0x1F0F0 becomes 0xF0F0.
    const auto bits = static_cast<uint16_t>(pattern);
    state_cache.line_stipple_set(factor, bits);
    return true;
}

bool RendererOpenGL::get_subpixel_precision_bias_bits_nv(int* x_bits, int* y_bits, int* max_bits) {
    // Null outputs are allowed and skipped. The others are zeroed before the extension check, so a
    // false return still leaves defined values.
    int* outputs[] = {x_bits, y_bits, max_bits};
    for (int* out : outputs)
        if (out != nullptr) *out = 0;
    // Without the extension each query would leave a GL_INVALID_ENUM for the
    // next error check to find.
    if (!is_extension_supported("GL_NV_conservative_raster")) return false;
    // Must stay in the order of `outputs`, since the loop pairs the two arrays by index.
    constexpr GLenum QUERIES[] = {GL_SUBPIXEL_PRECISION_BIAS_X_BITS_NV, GL_SUBPIXEL_PRECISION_BIAS_Y_BITS_NV,
                                  GL_MAX_SUBPIXEL_PRECISION_BIAS_BITS_NV};
    for (size_t i = 0; i < 3; ++i)
        if (outputs[i] != nullptr) glGetIntegerv(QUERIES[i], outputs[i]);
    return true;
}

bool RendererOpenGL::set_subpixel_precision_bias_nv(unsigned x_bits, unsigned y_bits) {
    if (gl_functions.glSubpixelPrecisionBiasNV == nullptr) return false;
    gl_functions.glSubpixelPrecisionBiasNV(x_bits, y_bits);
    return true;
}

// --- whole-state operations -----------------------------------------------------------------------

bool RendererOpenGL::finish() {
    if (!gl_context_required("finish")) return false;
    // Blocks until GL has completed every earlier command, whereas flush only makes sure they will
    // complete in finite time.
    glFinish();
    return true;
}

bool RendererOpenGL::flush() {
    if (!gl_context_required("flush")) return false;
    glFlush();
    return true;
}

// All checks come before the first push, so a refusal leaves GL and state_pushes_ untouched. Each
// true return needs one pop_states.
bool RendererOpenGL::push_states() {
    if (!gl_context_required("push_states")) return false;
    if (!gl_is_compatibility_context()) {
        renderer_tracef_warning("push_states() - a core profile context has no attribute or matrix stacks");
        return false;
    }
    // A full stack would refuse the push and leave the matching pop to undo
    // someone else's.
    for (const StackDepthQuery& stack : PUSHED_STACKS) {
        // Each stack gets one push, so any depth below the maximum is enough. Matrix stacks count
        // their current matrix: with a maximum of 2, depth 1 has room and depth 2 does not.
        if (gl_integer(stack.depth) >= gl_integer(stack.maximum)) {
            renderer_tracef_warning("push_states() - the %s stack is full", stack.name);
            return false;
        }
    }
    // Read before the loop below, which changes the matrix mode.
    const GLint mode = gl_integer(GL_MATRIX_MODE);
    // Kept as an index: GL_TEXTURE2 gives 2.
    const GLint unit = gl_integer(GL_ACTIVE_TEXTURE) - GL_TEXTURE0;
    // Comes before the matrix loop so that the saved attributes hold the caller's matrix mode.
    // Attributes do not include the matrices themselves, hence the separate pushes.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    for (GLenum stack : PUSHED_MATRIX_MODES) {
        glMatrixMode(stack);
        glPushMatrix();
    }
    glMatrixMode(static_cast<GLenum>(mode));
    // Recorded only once everything is pushed, so the number of entries equals the number of
    // pushes still to be undone.
    state_pushes_.push_back(unit);
    return true;
}

bool RendererOpenGL::pop_states() {
    if (!gl_context_required("pop_states")) return false;
    // Keeps an unmatched call from underflowing GL's stacks or popping entries that other code
    // pushed.
    if (state_pushes_.empty()) {
        renderer_tracef_warning("pop_states() - nothing was pushed");
        return false;
    }
    // The last push is undone first, so pairs may nest.
    const int unit = state_pushes_.back();
    state_pushes_.pop_back();
    // The texture matrix stack belongs to the unit that was active at the
    // push; glPopAttrib then restores the active unit itself.
    if (gl_functions.glActiveTexture != nullptr) gl_functions.glActiveTexture(GL_TEXTURE0 + unit);
    for (auto it = std::rbegin(PUSHED_MATRIX_MODES); it != std::rend(PUSHED_MATRIX_MODES); ++it) {
        glMatrixMode(*it);
        glPopMatrix();
    }
    // Has to come last: it brings back the matrix mode and active unit that the steps above
    // changed.
    glPopAttrib();
    return true;
}

} // namespace qvk
