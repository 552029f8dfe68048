#pragma once
// The rasterizer state a renderer records and applies.

#include "qvk/api.h"

namespace qvk {

struct QVK_API Renderer_Rasterizer_State {
    Renderer_Rasterizer_State() { init(); }
    void init();
    // Floats compare by value, so a NaN never equals anything.
    bool operator==(const Renderer_Rasterizer_State& other) const;
    bool operator!=(const Renderer_Rasterizer_State& other) const { return !(*this == other); }

    int polygon_mode; // 0 points, 1 lines, other fill
    int polygon_face; // 1 back, 2 front, other both
    int cull_face;    // 1 back, 2 front, other both
    bool culling_enabled;
    bool front_face_ccw;
    float polygon_offset_units;
    float polygon_offset_factor;
    bool polygon_offset_enabled;
    void* reserved;
};

} // namespace qvk
