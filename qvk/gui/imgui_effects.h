#pragma once
// Floor: gui. Ready-made draw-list drawings for the current GUI frame: eight
// named procedural animations, each in a fixed-size canvas inside a window of
// its own, and a circular progress gauge (a background arc and a progress arc
// over it, centred on the top of the circle).
#include "qvk/api.h"

namespace qvk::imgui {

// Begins the window `title` (auto-resized) holding a width x height canvas
// and draws the effect `name` into it. A null name draws nothing; an unknown
// one keeps the window and the canvas but draws nothing in them; a width or
// height below 1 keeps the window without a canvas. The int is not read.
QVK_API void fx_drawlist_coding_party(const char* name, const char* title, int unused, int width, int height);

// Gauge at the cursor, taking size x size of layout space. Percent is clamped
// to 0..100; degrees is the span of the arc.
QVK_API void progress_bar_arc_v1(float size, float degrees, float percent, float thickness);
// Gauge at window position + (x, y), taking no layout space.
QVK_API void progress_bar_arc_v2(float size, float degrees, float percent, float thickness, float x, float y);

} // namespace qvk::imgui
