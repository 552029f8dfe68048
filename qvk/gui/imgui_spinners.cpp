// The spinner wrappers: each checks what the spinner cannot draw sensibly
// (sizes, values, counts, missing colours) with a line, copies the colours
// and hands the rest over in order.
#include "qvk/gui/imgui_spinners.h"

#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_widgets_private.h"
#include "qvk/support/imspinner/imspinner.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace qvk::imgui {

namespace {

using ImSpinner::SpinnerMaxCount;

// The checks of one call, in argument order; the first refusal logs and the
// rest stay silent.
class SpinnerCall {
public:
    // The checks run from left to right and stop at the first that fails, so item_id_usable gets a
    // window that is not null and a label that has passed. The operation name is kept as a
    // pointer, not copied; the wrappers pass string literals, which outlive the call.
    SpinnerCall(const char* operation, const char* label) : operation_(operation) {
        ImGuiWindow* window = detail::frame_window(operation);
        ok_ = window != nullptr && detail::required(operation, label, "label") &&
              detail::item_id_usable(operation, window, label);
    }

    // False once any check has refused. A count that was only reduced to its limit leaves it true,
    // because the spinner is still drawn.
    explicit operator bool() const { return ok_; }

    // The range test is written as "inside" and then negated, so that NaN, which fails every
    // comparison, is refused along with negative and infinite sizes; 0 passes. Testing ok_ inside
    // the loop keeps the log to one line: sizes of -1 and NaN give one message, not two. Returns
    // the call itself so that the next check can be chained on.
    SpinnerCall& sizes(std::initializer_list<float> sizes) {
        for (float s : sizes)
            if (ok_ && !(s >= 0.0f && s <= ImSpinner::SpinnerMaxSize))
                refuse("a size is not finite, negative or above 65536 pixels");
        return *this;
    }

    // Speeds and angles may be negative, hence fabs before the comparison. As in sizes(), the
    // negated test also catches NaN.
    SpinnerCall& values(std::initializer_list<float> values) {
        for (float v : values)
            if (ok_ && !(std::fabs(v) <= ImSpinner::SpinnerMaxValue))
                refuse("a speed or angle is not finite or beyond 1e6");
        return *this;
    }

    // Reads four floats, so the caller's array must hold at least that many. Once the call is
    // refused the result is a default ImColor that serves only as a placeholder: the wrappers test
    // the call before they hand a colour on.
    ImColor color(const float* rgba, const char* what) {
        // ok_ is tested first, so a missing colour after an earlier refusal is not looked at and
        // adds no second message.
        if (ok_ && !detail::required(operation_, rgba, what)) ok_ = false;
        return ok_ ? ImColor(rgba[0], rgba[1], rgba[2], rgba[3]) : ImColor();
    }

    // Gives the number to draw, 1 up to the limit, or 0 once the call is refused. It returns a
    // number and not the call, so it ends a chain and the wrapper has to test the call afterwards.
    std::size_t count(std::size_t n) { return count_within(n, SpinnerMaxCount); }
    // A negative int cast straight to size_t would become a huge number and be drawn as the limit.
    // Mapping it to 0 first gets it refused instead: -3 becomes 0 and nothing is drawn.
    std::size_t count(int n) { return n <= 0 ? count(std::size_t{0}) : count(static_cast<std::size_t>(n)); }
    // The second of two counts drawn as a product.
    std::size_t count_times(std::size_t n, std::size_t first) {
        // Integer division rounds down, so the product of both counts stays within the limit: with
        // 512 and a first count of 100 the second may be 5, which makes 500. `first` must be the
        // number count() returned, not the caller's own. It is 0 after a refusal, and the test for
        // that avoids a division by zero.
        return count_within(n, first == 0 ? SpinnerMaxCount : SpinnerMaxCount / first);
    }

private:
    // Does not look at ok_ itself; its callers do so before calling, which is what keeps a call to
    // a single refusal message.
    void refuse(const char* why) {
        detail::warn(operation_, why);
        ok_ = false;
    }

    // Two outcomes that both log but differ: 0 refuses the call, while a count above the limit is
    // only reduced and leaves ok_ true. With a limit of 512, 600 comes back as 512 and the spinner
    // is drawn.
    std::size_t count_within(std::size_t n, std::size_t limit) {
        // After a refusal the answer is 0 without a further line, which count_times then meets as
        // its `first`.
        if (!ok_) return 0;
        if (n == 0) {
            refuse("a count is 0 or less: nothing to draw");
            return 0;
        }
        if (n <= limit) return n;
        // Room enough for the longest text: 24 characters of wording, two numbers of up to 20
        // digits for a 64-bit size_t and the terminator make 65.
        char why[96];
        std::snprintf(why, sizeof why, "a count of %zu is drawn as %zu", n, limit);
        detail::warn(operation_, why);
        return limit;
    }

    const char* operation_;
    // Set by the constructor; after that it only ever goes from true to false, so one test at the
    // end covers all the checks before it.
    bool ok_ = false;
};

// A count handed over as a float, truncated; saturated before the cast,
// which is undefined beyond the integer's range.
std::size_t count_of(float dots) {
    // Written as a negated >= so that NaN gives 0 as well, which count() then refuses. 0.9 also
    // gives 0.
    if (!(dots >= 1.0f)) return 0;
    // The saturated value is far above the drawing limit, so count() still reports it and reduces
    // it as it would the real number. An ordinary value loses its fraction: 7.9 gives 7.
    return dots >= 1.0e9f ? std::size_t{1000000000} : static_cast<std::size_t>(dots);
}

} // namespace

bool imspinner_SpinnerAngEclipse(const char* label, float radius, float thickness, const float* color,
                                 float speed, float angle) {
    SpinnerCall call("imspinner_SpinnerAngEclipse", label);
    // The order of the chain decides which problem is logged when there are several: the sizes
    // come before the colour, and the speed and angle last.
    const ImColor c = call.sizes({radius, thickness}).color(color, "colour");
    // With no count to fetch, the last check can be tested directly. It carries earlier refusals
    // too: after a null label values() changes nothing and the call is still false here.
    if (!call.values({speed, angle})) return false;
    ImSpinner::SpinnerAngEclipse(label, radius, thickness, c, speed, angle);
    return true;
}

bool imspinner_SpinnerAngNoBg(const char* label, float radius, float thickness, const float* color,
                              const float* bg, float speed, float angle) {
    SpinnerCall call("imspinner_SpinnerAngNoBg", label);
    const ImColor c = call.sizes({radius, thickness}).color(color, "colour");
    // A separate statement, because color() returns the ImColor and so ends the chain. The second
    // argument names the colour in the log, which tells a missing background from a missing
    // foreground.
    const ImColor b = call.color(bg, "background colour");
    if (!call.values({speed, angle})) return false;
    ImSpinner::SpinnerAngNoBg(label, radius, thickness, c, b, speed, angle);
    return true;
}

bool imspinner_SpinnerMoonLine(const char* label, float radius, float thickness, const float* color,
                               const float* bg, float speed, float angle) {
    SpinnerCall call("imspinner_SpinnerMoonLine", label);
    const ImColor c = call.sizes({radius, thickness}).color(color, "colour");
    const ImColor b = call.color(bg, "background colour");
    if (!call.values({speed, angle})) return false;
    ImSpinner::SpinnerMoonLine(label, radius, thickness, c, b, speed, angle);
    return true;
}

// Both radii go through the size check one by one; how they relate to each other is not checked,
// so either may be the larger.
bool imspinner_SpinnerAngTwin(const char* label, float radius1, float radius2, float thickness,
                              const float* color, const float* bg, float speed, float angle,
                              std::size_t arcs) {
    SpinnerCall call("imspinner_SpinnerAngTwin", label);
    const ImColor c = call.sizes({radius1, radius2, thickness}).color(color, "colour");
    const ImColor b = call.color(bg, "background colour");
    const std::size_t n = call.values({speed, angle}).count(arcs);
    // Has to come after count(), which reports a refusal only through the call; n is 0 in that
    // case and must not reach the spinner.
    if (!call) return false;
    ImSpinner::SpinnerAngTwin(label, radius1, radius2, thickness, c, b, speed, angle, n);
    return true;
}

// --- one colour, speed and an int count --------------------------------------

namespace {

using IntCountSpinner = void (*)(const char*, float, float, const ImColor&, float, int);

// The shared body of wrappers whose spinner takes exactly these six parameters. A function pointer
// does not carry default arguments, so a spinner with one more parameter, even a defaulted one,
// does not fit and needs a body of its own, as SpinnerBarChartSine has, or an adapter.
bool int_count_spinner(const char* operation, IntCountSpinner spinner, const char* label, float radius,
                       float thickness, const float* color, float speed, int count) {
    SpinnerCall call(operation, label);
    const ImColor c = call.sizes({radius, thickness}).color(color, "colour");
    const std::size_t n = call.values({speed}).count(count);
    if (!call) return false;
    // The cast cannot overflow, since count() returns no more than SpinnerMaxCount.
    spinner(label, radius, thickness, c, speed, static_cast<int>(n));
    return true;
}

using SizeCountSpinner = void (*)(const char*, float, float, const ImColor&, float, std::size_t);

// The same body for spinners that count in size_t. The type cannot be negative, so 0 is the only
// count refused here.
bool size_count_spinner(const char* operation, SizeCountSpinner spinner, const char* label, float radius,
                        float thickness, const float* color, float speed, std::size_t count) {
    SpinnerCall call(operation, label);
    const ImColor c = call.sizes({radius, thickness}).color(color, "colour");
    const std::size_t n = call.values({speed}).count(count);
    if (!call) return false;
    spinner(label, radius, thickness, c, speed, n);
    return true;
}

} // namespace

bool imspinner_SpinnerAtom(const char* label, float radius, float thickness, const float* color, float speed,
                           int elipses) {
    return int_count_spinner("imspinner_SpinnerAtom", &ImSpinner::SpinnerAtom, label, radius, thickness,
                             color, speed, elipses);
}

bool imspinner_SpinnerRingWatermarks(const char* label, float radius, float thickness, const float* color,
                                     float speed, int count) {
    return int_count_spinner("imspinner_SpinnerRingWatermarks", &ImSpinner::SpinnerRingWatermarks, label,
                             radius, thickness, color, speed, count);
}

bool imspinner_SpinnerRotateGooeyBalls(const char* label, float radius, float thickness, const float* color,
                                       float speed, int balls) {
    return int_count_spinner("imspinner_SpinnerRotateGooeyBalls", &ImSpinner::SpinnerRotateGooeyBalls, label,
                             radius, thickness, color, speed, balls);
}

bool imspinner_SpinnerRotatedAtom(const char* label, float radius, float thickness, const float* color,
                                  float speed, int elipses) {
    return int_count_spinner("imspinner_SpinnerRotatedAtom", &ImSpinner::SpinnerRotatedAtom, label, radius,
                             thickness, color, speed, elipses);
}

bool imspinner_SpinnerTwinPulsar(const char* label, float radius, float thickness, const float* color,
                                 float speed, int rings) {
    return int_count_spinner("imspinner_SpinnerTwinPulsar", &ImSpinner::SpinnerTwinPulsar, label, radius,
                             thickness, color, speed, rings);
}

bool imspinner_SpinnerBarChartSine(const char* label, float radius, float thickness, const float* color,
                                   float speed, int bars, int mode) {
    SpinnerCall call("imspinner_SpinnerBarChartSine", label);
    const ImColor c = call.sizes({radius, thickness}).color(color, "colour");
    const std::size_t n = call.values({speed}).count(bars);
    if (!call) return false;
    // `mode` is handed on as given; the checks above cover the sizes, the colour, the speed and
    // the number of bars.
    ImSpinner::SpinnerBarChartSine(label, radius, thickness, c, speed, static_cast<int>(n), mode);
    return true;
}

bool imspinner_SpinnerBounceBall(const char* label, float radius, float thickness, const float* color,
                                 float speed, int dots, bool shadow) {
    SpinnerCall call("imspinner_SpinnerBounceBall", label);
    const ImColor c = call.sizes({radius, thickness}).color(color, "colour");
    const std::size_t n = call.values({speed}).count(dots);
    if (!call) return false;
    ImSpinner::SpinnerBounceBall(label, radius, thickness, c, speed, static_cast<int>(n), shadow);
    return true;
}

bool imspinner_SpinnerBounceDots(const char* label, float radius, float thickness, const float* color,
                                 float speed, std::size_t dots) {
    return size_count_spinner("imspinner_SpinnerBounceDots", &ImSpinner::SpinnerBounceDots, label, radius,
                              thickness, color, speed, dots);
}

bool imspinner_SpinnerIncDots(const char* label, float radius, float thickness, const float* color,
                              float speed, std::size_t dots) {
    return size_count_spinner("imspinner_SpinnerIncDots", &ImSpinner::SpinnerIncDots, label, radius,
                              thickness, color, speed, dots);
}

bool imspinner_SpinnerIncScaleDots(const char* label, float radius, float thickness, const float* color,
                                   float speed, std::size_t dots) {
    // The spinner takes two more arguments than SizeCountSpinner allows for, so a lambda fills
    // them in. It must stay without captures, since only such a lambda converts to a plain
    // function pointer.
    return size_count_spinner(
        "imspinner_SpinnerIncScaleDots",
        [](const char* l, float r, float t, const ImColor& c, float s, std::size_t n) {
            ImSpinner::SpinnerIncScaleDots(l, r, t, c, s, n, 0.0f, 0);
        },
        label, radius, thickness, color, speed, dots);
}

bool imspinner_SpinnerRotateGear(const char* label, float radius, float thickness, const float* color,
                                 float speed, std::size_t pins) {
    return size_count_spinner("imspinner_SpinnerRotateGear", &ImSpinner::SpinnerRotateGear, label, radius,
                              thickness, color, speed, pins);
}

// --- the rest ----------------------------------------------------------------

bool imspinner_SpinnerClock(const char* label, float radius, float thickness, const float* color,
                            const float* bg, float speed) {
    SpinnerCall call("imspinner_SpinnerClock", label);
    const ImColor c = call.sizes({radius, thickness}).color(color, "colour");
    const ImColor b = call.color(bg, "background colour");
    if (!call.values({speed})) return false;
    ImSpinner::SpinnerClock(label, radius, thickness, c, b, speed);
    return true;
}

bool imspinner_SpinnerDnaDots(const char* label, float radius, float thickness, const float* color,
                              float speed, float dots, float delta, bool mode) {
    SpinnerCall call("imspinner_SpinnerDnaDots", label);
    const ImColor c = call.sizes({radius, thickness}).color(color, "colour");
    // The float count is made whole before it is checked: 6.8 dots are drawn as 6, and 0.5 becomes
    // 0 and is refused. `delta` is held to the same bounds as the speed.
    const std::size_t n = call.values({speed, delta}).count(count_of(dots));
    if (!call) return false;
    ImSpinner::SpinnerDnaDots(label, radius, thickness, c, speed, static_cast<int>(n), delta, mode);
    return true;
}

// `next_dot` is both input and output: the spinner gets the caller's own pointer. When the call is
// refused the spinner does not run and the value stays as it was.
bool imspinner_SpinnerDots(const char* label, float radius, float thickness, const float* color,
                           float* next_dot, float speed, int dots) {
    SpinnerCall call("imspinner_SpinnerDots", label);
    const ImColor c = call.sizes({radius, thickness}).color(color, "colour");
    const std::size_t n = call.values({speed}).count(dots);
    if (!call) return false;
    // Stands in for a null `next_dot`, so that the spinner has somewhere to read and write. It is
    // a local, so what is written there is lost and the next such call starts from 0 again.
    float none = 0.0f;
    ImSpinner::SpinnerDots(label, radius, thickness, c, next_dot != nullptr ? next_dot : &none, speed,
                           static_cast<int>(n), -1.0f, 0);
    return true;
}

// The width is the only size here and gets the same bounds as a radius.
bool imspinner_SpinnerFadeBars(const char* label, float width, const float* color, float speed,
                               std::size_t bars, bool scale) {
    SpinnerCall call("imspinner_SpinnerFadeBars", label);
    const ImColor c = call.sizes({width}).color(color, "colour");
    const std::size_t n = call.values({speed}).count(bars);
    if (!call) return false;
    ImSpinner::SpinnerFadeBars(label, width, c, speed, n, scale);
    return true;
}

bool imspinner_SpinnerFluid(const char* label, float radius, const float* color, float speed, int bars) {
    SpinnerCall call("imspinner_SpinnerFluid", label);
    const ImColor c = call.sizes({radius}).color(color, "colour");
    const std::size_t n = call.values({speed}).count(bars);
    if (!call) return false;
    ImSpinner::SpinnerFluid(label, radius, c, speed, static_cast<int>(n));
    return true;
}

bool imspinner_SpinnerGooeyBalls(const char* label, float radius, const float* color, float speed) {
    SpinnerCall call("imspinner_SpinnerGooeyBalls", label);
    const ImColor c = call.sizes({radius}).color(color, "colour");
    if (!call.values({speed})) return false;
    ImSpinner::SpinnerGooeyBalls(label, radius, c, speed);
    return true;
}

bool imspinner_SpinnerHerbertBalls3D(const char* label, float radius, float thickness, const float* color,
                                     float speed) {
    SpinnerCall call("imspinner_SpinnerHerbertBalls3D", label);
    const ImColor c = call.sizes({radius, thickness}).color(color, "colour");
    if (!call.values({speed})) return false;
    ImSpinner::SpinnerHerbertBalls3D(label, radius, thickness, c, speed);
    return true;
}

bool imspinner_SpinnerIngYang(const char* label, float radius, float thickness, bool reverse,
                              float yang_radius_delta, const float* color1, const float* color2, float speed,
                              float angle) {
    SpinnerCall call("imspinner_SpinnerIngYang", label);
    const ImColor c1 = call.sizes({radius, thickness}).color(color1, "first colour");
    const ImColor c2 = call.color(color2, "second colour");
    // The radius delta is checked as a value and not as a size, so it may be negative and is
    // bounded by 1e6 instead of 65536.
    if (!call.values({yang_radius_delta, speed, angle})) return false;
    ImSpinner::SpinnerIngYang(label, radius, thickness, reverse, yang_radius_delta, c1, c2, speed, angle);
    return true;
}

bool imspinner_SpinnerLemniscate(const char* label, float radius, float thickness, const float* color,
                                 float speed, float angle) {
    SpinnerCall call("imspinner_SpinnerLemniscate", label);
    const ImColor c = call.sizes({radius, thickness}).color(color, "colour");
    if (!call.values({speed, angle})) return false;
    ImSpinner::SpinnerLemniscate(label, radius, thickness, c, speed, angle);
    return true;
}

bool imspinner_SpinnerPointsArcBounce(const char* label, float radius, float thickness, const float* color,
                                      float speed, std::size_t points, int circles, float rotation_speed) {
    SpinnerCall call("imspinner_SpinnerPointsArcBounce", label);
    const ImColor c = call.sizes({radius, thickness}).color(color, "colour");
    // The points are settled first and the circles get what is left of the shared limit: 100
    // points and 10 circles would make 1000, so the circles are cut to 5.
    const std::size_t n = call.values({speed, rotation_speed}).count(points);
    // A circle count of 0 or less goes to the int overload of count(), which refuses it. Cast to
    // size_t first, -1 would turn into a huge number and be cut to the limit instead of refused.
    const std::size_t m =
        circles <= 0 ? call.count(circles) : call.count_times(static_cast<std::size_t>(circles), n);
    if (!call) return false;
    ImSpinner::SpinnerPointsArcBounce(label, radius, thickness, c, speed, n, static_cast<int>(m),
                                      rotation_speed);
    return true;
}

bool imspinner_SpinnerPulsar(const char* label, float radius, float thickness, const float* color,
                             float speed, bool sequence) {
    SpinnerCall call("imspinner_SpinnerPulsar", label);
    const ImColor c = call.sizes({radius, thickness}).color(color, "colour");
    if (!call.values({speed})) return false;
    ImSpinner::SpinnerPulsar(label, radius, thickness, c, speed, sequence, 0.0f, 0);
    return true;
}

namespace {

using LayerSpinner = void (*)(const char*, float, float, const ImColor&, float, std::size_t, std::size_t);

// Arcs take precedence over layers when their product is too large: 64 arcs with 10 layers are
// drawn as 64 with 8. With 600 arcs and 4 layers both are reduced, to 512 and 1, and each
// reduction logs its own line.
bool layer_spinner(const char* operation, LayerSpinner spinner, const char* label, float radius,
                   float thickness, const float* color, float speed, std::size_t arcs, std::size_t layers) {
    SpinnerCall call(operation, label);
    const ImColor c = call.sizes({radius, thickness}).color(color, "colour");
    const std::size_t n = call.values({speed}).count(arcs);
    // Uses n, not `arcs`: with 600 arcs the limit 512 / 600 would come out as 0, and no layers
    // would be handed over although nothing had been refused.
    const std::size_t m = call.count_times(layers, n);
    if (!call) return false;
    spinner(label, radius, thickness, c, speed, n, m);
    return true;
}

} // namespace

bool imspinner_SpinnerRotateSegments(const char* label, float radius, float thickness, const float* color,
                                     float speed, std::size_t arcs, std::size_t layers) {
    return layer_spinner("imspinner_SpinnerRotateSegments", &ImSpinner::SpinnerRotateSegments, label, radius,
                         thickness, color, speed, arcs, layers);
}

bool imspinner_SpinnerRotateSegmentsPulsar(const char* label, float radius, float thickness,
                                           const float* color, float speed, std::size_t arcs,
                                           std::size_t layers) {
    return layer_spinner("imspinner_SpinnerRotateSegmentsPulsar", &ImSpinner::SpinnerRotateSegmentsPulsar,
                         label, radius, thickness, color, speed, arcs, layers);
}

bool imspinner_SpinnerRotateWheel(const char* label, float radius, float thickness, const float* color,
                                  const float* bg, float speed, int pins) {
    SpinnerCall call("imspinner_SpinnerRotateWheel", label);
    const ImColor c = call.sizes({radius, thickness}).color(color, "colour");
    const ImColor b = call.color(bg, "background colour");
    const std::size_t n = call.values({speed}).count(pins);
    if (!call) return false;
    ImSpinner::SpinnerRotateWheel(label, radius, thickness, c, b, speed, static_cast<int>(n));
    return true;
}

bool imspinner_demo() {
    // Asks only for a frame, where SpinnerCall would ask for a begun window: the demo opens its
    // own, and there is no label to check.
    if (detail::frame_context("imspinner_demo") == nullptr) return false;
    ImSpinner::demoSpinners();
    return true;
}

} // namespace qvk::imgui
