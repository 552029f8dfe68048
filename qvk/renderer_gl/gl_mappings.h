#pragma once
// The engine-to-GL translations of the drawing road: one table per mapping,
// each answered by a function so that the families and their tests share it.
#include "qvk/api.h"
#include "qvk/assets/pixel_format.h"
#include "qvk/gpu/renderer_enums.h"

#include <cstdint>

namespace qvk {

class RendererOpenGL;

// --- geometry (renderer_opengl_geometry.cpp)
// GL draw mode of a primitive type; GL_TRIANGLES outside the table.
QVK_API unsigned gl_primitive_mode(int type);
// Whether the mode exists on a core profile (GL_QUADS and GL_QUAD_STRIP do not).
QVK_API bool gl_primitive_mode_is_core(unsigned mode);
// GL usage of a BUFFER_OBJECT_USAGE; GL_STATIC_DRAW outside the table.
QVK_API unsigned gl_buffer_usage(int usage);
// Whether the current context offers the compatibility profile, cached per
// context (the answer of a context never changes).
QVK_API bool gl_current_context_is_compatibility();

// --- GPU buffers (renderer_opengl_gpu_buffers.cpp)
// GL target of a GPU_BUFFER_TYPE; 0 outside the table.
QVK_API unsigned gl_buffer_target(int type);
// GL barrier bits of the engine's barrier flags (0x2000 alone: all).
QVK_API unsigned gl_barrier_bits_from_engine_flags(unsigned flags);
// OR of the GL bits of the barrier names found in the text.
QVK_API unsigned gl_barrier_bits_from_names(const char* text);
// OR of the GL map-range bits of the access names found in the text.
QVK_API unsigned gl_map_range_bits_from_names(const char* text);
// GL access of a map access name (GL_WRITE_ONLY unless read-write or read-only).
QVK_API unsigned gl_map_access_from_name(const char* name);

// --- textures (renderer_opengl_textures.cpp)
struct GlPixelFormat {
    unsigned internal_format;
    unsigned pixels;
    unsigned type;
    // 1 = 8-bit pixel map, 2 = float pixel map, 0 = no source (storage only).
    int source;
};
// GL target of a TEXTURE_TYPE; GL_TEXTURE_2D outside the table.
QVK_API unsigned gl_texture_target(int type);
// The upload row of a pixel format (any unknown format: RGBA 8-bit storage).
QVK_API GlPixelFormat gl_texture_pixel_format(PIXEL_FORMAT format);
// Bytes of one pixel as uploaded.
QVK_API uint64_t gl_texture_pixel_size(PIXEL_FORMAT format);
// Row alignment for a row of n pixels (8, 4, 2 or 1).
QVK_API int gl_row_alignment(uint64_t n);

// --- render targets (renderer_opengl_render_targets.cpp)
// The formats of texture attachments (2D, rectangle, multisampled, cube).
QVK_API GlPixelFormat gl_render_target_format(PIXEL_FORMAT format);
// Internal format of a colour renderbuffer.
QVK_API unsigned gl_render_target_renderbuffer_format(PIXEL_FORMAT format);
// Whether the internal format holds integers (such a blit must be GL_NEAREST).
QVK_API bool gl_internal_format_is_integer(unsigned internal_format);

} // namespace qvk
