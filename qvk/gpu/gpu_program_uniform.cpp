#include "qvk/gpu/gpu_program_uniform.h"

namespace qvk {

int GpuProgramUniform::get_array_width() const {
    switch (code) {
    case GPU_SHADER_UNIFORM_1IV:
    case GPU_SHADER_UNIFORM_2IV:
    case GPU_SHADER_UNIFORM_3IV:
    case GPU_SHADER_UNIFORM_4IV:
        return code - GPU_SHADER_UNIFORM_1IV + 1;
    case GPU_SHADER_UNIFORM_1FV:
    case GPU_SHADER_UNIFORM_2FV:
    case GPU_SHADER_UNIFORM_3FV:
    case GPU_SHADER_UNIFORM_4FV:
        return code - GPU_SHADER_UNIFORM_1FV + 1;
    case GPU_SHADER_UNIFORM_1DV:
    case GPU_SHADER_UNIFORM_2DV:
    case GPU_SHADER_UNIFORM_3DV:
    case GPU_SHADER_UNIFORM_4DV:
        return code - GPU_SHADER_UNIFORM_1DV + 1;
    case GPU_SHADER_UNIFORM_1UI64V:
    case GPU_SHADER_UNIFORM_2UI64V:
    case GPU_SHADER_UNIFORM_3UI64V:
    case GPU_SHADER_UNIFORM_4UI64V:
        return code - GPU_SHADER_UNIFORM_1UI64V + 1;
    default:
        return 0;
    }
}

const float* GpuProgramUniform::get_matrices_f(int* count) const {
    const bool many = array_count > 1 && !fv.empty();
    if (count) *count = many ? array_count : 1;
    if (many) return fv.data();
    return code == GPU_SHADER_UNIFORM_3X3F ? m33f : m44f;
}

const char* gpu_shader_uniform_kind_name(int code) {
    static const char* const names[GPU_SHADER_UNIFORM_NUM_KINDS] = {
        "int",    "ivec2",    "ivec3",     "ivec4",     "int[]",     "ivec2[]",   "ivec3[]", "ivec4[]",
        "float",  "vec2",     "vec3",      "vec4",      "float[]",   "vec2[]",    "vec3[]",  "vec4[]",
        "double", "dvec2",    "dvec3",     "dvec4",     "double[]",  "dvec2[]",   "dvec3[]", "dvec4[]",
        "mat3",   "mat4",     "dmat3",     "dmat4",     "uint",      "uvec2",     "uvec3",   "uvec4",
        "uint64", "uint64[]", "u64vec2[]", "u64vec3[]", "u64vec4[]", "subroutine"};
    if (code < 0 || code >= GPU_SHADER_UNIFORM_NUM_KINDS) return "";
    return names[code];
}

} // namespace qvk
