// The spinners: each reserves its box, reads the clock once and draws a few
// arcs, dots or bars on the window's draw list. The shapes are laid out so
// that a stroke (half its thickness) or a dot (its radius) never reaches past
// the reserved box.
#include "qvk/support/imspinner/imspinner.h"

#include <imgui/imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>

namespace ImSpinner {

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float TAU = 2.0f * PI;

// --- checks ------------------------------------------------------------------

// NaN fails both comparisons.
bool sizes_usable(std::initializer_list<float> sizes) {
    // Negative sizes are refused, while zero is accepted.
    return std::all_of(sizes.begin(), sizes.end(), [](float s) { return s >= 0.0f && s <= SpinnerMaxSize; });
}

// Unlike sizes, these may be negative, as a negative speed or angle simply runs the other way.
bool values_usable(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(),
                       [](float v) { return v >= -SpinnerMaxValue && v <= SpinnerMaxValue; });
}

// Caps a count instead of refusing it, so an excessive one still draws a spinner.
std::size_t bounded(std::size_t count) {
    return std::min(count, SpinnerMaxCount);
}

// Zero and negative counts become 0, which the spinners take as nothing to draw. The test must
// precede the cast, where -1 would turn into an enormous count and come out as the cap.
std::size_t bounded(int count) {
    return count <= 0 ? 0 : bounded(static_cast<std::size_t>(count));
}

// The second of two counts drawn as a product.
std::size_t bounded_by(std::size_t count, std::size_t first) {
    // Keeps first * result within SpinnerMaxCount by rounding the quotient down: if the cap were
    // 100, a first count of 30 would allow 3, or 90 shapes. The zero test also prevents a division
    // by zero.
    return first == 0 ? 0 : std::min(count, SpinnerMaxCount / first);
}

// --- drawing -----------------------------------------------------------------

struct Canvas {
    // Stays null until spinner_item returns true; the drawing helpers use it without a check.
    ImDrawList* draw = nullptr;
    ImVec2 centre;
    // The animation clock: seconds times speed.
    float t = 0.0f;
    // Segments of a full circle: many shapes share a budget of about 1024,
    // so that a spinner stays far below the draw list's 65536 vertices. At
    // least 8: sharper corners of a thick stroke reach far past the curve.
    int segments = 32;
};

// Reserves `size` at the cursor as the item `label`; false when there is
// nothing to draw on or the box is clipped away.
bool spinner_item(const char* label, ImVec2 size, float speed, Canvas* canvas, std::size_t shapes = 1) {
    // GImGui has to be tested before its CurrentWindow is read, and both before GetCurrentWindow,
    // which relies on them.
    if (label == nullptr || GImGui == nullptr || GImGui->CurrentWindow == nullptr) return false;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiID id = window->GetID(label);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    // Advances the layout before the clipping test, so a spinner scrolled out of view still takes
    // up its space.
    ImGui::ItemSize(bb, ImGui::GetStyle().FramePadding.y);
    if (!ImGui::ItemAdd(bb, id)) return false;
    canvas->draw = window->DrawList;
    canvas->centre = bb.GetCenter();
    // The product is formed in doubles and narrowed last, so the elapsed time is not rounded
    // before it is scaled.
    canvas->t = static_cast<float>(ImGui::GetTime() * static_cast<double>(speed));
    // One shape gets the full 32 segments, 50 shapes get 1024 / 50 = 20, and from 128 shapes on
    // each gets the minimum of 8. The inner maximum guards against division by zero.
    canvas->segments =
        static_cast<int>(std::clamp<std::size_t>(1024 / std::max<std::size_t>(shapes, 1), 8, 32));
    return true;
}

// The square of half side `half` for the usual spinners.
bool spinner_square(const char* label, float half, float speed, Canvas* canvas, std::size_t shapes = 1) {
    return spinner_item(label, ImVec2(half * 2.0f, half * 2.0f), speed, canvas, shapes);
}

// The start of a spinner drawn round a ring of `radius` and `thickness`:
// the sizes, the speed and the spinner's other `values` checked before its
// square is reserved.
bool ring_square(const char* label, float radius, float thickness, float speed, Canvas* canvas,
                 std::size_t shapes = 1, std::initializer_list<float> values = {}) {
    // The checks short-circuit, so bad arguments reserve no layout space at all. With a half side
    // of radius + thickness, a dot of radius thickness centred on the ring just touches the edge
    // of the box.
    return sizes_usable({radius, thickness}) && values_usable({speed}) && values_usable(values) &&
           spinner_square(label, radius + thickness, speed, canvas, shapes);
}

float unit(float v) {
    // NaN fails the first comparison and becomes 0.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Clamped here: Dear ImGui's own conversion turns a NaN component into an
// out-of-range integer cast.
ImU32 rgba(const ImColor& color, float alpha = 1.0f) {
    const ImVec4& c = color.Value;
    // Adding a half rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
    auto byte = [](float v) { return static_cast<ImU32>(unit(v) * 255.0f + 0.5f); };
    return byte(c.x) << IM_COL32_R_SHIFT | byte(c.y) << IM_COL32_G_SHIFT | byte(c.z) << IM_COL32_B_SHIFT |
           byte(c.w * unit(alpha)) << IM_COL32_A_SHIFT;
}

// Screen y points down, so growing angles turn clockwise, with angle 0 to the right.
ImVec2 polar(ImVec2 c, float r, float a) {
    return ImVec2(c.x + std::cos(a) * r, c.y + std::sin(a) * r);
}

// x modulo m in 0..m.
float wrap(float x, float m) {
    // fmod keeps the sign of x, so -1 modulo 4 is -1 and is lifted to 3. A tiny negative remainder
    // can round up to m itself, so callers that need a result strictly below m must test for it.
    const float w = std::fmod(x, m);
    return w < 0.0f ? w + m : w;
}

float frac(float x) {
    return wrap(x, 1.0f);
}

// Short arcs take fewer segments, so many of them stay cheap; none spans
// more than an eighth of a turn, and an arc longer than a turn is drawn as
// one turn.
void arc(Canvas& k, float r, float from, float to, ImU32 color, float thickness) {
    // An end below the start is allowed and draws the arc backwards, so the limit is one turn in
    // either direction.
    to = std::clamp(to, from - TAU, from + TAU);
    const float turns = std::fabs(to - from) / TAU;
    // With 32 segments to the circle a quarter turn takes 8, and with 8 it takes 2. The minimum of
    // 2 also covers an arc of no length.
    const int segments = std::max(2, static_cast<int>(std::ceil(turns * static_cast<float>(k.segments))));
    k.draw->PathClear();
    // Runs to segments inclusive, as an open path needs one point more than it has segments.
    for (int i = 0; i <= segments; ++i)
        k.draw->PathLineTo(polar(k.centre, r, from + (to - from) * static_cast<float>(i) / segments));
    k.draw->PathStroke(color, 0, thickness);
}

void ring(Canvas& k, float r, ImU32 color, float thickness) {
    k.draw->AddCircle(k.centre, r, color, k.segments, thickness);
}

void dot(Canvas& k, ImVec2 p, float r, ImU32 color) {
    // Dots are small, so they get at most 10 corners, and 8 when many shapes share the budget.
    k.draw->AddCircleFilled(p, r, color, std::min(k.segments, 10));
}

ImVec2 ellipse_point(ImVec2 c, float a, float b, float turn, float s) {
    // Takes the point at parameter s of an upright ellipse with half axes a and b, then rotates it
    // by turn about the centre. With a = 10, b = 5, s = PI / 2 and no turn, it lies 5 pixels below
    // the centre.
    const float x = std::cos(s) * a;
    const float y = std::sin(s) * b;
    const float ct = std::cos(turn);
    const float st = std::sin(turn);
    return ImVec2(c.x + x * ct - y * st, c.y + x * st + y * ct);
}

void ellipse(Canvas& k, float a, float b, float turn, ImU32 color, float thickness) {
    const int segments = std::min(k.segments, 24);
    k.draw->PathClear();
    // Stops one short of the full turn: the closed stroke joins the last point to the first, and
    // repeating that point would add a segment of no length.
    for (int i = 0; i < segments; ++i)
        k.draw->PathLineTo(ellipse_point(k.centre, a, b, turn, TAU * static_cast<float>(i) / segments));
    k.draw->PathStroke(color, ImDrawFlags_Closed, thickness);
}

// x of item i of n spread over the box's width, inset by `inset`.
float spread_x(const Canvas& k, float half, float inset, std::size_t i, std::size_t n) {
    // A single item sits in the middle, which also avoids dividing by n - 1 = 0. With half = 20
    // and inset = 4, three items lie at -16, 0 and 16 from the centre.
    if (n < 2) return k.centre.x;
    return k.centre.x - half + inset +
           (2.0f * (half - inset)) * static_cast<float>(i) / static_cast<float>(n - 1);
}

// Rings of arc segments, `layers` of `arcs` each; `pulsing` alternates their
// directions and breathes their lengths.
void segment_layers(const char* label, float radius, float thickness, const ImColor& color, float speed,
                    std::size_t arcs, std::size_t layers, bool pulsing) {
    Canvas k;
    const std::size_t n = bounded(arcs);
    const std::size_t m = bounded_by(layers, n);
    // bounded_by returns 0 when n is 0, so this one test covers both counts and protects the
    // divisions below.
    if (m == 0 || !ring_square(label, radius, thickness, speed, &k, n * m)) return;
    const ImU32 c = rgba(color);
    const float step = TAU / static_cast<float>(n);
    for (std::size_t layer = 0; layer < m; ++layer) {
        const float l = static_cast<float>(layer);
        // The outermost ring comes first: two layers have radii of radius and radius / 2, and none
        // shrinks to zero.
        const float r = radius * static_cast<float>(m - layer) / static_cast<float>(m);
        // When pulsing, even layers turn one way and odd ones the other, each starting one radian
        // further on. Otherwise all turn the same way, and each inner layer is half the clock rate
        // faster than the one outside it.
        const float turn = pulsing ? (layer % 2 == 0 ? k.t : -k.t) + l : k.t * (1.0f + 0.5f * l);
        // Pulsing arcs vary between 0.1 and 0.6 of their slot and the others hold 0.6, so
        // neighbouring arcs on a ring never run into each other.
        const float length = pulsing ? step * (0.35f + 0.25f * std::sin(k.t * 1.7f + l)) : step * 0.6f;
        for (std::size_t i = 0; i < n; ++i) {
            const float from = turn + step * static_cast<float>(i);
            arc(k, r, from, from + length, c, thickness);
        }
    }
}

// Rings growing from the centre and fading, `n` of them a beat apart.
void growing_rings(Canvas& k, float radius, float thickness, const ImColor& color, float phase,
                   std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // f is both the size and the age of a ring. The alpha reaches zero as f nears 1, which
        // hides the jump back to the centre. With n = 2 the rings are half a cycle apart.
        const float f = frac(phase + static_cast<float>(i) / static_cast<float>(n));
        ring(k, radius * f, rgba(color, 1.0f - f), thickness);
    }
}

} // namespace

// --- arcs --------------------------------------------------------------------

void SpinnerAngEclipse(const char* label, float radius, float thickness, const ImColor& color, float speed,
                       float angle) {
    Canvas k;
    if (!ring_square(label, radius, thickness, speed, &k, 1, {angle})) return;
    arc(k, radius, k.t, k.t + angle, rgba(color), thickness);
    // The inner arc is half as long and half as thick, and runs against the outer one at 1.3 times
    // its speed.
    const float inner = -k.t * 1.3f;
    arc(k, radius * 0.5f, inner, inner + angle * 0.5f, rgba(color, 0.6f), thickness * 0.5f);
}

void SpinnerAngNoBg(const char* label, float radius, float thickness, const ImColor& color, const ImColor& bg,
                    float speed, float angle) {
    Canvas k;
    if (!ring_square(label, radius, thickness, speed, &k, 1, {angle})) return;
    // The background arc lies directly behind the main one and is half as long; they meet at angle
    // k.t, so they do not overlap while angle * 1.5 stays below a full turn.
    arc(k, radius, k.t - angle * 0.5f, k.t, rgba(bg), thickness);
    arc(k, radius, k.t, k.t + angle, rgba(color), thickness);
}

void SpinnerMoonLine(const char* label, float radius, float thickness, const ImColor& color,
                     const ImColor& bg, float speed, float angle) {
    Canvas k;
    if (!ring_square(label, radius, thickness, speed, &k, 1, {angle})) return;
    ring(k, radius, rgba(bg), thickness);
    // The thickness swings between half and all of the given value, so the stroke never outgrows
    // the reserved box.
    arc(k, radius, k.t, k.t + angle, rgba(color), thickness * (0.5f + 0.5f * std::fabs(std::sin(k.t))));
}

void SpinnerAngTwin(const char* label, float radius1, float radius2, float thickness, const ImColor& color,
                    const ImColor& bg, float speed, float angle, std::size_t arcs) {
    Canvas k;
    const std::size_t n = bounded(arcs);
    // Does the checks itself instead of calling ring_square, because the square must enclose the
    // larger of two radii, in whichever order they were given.
    if (n == 0 || !sizes_usable({radius1, radius2, thickness}) || !values_usable({speed, angle}) ||
        !spinner_square(label, std::max(radius1, radius2) + thickness, speed, &k, n))
        return;
    ring(k, radius1, rgba(bg), thickness);
    // The arcs share the angle between them: with n = 2 and an angle of PI, each covers PI / 2,
    // and they start half a turn apart.
    const float length = angle / static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float from = k.t + TAU * static_cast<float>(i) / static_cast<float>(n);
        arc(k, radius1, from, from + length, rgba(color), thickness);
    }
    const float back = -k.t * 1.2f;
    arc(k, radius2, back, back + angle * 0.5f, rgba(color), thickness);
}

void SpinnerRingWatermarks(const char* label, float radius, float thickness, const ImColor& color,
                           float speed, int count) {
    Canvas k;
    const std::size_t n = bounded(count);
    if (n == 0 || !ring_square(label, radius, thickness, speed, &k, n)) return;
    for (std::size_t i = 0; i < n; ++i) {
        const float r = radius * static_cast<float>(i + 1) / static_cast<float>(n);
        // Each ring further out turns faster by half the clock rate, so the arcs keep drifting
        // apart.
        const float from = k.t * (1.0f + 0.5f * static_cast<float>(i));
        // Opacity grows outwards: with a radius of 16 and two rings, the inner one gets 0.4 + 0.6
        // * 8 / 16 = 0.7 and the outer one 1. The maximum in the divisor prevents 0 / 0 at a
        // radius of zero.
        arc(k, r, from, from + PI * 1.5f, rgba(color, 0.4f + 0.6f * r / std::max(radius, 1.0f)), thickness);
    }
}

void SpinnerIngYang(const char* label, float radius, float thickness, bool reverse, float yang_detlta_r,
                    const ImColor& colorI, const ImColor& colorY, float speed, float angle) {
    Canvas k;
    if (!ring_square(label, radius, thickness, speed, &k, 1, {angle, yang_detlta_r})) return;
    const float turn = reverse ? -k.t : k.t;
    arc(k, radius, turn, turn + angle, rgba(colorI), thickness);
    // The difference may be negative or larger than the radius; the clamp keeps the second arc
    // between the centre and the outer ring, and thus inside the box.
    const float inner = std::clamp(radius - yang_detlta_r, 0.0f, radius);
    arc(k, inner, turn + PI, turn + PI + angle, rgba(colorY), thickness);
}

void SpinnerLemniscate(const char* label, float radius, float thickness, const ImColor& color, float speed,
                       float angle) {
    Canvas k;
    if (!ring_square(label, radius, thickness, speed, &k, 1, {angle})) return;
    // The figure closes after a turn: a longer piece is the whole figure.
    constexpr int SEGMENTS = 24;
    angle = std::clamp(angle, -TAU, TAU);
    k.draw->PathClear();
    for (int i = 0; i <= SEGMENTS; ++i) {
        // Runs from the tail at k.t - angle to the head at k.t, so the visible piece moves along
        // the figure as the clock advances.
        const float s = k.t - angle + angle * static_cast<float>(i) / SEGMENTS;
        const float d = 1.0f + std::sin(s) * std::sin(s);
        // With this divisor x stays within the radius and y within about 0.35 of it, so the figure
        // eight lies inside the square with room above and below.
        k.draw->PathLineTo(ImVec2(k.centre.x + radius * std::cos(s) / d,
                                  k.centre.y + radius * std::sin(s) * std::cos(s) / d));
    }
    k.draw->PathStroke(rgba(color), 0, thickness);
}

void SpinnerRotateSegments(const char* label, float radius, float thickness, const ImColor& color,
                           float speed, std::size_t arcs, std::size_t layers) {
    segment_layers(label, radius, thickness, color, speed, arcs, layers, false);
}

void SpinnerRotateSegmentsPulsar(const char* label, float radius, float thickness, const ImColor& color,
                                 float speed, std::size_t arcs, std::size_t layers) {
    segment_layers(label, radius, thickness, color, speed, arcs, layers, true);
}

// --- orbits ------------------------------------------------------------------

void SpinnerAtom(const char* label, float radius, float thickness, const ImColor& color, float speed,
                 int elipses) {
    Canvas k;
    const std::size_t n = bounded(elipses);
    if (n == 0 || !ring_square(label, radius, thickness, speed, &k, n)) return;
    for (std::size_t i = 0; i < n; ++i) {
        // The tilts cover only half a turn, because an ellipse turned by PI falls on itself: three
        // of them stand at 0, 60 and 120 degrees.
        const float turn = PI * static_cast<float>(i) / static_cast<float>(n);
        ellipse(k, radius, radius * 0.35f, turn, rgba(color, 0.5f), thickness * 0.5f);
        const float s = k.t * (1.0f + 0.2f * static_cast<float>(i));
        // Uses the same point function, half axes and turn as the ellipse drawn above, which keeps
        // the dot on its orbit.
        dot(k, ellipse_point(k.centre, radius, radius * 0.35f, turn, s), thickness, rgba(color));
    }
    dot(k, k.centre, thickness, rgba(color));
}

void SpinnerRotatedAtom(const char* label, float radius, float thickness, const ImColor& color, float speed,
                        int elipses) {
    Canvas k;
    const std::size_t n = bounded(elipses);
    if (n == 0 || !ring_square(label, radius, thickness, speed, &k, n)) return;
    for (std::size_t i = 0; i < n; ++i) {
        // The evenly spread tilts are only the starting position: each ellipse turns 0.3 of the
        // clock rate faster than the one before it, so the spacing changes all the time.
        const float turn =
            k.t * (1.0f + 0.3f * static_cast<float>(i)) + PI * static_cast<float>(i) / static_cast<float>(n);
        ellipse(k, radius, radius * 0.35f, turn, rgba(color), thickness);
    }
}

void SpinnerRotateGooeyBalls(const char* label, float radius, float thickness, const ImColor& color,
                             float speed, int balls) {
    Canvas k;
    const std::size_t n = bounded(balls);
    if (n == 0 || !ring_square(label, radius, thickness, speed, &k, n)) return;
    // The orbit breathes between half and all of the radius, and one common value for all the
    // balls keeps them on a single circle.
    const float orbit = radius * (0.5f + 0.5f * std::fabs(std::sin(k.t * 0.5f)));
    for (std::size_t i = 0; i < n; ++i)
        dot(k, polar(k.centre, orbit, k.t + TAU * static_cast<float>(i) / static_cast<float>(n)), thickness,
            rgba(color));
}

void SpinnerTwinPulsar(const char* label, float radius, float thickness, const ImColor& color, float speed,
                       int rings) {
    Canvas k;
    const std::size_t n = bounded(rings);
    if (n == 0 || !ring_square(label, radius, thickness, speed, &k, n)) return;
    // Dividing by TAU makes one growth cycle last a full turn of the clock, in step with the
    // rotating spinners.
    growing_rings(k, radius, thickness, color, k.t / TAU, n);
}

void SpinnerPulsar(const char* label, float radius, float thickness, const ImColor& color, float speed,
                   bool sequence, float angle, int mode) {
    (void)mode;
    Canvas k;
    if (!ring_square(label, radius, thickness, speed, &k, 1, {angle})) return;
    // The angle shifts the starting phase, and a full turn of it changes nothing. With sequence
    // set, a second ring follows half a cycle behind.
    growing_rings(k, radius, thickness, color, (k.t + angle) / TAU, sequence ? 2 : 1);
}

void SpinnerGooeyBalls(const char* label, float radius, const ImColor& color, float speed) {
    Canvas k;
    // There is no thickness here, so the square is only as large as the radius and the balls have
    // to fit inside it by themselves.
    if (!sizes_usable({radius}) || !values_usable({speed}) || !spinner_square(label, radius, speed, &k))
        return;
    const float s = std::fabs(std::sin(k.t * 0.7f));
    const float apart = radius * 0.5f * s;
    // The balls shrink as they part. The farthest reach is apart + ball = radius * (0.5 + 0.4 *
    // s), at most 0.9 of the radius, so they stay within the square.
    const float ball = radius * (0.4f + 0.1f * (1.0f - s));
    for (float side : {0.0f, PI})
        dot(k, polar(k.centre, apart, k.t + side), ball, rgba(color));
}

void SpinnerHerbertBalls3D(const char* label, float radius, float thickness, const ImColor& color,
                           float speed) {
    Canvas k;
    if (!ring_square(label, radius, thickness, speed, &k)) return;
    // Corners of a cube on the unit sphere, turned about y then x.
    struct Ball {
        float x, y, z;
    };
    Ball balls[8];
    // Puts the corners (+-inv, +-inv, +-inv) at distance 1 from the centre, so no rotation can
    // carry a ball's centre beyond the radius.
    const float inv = 1.0f / std::sqrt(3.0f);
    const float cy = std::cos(k.t), sy = std::sin(k.t);
    const float cx = std::cos(k.t * 0.5f), sx = std::sin(k.t * 0.5f);
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose the signs of x, y and z, which gives the 8 different
        // corners.
        const float x = (i & 1 ? inv : -inv), y = (i & 2 ? inv : -inv), z = (i & 4 ? inv : -inv);
        const float x1 = x * cy + z * sy, z1 = -x * sy + z * cy;
        balls[i] = {x1, y * cx - z1 * sx, y * sx + z1 * cx};
    }
    // Larger z counts as nearer, so the farthest balls are drawn first and the nearer ones cover
    // them.
    std::sort(std::begin(balls), std::end(balls), [](const Ball& a, const Ball& b) { return a.z < b.z; });
    for (const Ball& b : balls) {
        // Maps z from -1..1 to 0..1. A ball at the back has 0.6 of the thickness and half the
        // opacity, one at the front has all of both.
        const float near = (b.z + 1.0f) * 0.5f;
        dot(k, ImVec2(k.centre.x + b.x * radius, k.centre.y + b.y * radius), thickness * (0.6f + 0.4f * near),
            rgba(color, 0.5f + 0.5f * near));
    }
}

void SpinnerPointsArcBounce(const char* label, float radius, float thickness, const ImColor& color,
                            float speed, std::size_t points, int circles, float rspeed) {
    Canvas k;
    const std::size_t n = bounded(points);
    // Limits the product of points and circles, and is 0 when either count is, so the single test
    // below is enough.
    const std::size_t m = bounded_by(bounded(circles), n);
    if (m == 0 || !ring_square(label, radius, thickness, speed, &k, n * m, {rspeed})) return;
    // The plain time without the speed factor, so rspeed alone sets the rotation, in turns per
    // second, while k.t drives only the bounce.
    const float t = static_cast<float>(ImGui::GetTime());
    const float turn = t * rspeed * TAU;
    const float step = TAU / static_cast<float>(n);
    for (std::size_t circle = 0; circle < m; ++circle) {
        const float phase = static_cast<float>(circle) * PI / static_cast<float>(m);
        for (std::size_t i = 0; i < n; ++i) {
            const float bounce = 0.5f + 0.5f * std::sin(k.t + phase + static_cast<float>(i) * 0.5f);
            // The distance from the centre swings between 0.3 and 1 times the radius. All the
            // circles share the same angles and differ only in the phase of their bounce.
            dot(k, polar(k.centre, radius * (0.3f + 0.7f * bounce), turn + step * static_cast<float>(i)),
                thickness, rgba(color));
        }
    }
}

// --- dots on a circle --------------------------------------------------------

void SpinnerIncDots(const char* label, float radius, float thickness, const ImColor& color, float speed,
                    std::size_t dots) {
    Canvas k;
    const std::size_t n = bounded(dots);
    if (n == 0 || !ring_square(label, radius, thickness, speed, &k, n)) return;
    for (std::size_t i = 0; i < n; ++i) {
        const float a = TAU * static_cast<float>(i) / static_cast<float>(n);
        // The share of a turn since the head passed this dot: 0 gives full size, and a value near
        // 1, just ahead of the head, about 0.3 of it. The dots themselves do not move.
        const float behind = wrap(k.t - a, TAU) / TAU;
        dot(k, polar(k.centre, radius, a), thickness * (1.0f - 0.7f * behind), rgba(color));
    }
}

void SpinnerIncScaleDots(const char* label, float radius, float thickness, const ImColor& color, float speed,
                         std::size_t dots, float angle, int mode) {
    (void)mode;
    Canvas k;
    const std::size_t n = bounded(dots);
    if (n == 0 || !ring_square(label, radius, thickness, speed, &k, n, {angle})) return;
    for (std::size_t i = 0; i < n; ++i) {
        const float a = TAU * static_cast<float>(i) / static_cast<float>(n);
        // A smooth wave running round the ring, which sets both size and opacity. It uses a
        // without the extra angle, so that angle turns the whole picture without changing the
        // pattern.
        const float s = 0.5f + 0.5f * std::sin(k.t - a);
        dot(k, polar(k.centre, radius, angle + a), thickness * (0.3f + 0.7f * s),
            rgba(color, 0.4f + 0.6f * s));
    }
}

void SpinnerDots(const char* label, float radius, float thickness, const ImColor& color, float* nextdot,
                 float speed, int dots, float minth, int mode) {
    (void)mode;
    Canvas k;
    const std::size_t n = bounded(dots);
    // minth is tested only for NaN, since any other value is brought into range further down.
    if (n == 0 || !sizes_usable({radius, thickness}) || !values_usable({speed}) || std::isnan(minth) ||
        !spinner_square(label, radius + thickness, speed, &k, n))
        return;
    const float count = static_cast<float>(n);
    // The caller's value is an offset for the head, counted in dots. A null pointer or a value
    // that is not finite counts as 0.
    float shift = nextdot != nullptr && std::isfinite(*nextdot) ? wrap(*nextdot, count) : 0.0f;
    // wrap can round a tiny negative value up to count itself, which is the same position as 0.
    if (shift >= count) shift = 0.0f;
    // Stores the reduced offset back but does not advance it; the movement comes from the clock
    // alone.
    if (nextdot != nullptr) *nextdot = shift;
    // A negative minth switches the shrinking off, and one above the thickness is cut to it, so no
    // dot outgrows the reserved box.
    const float smallest = minth < 0.0f ? thickness : std::min(minth, thickness);
    // The head's position in dots: with 8 dots, a clock of PI and a shift of 1, it is 4 + 1 = 5.
    // Dot 5 is then at full size, dot 4 is 1/8 behind, and dot 6 is 7/8 behind and nearly the
    // smallest.
    const float head = wrap(k.t / TAU * count + shift, count);
    for (std::size_t i = 0; i < n; ++i) {
        const float behind = wrap(head - static_cast<float>(i), count) / count;
        dot(k, polar(k.centre, radius, TAU * static_cast<float>(i) / count),
            thickness + (smallest - thickness) * behind, rgba(color, 1.0f - 0.8f * behind));
    }
}

void SpinnerDnaDots(const char* label, float radius, float thickness, const ImColor& color, float speed,
                    int lt, float delta, bool mode) {
    Canvas k;
    const std::size_t n = bounded(lt);
    // Two strands of n dots each, so twice n is passed as the number of shapes that share the
    // segment budget.
    if (n == 0 || !ring_square(label, radius, thickness, speed, &k, 2 * n, {delta})) return;
    const float span = radius * 2.0f;
    for (std::size_t i = 0; i < n; ++i) {
        // Spreads the dots from one end of the span to the other. A single dot goes to the middle,
        // which avoids dividing by zero.
        const float along =
            -radius + span * (n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.5f);
        const float a = k.t + static_cast<float>(i) * delta;
        // The strands mirror each other across the axis, and the swing stops at 0.8 of the radius.
        const float across = std::sin(a) * radius * 0.8f;
        const float depth = 0.6f + 0.4f * std::cos(a);
        for (float side : {1.0f, -1.0f}) {
            // With mode set the strand runs from top to bottom, otherwise from left to right.
            const ImVec2 p = mode ? ImVec2(k.centre.x + across * side, k.centre.y + along)
                                  : ImVec2(k.centre.x + along, k.centre.y + across * side);
            dot(k, p, thickness, rgba(color, side > 0 ? depth : 1.6f - depth));
        }
    }
}

// --- wheels and faces --------------------------------------------------------

void SpinnerRotateGear(const char* label, float radius, float thickness, const ImColor& color, float speed,
                       std::size_t pins) {
    Canvas k;
    const std::size_t n = bounded(pins);
    if (n == 0 || !ring_square(label, radius, thickness, speed, &k, n)) return;
    ring(k, radius * 0.6f, rgba(color), thickness);
    for (std::size_t i = 0; i < n; ++i) {
        const float a = k.t + TAU * static_cast<float>(i) / static_cast<float>(n);
        // The teeth start on the ring at 0.6 of the radius and end at 0.95 of it, so they stay
        // inside the box at every angle.
        k.draw->AddLine(polar(k.centre, radius * 0.6f, a), polar(k.centre, radius * 0.95f, a), rgba(color),
                        thickness);
    }
}

void SpinnerRotateWheel(const char* label, float radius, float thickness, const ImColor& color,
                        const ImColor& bg, float speed, int pins) {
    Canvas k;
    const std::size_t n = bounded(pins);
    if (n == 0 || !ring_square(label, radius, thickness, speed, &k, n)) return;
    ring(k, radius, rgba(bg), thickness);
    for (std::size_t i = 0; i < n; ++i) {
        const float a = k.t + TAU * static_cast<float>(i) / static_cast<float>(n);
        // The spokes start off the centre and stop short of the rim, leaving room for the hub dot,
        // which is drawn after them.
        k.draw->AddLine(polar(k.centre, radius * 0.15f, a), polar(k.centre, radius * 0.8f, a), rgba(color),
                        thickness * 0.5f);
    }
    dot(k, k.centre, thickness, rgba(color));
}

void SpinnerClock(const char* label, float radius, float thickness, const ImColor& color, const ImColor& bg,
                  float speed) {
    Canvas k;
    if (!ring_square(label, radius, thickness, speed, &k)) return;
    k.draw->AddCircleFilled(k.centre, radius, rgba(bg), 32);
    // Angle 0 points right, so a quarter turn is taken off to make both hands start straight up.
    const float minute = k.t - PI * 0.5f;
    // One twelfth of the long hand's rate, as on a clock face. The offset is subtracted after the
    // division so that it is not scaled too.
    const float hour = k.t / 12.0f - PI * 0.5f;
    k.draw->AddLine(k.centre, polar(k.centre, radius * 0.85f, minute), rgba(color), thickness);
    k.draw->AddLine(k.centre, polar(k.centre, radius * 0.5f, hour), rgba(color), thickness);
    dot(k, k.centre, thickness, rgba(color));
}

// --- bars and rows -----------------------------------------------------------

void SpinnerBarChartSine(const char* label, float radius, float thickness, const ImColor& color, float speed,
                         int bars, int mode) {
    Canvas k;
    const std::size_t n = bounded(bars);
    const float half = radius + thickness;
    if (n == 0 || !sizes_usable({radius, thickness}) || !values_usable({speed}) ||
        !spinner_square(label, half, speed, &k, n))
        return;
    const float slot = half * 2.0f / static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float x = k.centre.x - half + slot * static_cast<float>(i);
        // The half height varies between 0.2 and 1 times half the box, so a bar never vanishes or
        // leaves the box. Neighbours are 0.6 radians apart, which makes the wave.
        const float h = half * (0.2f + 0.8f * std::fabs(std::sin(k.t + static_cast<float>(i) * 0.6f)));
        // Mode 0 grows the bars both ways from the middle, any other mode upwards from the bottom
        // edge. A full bar, h = half, covers the whole height of the box in both cases.
        const float top = mode == 0 ? k.centre.y - h : k.centre.y + half - 2.0f * h;
        const float bottom = mode == 0 ? k.centre.y + h : k.centre.y + half;
        // Leaves 15 percent of the slot free on each side, so neighbouring bars stand 30 percent
        // of a slot apart.
        k.draw->AddRectFilled(ImVec2(x + slot * 0.15f, top), ImVec2(x + slot * 0.85f, bottom), rgba(color));
    }
}

void SpinnerBounceBall(const char* label, float radius, float thickness, const ImColor& color, float speed,
                       int dots, bool shadow) {
    Canvas k;
    const std::size_t n = bounded(dots);
    const float half = radius + thickness;
    if (n == 0 || !sizes_usable({radius, thickness}) || !values_usable({speed}) ||
        !spinner_square(label, half, speed, &k, n))
        return;
    // The centre of a resting ball, one ball radius above the bottom edge of the box.
    const float floor = k.centre.y + half - thickness;
    // With radius 16 and thickness 3, the centre moves from 16 below the middle to 16 above it,
    // and the ball just touches the box's top edge at its highest.
    const float height = 2.0f * radius;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = spread_x(k, half, thickness, i, n);
        // The phases are spread over PI, not a full turn, because the absolute sine repeats after
        // PI.
        const float lift = std::fabs(std::sin(k.t + static_cast<float>(i) * PI / static_cast<float>(n)));
        // Drawn before the ball so that the ball covers it. The shadow fades as the ball rises and
        // is gone at the top.
        if (shadow)
            k.draw->AddRectFilled(ImVec2(x - thickness, k.centre.y + half - thickness * 0.5f),
                                  ImVec2(x + thickness, k.centre.y + half),
                                  rgba(color, 0.3f * (1.0f - lift)));
        dot(k, ImVec2(x, floor - height * lift), thickness, rgba(color));
    }
}

void SpinnerBounceDots(const char* label, float radius, float thickness, const ImColor& color, float speed,
                       std::size_t dots) {
    Canvas k;
    const std::size_t n = bounded(dots);
    const float half = radius + thickness;
    if (n == 0 || !sizes_usable({radius, thickness}) || !values_usable({speed}) ||
        !spinner_square(label, half, speed, &k, n))
        return;
    for (std::size_t i = 0; i < n; ++i) {
        // The negative half of the sine is cut to zero, so each dot rests on the middle line for
        // half the cycle. The delay of 0.6 radians passes the hop from left to right.
        const float hop = std::max(0.0f, std::sin(k.t - static_cast<float>(i) * 0.6f));
        dot(k, ImVec2(spread_x(k, half, thickness, i, n), k.centre.y - radius * hop), thickness, rgba(color));
    }
}

void SpinnerFadeBars(const char* label, float w, const ImColor& color, float speed, std::size_t bars,
                     bool scale) {
    Canvas k;
    const std::size_t n = bounded(bars);
    // The box is a row of n slots, each 1.5 * w wide, and 4 * w high: three bars of width 8 take
    // 36 by 32 pixels.
    if (n == 0 || !sizes_usable({w}) || !values_usable({speed}) ||
        !spinner_item(label, ImVec2(static_cast<float>(n) * w * 1.5f, w * 4.0f), speed, &k, n))
        return;
    const float left = k.centre.x - static_cast<float>(n) * w * 0.75f;
    for (std::size_t i = 0; i < n; ++i) {
        const float fade = 0.5f + 0.5f * std::cos(k.t - static_cast<float>(i) * 0.8f);
        // Half the bar's height: 2 * w fills the box, and with scaling it shrinks to w at the
        // faintest.
        const float h = w * 2.0f * (scale ? 0.5f + 0.5f * fade : 1.0f);
        // Centres each bar in its slot with a quarter of w free on both sides; for w = 8 the bars
        // start 2, 14 and 26 pixels from the left edge.
        const float x = left + w * (1.5f * static_cast<float>(i) + 0.25f);
        k.draw->AddRectFilled(ImVec2(x, k.centre.y - h), ImVec2(x + w, k.centre.y + h),
                              rgba(color, 0.25f + 0.75f * fade));
    }
}

void SpinnerFluid(const char* label, float radius, const ImColor& color, float speed, int bars) {
    Canvas k;
    const std::size_t n = bounded(bars);
    if (n == 0 || !sizes_usable({radius}) || !values_usable({speed}) ||
        !spinner_square(label, radius, speed, &k, n))
        return;
    const float slot = radius * 2.0f / static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float x = k.centre.x - radius + slot * static_cast<float>(i);
        // The surface moves at most 0.4 of the radius up or down from the middle, so every column
        // keeps some height above the bottom edge.
        const float level = k.centre.y + radius * 0.4f * std::sin(k.t + static_cast<float>(i) * 0.8f);
        // The columns touch, without gaps. Each keeps a fixed opacity that depends on its index:
        // 0.5, 0.685 and 0.87 for the first three.
        k.draw->AddRectFilled(ImVec2(x, level), ImVec2(x + slot, k.centre.y + radius),
                              rgba(color, 0.5f + 0.5f * frac(static_cast<float>(i) * 0.37f)));
    }
}

// --- demo --------------------------------------------------------------------

void demoSpinners() {
    if (GImGui == nullptr) return;
    const ImColor c(0.4f, 0.8f, 0.4f, 1.0f);
    const ImColor bg(1.0f, 1.0f, 1.0f, 0.25f);
    const ImColor y(0.9f, 0.6f, 0.2f, 1.0f);
    // Static because SpinnerDots reads and writes it through a pointer on each frame, so it has to
    // outlive the call.
    static float nextdot = 0.0f;
    if (ImGui::Begin("ImSpinner demo")) {
        // Six to a row.
        int placed = 0;
        // Called after each spinner through the comma operator, which guarantees that the item
        // exists before SameLine refers to it. Every sixth call leaves SameLine out, and the
        // layout moves on to a new row.
        auto next = [&placed] {
            if (++placed % 6 != 0) ImGui::SameLine(0.0f, 10.0f);
        };
        SpinnerAngEclipse("AngEclipse", 16, 2, c), next();
        SpinnerAngNoBg("AngNoBg", 16, 2, c, bg), next();
        SpinnerMoonLine("MoonLine", 16, 2, c, bg), next();
        SpinnerAngTwin("AngTwin", 16, 12, 2, c, bg, 2.8f, PI, 2), next();
        SpinnerAtom("Atom", 16, 2, c), next();
        SpinnerRingWatermarks("RingWatermarks", 16, 2, c), next();
        SpinnerRotateGooeyBalls("RotateGooeyBalls", 16, 3, c), next();
        SpinnerRotatedAtom("RotatedAtom", 16, 2, c), next();
        SpinnerTwinPulsar("TwinPulsar", 16, 2, c), next();
        SpinnerBarChartSine("BarChartSine", 16, 2, c), next();
        SpinnerBounceBall("BounceBall", 16, 3, c, 2.8f, 2, true), next();
        SpinnerBounceDots("BounceDots", 16, 3, c), next();
        SpinnerIncDots("IncDots", 16, 3, c), next();
        SpinnerIncScaleDots("IncScaleDots", 16, 3, c), next();
        SpinnerRotateGear("RotateGear", 16, 2, c), next();
        SpinnerClock("Clock", 16, 2, c, bg), next();
        SpinnerDnaDots("DnaDots", 16, 3, c, 2.0f, 8, 0.5f, true), next();
        SpinnerDots("Dots", 16, 3, c, &nextdot), next();
        SpinnerFadeBars("FadeBars", 8, c, 2.8f, 3, true), next();
        SpinnerFluid("Fluid", 16, c), next();
        SpinnerGooeyBalls("GooeyBalls", 16, c), next();
        SpinnerHerbertBalls3D("HerbertBalls3D", 16, 3, c), next();
        SpinnerIngYang("IngYang", 16, 3, false, 4, c, y), next();
        SpinnerLemniscate("Lemniscate", 16, 2, c), next();
        SpinnerPointsArcBounce("PointsArcBounce", 16, 2, c, 3.0f, 12, 3, 0.3f), next();
        SpinnerPulsar("Pulsar", 16, 2, c), next();
        SpinnerRotateSegments("RotateSegments", 16, 2, c, 2.8f, 4, 2), next();
        SpinnerRotateSegmentsPulsar("RotateSegmentsPulsar", 16, 2, c), next();
        // No next() after the last spinner, as a trailing SameLine would have nothing to place.
        SpinnerRotateWheel("RotateWheel", 16, 2, c, bg);
    }
    // Outside the if on purpose: Dear ImGui requires End for every Begin, even when Begin returns
    // false for a collapsed window.
    ImGui::End();
}

} // namespace ImSpinner
