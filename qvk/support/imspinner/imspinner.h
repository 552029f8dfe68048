#pragma once
// Animated spinner widgets drawn on Dear ImGui's window draw list, the ones the
// GUI binding shows. Each takes its label (the item id), radius and line
// thickness in pixels, colour and speed (turns a second, about), then its own
// shape arguments. The animation runs on ImGui::GetTime().
#include <imgui/imgui.h>

#include <cstddef>

namespace ImSpinner {

// `layers` rings of `arcs` arc segments turning in alternate directions,
// their length pulsing.
void SpinnerRotateSegmentsPulsar(const char* label, float radius, float thickness, const ImColor& color,
                                 float speed = 2.8f, std::size_t arcs = 3, std::size_t layers = 3);
// `points` dots on `circles` arcs bouncing in and out, the whole turning at
// `rspeed`.
void SpinnerPointsArcBounce(const char* label, float radius, float thickness, const ImColor& color,
                            float speed = 2.8f, std::size_t points = 4, int circles = 2, float rspeed = 0.0f);
// Two strands of `lt` dots twisting like a helix; `delta` the phase step
// between dots, `mode` true for a vertical helix.
void SpinnerDnaDots(const char* label, float radius, float thickness, const ImColor& color,
                    float speed = 2.8f, int lt = 8, float delta = 0.5f, bool mode = false);

} // namespace ImSpinner
