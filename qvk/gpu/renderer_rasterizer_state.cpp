/*
 * Resets a rasterizer state to its defaults and compares two states field by field.
 */
#include "qvk/gpu/renderer_rasterizer_state.h"

namespace qvk {

void Renderer_Rasterizer_State::init() {
    // With these defaults both faces are filled. Culling is off, but cull_face already selects
    // back faces, so enabling culling alone drops those.
    polygon_mode = 2;
    polygon_face = 3;
    cull_face = 1;
    culling_enabled = false;
    front_face_ccw = true;
    polygon_offset_units = 0.0f;
    polygon_offset_factor = 0.0f;
    polygon_offset_enabled = false;
    reserved = nullptr;
}

bool Renderer_Rasterizer_State::operator==(const Renderer_Rasterizer_State& other) const {
    // The reserved pointer is compared by address, not by content.
    return polygon_mode == other.polygon_mode && polygon_face == other.polygon_face &&
           cull_face == other.cull_face && culling_enabled == other.culling_enabled &&
           front_face_ccw == other.front_face_ccw && polygon_offset_units == other.polygon_offset_units &&
           polygon_offset_factor == other.polygon_offset_factor &&
           polygon_offset_enabled == other.polygon_offset_enabled && reserved == other.reserved;
}

} // namespace qvk
