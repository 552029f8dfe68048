#pragma once
// Enumerations that the renderer interface passes by value. Their numbers are
// shared with renderer plug-ins built on their own, so they never change.

#include <cstdint>

namespace qvk {

// Which graphics API a renderer drives; 0 until the renderer sets its kind.
enum QVK_API3D : std::int32_t {
    QVK_API3D_NONE = 0,
    QVK_API3D_OPENGL = 1,
    QVK_API3D_VULKAN = 5,
    // The third API kind: textures go through Renderer::texture_upload_v2.
    QVK_API3D_OTHER = 12,
};

// How a geometry store is drawn; a value outside 1 to 11 draws triangles.
enum PRIMITIVE_TYPE : std::int32_t {
    PRIMITIVE_TYPE_TRIANGLES = 0,
    PRIMITIVE_TYPE_TRIANGLE_STRIP = 1,
    PRIMITIVE_TYPE_LINES = 2,
    PRIMITIVE_TYPE_LINE_STRIP = 3,
    PRIMITIVE_TYPE_LINE_LOOP = 4,
    PRIMITIVE_TYPE_LINES_ADJACENCY = 5,
    PRIMITIVE_TYPE_LINE_STRIP_ADJACENCY = 6,
    PRIMITIVE_TYPE_PATCHES = 7,
    PRIMITIVE_TYPE_POINTS = 8,
    PRIMITIVE_TYPE_TRIANGLE_FAN = 9,
    PRIMITIVE_TYPE_QUADS = 10,
    PRIMITIVE_TYPE_QUAD_STRIP = 11,
};

enum GPU_BUFFER_TYPE : std::int32_t {
    GPU_BUFFER_TYPE_VERTEX_BUFFER = 0,
    GPU_BUFFER_TYPE_INDEX_BUFFER = 1,
    GPU_BUFFER_TYPE_PIXEL_UNPACK_BUFFER = 2,
    GPU_BUFFER_TYPE_UNIFORM_BUFFER = 3,
    GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER = 4,
    GPU_BUFFER_TYPE_ATOMIC_COUNTER_BUFFER = 5,
    GPU_BUFFER_TYPE_TEXTURE_BUFFER = 6,
};

enum BUFFER_OBJECT_USAGE : std::int32_t {
    BUFFER_OBJECT_USAGE_STATIC_DRAW = 1,
    BUFFER_OBJECT_USAGE_STATIC_READ = 2,
    BUFFER_OBJECT_USAGE_STATIC_COPY = 3,
    BUFFER_OBJECT_USAGE_DYNAMIC_DRAW = 4,
    BUFFER_OBJECT_USAGE_DYNAMIC_READ = 5,
    BUFFER_OBJECT_USAGE_DYNAMIC_COPY = 6,
    BUFFER_OBJECT_USAGE_STREAM_DRAW = 7,
    BUFFER_OBJECT_USAGE_STREAM_READ = 8,
    BUFFER_OBJECT_USAGE_STREAM_COPY = 9,
};

// Any other value is taken as linear.
enum SAMPLER_FILTERING_MODE : std::int32_t {
    SAMPLER_FILTERING_MODE_NEAREST = 1,
    SAMPLER_FILTERING_MODE_LINEAR = 2,
    SAMPLER_FILTERING_MODE_TRILINEAR = 3,
};

// Any other value clamps to the edge.
enum SAMPLER_ADDRESSING_MODE : std::int32_t {
    SAMPLER_ADDRESSING_MODE_REPEAT = 1,
    SAMPLER_ADDRESSING_MODE_CLAMP_TO_EDGE = 2,
    SAMPLER_ADDRESSING_MODE_MIRRORED_REPEAT = 3,
    SAMPLER_ADDRESSING_MODE_CLAMP_TO_BORDER = 4,
};

// Any other value reads and writes.
enum DATA_ACCESS_TYPE : std::int32_t {
    DATA_ACCESS_TYPE_WRITE_ONLY = 1,
    DATA_ACCESS_TYPE_READ_ONLY = 2,
    DATA_ACCESS_TYPE_READ_WRITE = 3,
};

} // namespace qvk
