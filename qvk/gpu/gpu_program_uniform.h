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
    const float* get_matrices_f(int* count) const;
};

// Kind group of a code: the setters of one group share value fields, so a
// record only accepts setters of its own code.
QVK_API const char* gpu_shader_uniform_kind_name(int code);

} // namespace qvk
