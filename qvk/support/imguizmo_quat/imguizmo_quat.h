#pragma once
// An orientation gizmo: a square widget showing a rotation quaternion and
// turning it by an arcball when dragged with the left button inside it.
// The quaternion rotates the shown object into view space (x right, y up,
// z towards the viewer); a drag turns it about the view's axes.
//
// Modes: mode3Axes (1) shows the three rotated axes, modeDirection (2) an
// arrow along the rotated +x. Every other mode bit (planes, dual modes,
// solids at the origin, full axes) is ignored; with bit 1 set or neither
// bit, the axes are shown.
#include "qvk/math/quat.h"

struct imguiGizmo {
    enum { mode3Axes = 0x0001, modeDirection = 0x0002 };
};

namespace ImGui {

// A size of 0 or less, or not finite, takes four frame heights. True when
// the quaternion changed; it stays a unit quaternion after a drag. A
// quaternion that is not finite or has no length is left alone and not shown.
bool gizmo3D(const char* label, qvk::quat& q, float size, int mode);

} // namespace ImGui
