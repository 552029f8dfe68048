#pragma once
// Floor: gui. The knob and the toggle switch, each one item (the knob a
// group) in the host's current window. Both answer whether the value
// changed; false with a log line, nothing drawn: outside a window of the
// host's own, a null label or value, a size that is not finite, negative or
// above 65536 pixels, floats that are not finite.
#include "qvk/api.h"

namespace qvk::imgui {

// Knob variants (1 tick, 2 dot, 4 wiper, 8 wiper only, 16 wiper and dot,
// 32 stepped, 64 space; below 0: 1) and flags (1 no title, 2 no input, 4 value
// tooltip, 8 horizontal drag, 16 vertical drag, 32 logarithmic, 64 always
// clamp; 0 or less: none), over the knob's own angle range. A range that is
// empty, reversed or not finite is refused; logarithmic on a range reaching
// 0 turns linear, with a line. A format that would read something other
// than one float falls back to "%.3f", with a line; null is "%.3f". `size`
// 0 is the default. Stepped knobs draw at most 256 steps.
QVK_API bool knob(const char* label, float* value, float minimum, float maximum, float speed,
                  const char* format, int variant, float size, int flags, int steps);
// Toggle flags: 1 animated, 8 bordered frame, 16 bordered knob, 32 shadowed
// frame, 64 shadowed knob, 256 on/off marks; 0 or less: none. Width and
// height 0 take the default size. The animation duration is in seconds; the
// roundings are fractions (0 square, 1 round) of half the frame's and the
// knob's height.
QVK_API bool toggle(const char* label, bool* value, float width, float height, int flags,
                    float animation_duration, float frame_rounding, float knob_rounding);

} // namespace qvk::imgui
