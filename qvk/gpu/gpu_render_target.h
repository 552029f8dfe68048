#pragma once
// An off-screen render target. The renderer's render-target table owns every
// one; the renderer's initialisation operations fill the part of its API.

#include "qvk/api.h"
#include "qvk/math/math_fwd.h"
#include "qvk/assets/pixel_format.h"

#include <cstdint>

namespace qvk {

constexpr std::uint64_t GPU_RENDER_TARGET_MAX_COLORS = 8;

// Names and API enums of the OpenGL objects; all zero until the renderer
// creates them.
struct QVK_API GpuRenderTargetDataGL {
    std::uint32_t framebuffer = 0;
    std::uint32_t texture_target = 0;
    std::uint8_t rectangle = 0;
    std::uint32_t color_render_buffers[GPU_RENDER_TARGET_MAX_COLORS] = {};
    std::uint64_t num_color_render_buffers = 0;
    std::uint32_t depth_render_buffer = 0;
    std::uint32_t color_textures[GPU_RENDER_TARGET_MAX_COLORS] = {};
    // Free for the renderer; the OpenGL renderer counts its colour textures here.
    std::uint64_t num_color_textures = 0;
    // The first colour texture, or the 2D-array texture of a layered target.
    std::uint32_t main_color_texture = 0;
    std::uint32_t color_filter = 0;
    std::uint32_t color_wrap = 0;
    std::uint32_t color_internal_format = 0;
    std::uint32_t color_pixel_format = 0;
    std::uint32_t color_pixel_type = 0;
    std::uint32_t depth_internal_format = 0;
    std::uint32_t depth_cube_texture = 0;
    std::uint32_t color_cube_texture = 0;
    std::uint32_t depth_texture = 0;
    std::uint32_t depth_filter = 0;
    std::uint32_t depth_wrap = 0;
};

struct QVK_API GpuRenderTargetDataD3D12 {
    std::uint64_t color_handle_indices[GPU_RENDER_TARGET_MAX_COLORS] = {};
    std::uint32_t texture_update_options[2] = {1, 0};
    std::uint64_t depth_handle_index = 0;
    std::uint64_t reserved_array0[8] = {};
    std::uint64_t reserved_array1[8] = {};
    std::uint64_t reserved0 = 0;
    std::uint64_t reserved1 = 0;
    float clear_color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

struct QVK_API GpuRenderTargetDataVK {
    void* data = nullptr;
};

class QVK_API GpuRenderTarget {
public:
    GpuRenderTarget();
    ~GpuRenderTarget() = default;
    GpuRenderTarget(const GpuRenderTarget&) = default;
    GpuRenderTarget& operator=(const GpuRenderTarget&) = default;

    int getid() const { return id; }

    // 0 for an attachment beyond the last.
    std::uint32_t gl_get_color_texture(std::uint64_t index) const;
    std::uint32_t gl_get_depth_texture() const { return gl.depth_texture; }
    std::uint32_t gl_get_depth_cube_texture() const { return gl.depth_cube_texture; }
    std::uint32_t gl_get_color_cube_texture() const { return gl.color_cube_texture; }

    // False (and nothing stored) for a slot beyond the last.
    bool d3d12_set_color_handle_index(std::uint64_t index, std::uint64_t value);
    bool d3d12_set_depth_handle_index(std::uint64_t value);
    bool d3d12_set_optimized_clear_color(const vec4& color);
    bool d3d12_set_texture_update_options(unsigned a, unsigned b);

    char name[128] = {};
    int id = 0;
    std::uint64_t num_colors = 1;
    int width = 0;
    int height = 0;
    std::uint64_t layers = 0;
    PIXEL_FORMAT pixel_format = static_cast<PIXEL_FORMAT>(0);
    int samples = 0;
    bool depth_as_render_buffer = true;
    bool linear_filtering = true;
    bool clamp_to_edge = true;
    bool mipmaps = false;
    GpuRenderTargetDataGL gl;
    GpuRenderTargetDataD3D12 d3d12;
    GpuRenderTargetDataVK vk;
};

} // namespace qvk
