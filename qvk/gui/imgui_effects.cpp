// The eight draw-list effects and their dispatcher. Each effect turns the
// canvas rectangle, the mouse and the GUI time into shapes; the canvas clip
// rectangle keeps them inside it.
#include "qvk/gui/imgui_effects.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/platform/random.h"

#include <imgui/imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace qvk::imgui {

namespace {

// mouse: x, y relative to the canvas in canvas sizes; z, w the left and right
// buttons' down durations (-1 when up).
using Effect = void (*)(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4 mouse, float t);

// --- process-wide state -------------------------------------------------------------------

float racetrack_counter = 0.0f;
// GUI time of the latest flash, shared by every canvas that shows the storm. Starting at zero, it
// also makes the first quarter second of GUI time fade like a flash.
float storm_last_flash = 0.0f;
// Rings run pole to pole and segments round the axis. The ball loop visits 23 * 48 = 1104 facets
// and drops those turned away from the eye.
constexpr int DISCO_RINGS = 24;
constexpr int DISCO_SEGMENTS = 48;

// Masking wraps a channel instead of clamping it: 256 becomes 0. Without the mask an oversized or
// negative channel would spill into its neighbours in the packed colour.
ImU32 rgba(int r, int g, int b, int a) {
    return IM_COL32(r & 0xff, g & 0xff, b & 0xff, a & 0xff);
}

// --- the effects --------------------------------------------------------------------------

void fx_aurel_squares(ImDrawList* d, ImVec2 a, ImVec2, ImVec2 sz, ImVec4, float) {
    // Cells are laid out in fractions of the canvas, 16 by 9, and scaled to pixels only at the
    // corners, so the grid fits any canvas size.
    const float cw = 1.0f / 16.0f;
    const float ch = 1.0f / 9.0f;
    for (int j = 0; j < 9; ++j) {
        for (int i = 0; i < 16; ++i) {
            const float x = i * cw;
            const float y = j * ch;
            const float cx = x + 0.5f * cw;
            const float cy = y + 0.5f * ch;
            // Reaching 0.45 of a cell to each side of the centre leaves a tenth of the cell as a
            // gap: on a 1600 pixel wide canvas a cell is 100 pixels and its square 90.
            const ImVec2 p0(a.x + (cx - 0.45f * cw) * sz.x, a.y + (cy - 0.45f * ch) * sz.y);
            const ImVec2 p1(a.x + (cx + 0.45f * cw) * sz.x, a.y + (cy + 0.45f * ch) * sz.y);
            // Colour comes from the cell's top left corner, so red ends at 8/9 * 200 = 177 in the
            // bottom row and green at 15/16 * 255 = 239 in the last column.
            d->AddRectFilled(p0, p1, rgba(static_cast<int>(y * 200), static_cast<int>(x * 255), 100, 255));
        }
    }
}

void fx_aurel_waves(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4, float t) {
    // Packed colours read alpha, blue, green, red from the high byte down. The corners go
    // clockwise from the upper left.
    d->AddRectFilledMultiColor(a, b, 0xff1e1e1e, 0xff1e281e, 0xff1e1e5a, 0xff321e78);
    // A faint sheen over the top 40 percent. Its lower corners have alpha 0, so it fades out
    // without an edge.
    d->AddRectFilledMultiColor(a, ImVec2(b.x, a.y + 0.4f * sz.y), 0x1effdcff, 0x14ffffdc, 0x001e1e5a,
                               0x00321e78);
    // Channel 0 takes the pale rims and channel 1 the discs, so after the merge all rims lie under
    // all discs. Drawn in one channel, each rim would cut across the disc before it.
    d->ChannelsSplit(2);
    for (int i = 0; i < 256; ++i) {
        // The centres stay 5 to 35 pixels below the canvas, since the two cosines move them by at
        // most 15 around b.y + 20. Only the upper parts of the discs rise into view.
        const ImVec2 c(a.x + i / 256.0f * sz.x,
                       b.y + 20.0f - std::cos(t - 0.1f * i / 2.0f) * 10.0f + std::cos(t) * 5.0f);
        // The integer halving gives two neighbouring discs the same radius, which swings between 0
        // and 80 pixels.
        const float r = 40.0f + std::sin(t + static_cast<float>(i / 2)) * 40.0f;
        d->ChannelsSetCurrent(0);
        d->AddCircleFilled(c, r + 1.0f, 0x80ffffff);
        d->ChannelsSetCurrent(1);
        d->AddCircleFilled(c, r, rgba(255, i / 2, i / 8, 255));
    }
    // The merge has to come before the border, which then lies over both channels, and before
    // anything else splits this draw list.
    d->ChannelsMerge();
    d->AddRect(a, b, 0x64808080, 0.0f, 0, 1.0f);
}

// A well-mixed 32-bit number per drop and four-second period.
std::uint32_t storm_hash(std::uint32_t v) {
    // Each step can be undone, so different inputs give different outputs. The multiplications
    // rely on unsigned wrap-around.
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    v ^= v >> 16;
    return v;
}

void fx_bexin_thunder_storm(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4, float t) {
    // The roll is made once per call, not per second, so flashes come more often at a higher frame
    // rate.
    if (platform::rand15() % 500 == 0) storm_last_flash = t;
    // Fades linearly from 1 to 0 in a quarter second: 0.1 s after the flash it is 0.6. The cap at
    // 1 below covers a GUI time earlier than the stored flash.
    const float flash = std::max(0.0f, (0.25f - (t - storm_last_flash)) / 0.25f);
    d->AddRectFilled(a, b, ImGui::GetColorU32(ImVec4(1, 1, 1, std::min(flash, 1.0f))));
    // The dispatcher draws no canvas below one pixel, so both moduli are >= 1.
    const std::uint32_t w = static_cast<std::uint32_t>(sz.x);
    const std::uint32_t h_px = static_cast<std::uint32_t>(sz.y);
    // Goes through a signed 64-bit integer because converting a negative float straight to an
    // unsigned type is undefined.
    const std::uint32_t period = static_cast<std::uint32_t>(static_cast<std::int64_t>(t / 4.0f));
    for (int i = 0; i < 2000; ++i) {
        // Index and period are added, so a new period shifts the hashes by one index: drop 5 in
        // period 2 and drop 4 in period 3 both hash 7. All but one of the 2000 hashes carry over,
        // and their drops go on falling without a jump.
        const std::uint32_t h = storm_hash(static_cast<std::uint32_t>(i) + period);
        // Seconds into the drop's own 99 second cycle, offset by its hash. A drop shows only in
        // the first 1.2 seconds, so about 24 of the 2000 are visible at a time.
        const float p = std::fmod(t + std::fmod(static_cast<float>(h) / 777.0f, 99.0f), 99.0f);
        const float x = static_cast<float>(h % w);
        const float y = static_cast<float>(h % h_px);
        if (p < 1.0f) {
            // The streak starts 1000 pixels above its landing point and covers that in one second:
            // at p = 0.5 it is 500 above. The line's lower end is held at y, so the streak
            // shortens on landing.
            const float top = y - 1000.0f * (1.0f - p);
            d->AddLine(ImVec2(a.x + x, a.y + top), ImVec2(a.x + x, a.y + std::min(top + 10.0f, y)),
                       IM_COL32_WHITE, 1.0f);
        } else if (p < 1.2f) {
            // The splash grows by 2 pixels over 0.2 seconds from a start of 0 to 4, while its
            // alpha falls to 0: at p = 1.1 it has grown by 1 and is half transparent.
            d->AddCircle(ImVec2(a.x + x, a.y + y), (p - 1.0f) * 10.0f + static_cast<float>(h % 5),
                         ImGui::GetColorU32(ImVec4(1, 1, 1, 1.0f - (p - 1.0f) * 5.0f)), 0, 1.0f);
        }
    }
}

void fx_cordan_blobs(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4 mouse, float t) {
    const float s = std::sin(t) * 0.5f + 0.5f;
    // Each blob adds strength / distance squared to a field, and the shape is drawn where the sum
    // reaches 1. Alone, a blob of strength 1500 has a radius of sqrt(1500), about 39 pixels; close
    // blobs melt together. The second follows the mouse.
    const struct {
        float strength, x, y;
    } blobs[3] = {{1500.0f, 150.0f, 140.0f},
                  {1087.0f + 200.0f * s, sz.x * mouse.x, sz.y * mouse.y},
                  {1650.0f, 40.0f + 200.0f * s, 73.0f + 20.0f * std::sin(5.0f * s)}};
    const float row = sz.y / 25.0f;
    for (int i = 0; i < 25; ++i) {
        const float y = a.y + (i + 0.5f) * row;
        // The field is sampled every two pixels, and each sample inside draws a two pixel dash, so
        // the cost grows with the canvas width but not its height.
        for (float x = a.x; x < b.x; x += 2.0f) {
            float v = 0.0f;
            for (const auto& blob : blobs) {
                const float dx = x - a.x - blob.x;
                const float dy = y - a.y - blob.y;
                v += blob.strength / (dx * dx + dy * dy);
            }
            // Written as a negation so that a NaN is skipped too. A sample right on a blob's
            // centre divides by zero, gives infinity, passes here and is capped on the next line.
            if (!(v >= 1.0f)) continue;
            v = std::min(v, 2.5f);
            // The rim, where the field is only just above 1, is drawn half transparent to soften
            // the outline.
            const int alpha = v < 1.15f ? 127 : 255;
            // The thickness is the field plus a wave between -1 and 1. The 0.3 phase step per row
            // makes the ripple run down the rows.
            d->AddLine(ImVec2(x, y), ImVec2(x + 2.0f, y), rgba(0xef, 0x81, 0x13, alpha),
                       v + std::sin(2.3f * t + 0.3f * i));
        }
    }
}

void fx_delmoth_racetrack(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2, ImVec4, float) {
    // Advances per call, not by time: the speed follows the frame rate, and two racetracks in one
    // frame share the counter and both move it.
    racetrack_counter += 0.5f;
    d->AddRectFilled(a, ImVec2(b.x, a.y + 30.0f), 0xffffff00);
    d->AddRectFilled(ImVec2(a.x, a.y + 30.0f), b, 0xff007f00);
    float prev_x = 0.0f, prev_y = 0.0f, prev_outer = 0.0f, prev_inner = 0.0f;
    // Runs from far to near so that closer strips cover farther ones. The first pass, m = 300,
    // only fills the prev values, as a strip needs two edges.
    for (int m = 300; m >= 1; --m) {
        const float f = racetrack_counter + static_cast<float>(m);
        const float hill = std::sin(f * 0.1f) * 500.0f;
        const float curve = std::cos(f * 0.02f) * 1000.0f;
        // Perspective scale, inversely proportional to the distance m. The outer half width is 960
        // pixels at m = 1 and 3.2 at m = 300.
        const float k = 0.003f / static_cast<float>(m);
        // The vanishing point is fixed at 160, 90 from the corner, so a larger canvas shows more
        // around the track rather than a larger track.
        const float cx = a.x + 160.0f + curve * k * 160.0f;
        const float y = a.y + 90.0f - k * (2.0f * hill - 2500.0f) * 90.0f;
        const float outer = 2000.0f * k * 160.0f;
        const float inner = 1750.0f * k * 160.0f;
        if (m < 300) {
            // f moves with the counter, so the bands of five strips travel towards the viewer.
            const bool light = std::fmod(f, 10.0f) < 5.0f;
            // Raising the far edge by one pixel overlaps the strip behind and closes hairline
            // gaps.
            const float py = prev_y - 1.0f;
            d->AddQuadFilled(ImVec2(prev_x - prev_outer, py), ImVec2(prev_x + prev_outer, py),
                             ImVec2(cx + outer, y), ImVec2(cx - outer, y), light ? 0xffffffff : 0xff0000ff);
            // The road covers the middle seven eighths of the strip just drawn, leaving the
            // striped kerb at both sides. It has to come second.
            d->AddQuadFilled(ImVec2(prev_x - prev_inner, py), ImVec2(prev_x + prev_inner, py),
                             ImVec2(cx + inner, y), ImVec2(cx - inner, y), light ? 0xff2f2f2f : 0xff3f3f3f);
        }
        prev_x = cx;
        prev_y = y;
        prev_outer = outer;
        prev_inner = inner;
    }
}

void googly_ellipse(ImDrawList* d, ImVec2 centre, float rx, float ry, ImU32 colour) {
    // One point every 10 degrees, in order along the outline as the convex fill needs. The last
    // point does not repeat the first, because the fill closes the shape.
    ImVec2 points[36];
    for (int i = 0; i < 36; ++i) {
        const float angle = static_cast<float>(i) * 10.0f * IM_PI / 180.0f;
        points[i] = ImVec2(centre.x + std::sin(angle) * rx, centre.y + std::cos(angle) * ry);
    }
    d->AddConvexPolyFilled(points, 36, colour);
}

void fx_evrin_googly_eyes(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4 mouse, float) {
    d->AddRectFilled(a, b, 0xff665544);
    const ImVec2 c((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f);
    // Back from canvas fractions to screen pixels, the space the eyes are placed in.
    const ImVec2 target(a.x + mouse.x * sz.x, a.y + mouse.y * sz.y);
    for (float side : {-50.0f, 50.0f}) {
        const ImVec2 eye(c.x + side, c.y);
        // The black ellipse is 5 pixels larger each way than the white one over it, which leaves
        // an outline.
        googly_ellipse(d, eye, 40.0f, 70.0f, IM_COL32_BLACK);
        googly_ellipse(d, eye, 35.0f, 65.0f, IM_COL32_WHITE);
        const ImVec2 dir(target.x - eye.x, target.y - eye.y);
        const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y);
        // No mouse (or one far away) gives an infinite length: the pupil stays centred.
        const float move = length > 0.0f && std::isfinite(length) ? std::min(length, 20.0f) / length : 0.0f;
        // The pupil moves towards the mouse by at most 20 pixels. With the mouse 30 right and 40
        // down, the length is 50, move is 0.4 and the pupil shifts by 12 and 16. At 20 plus its
        // own radius of 10 it stays within the white.
        googly_ellipse(d, ImVec2(eye.x + dir.x * move, eye.y + dir.y * move), 10.0f, 10.0f, IM_COL32_BLACK);
    }
}

// Meridian point of ring v on the unit sphere, turned about the vertical axis.
void disco_point(float v, float angle, float& x, float& y, float& z) {
    // Distance from the axis at this ring: near 0 at the poles, v = 0 and v = 24, and 1 at the
    // equator, v = 12.
    const float mx = std::sin(v * 3.14f / DISCO_RINGS);
    y = std::cos(v * 3.14f / DISCO_RINGS);
    x = std::cos(angle) * mx;
    z = std::sin(angle) * mx;
}

void fx_fosk_disco_ball(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4, float t) {
    // Pulses between 0 and 48.
    const int k_bg = static_cast<int>(std::sin(13.0f * t) * 24.0f + 24.0f);
    // The unsigned subtraction wraps to an opaque colour, 0xff501050 for a k_bg of 0. Multiplying
    // by 257 adds k_bg to both low bytes, red and green, without a carry between them.
    const std::uint32_t c = static_cast<std::uint32_t>(257 * k_bg) - 11530160u;
    d->AddRectFilledMultiColor(a, b, c, c + 5255184u, c + 16464u, c + 28736u);
    const float spin = t / 2.0f;
    const ImVec2 centre((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f);
    for (int r = DISCO_RINGS - 1; r >= 1; --r) {
        for (int s = DISCO_SEGMENTS - 1; s >= 0; --s) {
            ImVec2 quad[4];
            float px = 0, py = 0, pz = 0;
            // The corners go round the facet: (s, r), (s + 1, r), (s + 1, r - 1), (s, r - 1).
            // Counting down leaves corner 0 in px, py, pz, which the lighting below uses as the
            // facet's position.
            for (int k = 3; k >= 0; --k) {
                const float u = static_cast<float>(s + (k % 3 == 0 ? 0 : 1));
                const float v = static_cast<float>(r + k / -2);
                float x, y, z;
                disco_point(v, spin + 6.28f * u / DISCO_SEGMENTS, x, y, z);
                px = x;
                py = y;
                // Moves the ball in front of the eye: depth stays between 1.5 and 3.5, so the
                // division below never meets zero.
                pz = z + 2.5f;
                // Both axes scale with the canvas height, which keeps the ball round on a wide
                // canvas.
                quad[k] = ImVec2(centre.x + x * sz.y / pz, centre.y + y * sz.y / pz);
            }
            const float x0 = std::sin(r * 3.14f / DISCO_RINGS), y0 = std::cos(r * 3.14f / DISCO_RINGS);
            const float x1 = std::sin((r - 1) * 3.14f / DISCO_RINGS),
                        y1 = std::cos((r - 1) * 3.14f / DISCO_RINGS);
            // The facet's edge in the meridian plane turned by a right angle gives its normal,
            // which points into the ball. Neighbouring rings differ, so its length is not zero.
            float nx = y0 - y1, ny = x1 - x0;
            const float nl = std::sqrt(nx * nx + ny * ny);
            nx /= nl;
            ny /= nl;
            const float theta = spin + 6.28f * (s + 0.5f) / DISCO_SEGMENTS;
            const float rnx = std::cos(theta) * nx, rny = ny, rnz = std::sin(theta) * nx;
            const float dot2 = 2.0f * (rnx * px + rny * py + rnz * pz);
            // With an inward normal, a positive product means the facet faces the eye. Dropping
            // the others makes depth sorting needless, as the visible half of a ball does not
            // overlap itself.
            if (!(dot2 > 0.0f)) continue;
            // Mirrors the view ray at the facet, p - 2(n.p)n, with the factor 2 already in dot2.
            // The direction of the reflected ray picks the colour.
            const float rx = px - dot2 * rnx, ry = py - dot2 * rny, rz = pz - dot2 * rnz;
            const float phi = std::atan2(rx, rz);
            const float psi = std::atan2(std::sqrt(rx * rx + rz * rz), ry);
            // Three waves sum to between -3 and 3, so q runs from -0.25 to 1.25. The colour
            // conversion clamps what falls outside 0 to 1.
            const float q =
                (std::sin(5 * phi + std::sin(3 * psi + t)) + std::sin(9 * phi + std::sin(5 * psi + t)) +
                 std::cos(4 * psi + std::sin(5 * phi + t))) /
                    4.0f +
                0.5f;
            const ImU32 colour = ImGui::GetColorU32(
                ImVec4(q, q * 0.9f * (0.8f + rx / 4.0f), (0.5f - ry / 2.0f) * q / 2.0f, 1.0f));
            d->AddConvexPolyFilled(quad, 4, colour);
            // The outline stays open: the side from corner 3 back to corner 0 is also the
            // neighbouring facet's side from 1 to 2.
            d->AddPolyline(quad, 4, IM_COL32_BLACK, 0, 1.0f);
        }
    }
}

void fx_gavel_particles(ImDrawList* d, ImVec2 a, ImVec2, ImVec2 sz, ImVec4, float t) {
    // One bit per grid point, lowest bit first in each word; a set bit shows a dot. The loop reads
    // bits 3 to 223.
    static constexpr std::uint32_t MASK[7] = {0xd9000080, 0x750a2b18, 0xdc2a2a17, 0x200025d,
                                              0x5ab1e800, 0x26eab555, 0x1800100};
    // A six second cycle, stretched to 0 to 60.
    const float T = std::fmod(t, 6.0f) * 10.0f;
    const float spacing = 11.0f;
    struct Particle {
        float x, y, w;
        int c;
    } particles[221];
    // 221 points form 17 columns and 13 rows, 11 pixels apart around the canvas centre.
    for (int n = 3; n < 224; ++n) {
        const int c = n - 3;
        float x = static_cast<float>(c % 17) * spacing - 8.5f * spacing;
        float y = static_cast<float>(c / 17) * spacing - 6.5f * spacing;
        float z = 0.0f;
        const float r = std::sqrt(x * x + y * y) / 32.0f;
        const float two_pi = 2.0f * IM_PI;
        // Each angle drops from a full turn to 0 along a smooth step, passing half a turn at T = 4
        // + r, 12 + r and 20 + r. The three turns thus unwind one after another, outer points
        // later, and a slow sway of up to a quarter radian remains.
        const float alpha = two_pi / (1.0f + std::exp(T - 4.0f - r)) + std::cos(t / 3.0f) / 4.0f;
        const float beta = two_pi / (1.0f + std::exp(T - 12.0f - r)) + std::cos(t / 7.0f) / 4.0f;
        const float gamma = two_pi / (1.0f + std::exp(T - 20.0f - r)) + std::cos(t / 2.0f) / 4.0f;
        // Both new coordinates need the old x and y, so they are built aside before either is
        // replaced. The same holds for the two rotations after this one.
        float nx = x * std::cos(gamma) - y * std::sin(gamma);
        float ny = x * std::sin(gamma) + y * std::cos(gamma);
        x = nx;
        y = ny;
        ny = y * std::cos(alpha) - z * std::sin(alpha);
        float nz = y * std::sin(alpha) + z * std::cos(alpha);
        y = ny;
        z = nz;
        nx = x * std::cos(beta) - z * std::sin(beta);
        nz = x * std::sin(beta) + z * std::cos(beta);
        x = nx;
        z = nz;
        // Late in the cycle the dots swing in depth with an exponentially growing reach, outer
        // ones starting later, until T wraps.
        if (T - r > 28.0f) {
            const float e = (T - 28.0f - r) / 2.0f;
            z -= std::sin(e * 3.0f) * std::exp(e) * 50.0f;
        }
        const bool set = (MASK[n / 32] >> (n % 32)) & 1u;
        // Perspective divisor: 1 in the grid's plane, larger when farther away. 0 marks a point
        // whose bit is clear.
        const float w = set ? z / 100.0f + 1.0f : 0.0f;
        particles[c] = {x, y, w, c};
    }
    // Largest divisor first, so nearer dots are drawn over farther ones.
    std::sort(std::begin(particles), std::end(particles),
              [](const Particle& l, const Particle& r) { return l.w > r.w; });
    for (const Particle& p : particles) {
        if (p.w == 0.0f) continue;
        const ImVec2 at(a.x + sz.x / 2.0f + p.x / p.w, a.y + sz.y / 2.0f + p.y / p.w);
        // The first 102 dots are red and those from 103 on green; dot 102 is both. Blue rises as a
        // dot comes closer: 0.5 at w = 1 and full at w = 0.8.
        const ImVec4 colour(p.c < 103 ? 1.0f : 0.0f, p.c > 101 ? 1.0f : 0.0f, 3.0f - 2.5f * p.w, 1.0f);
        d->AddCircleFilled(at, spacing * 0.8f / p.w, ImGui::GetColorU32(colour));
    }
}

// --- dispatcher ---------------------------------------------------------------------------

constexpr struct {
    const char* name;
    Effect effect;
} EFFECTS[] = {
    {"aurel_squares", fx_aurel_squares},
    {"aurel_waves", fx_aurel_waves},
    {"bexin_thunder_storm", fx_bexin_thunder_storm},
    {"cordan_blobs", fx_cordan_blobs},
    {"delmoth_racetrack", fx_delmoth_racetrack},
    {"evrin_googly_eyes", fx_evrin_googly_eyes},
    {"fosk_disco_ball", fx_fosk_disco_ball},
    {"gavel_particles", fx_gavel_particles},
};

// Exact, case-sensitive match. Null for an unknown name; the name itself must not be null, which
// the public entry point checks.
Effect effect_find(const char* name) {
    for (const auto& e : EFFECTS)
        if (std::strcmp(e.name, name) == 0) return e.effect;
    return nullptr;
}

void canvas_draw(const char* name, int width, int height) {
    // 1.86's InvisibleButton asserts on a zero size, and the storm divides by the width.
    if (width < 1 || height < 1) return;
    // An invisible item reserves the layout space and takes the clicks, so dragging on the canvas
    // does not move the window.
    ImGui::InvisibleButton((std::string("fx_canvas_") + name).c_str(),
                           ImVec2(static_cast<float>(width), static_cast<float>(height)));
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 b = ImGui::GetItemRectMax();
    const ImVec2 sz(b.x - a.x, b.y - a.y);
    ImDrawList* d = ImGui::GetWindowDrawList();
    // Intersected with the window's own clip, so a scrolled or shrunken window still cuts the
    // canvas. The pop below must run on every path.
    d->PushClipRect(a, b, true);
    const ImGuiIO& io = ImGui::GetIO();
    // With the canvas at x = 100 and 200 wide, a mouse at 150 gives 0.25. Outside the canvas the
    // values go below 0 or above 1.
    const ImVec4 mouse((io.MousePos.x - a.x) / sz.x, (io.MousePos.y - a.y) / sz.y, io.MouseDownDuration[0],
                       io.MouseDownDuration[1]);
    if (Effect effect = effect_find(name)) effect(d, a, b, sz, mouse, static_cast<float>(ImGui::GetTime()));
    d->PopClipRect();
}

} // namespace

void fx_drawlist_coding_party(const char* name, const char* title, int, int width, int height) {
    if (name == nullptr) return;
    if (!detail::check_frame("fx_drawlist_coding_party")) return;
    // Tested before Begin, because Dear ImGui asserts on a window without a name.
    if (title == nullptr || title[0] == '\0') {
        detail::warn("fx_drawlist_coding_party", "a null or empty window title");
        return;
    }
    // Begin's result only says whether the window is collapsed or clipped; End is due either way.
    if (ImGui::Begin(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) canvas_draw(name, width, height);
    ImGui::End();
}

} // namespace qvk::imgui
