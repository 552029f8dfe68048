// RendererOpenGL: the state switches of two-pass shadow mapping (a depth
// pass from the light, a lighting pass comparing against its depth texture)
// and the texture matrix that carries eye space into the light's depth map.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "qvk/gpu/gpu_program_data.h"
#include "qvk/gpu/gpu_render_target.h"
#include "qvk/math/mat4.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace qvk {

namespace {

// The renderer's depth-function codes (set_depth_func) that the passes set.
constexpr int DEPTH_CODE_LESS = 1;
constexpr int DEPTH_CODE_EQUAL = 5;

// Core profiles lack GL_DEPTH_TEXTURE_MODE (and GL_LUMINANCE): setting it
// there only raises GL_INVALID_ENUM.
void compare_mode_set(bool compare, GLenum depth_mode, bool compatibility) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, compare ? GL_COMPARE_R_TO_TEXTURE : GL_NONE);
    if (!compare) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    if (compatibility) glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, depth_mode);
}

} // namespace

// Culling by shadow-pass mode: 0 off, 1 back faces, 2 front faces; any other
// value leaves culling as it is. The rasterizer state's record follows.
void RendererOpenGL::shadow_cull_by_mode(int mode) {
    if (mode < 0 || mode > 2) return;
    state_.current_rasterizer_state.culling_enabled = mode != 0;
    state_cache.cull_face_set(mode != 0);
    if (mode == 0) return;
    glCullFace(mode == 1 ? GL_BACK : GL_FRONT);
    state_.current_rasterizer_state.cull_face = mode; // the record's codes: 1 back, 2 front
}

bool RendererOpenGL::compatibility_context() const {
    if (limits_.gl_major_version < 3 || (limits_.gl_major_version == 3 && limits_.gl_minor_version == 0))
        return true;
    if (limits_.gl_major_version == 3 && limits_.gl_minor_version == 1)
        return gl_has_extension("GL_ARB_compatibility");
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    return (mask & GL_CONTEXT_CORE_PROFILE_BIT) == 0;
}

// Makes `unit` active with `texture` bound on GL_TEXTURE_2D, keeping the
// renderer's unit bookkeeping true, so its later binds are not skipped or
// misdirected. False for a unit past the context's.
bool RendererOpenGL::shadow_unit_valid(int unit) {
    if (unit >= 0 && static_cast<uint64_t>(unit) < state_cache.num_texture_units() &&
        gl_functions.glActiveTexture != nullptr)
        return true;
    renderer_tracef_warning("shadow maps - texture unit %d is out of range", unit);
    return false;
}

bool RendererOpenGL::shadow_unit_bind(int unit, unsigned texture) {
    if (!shadow_unit_valid(unit)) return false;
    state_cache.texture_bind_unit(static_cast<uint64_t>(unit), GL_TEXTURE_2D, texture);
    return true;
}

bool RendererOpenGL::shadow_map_pass_begin() {
    return shadow_map_pass_begin_v2(1);
}

bool RendererOpenGL::shadow_map_pass_begin_v2(int cull_mode) {
    state_cache.blend_set(false);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    state_cache.depth_test_set(true);
    state_cache.depth_mask_set(true);
    state_cache.depth_func_set(DEPTH_CODE_LESS);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    shadow_cull_by_mode(cull_mode);
    return true;
}

bool RendererOpenGL::shadow_map_pass_end() {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    state_cache.depth_func_set(DEPTH_CODE_LESS);
    shadow_cull_by_mode(0);
    return true;
}

bool RendererOpenGL::shadow_map_pass_end_v2(int cull_mode) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    state_cache.depth_func_set(DEPTH_CODE_LESS);
    shadow_cull_by_mode(cull_mode);
    return true;
}

mat4 RendererOpenGL::shadow_texture_matrix(const mat4& light_projection, const mat4& light_view) const {
    mat4 bias;
    bias.init_scale(0.5f, 0.5f, 0.5f);
    bias.set_translate(0.5f, 0.5f, 0.5f);
    mat4 inverse_view = state_cache.view_matrix();
    inverse_view.inverse();
    return bias.concat(light_projection).concat(light_view).concat(inverse_view);
}

bool RendererOpenGL::shadow_map_lighting_pass_begin(GpuRenderTarget* depth_target, int unit,
                                                    const mat4& light_projection, const mat4& light_view,
                                                    GpuProgramData* program) {
    state_cache.depth_test_set(true);
    state_cache.depth_mask_set(false);
    state_cache.depth_func_set(DEPTH_CODE_EQUAL);
    if (depth_target == nullptr) return true;
    if (program != nullptr) {
        const mat4 texture_matrix = shadow_texture_matrix(light_projection, light_view);
        program->set_uniform_4x4f("qvn3d_TextureMatrix", texture_matrix.ptr());
    }
    if (!shadow_unit_bind(unit, depth_target->gl_get_depth_texture())) return false;
    compare_mode_set(true, GL_LUMINANCE, compatibility_context());
    return true;
}

bool RendererOpenGL::shadow_map_lighting_pass_end(GpuRenderTarget* target, int unit) {
    if (target != nullptr && shadow_unit_valid(unit) &&
        shadow_unit_bind(unit, static_cast<unsigned>(gl_texture_get_bound_2d_id(gl_functions, unit))))
        compare_mode_set(false, GL_NONE, false);
    state_cache.depth_test_set(true);
    state_cache.depth_mask_set(true);
    state_cache.depth_func_set(DEPTH_CODE_LESS);
    return true;
}

bool RendererOpenGL::shadow_compare_mode_switch(GpuRenderTarget* target, int unit, bool compare) {
    if (target == nullptr || !shadow_unit_valid(unit)) return false;
    const auto depth = target->gl_get_depth_texture();
    const auto previous = static_cast<unsigned>(gl_texture_get_bound_2d_id(gl_functions, unit));
    if (!shadow_unit_bind(unit, depth)) return false;
    compare_mode_set(compare, GL_RED, compatibility_context());
    if (previous != depth) shadow_unit_bind(unit, previous);
    return true;
}

bool RendererOpenGL::shadow_map_enable_compare_mode(GpuRenderTarget* target, int unit) {
    return shadow_compare_mode_switch(target, unit, true);
}

bool RendererOpenGL::shadow_map_disable_compare_mode(GpuRenderTarget* target, int unit) {
    return shadow_compare_mode_switch(target, unit, false);
}

} // namespace qvk
