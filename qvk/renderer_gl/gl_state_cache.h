#pragma once
// The renderer's record of the GL state it sets itself: each field follows
// the last call of its setter, for the reads that are answered from it.
//
// It is a record, not a filter. Setters send to GL every time: GL state also
// changes behind the renderer (the host's own GL calls, another context made
// current through EGL, the GUI and vector-drawing back-ends writing raw GL, a
// glPopAttrib), so a skip on "GL already holds this" would go stale, and
// Mesa drops a redundant change itself at about the cost of the check.
#include "qvk/api.h"
#include "qvk/math/mat4.h"

#include <cstdint>
#include <memory>

namespace qvk {

class GpuProgramData;

struct QVK_API GlStateCache {
    GlStateCache() = default;
    GlStateCache(const GlStateCache&) = delete;
    GlStateCache& operator=(const GlStateCache&) = delete;

    bool depth_test = true;
    bool depth_mask = true;
    bool stencil_test = false;
    bool scissor_test = false;
    bool blend = false;
    bool dither = true;
    int32_t blend_src_factor = 1;
    int32_t blend_dst_factor = 1;
    int32_t depth_func = 1;
    uint32_t current_program_id = 0;
    GpuProgramData* current_program = nullptr;
    uint64_t max_texture_size = 0;
    uint64_t num_texture_units = 0;
    uint64_t active_texture_unit = 0;
    std::unique_ptr<int32_t[]> bound_textures; // GL name per unit, 0 = none
    int32_t line_stipple_factor = 1;
    uint16_t line_stipple_pattern = 0xF0F0;
    float line_width = 1.0f;
    mat4 projection_matrix;
    mat4 view_matrix;

    // Everything but the texture table and the matrices back to its default
    // (the caller sends the same defaults to GL: set_default_render_states).
    bool reset();
    // Replaces the texture table by `unit_count` zeroed entries.
    bool alloc_texture_units(uint64_t max_size, uint64_t unit_count);
};

} // namespace qvk
