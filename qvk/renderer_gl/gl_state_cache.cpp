#include "qvk/renderer_gl/gl_state_cache.h"

#include "qvk/renderer_gl/gl_function_table.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <iterator>

namespace qvk {

namespace {

// Row c is the engine's code c.
constexpr GLenum BLEND_FACTORS[] = {
    GL_ZERO,
    GL_ONE,
    GL_SRC_ALPHA,
    GL_ONE_MINUS_DST_ALPHA,
    GL_ONE_MINUS_DST_COLOR,
    GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_COLOR,
    GL_DST_ALPHA,
    GL_SRC_COLOR,
    GL_ONE_MINUS_SRC_COLOR,
    GL_CONSTANT_COLOR,
    GL_ONE_MINUS_CONSTANT_COLOR,
    GL_CONSTANT_ALPHA,
    GL_ONE_MINUS_CONSTANT_ALPHA,
    GL_SRC_ALPHA_SATURATE,
};
constexpr GLenum DEPTH_FUNCS[] = {GL_NEVER,  GL_LESS,  GL_LEQUAL,   GL_GREATER,
                                  GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS};

template <size_t N> GLenum code_to_gl(const GLenum (&table)[N], int code, GLenum otherwise) {
    return code >= 0 && static_cast<size_t>(code) < N ? table[code] : otherwise;
}

// The first code of a GL enum; `otherwise` for an enum not in the table.
template <size_t N> int32_t gl_to_code(const GLenum (&table)[N], unsigned value, int32_t otherwise) {
    for (size_t code = 0; code < N; ++code)
        if (table[code] == value) return static_cast<int32_t>(code);
    return otherwise;
}

void gl_switch(GLenum state, bool enabled) {
    if (enabled)
        glEnable(state);
    else
        glDisable(state);
}

} // namespace

unsigned GlStateCache::gl_depth_func(int code, unsigned otherwise) {
    return code_to_gl(DEPTH_FUNCS, code, otherwise);
}

unsigned GlStateCache::gl_blend_factor(int code, unsigned otherwise) {
    return code_to_gl(BLEND_FACTORS, code, otherwise);
}

int32_t GlStateCache::bound_texture(uint64_t unit) const {
    return unit < num_texture_units_ && bound_textures_ ? bound_textures_[unit] : 0;
}

// --- doors ------------------------------------------------------------------------------------

void GlStateCache::depth_test_set(bool enabled) {
    depth_test_ = enabled;
    gl_switch(GL_DEPTH_TEST, enabled);
}

void GlStateCache::depth_mask_set(bool enabled) {
    depth_mask_ = enabled;
    glDepthMask(enabled ? GL_TRUE : GL_FALSE);
}

void GlStateCache::depth_func_set(int code) {
    depth_func_ = code;
    glDepthFunc(code_to_gl(DEPTH_FUNCS, code, GL_LESS));
}

void GlStateCache::blend_set(bool enabled) {
    blend_ = enabled;
    gl_switch(GL_BLEND, enabled);
}

void GlStateCache::blend_factors_set(int source, int destination) {
    blend_src_factor_ = source;
    blend_dst_factor_ = destination;
    glBlendFunc(code_to_gl(BLEND_FACTORS, source, GL_ONE), code_to_gl(BLEND_FACTORS, destination, GL_ONE));
}

void GlStateCache::scissor_test_set(bool enabled) {
    scissor_test_ = enabled;
    gl_switch(GL_SCISSOR_TEST, enabled);
}

void GlStateCache::cull_face_set(bool enabled) {
    gl_switch(GL_CULL_FACE, enabled);
}

void GlStateCache::viewport_set(int x, int y, int width, int height) {
    glViewport(x, y, width, height);
}

void GlStateCache::scissor_set(int x, int y, int width, int height) {
    glScissor(x, y, width, height);
}

void GlStateCache::framebuffer_bind(unsigned target, unsigned framebuffer) {
    if (gl_functions_.glBindFramebuffer != nullptr) gl_functions_.glBindFramebuffer(target, framebuffer);
}

void GlStateCache::program_use(unsigned name, GpuProgramData* program) {
    current_program_id_ = name;
    current_program_ = program;
    if (gl_functions_.glUseProgram != nullptr) gl_functions_.glUseProgram(name);
}

void GlStateCache::active_texture_set(uint64_t unit) {
    active_texture_unit_ = unit;
    if (gl_functions_.glActiveTexture != nullptr)
        gl_functions_.glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
}

void GlStateCache::texture_bind(unsigned target, unsigned name) {
    if (active_texture_unit_ < num_texture_units_ && bound_textures_)
        bound_textures_[active_texture_unit_] = static_cast<int32_t>(name);
    glBindTexture(target, name);
}

void GlStateCache::texture_bind_unit(uint64_t unit, unsigned target, unsigned name) {
    active_texture_set(unit);
    texture_bind(target, name);
}

void GlStateCache::line_width_set(float width) {
    line_width_ = width;
    glLineWidth(width);
}

void GlStateCache::line_stipple_set(int factor, uint16_t pattern) {
    line_stipple_factor_ = factor;
    line_stipple_pattern_ = pattern;
    glLineStipple(factor, pattern);
}

void GlStateCache::texture_forget(unsigned name) {
    for (uint64_t u = 0; u < num_texture_units_ && bound_textures_; ++u)
        if (bound_textures_[u] == static_cast<int32_t>(name)) bound_textures_[u] = 0;
}

// --- outside the doors ------------------------------------------------------------------------

void GlStateCache::after_foreign_gl(const GlForeignChanges& changes) {
    if (changes.blend) blend_ = *changes.blend;
    if (changes.blend_source)
        blend_src_factor_ = gl_to_code(BLEND_FACTORS, *changes.blend_source, blend_src_factor_);
    if (changes.blend_destination)
        blend_dst_factor_ = gl_to_code(BLEND_FACTORS, *changes.blend_destination, blend_dst_factor_);
    if (changes.depth_test) depth_test_ = *changes.depth_test;
    if (changes.scissor_test) scissor_test_ = *changes.scissor_test;
    if (changes.program) {
        current_program_id_ = *changes.program;
        current_program_ = nullptr;
    }
    if (changes.active_texture_unit) active_texture_unit_ = *changes.active_texture_unit;
    if (changes.texture && active_texture_unit_ < num_texture_units_ && bound_textures_)
        bound_textures_[active_texture_unit_] = static_cast<int32_t>(*changes.texture);
}

// --- life -------------------------------------------------------------------------------------

bool GlStateCache::reset() {
    depth_test_ = true;
    depth_mask_ = true;
    stencil_test_ = false;
    scissor_test_ = false;
    blend_ = false;
    dither_ = true;
    blend_src_factor_ = 1;
    blend_dst_factor_ = 1;
    depth_func_ = 1;
    current_program_id_ = 0;
    current_program_ = nullptr;
    line_stipple_factor_ = 1;
    line_stipple_pattern_ = 0xF0F0;
    line_width_ = 1.0f;
    return true;
}

bool GlStateCache::alloc_texture_units(uint64_t max_size, uint64_t unit_count) {
    max_texture_size_ = max_size;
    num_texture_units_ = unit_count;
    bound_textures_ = unit_count > 0 ? std::make_unique<int32_t[]>(unit_count) : nullptr;
    active_texture_unit_ = 0;
    return true;
}

} // namespace qvk
