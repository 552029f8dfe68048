#pragma once
// The plain records geometry is made of. The renderer reads arrays of them as
// vertex and index data, so their sizes and field orders are fixed.
#include <cstdint>

#include "qvk/api.h"
#include "qvk/math/vec.h"

namespace qvk {

// One interleaved vertex: position, texture coordinate 0, normal, colour.
struct QVK_API Vertex {
    vec4 position;
    vec4 uv0;
    vec4 normal;
    vec4 color;
};
static_assert(sizeof(Vertex) == 64, "the interleaved layout is 64 bytes per vertex");

struct QVK_API VertexParticle {
    vec4 position;
    vec4 velocity;
    vec4 normal;
    vec4 color;
};
static_assert(sizeof(VertexParticle) == 64);

struct QVK_API Vertex_32 {
    float f[8] = {};
};
static_assert(sizeof(Vertex_32) == 32);

struct QVK_API Vertex_64 {
    float f[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1};
};
static_assert(sizeof(Vertex_64) == 64);

struct QVK_API Vertex_PhysXCloth {
    float f[16] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
};
static_assert(sizeof(Vertex_PhysXCloth) == 64);

struct QVK_API FaceU16 {
    uint16_t a = 0, b = 0, c = 0;
};
static_assert(sizeof(FaceU16) == 6, "16-bit faces are sent to the GPU as they are");

struct QVK_API FaceU32 {
    uint32_t a = 0, b = 0, c = 0;
};
static_assert(sizeof(FaceU32) == 12, "32-bit faces are sent to the GPU as they are");

} // namespace qvk
