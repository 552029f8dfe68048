/*
 * Gives a new render target its id and default name, and stores the Direct3D 12 settings in the
 * record without calling the graphics API.
 */
#include "qvk/gpu/gpu_render_target.h"

#include "qvk/core/id_generator.h"
#include "qvk/math/vec.h"

#include <cstdio>

namespace qvk {

GpuRenderTarget::GpuRenderTarget() : id(GenId()) {
    // The id is already set by the initializer list, so a target with id 7 is named
    // GpuRenderTarget_7.
    std::snprintf(name, sizeof(name), "GpuRenderTarget_%d", id);
}

std::uint32_t GpuRenderTarget::gl_get_color_texture(std::uint64_t index) const {
    // The index is unsigned, so a negative argument becomes a huge value and fails this one
    // comparison as well.
    return index < GPU_RENDER_TARGET_MAX_COLORS ? gl.color_textures[index] : 0;
}

bool GpuRenderTarget::d3d12_set_color_handle_index(std::uint64_t index, std::uint64_t value) {
    if (index >= GPU_RENDER_TARGET_MAX_COLORS) return false;
    d3d12.color_handle_indices[index] = value;
    return true;
}

bool GpuRenderTarget::d3d12_set_depth_handle_index(std::uint64_t value) {
    d3d12.depth_handle_index = value;
    return true;
}

bool GpuRenderTarget::d3d12_set_optimized_clear_color(const vec4& color) {
    d3d12.clear_color[0] = color.x;
    d3d12.clear_color[1] = color.y;
    d3d12.clear_color[2] = color.z;
    d3d12.clear_color[3] = color.w;
    return true;
}

bool GpuRenderTarget::d3d12_set_texture_update_options(unsigned a, unsigned b) {
    d3d12.texture_update_options[0] = a;
    d3d12.texture_update_options[1] = b;
    return true;
}

} // namespace qvk
