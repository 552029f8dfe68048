/*
 * Turns a stage code into a display name by direct table lookup.
 */
#include "qvk/gpu/gpu_shader_type.h"

namespace qvk {

const char* Shader_Type_To_String(GPU_SHADER_TYPE type, bool capitalised) {
    struct Names {
        const char* capital;
        const char* lower;
    };
    // Rows must stay in stage-code order, because the code is the index: 3 gives "Tess control".
    // The range check follows the table's length.
    static constexpr Names names[] = {
        {"Vertex", "vertex"},       {"Pixel", "pixel"},
        {"Geometry", "geometry"},   {"Tess control", "tess control"},
        {"Tess eval", "tess eval"}, {"Compute", "compute"},
    };
    const int index = static_cast<int>(type);
    if (index < 0 || index >= static_cast<int>(sizeof(names) / sizeof(names[0]))) return "";
    return capitalised ? names[index].capital : names[index].lower;
}

} // namespace qvk
