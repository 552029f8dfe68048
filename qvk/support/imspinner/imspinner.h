#pragma once
// Animated spinner widgets drawn on Dear ImGui's window draw list. Each takes
// its label (the item id), its size in pixels (radius and line thickness for
// most), colour and speed (radians a second, about), then its own shape
// arguments. The animation runs on ImGui::GetTime().
//
// Each spinner reserves its box as one item and draws only inside it: a
// square of 2 x (radius + thickness) for those with a thickness, 2 x radius
// for those without; SpinnerAngTwin takes the larger of its radii and
// SpinnerFadeBars a row of its bars. Sizes that are not finite, negative or
// above SpinnerMaxSize, and values (speed, angles) that are not finite or
// beyond SpinnerMaxValue draw nothing and reserve nothing. Counts above
// SpinnerMaxCount are drawn as SpinnerMaxCount (for two counts, their
// product); a count of 0 draws nothing. An arc (or the lemniscate's piece)
// longer than a turn draws as one turn.
#include <imgui/imgui.h>

#include <cstddef>

namespace ImSpinner {

// A window's draw list holds 65536 vertices when the renderer cannot offset
// them: one spinner stays well below that.
constexpr std::size_t SpinnerMaxCount = 512;
// Vertices are floats and their squared distances must not overflow.
constexpr float SpinnerMaxSize = 65536.0f;
constexpr float SpinnerMaxValue = 1.0e6f;

// An arc of `angle` radians turning round the circle, a thinner one inside
// turning the other way.
void SpinnerAngEclipse(const char* label, float radius, float thickness, const ImColor& color,
                       float speed = 2.8f, float angle = 3.14159265f);
// An arc of `angle` radians turning, with a trail in `bg` behind it.
void SpinnerAngNoBg(const char* label, float radius, float thickness, const ImColor& color, const ImColor& bg,
                    float speed = 2.8f, float angle = 3.14159265f);
// A ring in `bg` with an arc of `angle` radians turning over it, its
// thickness waxing and waning.
void SpinnerMoonLine(const char* label, float radius, float thickness, const ImColor& color,
                     const ImColor& bg, float speed = 2.8f, float angle = 3.14159265f);
// A ring in `bg` at `radius1` with `arcs` arcs sharing `angle` turning on it,
// and one arc at `radius2` turning the other way.
void SpinnerAngTwin(const char* label, float radius1, float radius2, float thickness, const ImColor& color,
                    const ImColor& bg, float speed = 2.8f, float angle = 3.14159265f, std::size_t arcs = 1);
// `elipses` orbits, each with its electron.
void SpinnerAtom(const char* label, float radius, float thickness, const ImColor& color, float speed = 2.8f,
                 int elipses = 3);
// `count` rings, each an open arc turning at its own pace.
void SpinnerRingWatermarks(const char* label, float radius, float thickness, const ImColor& color,
                           float speed = 2.8f, int count = 3);
// `balls` balls turning on a circle that swells and shrinks.
void SpinnerRotateGooeyBalls(const char* label, float radius, float thickness, const ImColor& color,
                             float speed = 2.8f, int balls = 2);
// `elipses` orbits turning about the centre.
void SpinnerRotatedAtom(const char* label, float radius, float thickness, const ImColor& color,
                        float speed = 2.8f, int elipses = 3);
// `rings` rings growing out of the centre and fading.
void SpinnerTwinPulsar(const char* label, float radius, float thickness, const ImColor& color,
                       float speed = 2.8f, int rings = 2);
// `bars` bars rising and falling on a sine; mode 0 about the middle, any
// other mode from the bottom.
void SpinnerBarChartSine(const char* label, float radius, float thickness, const ImColor& color,
                         float speed = 2.8f, int bars = 5, int mode = 0);
// `dots` balls bouncing on the floor, with a shadow under each when asked.
void SpinnerBounceBall(const char* label, float radius, float thickness, const ImColor& color,
                       float speed = 2.8f, int dots = 1, bool shadow = false);
// `dots` dots in a row hopping one after the other.
void SpinnerBounceDots(const char* label, float radius, float thickness, const ImColor& color,
                       float speed = 2.8f, std::size_t dots = 3);
// `dots` dots on a circle growing as a head passes them.
void SpinnerIncDots(const char* label, float radius, float thickness, const ImColor& color,
                    float speed = 2.8f, std::size_t dots = 6);
// `dots` dots on a circle scaling in turn, the first at `angle`; mode 0 is
// the only drawing (others draw the same).
void SpinnerIncScaleDots(const char* label, float radius, float thickness, const ImColor& color,
                         float speed = 2.8f, std::size_t dots = 6, float angle = 0.0f, int mode = 0);
// A gear of `pins` teeth turning.
void SpinnerRotateGear(const char* label, float radius, float thickness, const ImColor& color,
                       float speed = 2.8f, std::size_t pins = 12);
// A clock face in `bg` with two hands going round.
void SpinnerClock(const char* label, float radius, float thickness, const ImColor& color, const ImColor& bg,
                  float speed = 2.8f);
// Two strands of `lt` dots twisting like a helix; `delta` the phase step
// between dots, `mode` true for a vertical helix.
void SpinnerDnaDots(const char* label, float radius, float thickness, const ImColor& color,
                    float speed = 2.8f, int lt = 8, float delta = 0.5f, bool mode = false);
// `dots` dots on a circle with a fading light running round. `*nextdot` (may
// be null) shifts where the light is, in dots, and is written back brought
// into 0..dots. The dots shrink from `thickness` to `minth` behind the light
// (minth < 0: they keep their size). Mode 0 is the only drawing.
void SpinnerDots(const char* label, float radius, float thickness, const ImColor& color, float* nextdot,
                 float speed = 2.8f, int dots = 12, float minth = -1.0f, int mode = 0);
// A row of `bars` bars `w` wide fading in turn, shrinking with the fade when
// `scale` is true. Reserves bars x 1.5 w by 4 w.
void SpinnerFadeBars(const char* label, float w, const ImColor& color, float speed = 2.8f,
                     std::size_t bars = 3, bool scale = false);
// `bars` columns of liquid rippling in the bottom half.
void SpinnerFluid(const char* label, float radius, const ImColor& color, float speed = 2.8f, int bars = 3);
// Two balls orbiting the centre, meeting and parting.
void SpinnerGooeyBalls(const char* label, float radius, const ImColor& color, float speed = 2.8f);
// Balls on a turning sphere, nearer ones larger.
void SpinnerHerbertBalls3D(const char* label, float radius, float thickness, const ImColor& color,
                           float speed = 2.8f);
// Two arcs of `angle` turning (the other way when `reverse`), the second
// `yang_detlta_r` pixels further in and in `colorY`.
void SpinnerIngYang(const char* label, float radius, float thickness, bool reverse, float yang_detlta_r,
                    const ImColor& colorI, const ImColor& colorY, float speed = 2.8f,
                    float angle = 2.19911486f);
// A piece `angle` radians long running along a figure of eight.
void SpinnerLemniscate(const char* label, float radius, float thickness, const ImColor& color,
                       float speed = 2.8f, float angle = 1.57079633f);
// `points` dots on `circles` arcs bouncing in and out, the whole turning at
// `rspeed`.
void SpinnerPointsArcBounce(const char* label, float radius, float thickness, const ImColor& color,
                            float speed = 2.8f, std::size_t points = 4, int circles = 2, float rspeed = 0.0f);
// A ring growing out of the centre and fading, a second one half a beat
// behind when `sequence`; `angle` shifts the beat (radians). Mode 0 is the
// only drawing.
void SpinnerPulsar(const char* label, float radius, float thickness, const ImColor& color, float speed = 2.8f,
                   bool sequence = true, float angle = 0.0f, int mode = 0);
// `layers` rings of `arcs` arc segments turning, inner rings faster.
void SpinnerRotateSegments(const char* label, float radius, float thickness, const ImColor& color,
                           float speed = 2.8f, std::size_t arcs = 4, std::size_t layers = 1);
// `layers` rings of `arcs` arc segments turning in alternate directions,
// their length pulsing.
void SpinnerRotateSegmentsPulsar(const char* label, float radius, float thickness, const ImColor& color,
                                 float speed = 2.8f, std::size_t arcs = 3, std::size_t layers = 3);
// A rim in `bg` with `pins` spokes turning inside.
void SpinnerRotateWheel(const char* label, float radius, float thickness, const ImColor& color,
                        const ImColor& bg, float speed = 2.8f, int pins = 12);

// A window "ImSpinner demo" showing every spinner above.
void demoSpinners();

} // namespace ImSpinner
