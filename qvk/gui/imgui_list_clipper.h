#pragma once
// Floor: gui. Dear ImGui's list clippers kept between frames, addressed by
// ids from GenId. Usage per frame: begin, step until it answers false (or
// end), drawing the items [first, end) after each true step. Clippers nest:
// only the one begun last may step. Calls Dear ImGui would assert on (a step
// without begin, a second begin, a negative count) answer false with a log
// line; clippers left begun are ended at frame_render.
#include "qvk/api.h"

namespace qvk::imgui {

// Writes the new clipper's id to *id; false for a null pointer.
QVK_API bool list_clipper_create(int* id);
// Begins with `count` items one text line (with spacing) high; inside a GUI
// frame only.
QVK_API bool list_clipper_begin(int id, int count);
// The next range of items to draw, [*first, *end); false when done (the
// clipper is then ended) or refused.
QVK_API bool list_clipper_step(int id, int* first, int* end);
// Ends the clipper, and first those begun after it, still open.
QVK_API bool list_clipper_end(int id);
QVK_API bool list_clipper_kill(int id);

} // namespace qvk::imgui
