#pragma once
// Floor: gui. The animated spinners, each one item in the host's current
// window, animated by the GUI clock. Every call passes its arguments in this
// order to the spinner of the same name; colours are four floats (r, g, b, a)
// copied before the call.
//
// True when the spinner was handed over. False with a log line, nothing
// drawn: outside a window of the host's own, a null label or colour, a size
// (radius, thickness, width) that is not finite, negative or above 65536
// pixels, a speed or angle that is not finite or beyond 1e6, a count of 0 (or
// less). Counts above 512 (for two counts, their product) are drawn as 512,
// with a line.
#include "qvk/api.h"

#include <cstddef>

namespace qvk::imgui {

QVK_API bool imspinner_SpinnerAngEclipse(const char* label, float radius, float thickness, const float* color,
                                         float speed, float angle);
QVK_API bool imspinner_SpinnerAngNoBg(const char* label, float radius, float thickness, const float* color,
                                      const float* bg, float speed, float angle);
QVK_API bool imspinner_SpinnerMoonLine(const char* label, float radius, float thickness, const float* color,
                                       const float* bg, float speed, float angle);
QVK_API bool imspinner_SpinnerAngTwin(const char* label, float radius1, float radius2, float thickness,
                                      const float* color, const float* bg, float speed, float angle,
                                      std::size_t arcs);
QVK_API bool imspinner_SpinnerAtom(const char* label, float radius, float thickness, const float* color,
                                   float speed, int elipses);
QVK_API bool imspinner_SpinnerRingWatermarks(const char* label, float radius, float thickness,
                                             const float* color, float speed, int count);
QVK_API bool imspinner_SpinnerRotateGooeyBalls(const char* label, float radius, float thickness,
                                               const float* color, float speed, int balls);
QVK_API bool imspinner_SpinnerRotatedAtom(const char* label, float radius, float thickness,
                                          const float* color, float speed, int elipses);
QVK_API bool imspinner_SpinnerTwinPulsar(const char* label, float radius, float thickness, const float* color,
                                         float speed, int rings);
QVK_API bool imspinner_SpinnerBarChartSine(const char* label, float radius, float thickness,
                                           const float* color, float speed, int bars, int mode);
QVK_API bool imspinner_SpinnerBounceBall(const char* label, float radius, float thickness, const float* color,
                                         float speed, int dots, bool shadow);
QVK_API bool imspinner_SpinnerBounceDots(const char* label, float radius, float thickness, const float* color,
                                         float speed, std::size_t dots);
QVK_API bool imspinner_SpinnerIncDots(const char* label, float radius, float thickness, const float* color,
                                      float speed, std::size_t dots);
// The spinner's angle and mode are 0.
QVK_API bool imspinner_SpinnerIncScaleDots(const char* label, float radius, float thickness,
                                           const float* color, float speed, std::size_t dots);
QVK_API bool imspinner_SpinnerRotateGear(const char* label, float radius, float thickness, const float* color,
                                         float speed, std::size_t pins);
QVK_API bool imspinner_SpinnerClock(const char* label, float radius, float thickness, const float* color,
                                    const float* bg, float speed);
// `dots` is truncated to an integer (not finite or below 1: refused).
QVK_API bool imspinner_SpinnerDnaDots(const char* label, float radius, float thickness, const float* color,
                                      float speed, float dots, float delta, bool mode);
// `next_dot` (null: 0) shifts the light, in dots, and is written back brought
// into 0..dots. The minimum thickness is -1 (dots keep their size), mode 0.
QVK_API bool imspinner_SpinnerDots(const char* label, float radius, float thickness, const float* color,
                                   float* next_dot, float speed, int dots);
QVK_API bool imspinner_SpinnerFadeBars(const char* label, float width, const float* color, float speed,
                                       std::size_t bars, bool scale);
QVK_API bool imspinner_SpinnerFluid(const char* label, float radius, const float* color, float speed,
                                    int bars);
QVK_API bool imspinner_SpinnerGooeyBalls(const char* label, float radius, const float* color, float speed);
QVK_API bool imspinner_SpinnerHerbertBalls3D(const char* label, float radius, float thickness,
                                             const float* color, float speed);
QVK_API bool imspinner_SpinnerIngYang(const char* label, float radius, float thickness, bool reverse,
                                      float yang_radius_delta, const float* color1, const float* color2,
                                      float speed, float angle);
QVK_API bool imspinner_SpinnerLemniscate(const char* label, float radius, float thickness, const float* color,
                                         float speed, float angle);
QVK_API bool imspinner_SpinnerPointsArcBounce(const char* label, float radius, float thickness,
                                              const float* color, float speed, std::size_t points,
                                              int circles, float rotation_speed);
// The spinner's angle and mode are 0.
QVK_API bool imspinner_SpinnerPulsar(const char* label, float radius, float thickness, const float* color,
                                     float speed, bool sequence);
QVK_API bool imspinner_SpinnerRotateSegments(const char* label, float radius, float thickness,
                                             const float* color, float speed, std::size_t arcs,
                                             std::size_t layers);
QVK_API bool imspinner_SpinnerRotateSegmentsPulsar(const char* label, float radius, float thickness,
                                                   const float* color, float speed, std::size_t arcs,
                                                   std::size_t layers);
QVK_API bool imspinner_SpinnerRotateWheel(const char* label, float radius, float thickness,
                                          const float* color, const float* bg, float speed, int pins);

// The demo window of every spinner; needs a frame (it is a window of its own).
QVK_API bool imspinner_demo();

} // namespace qvk::imgui
