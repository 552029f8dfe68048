#pragma once
// One deferred uniform of a GPU program: its value, its kind, its resolved
// location and whether it changed since the renderer last sent it. Records
// are created by the GpuProgramData setters and read by the renderer's flush.
#include <cstdint>
#include <string>
#include <vector>

#include "qvk/api.h"

namespace qvk {

// Kind codes 0-37; the value is what the flush sends for the record.
enum GPU_SHADER_UNIFORM : std::int32_t {
    GPU_SHADER_UNIFORM_1I = 0,
    GPU_SHADER_UNIFORM_2I = 1,
    GPU_SHADER_UNIFORM_3I = 2,
    GPU_SHADER_UNIFORM_4I = 3,
    GPU_SHADER_UNIFORM_1IV = 4,
    GPU_SHADER_UNIFORM_2IV = 5,
    GPU_SHADER_UNIFORM_3IV = 6,
    GPU_SHADER_UNIFORM_4IV = 7,
    GPU_SHADER_UNIFORM_1F = 8,
    GPU_SHADER_UNIFORM_2F = 9,
    GPU_SHADER_UNIFORM_3F = 10,
    GPU_SHADER_UNIFORM_4F = 11,
    GPU_SHADER_UNIFORM_1FV = 12,
    GPU_SHADER_UNIFORM_2FV = 13,
    GPU_SHADER_UNIFORM_3FV = 14,
    GPU_SHADER_UNIFORM_4FV = 15,
    GPU_SHADER_UNIFORM_1D = 16,
    GPU_SHADER_UNIFORM_2D = 17,
    GPU_SHADER_UNIFORM_3D = 18,
    GPU_SHADER_UNIFORM_4D = 19,
    GPU_SHADER_UNIFORM_1DV = 20,
    GPU_SHADER_UNIFORM_2DV = 21,
    GPU_SHADER_UNIFORM_3DV = 22,
    GPU_SHADER_UNIFORM_4DV = 23,
    GPU_SHADER_UNIFORM_3X3F = 24,
    GPU_SHADER_UNIFORM_4X4F = 25,
    GPU_SHADER_UNIFORM_3X3D = 26,
    GPU_SHADER_UNIFORM_4X4D = 27,
    GPU_SHADER_UNIFORM_1UI = 28,
    GPU_SHADER_UNIFORM_2UI = 29,
    GPU_SHADER_UNIFORM_3UI = 30,
    GPU_SHADER_UNIFORM_4UI = 31,
    GPU_SHADER_UNIFORM_1UI64 = 32,
    GPU_SHADER_UNIFORM_1UI64V = 33,
    GPU_SHADER_UNIFORM_2UI64V = 34,
    GPU_SHADER_UNIFORM_3UI64V = 35,
    GPU_SHADER_UNIFORM_4UI64V = 36,
    GPU_SHADER_UNIFORM_SUBROUTINE = 37,
    GPU_SHADER_UNIFORM_NUM_KINDS = 38
};

// How a kind's value is sent: the value field of GpuProgramUniform it reads
// and the setter family of the graphics API that takes it (for GL the
// glUniform* group in the comment, picked by the kind's width).
enum GPU_SHADER_UNIFORM_FAMILY : uint8_t {
    GPU_SHADER_UNIFORM_FAMILY_INT,           // i          glUniform{1-4}i
    GPU_SHADER_UNIFORM_FAMILY_INT_ARRAY,     // iv         glUniform{1-4}iv
    GPU_SHADER_UNIFORM_FAMILY_FLOAT,         // f          glUniform{1-4}f
    GPU_SHADER_UNIFORM_FAMILY_FLOAT_ARRAY,   // fv         glUniform{1-4}fv
    GPU_SHADER_UNIFORM_FAMILY_DOUBLE,        // d          glUniform{1-4}d
    GPU_SHADER_UNIFORM_FAMILY_DOUBLE_ARRAY,  // dv         glUniform{1-4}dv
    GPU_SHADER_UNIFORM_FAMILY_FLOAT_MATRIX,  // m33f/m44f  glUniformMatrix{3,4}fv (fv for arrays)
    GPU_SHADER_UNIFORM_FAMILY_DOUBLE_MATRIX, // m33d/m44d  none on GL here
    GPU_SHADER_UNIFORM_FAMILY_UINT,          // ui         glUniform{1-4}ui
    GPU_SHADER_UNIFORM_FAMILY_HANDLE,        // ui64       glUniformHandleui64ARB
    GPU_SHADER_UNIFORM_FAMILY_HANDLE_ARRAY,  // ui64v      glUniformHandleui64vARB (width 1 only)
    GPU_SHADER_UNIFORM_FAMILY_SUBROUTINE,    // subroutine_name, sent by the renderer's subroutine pass
};

// One row per kind code, the code's own position.
struct GpuShaderUniformKind {
    int code;
    const char* name;                 // as a shader declares it ("vec4", "int[]")
    GPU_SHADER_UNIFORM_FAMILY family;
    uint8_t width;                    // components of one element; columns of a matrix
    uint8_t size;                     // bytes of one element (of the whole matrix); 0: no value
};

// clang-format off
inline constexpr GpuShaderUniformKind GPU_SHADER_UNIFORM_KINDS[GPU_SHADER_UNIFORM_NUM_KINDS] = {
    {GPU_SHADER_UNIFORM_1I,          "int",        GPU_SHADER_UNIFORM_FAMILY_INT,           1, 4},
    {GPU_SHADER_UNIFORM_2I,          "ivec2",      GPU_SHADER_UNIFORM_FAMILY_INT,           2, 8},
    {GPU_SHADER_UNIFORM_3I,          "ivec3",      GPU_SHADER_UNIFORM_FAMILY_INT,           3, 12},
    {GPU_SHADER_UNIFORM_4I,          "ivec4",      GPU_SHADER_UNIFORM_FAMILY_INT,           4, 16},
    {GPU_SHADER_UNIFORM_1IV,         "int[]",      GPU_SHADER_UNIFORM_FAMILY_INT_ARRAY,     1, 4},
    {GPU_SHADER_UNIFORM_2IV,         "ivec2[]",    GPU_SHADER_UNIFORM_FAMILY_INT_ARRAY,     2, 8},
    {GPU_SHADER_UNIFORM_3IV,         "ivec3[]",    GPU_SHADER_UNIFORM_FAMILY_INT_ARRAY,     3, 12},
    {GPU_SHADER_UNIFORM_4IV,         "ivec4[]",    GPU_SHADER_UNIFORM_FAMILY_INT_ARRAY,     4, 16},
    {GPU_SHADER_UNIFORM_1F,          "float",      GPU_SHADER_UNIFORM_FAMILY_FLOAT,         1, 4},
    {GPU_SHADER_UNIFORM_2F,          "vec2",       GPU_SHADER_UNIFORM_FAMILY_FLOAT,         2, 8},
    {GPU_SHADER_UNIFORM_3F,          "vec3",       GPU_SHADER_UNIFORM_FAMILY_FLOAT,         3, 12},
    {GPU_SHADER_UNIFORM_4F,          "vec4",       GPU_SHADER_UNIFORM_FAMILY_FLOAT,         4, 16},
    {GPU_SHADER_UNIFORM_1FV,         "float[]",    GPU_SHADER_UNIFORM_FAMILY_FLOAT_ARRAY,   1, 4},
    {GPU_SHADER_UNIFORM_2FV,         "vec2[]",     GPU_SHADER_UNIFORM_FAMILY_FLOAT_ARRAY,   2, 8},
    {GPU_SHADER_UNIFORM_3FV,         "vec3[]",     GPU_SHADER_UNIFORM_FAMILY_FLOAT_ARRAY,   3, 12},
    {GPU_SHADER_UNIFORM_4FV,         "vec4[]",     GPU_SHADER_UNIFORM_FAMILY_FLOAT_ARRAY,   4, 16},
    {GPU_SHADER_UNIFORM_1D,          "double",     GPU_SHADER_UNIFORM_FAMILY_DOUBLE,        1, 8},
    {GPU_SHADER_UNIFORM_2D,          "dvec2",      GPU_SHADER_UNIFORM_FAMILY_DOUBLE,        2, 16},
    {GPU_SHADER_UNIFORM_3D,          "dvec3",      GPU_SHADER_UNIFORM_FAMILY_DOUBLE,        3, 24},
    {GPU_SHADER_UNIFORM_4D,          "dvec4",      GPU_SHADER_UNIFORM_FAMILY_DOUBLE,        4, 32},
    {GPU_SHADER_UNIFORM_1DV,         "double[]",   GPU_SHADER_UNIFORM_FAMILY_DOUBLE_ARRAY,  1, 8},
    {GPU_SHADER_UNIFORM_2DV,         "dvec2[]",    GPU_SHADER_UNIFORM_FAMILY_DOUBLE_ARRAY,  2, 16},
    {GPU_SHADER_UNIFORM_3DV,         "dvec3[]",    GPU_SHADER_UNIFORM_FAMILY_DOUBLE_ARRAY,  3, 24},
    {GPU_SHADER_UNIFORM_4DV,         "dvec4[]",    GPU_SHADER_UNIFORM_FAMILY_DOUBLE_ARRAY,  4, 32},
    {GPU_SHADER_UNIFORM_3X3F,        "mat3",       GPU_SHADER_UNIFORM_FAMILY_FLOAT_MATRIX,  3, 36},
    {GPU_SHADER_UNIFORM_4X4F,        "mat4",       GPU_SHADER_UNIFORM_FAMILY_FLOAT_MATRIX,  4, 64},
    {GPU_SHADER_UNIFORM_3X3D,        "dmat3",      GPU_SHADER_UNIFORM_FAMILY_DOUBLE_MATRIX, 3, 72},
    {GPU_SHADER_UNIFORM_4X4D,        "dmat4",      GPU_SHADER_UNIFORM_FAMILY_DOUBLE_MATRIX, 4, 128},
    {GPU_SHADER_UNIFORM_1UI,         "uint",       GPU_SHADER_UNIFORM_FAMILY_UINT,          1, 4},
    {GPU_SHADER_UNIFORM_2UI,         "uvec2",      GPU_SHADER_UNIFORM_FAMILY_UINT,          2, 8},
    {GPU_SHADER_UNIFORM_3UI,         "uvec3",      GPU_SHADER_UNIFORM_FAMILY_UINT,          3, 12},
    {GPU_SHADER_UNIFORM_4UI,         "uvec4",      GPU_SHADER_UNIFORM_FAMILY_UINT,          4, 16},
    {GPU_SHADER_UNIFORM_1UI64,       "uint64",     GPU_SHADER_UNIFORM_FAMILY_HANDLE,        1, 8},
    {GPU_SHADER_UNIFORM_1UI64V,      "uint64[]",   GPU_SHADER_UNIFORM_FAMILY_HANDLE_ARRAY,  1, 8},
    {GPU_SHADER_UNIFORM_2UI64V,      "u64vec2[]",  GPU_SHADER_UNIFORM_FAMILY_HANDLE_ARRAY,  2, 16},
    {GPU_SHADER_UNIFORM_3UI64V,      "u64vec3[]",  GPU_SHADER_UNIFORM_FAMILY_HANDLE_ARRAY,  3, 24},
    {GPU_SHADER_UNIFORM_4UI64V,      "u64vec4[]",  GPU_SHADER_UNIFORM_FAMILY_HANDLE_ARRAY,  4, 32},
    {GPU_SHADER_UNIFORM_SUBROUTINE,  "subroutine", GPU_SHADER_UNIFORM_FAMILY_SUBROUTINE,    1, 0},
};
// clang-format on

constexpr bool gpu_shader_uniform_kinds_in_code_order() {
    for (int code = 0; code < GPU_SHADER_UNIFORM_NUM_KINDS; ++code)
        if (GPU_SHADER_UNIFORM_KINDS[code].code != code) return false;
    return true;
}
static_assert(gpu_shader_uniform_kinds_in_code_order(), "one row per kind code, in code order");

// The row of a kind code; null outside 0-37.
inline const GpuShaderUniformKind* gpu_shader_uniform_kind(int code) {
    return code >= 0 && code < GPU_SHADER_UNIFORM_NUM_KINDS ? &GPU_SHADER_UNIFORM_KINDS[code] : nullptr;
}

// A plain record the renderer reads directly. Names are kept whole (any
// length): a cut name would resolve to no location and never be sent.
struct QVK_API GpuProgramUniform {
    int location = -1;
    int code = GPU_SHADER_UNIFORM_1F;
    bool changed = false;
    int applied_count = 0;
    std::string name;

    uint32_t ui[4] = {0, 0, 0, 0};
    int i[4] = {0, 0, 0, 1};
    float f[4] = {0, 0, 0, 1};
    double d[4] = {0, 0, 0, 1};
    uint64_t ui64 = 0;
    float m44f[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double m44d[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float m33f[9] = {};
    double m33d[9] = {};

    // Element count of the array kinds (each element `width` components), and
    // of the matrix kinds 24 and 25 when more than one matrix is held.
    int array_count = 0;
    std::vector<int> iv;
    std::vector<float> fv;
    std::vector<double> dv;
    std::vector<uint64_t> ui64v;

    int subroutine_stage = 1;
    int subroutine_index = -1;
    std::string subroutine_name;

    uint64_t buffer_key = 0;

    const char* get_name() const { return name.c_str(); }
    // Components per element of the array kinds (1-4), 0 for other kinds.
    int get_array_width() const;
    // Float matrices to send for codes 24 and 25, with their count: the single
    // matrix field, or the array when a matrix array was stored.
    const float* get_matrices_f(int* count) const {
        const bool many = array_count > 1 && !fv.empty();
        if (count) *count = many ? array_count : 1;
        if (many) return fv.data();
        return code == GPU_SHADER_UNIFORM_3X3F ? m33f : m44f;
    }
};

// The name of a code's kind ("vec4"), empty outside 0-37. The setters of
// one family share value fields, so a record only accepts setters of its own
// code, and the name is what a refusal says.
QVK_API const char* gpu_shader_uniform_kind_name(int code);

} // namespace qvk
