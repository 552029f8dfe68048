/*
 * Holds the parts of the GL state record that are not inline: texture lookups, changes reported
 * from outside, and resets. Nothing here calls GL; these functions only bring the record into line
 * with what GL holds or is about to be given.
 */
#include "qvk/renderer_gl/gl_state_cache.h"

namespace qvk {

int32_t GlStateCache::bound_texture(uint64_t unit) const {
    // The null test covers the time before alloc_texture_units has made a table.
    return unit < num_texture_units_ && bound_textures_ ? bound_textures_[unit] : 0;
}

void GlStateCache::texture_forget(unsigned name) {
    // The loop does not stop at the first match, since one texture may be bound on several units.
    for (uint64_t u = 0; u < num_texture_units_ && bound_textures_; ++u)
        if (bound_textures_[u] == static_cast<int32_t>(name)) bound_textures_[u] = 0;
}

// --- outside the doors ------------------------------------------------------------------------

void GlStateCache::after_foreign_gl(const GlForeignChanges& changes) {
    if (changes.blend) blend_ = *changes.blend;
    // GL enums are turned back into table rows: GL_SRC_ALPHA becomes 2. An enum outside the table
    // leaves the previous code in place.
    if (changes.blend_source)
        blend_src_factor_ =
            gl_to_code(gl_state_codes::BLEND_FACTORS, *changes.blend_source, blend_src_factor_);
    if (changes.blend_destination)
        blend_dst_factor_ =
            gl_to_code(gl_state_codes::BLEND_FACTORS, *changes.blend_destination, blend_dst_factor_);
    if (changes.depth_test) depth_test_ = *changes.depth_test;
    if (changes.scissor_test) scissor_test_ = *changes.scissor_test;
    if (changes.program) {
        current_program_id_ = *changes.program;
        // Only a GL name was reported, so the old program pointer would no longer match it.
        current_program_ = nullptr;
    }
    // The unit must be recorded before the texture, which is filed under the unit active after the
    // foreign code ran.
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
    // Row 1 of the depth table is GL_LESS, and row 1 of the blend table, used for both factors
    // above, is GL_ONE.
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
    // make_unique zeroes the array, so each unit starts with no texture.
    bound_textures_ = unit_count > 0 ? std::make_unique<int32_t[]>(unit_count) : nullptr;
    // Unit 0 fits any non-empty table, whereas the old index could lie past the end of a smaller
    // one.
    active_texture_unit_ = 0;
    return true;
}

} // namespace qvk
