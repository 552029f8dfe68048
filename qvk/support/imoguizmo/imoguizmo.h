#pragma once
// An axis gizmo in a square of the current window: the six ends of the world
// axes as seen through a view matrix. Clicking an end turns the view to look
// along that axis at a pivot in front of the camera, from the axis' side.
// Matrices are 16 floats, column-major, right-handed views (the camera looks
// along its -z); only the signs of the projection's x and y scales are read,
// so a flipped projection flips the gizmo with the scene.
//
// Left out: colours and sizes set by the host, and animated turns.
namespace ImOGuizmo {

// Screen position of the square's top-left corner and its side, in pixels.
void SetRect(float x, float y, float size);
// Draws in the current window and applies a click; true when the view matrix
// changed. A pivot distance that is negative or not finite counts as 0 (the
// camera turns where it stands). Null, non-finite or singular matrices:
// nothing drawn, false.
bool DrawGizmo(float* viewMatrix, const float* projectionMatrix, float pivotDistance = 0.0f);

} // namespace ImOGuizmo
