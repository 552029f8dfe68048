#pragma once
// The renderer's record of the GL state it sets itself, and the one way that
// state is set: each door calls GL and records in one step, and code outside
// the doors that changed GL (the GUI back-end, bitmap fonts, a host's own GL)
// says what it left through after_foreign_gl. Nothing else writes the record.
//
// It is a record, not a filter. Doors send to GL every time: GL state also
// changes behind the renderer (the host's own GL calls, another context made
// current through EGL, the GUI and vector-drawing back-ends writing raw GL, a
// glPopAttrib), so a skip on "GL already holds this" would go stale, and
// Mesa drops a redundant change itself at about the cost of the check.
//
// Depth functions and blend factors are recorded as the engine's codes (row
// numbers of the tables in gl_state_cache.cpp), as the setters take them; a
// code past its table is kept as given while GL gets the table's default.
#include "qvk/api.h"
#include "qvk/math/mat4.h"
#include "qvk/renderer_gl/gl_function_table.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>

namespace qvk {

class GpuProgramData;

// What code outside the doors left in GL; a field left empty was not touched.
// Blend factors are GL's enums here. Culling is kept in the renderer's
// rasterizer record (RendererOpenGL::after_foreign_gl takes it there).
struct GlForeignChanges {
    std::optional<bool> blend;
    std::optional<unsigned> blend_source;
    std::optional<unsigned> blend_destination;
    std::optional<bool> depth_test;
    std::optional<bool> scissor_test;
    // GL name of the program in use; the record's program then is none.
    std::optional<unsigned> program;
    std::optional<uint64_t> active_texture_unit;
    // GL name bound on the active unit.
    std::optional<unsigned> texture;
    std::optional<bool> cull_face;
};

// Row c of a table is the engine's code c. Kept out of the exported class so
// that the setters read them without a trip through the symbol table.
namespace gl_state_codes {
inline constexpr GLenum BLEND_FACTORS[] = {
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
inline constexpr GLenum DEPTH_FUNCS[] = {GL_NEVER,  GL_LESS,  GL_LEQUAL,   GL_GREATER,
                                         GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS};
} // namespace gl_state_codes

class QVK_API GlStateCache {
public:
    // The table whose entries the doors newer than GL 1.1 call; it must
    // outlive the cache (both are members of one renderer).
    explicit GlStateCache(const GlFunctionTable& gl_functions) : gl_functions_(gl_functions) {}
    GlStateCache(const GlStateCache&) = delete;
    GlStateCache& operator=(const GlStateCache&) = delete;

    // --- what the record holds
    bool depth_test() const { return depth_test_; }
    bool depth_mask() const { return depth_mask_; }
    bool stencil_test() const { return stencil_test_; }
    bool scissor_test() const { return scissor_test_; }
    bool blend() const { return blend_; }
    bool dither() const { return dither_; }
    int32_t blend_src_factor() const { return blend_src_factor_; }
    int32_t blend_dst_factor() const { return blend_dst_factor_; }
    int32_t depth_func() const { return depth_func_; }
    uint32_t current_program_id() const { return current_program_id_; }
    GpuProgramData* current_program() const { return current_program_; }
    uint64_t max_texture_size() const { return max_texture_size_; }
    uint64_t num_texture_units() const { return num_texture_units_; }
    uint64_t active_texture_unit() const { return active_texture_unit_; }
    // GL name recorded on a unit; 0 for none and for a unit past the count.
    int32_t bound_texture(uint64_t unit) const;
    int32_t line_stipple_factor() const { return line_stipple_factor_; }
    uint16_t line_stipple_pattern() const { return line_stipple_pattern_; }
    float line_width() const { return line_width_; }
    const mat4& projection_matrix() const { return projection_matrix_; }
    const mat4& view_matrix() const { return view_matrix_; }

    // --- doors: GL and the record in one step (inline: they sit on every
    // setter's path, which may add no more than a call to raw GL)
    void depth_test_set(bool enabled) {
        depth_test_ = enabled;
        gl_switch(GL_DEPTH_TEST, enabled);
    }
    void depth_mask_set(bool enabled) {
        depth_mask_ = enabled;
        glDepthMask(enabled ? GL_TRUE : GL_FALSE);
    }
    void depth_func_set(int code) {
        depth_func_ = code;
        glDepthFunc(gl_depth_func(code, GL_LESS));
    }
    void blend_set(bool enabled) {
        blend_ = enabled;
        gl_switch(GL_BLEND, enabled);
    }
    void blend_factors_set(int source, int destination) {
        blend_src_factor_ = source;
        blend_dst_factor_ = destination;
        glBlendFunc(gl_blend_factor(source, GL_ONE), gl_blend_factor(destination, GL_ONE));
    }
    void scissor_test_set(bool enabled) {
        scissor_test_ = enabled;
        gl_switch(GL_SCISSOR_TEST, enabled);
    }
    void cull_face_set(bool enabled) { gl_switch(GL_CULL_FACE, enabled); }
    void viewport_set(int x, int y, int width, int height) { glViewport(x, y, width, height); }
    void scissor_set(int x, int y, int width, int height) { glScissor(x, y, width, height); }
    // GL_FRAMEBUFFER, GL_READ_FRAMEBUFFER or GL_DRAW_FRAMEBUFFER.
    void framebuffer_bind(unsigned target, unsigned framebuffer) {
        if (gl_functions_.glBindFramebuffer != nullptr) gl_functions_.glBindFramebuffer(target, framebuffer);
    }
    // `program` is the record of `name` when there is one, else null.
    void program_use(unsigned name, GpuProgramData* program) {
        current_program_id_ = name;
        current_program_ = program;
        if (gl_functions_.glUseProgram != nullptr) gl_functions_.glUseProgram(name);
    }
    void active_texture_set(uint64_t unit) {
        active_texture_unit_ = unit;
        if (gl_functions_.glActiveTexture != nullptr)
            gl_functions_.glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    }
    // On the active unit.
    void texture_bind(unsigned target, unsigned name) {
        if (active_texture_unit_ < num_texture_units_ && bound_textures_)
            bound_textures_[active_texture_unit_] = static_cast<int32_t>(name);
        glBindTexture(target, name);
    }
    void texture_bind_unit(uint64_t unit, unsigned target, unsigned name) {
        active_texture_set(unit);
        texture_bind(target, name);
    }
    void line_width_set(float width) {
        line_width_ = width;
        glLineWidth(width);
    }
    void line_stipple_set(int factor, uint16_t pattern) {
        line_stipple_factor_ = factor;
        line_stipple_pattern_ = pattern;
        glLineStipple(factor, pattern);
    }
    // Matrices are the renderer's own (the fixed pipeline gets them only when
    // asked), so these record alone.
    void projection_matrix_set(const mat4& matrix) { projection_matrix_ = matrix; }
    void view_matrix_set(const mat4& matrix) { view_matrix_ = matrix; }
    // A deleted texture is on no unit any more (GL unbinds it from the
    // current context's units); also for a name the renderer stops showing.
    void texture_forget(unsigned name);

    // Records what code outside the doors left in GL.
    void after_foreign_gl(const GlForeignChanges& changes);

    // Everything but the texture table and the matrices back to its default
    // (the caller sends the same defaults to GL: set_default_render_states).
    bool reset();
    // Replaces the texture table by `unit_count` zeroed entries.
    bool alloc_texture_units(uint64_t max_size, uint64_t unit_count);

    // The GL enum of an engine code, `otherwise` past the table.
    static unsigned gl_depth_func(int code, unsigned otherwise) {
        return code >= 0 && static_cast<size_t>(code) < std::size(gl_state_codes::DEPTH_FUNCS)
                   ? gl_state_codes::DEPTH_FUNCS[code]
                   : otherwise;
    }
    static unsigned gl_blend_factor(int code, unsigned otherwise) {
        return code >= 0 && static_cast<size_t>(code) < std::size(gl_state_codes::BLEND_FACTORS)
                   ? gl_state_codes::BLEND_FACTORS[code]
                   : otherwise;
    }

private:
    // The first code of a GL enum; `otherwise` for one not in the table.
    template <size_t N>
    static int32_t gl_to_code(const GLenum (&table)[N], unsigned value, int32_t otherwise) {
        for (size_t code = 0; code < N; ++code)
            if (table[code] == value) return static_cast<int32_t>(code);
        return otherwise;
    }
    static void gl_switch(GLenum state, bool enabled) {
        if (enabled)
            glEnable(state);
        else
            glDisable(state);
    }

    const GlFunctionTable& gl_functions_;
    bool depth_test_ = true;
    bool depth_mask_ = true;
    bool stencil_test_ = false;
    bool scissor_test_ = false;
    bool blend_ = false;
    bool dither_ = true;
    int32_t blend_src_factor_ = 1;
    int32_t blend_dst_factor_ = 1;
    int32_t depth_func_ = 1;
    uint32_t current_program_id_ = 0;
    GpuProgramData* current_program_ = nullptr;
    uint64_t max_texture_size_ = 0;
    uint64_t num_texture_units_ = 0;
    uint64_t active_texture_unit_ = 0;
    std::unique_ptr<int32_t[]> bound_textures_; // GL name per unit, 0 = none
    int32_t line_stipple_factor_ = 1;
    uint16_t line_stipple_pattern_ = 0xF0F0;
    float line_width_ = 1.0f;
    mat4 projection_matrix_;
    mat4 view_matrix_;
};

} // namespace qvk
