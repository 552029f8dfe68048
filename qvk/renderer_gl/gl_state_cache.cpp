#include "qvk/renderer_gl/gl_state_cache.h"

namespace qvk {

bool GlStateCache::reset() {
    depth_test = true;
    depth_mask = true;
    stencil_test = false;
    scissor_test = false;
    blend = false;
    dither = true;
    blend_src_factor = 1;
    blend_dst_factor = 1;
    depth_func = 1;
    current_program_id = 0;
    current_program = nullptr;
    line_stipple_factor = 1;
    line_stipple_pattern = 0xF0F0;
    line_width = 1.0f;
    return true;
}

bool GlStateCache::alloc_texture_units(uint64_t max_size, uint64_t unit_count) {
    max_texture_size = max_size;
    num_texture_units = unit_count;
    bound_textures = unit_count > 0 ? std::make_unique<int32_t[]>(unit_count) : nullptr;
    active_texture_unit = 0;
    return true;
}

} // namespace qvk
