#pragma once
// Shader stages. The codes index the per-stage tables of the GPU program
// data and are passed to renderer plug-ins, so they never change.
#include "qvk/api.h"

namespace qvk {

enum GPU_SHADER_TYPE : int {
    GPU_SHADER_TYPE_VERTEX = 0,
    GPU_SHADER_TYPE_PIXEL = 1,
    GPU_SHADER_TYPE_GEOMETRY = 2,
    GPU_SHADER_TYPE_TESS_CONTROL = 3,
    GPU_SHADER_TYPE_TESS_EVALUATION = 4,
    GPU_SHADER_TYPE_COMPUTE = 5,
    GPU_SHADER_TYPE_MESH = 6,
    GPU_SHADER_TYPE_TASK = 7,
    GPU_SHADER_TYPE_RAY_GENERATION = 8,
    GPU_SHADER_TYPE_ANY_HIT = 9,
    GPU_SHADER_TYPE_CLOSEST_HIT = 10,
    GPU_SHADER_TYPE_MISS = 11,
    GPU_SHADER_TYPE_INTERSECTION = 12,
    GPU_SHADER_TYPE_NONE = 13,
    GPU_SHADER_TYPE_D3D_EFFECT = 14,
};

// Short stage names of stages 0 to 5 ("Vertex" or "vertex", ...); any other
// stage gives "".
QVK_API const char* Shader_Type_To_String(GPU_SHADER_TYPE type, bool capitalised);

} // namespace qvk
