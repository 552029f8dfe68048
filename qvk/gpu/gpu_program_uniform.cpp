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
    const GpuShaderUniformKind* kind = gpu_shader_uniform_kind(code);
    return kind != nullptr ? kind->name : "";
}

} // namespace qvk
