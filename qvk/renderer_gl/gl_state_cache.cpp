#include "qvk/renderer_gl/gl_state_cache.h"

#include <GL/gl.h>

namespace qvk {

std::atomic<uint64_t> gl_state_mirror_owner{0};

namespace {

uint64_t next_mirror_id() {
    // 0 is "no owner", so ids start at 1.
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

void gl_state_cache_forget_all() {
    gl_state_mirror_owner.store(0, std::memory_order_relaxed);
}

GlStateCache::GlStateCache() : mirror_id(next_mirror_id()) {}

void GlStateCache::take_over() {
    known = 0;
    gl_state_mirror_owner.store(mirror_id, std::memory_order_relaxed);
}

bool GlStateCache::reset() {
    claim();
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
    known = STATE_MIRROR_DEFAULTS;
    context_tag = glGetString(GL_VERSION);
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
