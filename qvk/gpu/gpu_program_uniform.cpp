/*
 * Answers two questions about a uniform kind code from the shared kind table, giving 0 or an empty
 * name when the code has no row.
 */
#include "qvk/gpu/gpu_program_uniform.h"

namespace qvk {

int GpuProgramUniform::get_array_width() const {
    const GpuShaderUniformKind* kind = gpu_shader_uniform_kind(code);
    if (kind == nullptr) return 0;
    switch (kind->family) {
    case GPU_SHADER_UNIFORM_FAMILY_INT_ARRAY:
    case GPU_SHADER_UNIFORM_FAMILY_FLOAT_ARRAY:
    case GPU_SHADER_UNIFORM_FAMILY_DOUBLE_ARRAY:
    case GPU_SHADER_UNIFORM_FAMILY_HANDLE_ARRAY:
        return kind->width;
    // Matrix kinds end here too: mat4 has width 4 in its row but gives 0.
    default:
        return 0;
    }
}

const char* gpu_shader_uniform_kind_name(int code) {
    const GpuShaderUniformKind* kind = gpu_shader_uniform_kind(code);
    return kind != nullptr ? kind->name : "";
}

} // namespace qvk
