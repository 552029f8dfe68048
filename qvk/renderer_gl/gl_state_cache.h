#pragma once
// The renderer's mirror of the GL state it sets itself, so that it can skip
// calls that would change nothing and answer reads without asking GL.
//
// A mirrored value is only trusted while its bit is in `known` and while this
// mirror is the one that last wrote GL state in the process. Anything that
// changes GL state behind the mirror's back must drop that trust: a context
// switch, a second renderer writing the same context, a host's own GL calls,
// a glPopAttrib. The value fields always follow the last setter call; only the
// skipping depends on `known`.
#include "qvk/api.h"
#include "qvk/math/mat4.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace qvk {

class GpuProgramData;

// Parts of the GL state that a mirror can vouch for.
enum STATE_MIRROR : uint32_t {
    STATE_MIRROR_DEPTH_TEST = 1u << 0,
    STATE_MIRROR_DEPTH_MASK = 1u << 1,
    STATE_MIRROR_STENCIL_TEST = 1u << 2,
    STATE_MIRROR_SCISSOR_TEST = 1u << 3,
    STATE_MIRROR_BLEND = 1u << 4,
    STATE_MIRROR_DITHER = 1u << 5,
    STATE_MIRROR_BLEND_FUNC = 1u << 6,
    STATE_MIRROR_DEPTH_FUNC = 1u << 7,
    STATE_MIRROR_LINE_WIDTH = 1u << 8,
    STATE_MIRROR_LINE_STIPPLE = 1u << 9,
    // The renderer's current rasterizer record.
    STATE_MIRROR_CULL_ENABLE = 1u << 10,
    STATE_MIRROR_CULL_FACE = 1u << 11,
    STATE_MIRROR_FRONT_FACE = 1u << 12,
    STATE_MIRROR_POLYGON_MODE = 1u << 13,
    STATE_MIRROR_POLYGON_OFFSET_FILL = 1u << 14,
    STATE_MIRROR_POLYGON_OFFSET = 1u << 15,
    // What set_default_render_states sends to GL.
    STATE_MIRROR_DEFAULTS = STATE_MIRROR_DEPTH_TEST | STATE_MIRROR_DEPTH_MASK | STATE_MIRROR_STENCIL_TEST |
                            STATE_MIRROR_SCISSOR_TEST | STATE_MIRROR_BLEND | STATE_MIRROR_DITHER |
                            STATE_MIRROR_BLEND_FUNC | STATE_MIRROR_DEPTH_FUNC | STATE_MIRROR_CULL_ENABLE |
                            STATE_MIRROR_CULL_FACE | STATE_MIRROR_FRONT_FACE | STATE_MIRROR_POLYGON_MODE |
                            STATE_MIRROR_POLYGON_OFFSET_FILL | STATE_MIRROR_POLYGON_OFFSET,
};

// Which mirror last wrote GL state; 0 when none can be trusted. One word for
// the whole process: a mirror that finds another id here stops trusting itself.
// Internal to the library (read on every mirrored setter, so not exported:
// a hidden symbol is one load, an exported one two).
extern std::atomic<uint64_t> gl_state_mirror_owner;

// Every mirror stops trusting what it holds. To be called whenever the current
// GL context changes or GL state was changed outside the renderer.
QVK_API void gl_state_cache_forget_all();

struct QVK_API GlStateCache {
    GlStateCache();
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

    // STATE_MIRROR bits whose values GL is known to hold; none until the
    // default states are set.
    uint32_t known = 0;
    const uint64_t mirror_id;
    // Identity of the context the mirror was filled on, as far as it was last
    // seen (GL_VERSION's text pointer, which each context owns); null = none.
    const void* context_tag = nullptr;

    // Everything but the texture table and the matrices back to its default.
    // The caller sends the same defaults to GL (set_default_render_states), so
    // the mirror trusts them afterwards; GL's line width and stipple are not
    // among them and stay unknown.
    bool reset();
    // Replaces the texture table by `unit_count` zeroed entries.
    bool alloc_texture_units(uint64_t max_size, uint64_t unit_count);

    // The trust operations below are for the library's own renderer code
    // (they read the library-internal owner word).

    // Makes this mirror the process's writer; when another one was, nothing
    // it holds is trusted any more.
    void claim() {
        if (gl_state_mirror_owner.load(std::memory_order_relaxed) != mirror_id) take_over();
    }
    void invalidate() { known = 0; }
    // Drops the mirror's trust when the current context is not the one it saw.
    void note_context(const void* tag) {
        if (tag == context_tag) return;
        invalidate();
        context_tag = tag;
    }
    void forget(uint32_t bits) { known &= ~bits; }
    bool is_known(uint32_t bits) const { return (known & bits) == bits; }

    // True when this mirror may vouch that GL holds what `bits` cover.
    bool trusted(uint32_t bits) const {
        return gl_state_mirror_owner.load(std::memory_order_relaxed) == mirror_id && is_known(bits);
    }
    // True when GL is known to hold `value` for `bit` (the setter can return).
    template <class T> bool holds(uint32_t bit, const T& field, T value) const {
        return trusted(bit) && field == value;
    }
    // Records `value` for `bit` as what GL is about to be sent.
    template <class T> void record(uint32_t bit, T& field, T value) {
        claim();
        field = value;
        known |= bit;
    }
    // Records `value` for `bit`; true when GL already held it, so the caller
    // can skip the GL call. The check comes first and writes nothing, which
    // keeps the redundant case down to a few loads.
    template <class T> bool update(uint32_t bit, T& field, T value) {
        if (trusted(bit) && field == value) return true;
        claim();
        field = value;
        known |= bit;
        return false;
    }
    template <class T, class U>
    bool update(uint32_t bit, T& first, T first_value, U& second, U second_value) {
        if (trusted(bit) && first == first_value && second == second_value) return true;
        claim();
        first = first_value;
        second = second_value;
        known |= bit;
        return false;
    }

private:
    void take_over();
};

} // namespace qvk
