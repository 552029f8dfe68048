#pragma once
// Floor: gui. The transform gizmo (ImGuizmo), the orientation gizmo
// (imGuIZMO.quat's gizmo3D) and the axis gizmo (ImOGuizmo). Matrices are 16
// floats, column-major, OpenGL conventions. Null, non-finite or singular
// matrices change nothing and draw nothing. Calls that reach the GUI do
// nothing before imgui::init, or outside the frame (or window) they need, and
// log a line; the matrix components and the axis gizmo's placement need
// neither.
#include "qvk/api.h"

namespace qvk::imgui {

// --- transform gizmo -----------------------------------------------------------------------

// Starts the frame's gizmos; they draw behind every window until
// gizmo_set_draw_list. Needs a frame.
QVK_API void gizmo_begin_frame();
// The screen rect (pixels) the projection maps onto; 0 width or height: the
// whole display.
QVK_API void gizmo_set_rect(float x, float y, float width, float height);
// Gizmos draw in the current window. Needs a window of the host's.
QVK_API void gizmo_set_draw_list();
QVK_API void gizmo_enable(bool enabled);
QVK_API bool gizmo_is_over();
QVK_API bool gizmo_is_using();
// Operation "translate", "scale" or (any other text, null included) rotate;
// mode "world" or (any other text) local; texts compared on at most 16
// characters. Snap, or null: three translation steps in snap[0..2], or the
// rotation step in degrees, or the scale step, in snap[0]. True when the
// matrix changed.
// Needs a frame.
QVK_API bool gizmo_manipulate(const float* view, const float* projection, const char* operation,
                              const char* mode, float* matrix, const float* snap);
// matrix = T . Rz . Ry . Rx . S, rotation in degrees; each output may be
// null. False (nothing written) for a null or non-finite matrix.
QVK_API bool gizmo_decompose_matrix_to_components(const float* matrix, float* translation, float* rotation,
                                                  float* scale);
// False (nothing written) for a null or non-finite argument.
QVK_API bool gizmo_recompose_matrix_from_components(float* matrix, const float* translation,
                                                    const float* rotation, const float* scale);

// --- axis gizmo ----------------------------------------------------------------------------

// Screen position and side (pixels) of the axis gizmo, kept for the process
// (from (0, 0, 100)), across terminate too.
QVK_API void im0guizmo_set_rect(float x, float y, float size);
// Draws the axis gizmo in the current window; clicking an axis end turns the
// view to look along that axis at the point `pivot_distance` in front of the
// camera. True when the view changed.
QVK_API bool im0guizmo_draw(float* view, const float* projection, float pivot_distance);

// --- orientation gizmo ---------------------------------------------------------------------

// Shows q (x, y, z, w) in a square of side `size` (exactly -1: four frame
// heights with spacing, less one item spacing at each end), mode 1 axes or 2
// a direction arrow, and turns it by dragging. The result, when asked for,
// goes to `out_quat` and as a column-major rotation matrix to `out_matrix`.
// True when the drag changed it. Needs a window; q must be finite and not 0.
QVK_API bool imguizmoquat_gizmo3d_v1(const char* label, const float* q, float size, int mode, float* out_quat,
                                     float* out_matrix);

} // namespace qvk::imgui
