#pragma once
// A transform gizmo drawn on a Dear ImGui draw list: arrows and plane handles
// that translate, rings that rotate, boxes that scale a model matrix, dragged
// with the left mouse button. Matrices are 16 floats, column-major, OpenGL
// conventions (column vectors, translation in elements 12-14). There is no
// context: one process-wide record holds the rect, the draw list and the drag.
//
// Left out: the delta matrix, local bounds and bounds snapping (Manipulate
// takes the pointers and never reads them), the screen-plane translation and
// the per-gizmo id stack. Scaling always runs along the model's own axes.
#include <imgui/imgui.h>

namespace ImGuizmo {

enum OPERATION {
    TRANSLATE_X = 1 << 0,
    TRANSLATE_Y = 1 << 1,
    TRANSLATE_Z = 1 << 2,
    ROTATE_X = 1 << 3,
    ROTATE_Y = 1 << 4,
    ROTATE_Z = 1 << 5,
    // The ring facing the viewer, turning about the view direction.
    ROTATE_SCREEN = 1 << 6,
    SCALE_X = 1 << 7,
    SCALE_Y = 1 << 8,
    SCALE_Z = 1 << 9,
    TRANSLATE = TRANSLATE_X | TRANSLATE_Y | TRANSLATE_Z,
    ROTATE = ROTATE_X | ROTATE_Y | ROTATE_Z | ROTATE_SCREEN,
    SCALE = SCALE_X | SCALE_Y | SCALE_Z,
};

enum MODE { LOCAL, WORLD };

// Starts a frame of gizmos: draws go to the background list (behind every
// window) until SetDrawlist, and a drag whose button is up is ended.
void BeginFrame();
// The screen rect the projection maps onto, in pixels; a width or height of
// 0 or less (or not finite) means the whole display.
void SetRect(float x, float y, float width, float height);
// Draws go to this list; null: the current window's.
void SetDrawlist(ImDrawList* drawlist = nullptr);
// A disabled gizmo is drawn but neither hovered nor dragged; disabling ends a
// drag.
void Enable(bool enable);
// The mouse is over a handle of the last gizmo shown, or one is dragged.
bool IsOver();
// A handle is being dragged.
bool IsUsing();

// Shows the gizmo of `matrix` and applies the drag to it. Snap (or null):
// translation steps along each of the three axes in snap[0..2]; for rotation
// snap[0] is the step in degrees, for scaling the step of the scale factor. A
// step of 0 or less does not snap. True when the matrix was changed. Null, non-finite or
// singular view, projection or model matrices: nothing drawn, false.
bool Manipulate(const float* view, const float* projection, OPERATION operation, MODE mode, float* matrix,
                float* deltaMatrix = nullptr, const float* snap = nullptr, const float* localBounds = nullptr,
                const float* boundsSnap = nullptr);

// matrix = T . Rz . Ry . Rx . S, rotation in degrees. Decomposing a mirrored
// matrix gives a negative x scale; a zero-length axis is taken unrotated. A
// null or non-finite matrix writes nothing; null outputs are skipped.
void DecomposeMatrixToComponents(const float* matrix, float* translation, float* rotation, float* scale);
// Null or non-finite components write nothing.
void RecomposeMatrixFromComponents(const float* translation, const float* rotation, const float* scale,
                                   float* matrix);

} // namespace ImGuizmo
