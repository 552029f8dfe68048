// The vector-drawing context on its surface, without GL: fills, holes and
// orientation, caps and joins, gradients (the box gradient against its
// distance formula), text layout against FreeType, line breaking, the widget
// drawers' geometry, and the refusals of bad input.
#include "qvk/gui/nvg_drawers.h"
#include "qvk/support/vg/vg.h"

#include "common/gl_context.h"
#include "common/log_capture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace qvk {
namespace {

using vg::rgba;
using vg::rgbaf;

// SetUp loads all three from the system's font directories, so on a machine without them each
// SurfaceTest stops there, before its body runs.
constexpr const char* SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* SANS_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* ICONS = "/usr/share/fonts/truetype/fonts-entypo/entypo.ttf";
// Upper limit, in surface pixels, handed to begin_frame. It bounds the frame size after the pixel
// ratio: 100 units at ratio 50 make 5000 pixels and are refused.
constexpr int MAX_SIDE = 4096;
constexpr float PI = std::numbers::pi_v<float>;

// A premultiplied surface pixel.
struct Px {
    int r, g, b, a;
};

// GoogleTest builds a new fixture for each test, so fonts, styles and kept images never pass from
// one test to another. Within a test, the loops share one context from case to case.
class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With antialiasing off a covered pixel takes the full colour, which is what lets the
        // tests compare alpha with exactly 255 or 0. Tests that need soft edges switch it on
        // themselves.
        vg.set_antialias(false);
        // Font ids follow the order of creation from 0. A failed load returns -1, so comparing the
        // ids also proves that the files were read.
        ASSERT_EQ(vg.create_font("sans", SANS), 0);
        ASSERT_EQ(vg.create_font("sans-bold", SANS_BOLD), 1);
        ASSERT_EQ(vg.create_font("icons", ICONS), 2);
    }
    // A failed ASSERT returns from this helper alone; the calling test carries on after it.
    void frame(float w = 100, float h = 100, float ratio = 1) {
        ASSERT_TRUE(vg.begin_frame(w, h, ratio, MAX_SIDE));
    }
    // Takes surface pixels, not frame units, and does no bounds check, so callers keep inside the
    // surface. A pixel is one native 32-bit word with alpha in the top byte, then red, green and
    // blue; memcpy reads it without alignment or aliasing trouble. The stride is in bytes.
    Px at(int x, int y) const {
        uint32_t v;
        std::memcpy(&v, vg.pixels() + static_cast<ptrdiff_t>(y) * vg.stride() + x * 4, 4);
        return {int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255), int(v >> 24)};
    }
    // Pixels of a region whose test holds.
    template <class F> int count(int x0, int y0, int x1, int y1, F test) const {
        int n = 0;
        // The region is half-open and is clipped to the surface, since at() would otherwise read
        // outside the pixel buffer.
        for (int y = std::max(0, y0); y < std::min(y1, vg.surface_height()); ++y)
            for (int x = std::max(0, x0); x < std::min(x1, vg.surface_width()); ++x)
                n += test(at(x, y)) ? 1 : 0;
        return n;
    }
    // Rows (or columns) holding any ink.
    struct Ink {
        // The box starts inside out, so the first inked pixel sets all four sides. If nothing is
        // inked x1 stays -1, which callers can test. The sides are inclusive: a single pixel gives
        // x0 == x1.
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    };
    // Any alpha above zero counts, so faint antialiased fringes and blur widen the box too.
    Ink ink() const {
        Ink box;
        for (int y = 0; y < vg.surface_height(); ++y)
            for (int x = 0; x < vg.surface_width(); ++x)
                if (at(x, y).a > 0) {
                    box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
                    box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
                }
        return box;
    }
    // The member shares its name with the namespace. Names before "::" are looked up among
    // namespaces and types only, so vg::Paint still works in the tests while vg.fill() means this
    // object.
    vg::Context vg;
};

// --- fills ----------------------------------------------------------------------------------------

TEST_F(SurfaceTest, Fill_HoleWindingCutsTheRoundedRectangleOutOfTheRectangle) {
    struct Case {
        bool hole;
        bool centre_filled;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        frame();
        vg.begin_path();
        vg.rect(10, 10, 80, 80);
        vg.rounded_rect(30, 30, 40, 40, 8);
        // Comes after rounded_rect because it is that sub-path which becomes the hole; the outer
        // rectangle must still fill at (20, 20).
        if (c.hole) vg.path_winding(vg::VG_HOLE);
        vg.fill_color(rgba(255, 255, 255, 255));
        vg.fill();
        EXPECT_EQ(at(20, 20).a, 255) << c.hole;
        EXPECT_EQ(at(50, 50).a == 255, c.centre_filled) << c.hole;
        EXPECT_EQ(at(40, 31).a == 255, c.centre_filled) << c.hole; // inside the hole's straight edge
        // The corner arc is centred at (38, 38) with radius 8. The centre of pixel (30, 30) is 7.5
        // away on both axes, 10.6 in all, so it lies outside the arc and stays filled even when
        // the hole is cut.
        EXPECT_EQ(at(30, 30).a, 255) << c.hole;                    // the hole's corner is round
        vg.end_frame();
    }
}

// The circles span x = 10..60 and 40..90, so they share 40..60. Were opposite directions left to
// cancel, the winding at x = 50 would sum to zero and leave a gap there.
TEST_F(SurfaceTest, Fill_CirclesOfOppositeDirectionsAreBothSolidWhereTheyOverlap) {
    frame();
    vg.begin_path();
    vg.arc(35, 50, 25, 0, 2 * PI, vg::VG_CW);
    vg.close_path();
    // (90, 50) is where the second arc begins, at angle 0: 65 + 25. Moving there first starts a
    // separate sub-path with no line joining the two circles.
    vg.move_to(90, 50);
    vg.arc(65, 50, 25, 0, 2 * PI, vg::VG_CCW);
    vg.close_path();
    vg.fill_color(rgba(255, 0, 0, 255));
    vg.fill();
    for (int x : {20, 50, 80})
        EXPECT_EQ(at(x, 50).a, 255) << x;
    EXPECT_EQ(at(50, 28).a, 0); // outside both
}

TEST_F(SurfaceTest, Fill_NonFinitePointDropsThePathWithALogLine) {
    test::LogCapture log;
    frame();
    vg.begin_path();
    vg.rect(10, 10, 30, 30);
    // The bad point sits between two good rectangles, so the checks show that the whole path is
    // dropped, both what came before the point and what came after it.
    vg.line_to(std::numeric_limits<float>::quiet_NaN(), 5);
    vg.rect(60, 60, 30, 30);
    vg.fill();
    EXPECT_EQ(at(20, 20).a, 0);
    EXPECT_EQ(at(70, 70).a, 0);
    EXPECT_TRUE(log.contains("not finite"));
    vg.begin_path(); // a new path draws again
    vg.rect(10, 10, 30, 30);
    vg.fill();
    EXPECT_EQ(at(20, 20).a, 255);
}

TEST_F(SurfaceTest, Fill_PixelRatioScalesTheSurfaceAndThePath) {
    // The surface is 50 x 2 by 40 x 2 pixels, and the rectangle from 10 to 20 units covers pixels
    // 20 to 39. The probes at 21 and 39 are just inside it and 41 is just outside.
    frame(50, 40, 2);
    EXPECT_EQ(vg.surface_width(), 100);
    EXPECT_EQ(vg.surface_height(), 80);
    vg.begin_path();
    vg.rect(10, 10, 10, 10);
    vg.fill();
    EXPECT_EQ(at(21, 21).a, 255);
    EXPECT_EQ(at(39, 39).a, 255);
    EXPECT_EQ(at(41, 41).a, 0);
    const vg::PixelRect t = vg.touched();
    // The touched rectangle is in surface pixels. It may carry a margin around the ink, but must
    // stay well below the surface's width of 100.
    EXPECT_LE(t.x, 20);
    EXPECT_GE(t.x + t.w, 40);
    EXPECT_LT(t.w, 40); // only what was drawn
}

TEST_F(SurfaceTest, Frame_NextFrameClearsWhatTheLastOneDrew) {
    frame();
    vg.begin_path();
    vg.rect(10, 10, 20, 20);
    vg.fill();
    vg.end_frame();
    frame();
    // Nothing has been drawn in the second frame yet, so a clear pixel and an empty touched
    // rectangle can only come from starting the frame.
    EXPECT_EQ(at(15, 15).a, 0);
    EXPECT_TRUE(vg.touched().empty());
}

TEST_F(SurfaceTest, Frame_TouchedRectangleHoldsEveryInkedPixel) {
    // The touched rectangle is all the next frame clears and all the
    // compositor uploads: ink outside it would stay or go missing.
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each gets the
        // context as its argument.
        void (*draw)(vg::Context&);
    };
    const Case cases[] = {
        {"sharp miter",
         [](vg::Context& c) {
             c.begin_path();
             // About 28 degrees: the miter, 4 half-widths long, is kept.
             c.move_to(10, 40);
             c.line_to(50, 50);
             c.line_to(10, 60);
             // The half-angle at (50, 50) is about 14 degrees, so the tip runs 3 / sin 14 = 12.4
             // past the point, to about x = 62. Bounds grown by just the half width would stop at
             // 53.
             c.stroke_width(6);
             c.stroke();
         }},
        {"square caps",
         [](vg::Context& c) {
             c.begin_path();
             c.move_to(20, 20);
             c.line_to(60, 60);
             c.line_cap(vg::VG_SQUARE);
             // With half width 6 on a diagonal, the cap's outermost corner lies 6 along the line
             // and 6 across it: 60 + 4.24 + 4.24, about 68.5.
             c.stroke_width(12);
             c.stroke();
         }},
        {"curve bulging past its ends",
         [](vg::Context& c) {
             c.begin_path();
             c.move_to(20, 80);
             // At its middle the curve reaches y = 27.5 although both ends are at 80, and it also
             // swings left of x = 20 and right of x = 80. Bounds taken from the end points would
             // miss all of that.
             c.bezier_to(0, 10, 100, 10, 80, 80);
             c.close_path();
             c.fill();
             c.stroke_width(4);
             c.stroke();
         }},
        {"rotated, scaled round joins",
         [](vg::Context& c) {
             c.translate(50, 50);
             c.rotate(0.6f);
             c.scale(2, 1.5f);
             c.begin_path();
             c.rect(-15, -10, 30, 20);
             c.line_join(vg::VG_ROUND);
             c.line_cap(vg::VG_ROUND);
             c.stroke_width(5);
             c.stroke();
         }},
        {"arc and hairline",
         [](vg::Context& c) {
             c.begin_path();
             c.arc(50, 50, 30, 0.2f, 2.9f, vg::VG_CW);
             // Thinner than a pixel, yet it must leave ink even without antialiasing, or the
             // "nothing drawn" check below stops the test.
             c.stroke_width(0.3f);
             c.stroke();
         }},
    };
    // Antialiasing inks pixels that an edge barely enters, so the ink can reach further than in
    // the hard-edged mode; the rectangle has to hold it in both.
    for (const bool antialias : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (antialias ? ", antialiased" : ""));
            vg.set_antialias(antialias);
            frame();
            c.draw(vg);
            const Ink box = ink();
            const vg::PixelRect t = vg.touched();
            // On a blank surface the box is still inside out, and the four comparisons below would
            // pass without proving anything.
            ASSERT_GE(box.x1, 0) << "nothing drawn";
            EXPECT_LE(t.x, box.x0);
            EXPECT_LE(t.y, box.y0);
            // The touched rectangle is half-open and the ink box inclusive, hence the strict
            // comparison: ink in column 61 needs a right side of at least 62.
            EXPECT_GT(t.x + t.w, box.x1);
            EXPECT_GT(t.y + t.h, box.y1);
            vg.end_frame();
        }
}

TEST_F(SurfaceTest, Transform_PathAndPaintKeepTheTransformInForceWhenMade) {
    frame(100, 10);
    vg.translate(40, 0);
    const vg::Paint paint = vg.linear_gradient(0, 0, 20, 0, rgba(255, 0, 0, 255), rgba(0, 0, 255, 255));
    vg.fill_paint(paint);
    vg.begin_path();
    vg.rect(-40, 0, 100, 10); // (0, 0) .. (100, 10) on the frame
    // Resetting before the fill shows that both were fixed earlier. If the reset reached them, the
    // rectangle would end at x = 60, leaving x = 70 unpainted, and the gradient would run from 0
    // to 20, turning x = 30 blue.
    vg.reset_transform();
    vg.fill();
    EXPECT_EQ(at(1, 5).a, 255);
    EXPECT_GT(at(30, 5).r, 250); // before the gradient's start at 40
    EXPECT_GT(at(70, 5).b, 250); // past its end at 60
}

TEST_F(SurfaceTest, Frame_NonFiniteStyleValuesDrawNothingAndLeaveLaterFramesWorking) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    frame();
    vg.begin_path();
    vg.move_to(10, 10);
    vg.line_to(90, 90);
    vg.stroke_width(nan);
    vg.stroke();
    vg.stroke_width(inf);
    vg.stroke();
    vg.font_face("sans");
    // 1e9 is finite and so passes a plain finiteness test, but it is far too large for a real
    // blur.
    for (const float blur : {nan, inf, 1e9f}) {
        vg.font_blur(blur);
        vg.text(10, 50, "blur");
    }
    // Blur goes back to zero so that the size is the one bad value in the next call.
    vg.font_blur(0);
    vg.font_size(nan);
    vg.text(10, 50, "size");
    vg.end_frame();
    frame();
    vg.begin_path();
    vg.rect(10, 10, 10, 10);
    vg.fill_color(rgba(255, 255, 255, 255));
    vg.fill();
    // An ordinary rectangle in the following frame shows that the bad values have not upset the
    // path, the style or the clearing between frames.
    EXPECT_EQ(at(15, 15).a, 255);
}

// --- strokes --------------------------------------------------------------------------------------

TEST_F(SurfaceTest, Stroke_CapsReachPastTheEndsAsTheirShapeSays) {
    struct Case {
        int cap;
        bool beyond_end; // (16, 50): 4 past the end, on the axis
        bool corner;     // (16, 46): outside a round cap, inside a square one
    };
    for (const Case c : {Case{vg::VG_BUTT, false, false}, Case{vg::VG_ROUND, true, false},
                         Case{vg::VG_SQUARE, true, true}}) {
        frame();
        vg.begin_path();
        // The half puts the axis through the centres of pixel row 50, so the stroke covers y =
        // 45.5..55.5 evenly about that row.
        vg.move_to(20, 50.5f);
        vg.line_to(80, 50.5f);
        vg.stroke_width(10);
        vg.line_cap(c.cap);
        vg.stroke();
        EXPECT_EQ(at(50, 50).a, 255) << c.cap;
        EXPECT_EQ(at(16, 50).a == 255, c.beyond_end) << c.cap;
        // The centre of pixel (16, 46) is 3.5 past the end and 4 off the axis. That is 5.3 from
        // the end point, outside a round cap of radius 5, while a square cap reaches x = 15 and
        // covers it.
        EXPECT_EQ(at(16, 46).a == 255, c.corner) << c.cap;
        vg.end_frame();
    }
}

TEST_F(SurfaceTest, Stroke_JoinsShapeTheApex) {
    // Apex at (50, 20), half width 5: a miter reaches y = 8.8, a round join
    // y = 15, a bevel y = 17.8.
    struct Case {
        int join;
        // The rows are picked between those heights. Row 13 has its centre at 13.5, which only the
        // miter reaches; row 16, at 16.5, is reached by the round join as well but not by the
        // bevel.
        bool at13, at16;
    };
    for (const Case c : {Case{vg::VG_MITER, true, true}, Case{vg::VG_ROUND, false, true},
                         Case{vg::VG_BEVEL, false, false}}) {
        frame();
        vg.begin_path();
        vg.move_to(20.5f, 80);
        vg.line_to(50.5f, 20);
        vg.line_to(80.5f, 80);
        vg.stroke_width(10);
        vg.line_join(c.join);
        vg.stroke();
        EXPECT_EQ(at(50, 13).a == 255, c.at13) << c.join;
        EXPECT_EQ(at(50, 16).a == 255, c.at16) << c.join;
        vg.end_frame();
    }
}

// --- gradients ------------------------------------------------------------------------------------

TEST_F(SurfaceTest, Gradient_LinearEndsPadAndTheMiddleMixesPremultiplied) {
    struct Case {
        // At alpha 128 the middle is red 255 / 2 = 128, blue 128 / 2 = 64 and alpha (255 + 128) /
        // 2 = 191. Mixing the plain colours first and multiplying by alpha afterwards would give
        // red near 96, well outside the tolerance of 3.
        uint8_t outer_alpha;
        Px middle; // premultiplied mix of opaque red and blue at that alpha
    };
    for (const Case c :
         {Case{0, {128, 0, 0, 128}}, Case{128, {128, 0, 64, 191}}, Case{255, {128, 0, 128, 255}}}) {
        frame(100, 10);
        vg.begin_path();
        vg.rect(0, 0, 100, 10);
        vg.fill_paint(vg.linear_gradient(10, 0, 90, 0, rgba(255, 0, 0, 255), rgba(0, 0, 255, c.outer_alpha)));
        vg.fill();
        // The gradient runs from 10 to 90, so 5 and 95 lie in the padding and hold the end colours
        // exactly. The centre of pixel 50 is at 40.5 / 80 = 0.506, slightly past the middle, which
        // is one reason for the tolerance.
        const Px start = at(5, 5), end = at(95, 5), middle = at(50, 5);
        EXPECT_EQ(start.r, 255);
        EXPECT_EQ(start.a, 255);
        EXPECT_EQ(end.a, c.outer_alpha);
        EXPECT_NEAR(middle.a, c.middle.a, 3) << int(c.outer_alpha);
        EXPECT_NEAR(middle.r, c.middle.r, 3) << int(c.outer_alpha);
        EXPECT_NEAR(middle.b, c.middle.b, 3) << int(c.outer_alpha);
        vg.end_frame();
    }
}

TEST_F(SurfaceTest, Gradient_RadialRunsFromInnerToOuterRadius) {
    frame();
    vg.begin_path();
    vg.rect(0, 0, 100, 100);
    vg.fill_paint(vg.radial_gradient(50, 50, 10, 30, rgba(0, 255, 0, 255), rgba(0, 0, 0, 255)));
    vg.fill();
    EXPECT_EQ(at(50, 50).g, 255);
    EXPECT_EQ(at(55, 50).g, 255);
    // The exact position is (20.5 - 10) / 20 = 0.525, giving a green of about 121, inside the
    // allowed 8.
    EXPECT_NEAR(at(70, 50).g, 127, 8); // 20.5 from the centre: the middle
    EXPECT_EQ(at(90, 50).g, 0);
}

TEST_F(SurfaceTest, Gradient_BoxMatchesTheRoundedBoxDistanceFormula) {
    const float bx = 20, by = 20, bw = 60, bh = 40, radius = 8, feather = 12;
    const vg::Color inner = rgba(255, 255, 255, 255), outer = rgba(0, 0, 0, 0);
    frame(100, 80);
    vg.begin_path();
    vg.rect(0, 0, 100, 80);
    vg.fill_paint(vg.box_gradient(bx, by, bw, bh, radius, feather, inner, outer));
    vg.fill();
    int worst = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            // The position is taken at the pixel's centre and relative to the centre of the box,
            // so taking absolute values folds the four quadrants into one.
            const float px = x + 0.5f - (bx + bw / 2), py = y + 0.5f - (by + bh / 2);
            // Half extents of the box shrunk by the corner radius. The distance to this inner box,
            // less the radius, is the distance to the rounded one.
            const float ex = bw / 2 - radius, ey = bh / 2 - radius;
            const float dx = std::fabs(px) - ex, dy = std::fabs(py) - ey;
            const float outside = std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
            // Negative inside, zero on the edge, positive outside. For pixel (80, 39), dx = 8.5
            // and dy = -11.5, so outside is 8.5 and sd is 0.5.
            const float sd = std::min(std::max(dx, dy), 0.0f) + outside - radius;
            // The feather straddles the edge, half inside and half outside. With sd = 0.5 this
            // gives 6.5 / 12 = 0.542 and an expected value of 117.
            const float d = std::clamp((sd + feather / 2) / feather, 0.0f, 1.0f);
            const int expected = static_cast<int>(std::lround((1 - d) * 255));
            worst = std::max(worst, std::abs(at(x, y).a - expected));
            // White fading to nothing has equal red and alpha once premultiplied, so both channels
            // are held to the same number.
            worst = std::max(worst, std::abs(at(x, y).r - expected));
        }
    // Keeping the largest error gives one failure message instead of one for each of 8000 pixels.
    EXPECT_LE(worst, 2);
}

TEST_F(SurfaceTest, Gradient_BoxImagesKeptBetweenFramesFollowEveryChangeOfThePaint) {
    // The same sequence of box gradients drawn by one context frame after
    // frame (its kept images in play) and each by a fresh context: the
    // surfaces must agree byte for byte.
    struct Step {
        float w, radius, feather, scale, ratio;
        vg::Color inner, outer;
    };
    // From the second step to the eighth at most one field changes at a time, so a kept image that
    // ignored that field would be reused wrongly and show up in its own step. The ninth goes back
    // to scale 1 and doubles the ratio; the last returns to the first paint after all the others.
    const Step steps[] = {
        {60, 8, 12, 1, 1, rgba(255, 255, 255, 255), rgba(0, 0, 0, 0)},
        {60, 8, 12, 1, 1, rgba(255, 255, 255, 255), rgba(0, 0, 0, 0)}, // a hit
        {60, 8, 12, 1, 1, rgba(0, 255, 0, 255), rgba(0, 0, 0, 0)},     // colour
        {60, 8, 12, 1, 1, rgba(0, 255, 0, 255), rgba(0, 0, 255, 128)},
        {50, 8, 12, 1, 1, rgba(0, 255, 0, 255), rgba(0, 0, 255, 128)},   // size
        {50, 3, 12, 1, 1, rgba(0, 255, 0, 255), rgba(0, 0, 255, 128)},   // radius
        {50, 3, 4, 1, 1, rgba(0, 255, 0, 255), rgba(0, 0, 255, 128)},    // feather
        {50, 3, 4, 1.5f, 1, rgba(0, 255, 0, 255), rgba(0, 0, 255, 128)}, // transform
        {50, 3, 4, 1, 2, rgba(0, 255, 0, 255), rgba(0, 0, 255, 128)},    // pixel ratio
        {60, 8, 12, 1, 1, rgba(255, 255, 255, 255), rgba(0, 0, 0, 0)},   // the first again
    };
    // The scale is left set at the end, so agreement with a fresh context also needs each frame to
    // start from an untouched transform.
    const auto draw = [](vg::Context& c, const Step& s) {
        EXPECT_TRUE(c.begin_frame(100, 80, s.ratio, MAX_SIDE));
        c.scale(s.scale, s.scale);
        c.begin_path();
        c.rect(0, 0, 100, 80);
        c.fill_paint(c.box_gradient(20, 20, s.w, 40, s.radius, s.feather, s.inner, s.outer));
        c.fill();
        c.end_frame();
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        draw(vg, steps[i]);
        vg::Context fresh;
        // Must match what SetUp did to the shared context, or the edges could differ for reasons
        // unrelated to the kept images.
        fresh.set_antialias(false);
        draw(fresh, steps[i]);
        // Settled before the comparison because memcmp reads the same number of bytes from both
        // surfaces.
        ASSERT_EQ(vg.surface_height(), fresh.surface_height());
        const std::size_t bytes = std::size_t(vg.stride()) * std::size_t(vg.surface_height());
        EXPECT_EQ(std::memcmp(vg.pixels(), fresh.pixels(), bytes), 0);
    }
}

TEST(VgColour, HslGivesThePrimariesAndGrey) {
    struct Case {
        // Hue is a fraction of a full turn and wraps: -1/3 must give the same blue as 2/3. The
        // last case has no saturation, so its hue must not matter and the lightness becomes the
        // grey.
        float h, s, l;
        float r, g, b;
    };
    for (const Case c :
         {Case{0, 1, 0.5f, 1, 0, 0}, Case{1.0f / 3, 1, 0.5f, 0, 1, 0}, Case{2.0f / 3, 1, 0.5f, 0, 0, 1},
          Case{-1.0f / 3, 1, 0.5f, 0, 0, 1}, Case{0.25f, 0, 0.5f, 0.5f, 0.5f, 0.5f}}) {
        const vg::Color got = vg::hsla(c.h, c.s, c.l, 255);
        EXPECT_NEAR(got.r, c.r, 1e-4) << c.h;
        EXPECT_NEAR(got.g, c.g, 1e-4) << c.h;
        EXPECT_NEAR(got.b, c.b, 1e-4) << c.h;
        // Alpha goes in as a byte and comes out as a float from 0 to 1, like the other channels.
        EXPECT_FLOAT_EQ(got.a, 1);
    }
}

// --- state ----------------------------------------------------------------------------------------

TEST_F(SurfaceTest, State_StackHoldsThirtyTwoAndRefusesRestoresPastItsBottom) {
    test::LogCapture log;
    // The base state counts as one, so the stack is full after MAX_STATES - 1 saves and the
    // remaining ones are refused with a log line. Forty is enough to run past both the top and, on
    // the way back, the bottom.
    for (int i = 0; i < 40; ++i)
        vg.save();
    EXPECT_EQ(vg.state_depth(), vg::Context::MAX_STATES);
    EXPECT_TRUE(log.contains("full"));
    for (int i = 0; i < 40; ++i)
        vg.restore();
    EXPECT_EQ(vg.state_depth(), 1);
    EXPECT_TRUE(log.contains("no saved state"));
}

TEST_F(SurfaceTest, State_RestoreBringsBackTheTransformAndResetTheDefaults) {
    vg.translate(5, 6);
    vg.save();
    vg.scale(2, 2);
    vg.text_align(vg::VG_ALIGN_RIGHT);
    vg.restore();
    // Element 0 is the horizontal scale; elements 4 and 5 are the translation.
    float t[6];
    vg.current_transform(t);
    EXPECT_FLOAT_EQ(t[0], 1);
    EXPECT_FLOAT_EQ(t[4], 5);
    EXPECT_FLOAT_EQ(t[5], 6);
    // Set again so that reset has an alignment to undo besides the translation of (5, 6), which
    // restore brought back.
    vg.text_align(vg::VG_ALIGN_RIGHT);
    vg.reset();
    vg.current_transform(t);
    EXPECT_FLOAT_EQ(t[4], 0);
    EXPECT_EQ(vg.get_text_align(), vg::VG_ALIGN_LEFT | vg::VG_ALIGN_BASELINE);
}

TEST_F(SurfaceTest, Frame_BadSizesAndDrawingOutsideAFrameAreRefused) {
    test::LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float w, h, ratio;
    };
    // The last two cases are proper numbers, but width times ratio comes to 5000, over MAX_SIDE.
    // NaN needs its own case because every ordering comparison with it is false, so a test such as
    // w <= 0 would let it through.
    for (const Case c : {Case{0, 10, 1}, Case{10, -1, 1}, Case{10, 10, 0}, Case{nan, 10, 1},
                         Case{5000, 10, 1}, Case{100, 100, 50}})
        EXPECT_FALSE(vg.begin_frame(c.w, c.h, c.ratio, MAX_SIDE)) << c.w << " x " << c.h << " @" << c.ratio;
    // None of the refused calls may leave a frame open; the drawing below depends on that to count
    // as outside one.
    EXPECT_FALSE(vg.in_frame());
    EXPECT_FALSE(vg.end_frame());
    vg.begin_path();
    vg.rect(0, 0, 10, 10);
    vg.fill();
    vg.stroke();
    vg.text(0, 0, "x");
    EXPECT_TRUE(log.contains("outside a frame"));
    EXPECT_TRUE(log.contains("bad frame"));
    EXPECT_TRUE(log.contains("exceed"));
}

// --- text -----------------------------------------------------------------------------------------

// The face's own numbers, read by FreeType.
struct FaceNumbers {
    // Here units is the span from ascender to descender, not the em. FreeType's descender is
    // negative below the baseline, so subtracting it adds the two parts.
    float units, ascender, advance_h;
    explicit FaceNumbers(const char* path) {
        FT_Library lib;
        FT_Face face;
        FT_Init_FreeType(&lib);
        FT_New_Face(lib, path, 0, &face);
        units = static_cast<float>(face->ascender - face->descender);
        ascender = static_cast<float>(face->ascender);
        // FT_LOAD_NO_SCALE keeps the advance in font units, so the test can scale it itself and
        // needs no pixel size set on the face.
        FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE);
        advance_h = static_cast<float>(face->glyph->metrics.horiAdvance);
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
};

TEST_F(SurfaceTest, Text_SizeIsAscenderToDescenderAndAdvancesAreFreeTypes) {
    // Measuring needs no open frame: this test never begins one.
    const FaceNumbers face(SANS);
    vg.font_face("sans");
    vg.font_size(30);
    float asc = 0, desc = 0, lh = 0;
    vg.text_metrics(&asc, &desc, &lh);
    EXPECT_NEAR(asc - desc, 30, 1e-3);
    EXPECT_NEAR(asc, 30 * face.ascender / face.units, 1e-3);
    const float advance = vg.text_bounds(0, 0, "HHHH", nullptr, nullptr);
    EXPECT_NEAR(advance, 4 * face.advance_h * 30 / face.units, 0.01);
    vg.letter_spacing(2);
    // Four glyphs gain three spacings: the extra goes between letters and not after the last.
    EXPECT_NEAR(vg.text_bounds(0, 0, "HHHH", nullptr, nullptr), advance + 3 * 2, 0.01);
}

TEST_F(SurfaceTest, Text_InkOfACapitalIsTheCapHeightAtThatSize) {
    // DejaVu's cap height is 1493 of 2384 units from ascender to descender.
    frame(100, 60);
    vg.font_face("sans");
    vg.font_size(40);
    vg.text(10, 50, "H");
    const Ink box = ink();
    // That makes 25.05 pixels at size 40. Both ends of the ink box are inclusive, hence the + 1;
    // the tolerance allows for rounding to whole pixels.
    EXPECT_NEAR(box.y1 - box.y0 + 1, 40.0 * 1493 / 2384, 1.5);
    EXPECT_LE(box.y1, 50);
}

TEST_F(SurfaceTest, Text_AlignmentPlacesTheBoundsAroundThePoint) {
    vg.font_face("sans");
    vg.font_size(20);
    float asc = 0, desc = 0, lh = 0;
    vg.text_metrics(&asc, &desc, &lh);
    struct Case {
        int align;
        // The top is the baseline's offset less the ascender. Since asc - desc is 20 here, bottom
        // alignment gives -20 and middle alignment (desc - asc) / 2 = -10; the descender is
        // negative.
        float left, right, top; // expected bounds relative to (100, 50)
    };
    const float adv = vg.text_bounds(0, 0, "Hello", nullptr, nullptr);
    const Case cases[] = {
        {vg::VG_ALIGN_LEFT | vg::VG_ALIGN_TOP, 0, adv, 0},
        {vg::VG_ALIGN_CENTER | vg::VG_ALIGN_MIDDLE, -adv / 2, adv / 2, (asc + desc) / 2 - asc},
        {vg::VG_ALIGN_RIGHT | vg::VG_ALIGN_BASELINE, -adv, 0, -asc},
        {vg::VG_ALIGN_LEFT | vg::VG_ALIGN_BOTTOM, 0, adv, desc - asc},
    };
    for (const Case& c : cases) {
        vg.text_align(c.align);
        float b[4];
        vg.text_bounds(100, 50, "Hello", nullptr, b);
        // Ink lies within a pixel or two of the advance's ends.
        EXPECT_NEAR(b[0], 100 + c.left, 2.0) << c.align;
        EXPECT_NEAR(b[2], 100 + c.right, 2.0) << c.align;
        // The vertical bounds come from the font's metrics and not from the ink, so they are held
        // far more tightly than the horizontal ones and their height equals the line height.
        EXPECT_NEAR(b[1], 50 + c.top, 1e-3) << c.align;
        EXPECT_NEAR(b[3] - b[1], lh, 1e-3) << c.align;
    }
}

TEST_F(SurfaceTest, Text_TopAlignedInkHangsBelowThePointAndBottomAlignedStaysAbove) {
    frame(200, 100);
    vg.font_face("sans");
    vg.font_size(20);
    vg.text_align(vg::VG_ALIGN_LEFT | vg::VG_ALIGN_TOP);
    vg.text(10, 30, "Hg");
    Ink box = ink();
    EXPECT_GE(box.y0, 30);
    // The second limit catches text placed too low. Six pixels leave room for the gap between the
    // ascender line and the top of the letters.
    EXPECT_LE(box.y0, 36);
    vg.end_frame();
    frame(200, 100);
    vg.text_align(vg::VG_ALIGN_LEFT | vg::VG_ALIGN_BOTTOM);
    vg.text(10, 30, "Hg");
    box = ink();
    EXPECT_LE(box.y1, 30);
    EXPECT_GE(box.y1, 26);
}

TEST_F(SurfaceTest, Text_BlurSpreadsTheGlyphsInkBeyondTheSharpOnes) {
    frame(100, 60);
    vg.font_face("sans");
    vg.font_size(30);
    // "I" is a single upright stem, so the middle of its ink box falls on the stem itself, which
    // the last check of this test relies on.
    vg.text(20, 40, "I");
    const Ink sharp = ink();
    vg.end_frame();
    frame(100, 60);
    vg.font_blur(3);
    vg.text(20, 40, "I");
    const Ink blurred = ink();
    EXPECT_LT(blurred.x0, sharp.x0 - 1);
    EXPECT_GT(blurred.x1, sharp.x1 + 1);
    EXPECT_LT(at((sharp.x0 + sharp.x1) / 2, (sharp.y0 + sharp.y1) / 2).a, 255); // softened
}

TEST_F(SurfaceTest, Text_NullTextsAndUnknownFontsDrawNothing) {
    test::LogCapture log;
    frame();
    EXPECT_FALSE(vg.font_face("no such face"));
    EXPECT_TRUE(log.contains("no such face"));
    // A valid face is chosen again, so the null text is the one reason for the calls below to do
    // nothing.
    vg.font_face("sans");
    // The -1 markers show whether a null text leaves the caller's array as it was.
    float b[4] = {-1, -1, -1, -1};
    EXPECT_EQ(vg.text_bounds(0, 0, nullptr, nullptr, b), 0);
    EXPECT_EQ(b[0], -1);
    vg.text(10, 10, nullptr);
    vg.text_box(10, 10, 50, nullptr);
    vg::TextRow rows[2];
    EXPECT_EQ(vg.text_break_lines(nullptr, nullptr, 50, rows, 2), 0);
    EXPECT_TRUE(vg.touched().empty());
    EXPECT_EQ(vg.create_font("missing", "/nonexistent/font.ttf"), -1);
    EXPECT_EQ(vg.create_font(nullptr, SANS), -1);
    // Only ids 0 to 2 were created. Choosing an unknown id raises no error by itself; the effect
    // shows when text is drawn.
    vg.font_face_id(17); // no such font: text is skipped
    vg.text(10, 10, "x");
    EXPECT_TRUE(vg.touched().empty());
}

// Words separated by single spaces.
std::string normalised(const std::string& text) {
    std::string out;
    // Starting as if after a blank drops leading blanks. A run then yields one space at its first
    // character: "a.\n  \n  b" becomes "a. b".
    bool space = true;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (blank && !space) out += ' ';
        if (!blank) out += c;
        space = blank;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A row holds pointers into the caller's text, not a copy, so that text must outlive it.
std::string row_text(const vg::TextRow& row) {
    return std::string(row.start, row.end);
}

// Gathers all rows by asking for per_call of them at a time, which must be at least 1. The loop
// ends when a call finds no more, and it depends on next moving forward each time.
std::vector<vg::TextRow> break_all(vg::Context& vg, const char* text, float width, int per_call) {
    std::vector<vg::TextRow> all;
    const char* end = text + std::strlen(text);
    std::vector<vg::TextRow> rows(per_call);
    int n;
    while ((n = vg.text_break_lines(text, end, width, rows.data(), per_call)) > 0) {
        all.insert(all.end(), rows.begin(), rows.begin() + n);
        // Resumes from next rather than end, because the blanks or newline at the break belong to
        // neither row.
        text = rows[n - 1].next;
    }
    return all;
}

TEST_F(SurfaceTest, BreakLines_TheParagraphFillsEachRowGreedilyAndKeepsItsEmptyLine) {
    const char* text =
        "This is longer chunk of text.\n  \n  Would have used lorem ipsum but she    was busy "
        "jumping over the lazy dog with the fox and all the men who came to the aid of the party.";
    vg.font_face("sans");
    vg.font_size(18);
    const float width = 150;
    const std::vector<vg::TextRow> rows = break_all(vg, text, width, 3);
    ASSERT_GE(rows.size(), 6u);
    std::string words;
    int empty = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string t = row_text(rows[i]);
        // The line holding nothing but spaces between the two newlines must survive as one row
        // with no text.
        if (t.empty()) {
            ++empty;
            continue;
        }
        EXPECT_NE(t.front(), ' ') << i;
        EXPECT_NE(t.back(), ' ') << i;
        EXPECT_LE(rows[i].width, width) << t;
        EXPECT_NEAR(rows[i].width, vg.text_bounds(0, 0, rows[i].start, rows[i].end, nullptr), 0.01) << t;
        // Greedy: the next row's first word would not have fitted here.
        if (i + 1 < rows.size() && *rows[i].end == ' ') {
            const std::string next = row_text(rows[i + 1]);
            // If the next row is a single word, find returns npos and substr takes all of it.
            const std::string joined = t + " " + next.substr(0, next.find(' '));
            EXPECT_GT(vg.text_bounds(0, 0, joined.c_str(), nullptr, nullptr), width) << joined;
        }
        words += (words.empty() ? "" : " ") + t;
    }
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(row_text(rows[0]).rfind("This is", 0), 0u);
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        if (row_text(rows[i + 1]).empty()) {
            EXPECT_EQ(row_text(rows[i]).back(), '.') << i;
        }
    // Shows that no word is lost, repeated or moved. Both sides are normalised because the run of
    // spaces in "she    was" may be kept inside a row.
    EXPECT_EQ(normalised(words), normalised(text));
    // The rows are the same whatever the number asked for per call.
    const std::vector<vg::TextRow> single = break_all(vg, text, width, 1);
    // Asking for one row at a time resumes after each row instead of after every third, so a fault
    // in resuming would shift the breaks.
    ASSERT_EQ(single.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(row_text(single[i]), row_text(rows[i]));
}

TEST_F(SurfaceTest, BreakLines_AWordWiderThanTheRowIsBrokenBetweenCharacters) {
    vg.font_face("sans");
    vg.font_size(18);
    const char* word = "Supercalifragilistic";
    const std::vector<vg::TextRow> rows = break_all(vg, word, 50, 2);
    // The word has no spaces, so each of these breaks has to fall between two characters.
    ASSERT_GT(rows.size(), 2u);
    std::string joined;
    for (const vg::TextRow& row : rows) {
        EXPECT_FALSE(row_text(row).empty());
        EXPECT_LE(row.width, 50.0f);
        joined += row_text(row);
    }
    // The pieces are joined with nothing between them, so a character dropped or repeated at a
    // break would show.
    EXPECT_EQ(joined, word);
}

TEST_F(SurfaceTest, TextBox_RowsStepByTheLineHeightFactor) {
    vg.font_face("sans");
    vg.font_size(13);
    vg.text_align(vg::VG_ALIGN_LEFT | vg::VG_ALIGN_TOP);
    float lh = 0;
    vg.text_metrics(nullptr, nullptr, &lh);
    const char* hint = "Hover your mouse over the text to see calculated caret position.";
    const size_t nrows = break_all(vg, hint, 150, 2).size();
    ASSERT_GE(nrows, 2u);
    vg.line_height(1.2f);
    float b[4];
    vg.text_box_bounds(10, 20, 150, hint, nullptr, b);
    EXPECT_FLOAT_EQ(b[1], 20);
    // The factor stretches the step between rows but not the last row's own height. Three rows of
    // height 15 would end at 20 + 2 x 18 + 15 = 71.
    EXPECT_NEAR(b[3], 20 + (nrows - 1) * lh * 1.2f + lh, 1e-3);
    EXPECT_LE(b[2], 10 + 150);
}

TEST_F(SurfaceTest, GlyphPositions_FollowTheAdvancesAndCoverEachGlyph) {
    vg.font_face("sans");
    vg.font_size(18);
    vg::GlyphPosition g[8];
    const char* text = "HIlm";
    // The count is of glyphs written, limited by the array's size: the same text with room for two
    // gives 2 at the end of this test.
    ASSERT_EQ(vg.text_glyph_positions(10, 0, text, nullptr, g, 8), 4);
    EXPECT_FLOAT_EQ(g[0].x, 10);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g[i].str, text + i);
        EXPECT_LE(g[i].minx, g[i].x);
        if (i > 0) {
            // A glyph's offset from the starting x is the advance of the text before it, measured
            // here by ending the text at that glyph.
            EXPECT_NEAR(g[i].x - 10, vg.text_bounds(0, 0, text, text + i, nullptr), 0.5) << i;
        }
    }
    EXPECT_EQ(vg.text_glyph_positions(10, 0, text, nullptr, g, 2), 2);
}

// --- widget drawers -------------------------------------------------------------------------------

TEST_F(SurfaceTest, Slider_KnobCentreSitsAtXForZeroAndXPlusWForOne) {
    // The track starts at x = 20 and is 100 wide, so position 0.5 puts the knob at 20 + 50 = 70.
    // Its centre row is 20 + 28 / 2 = 34.
    struct Case {
        float position;
        int knob_x;
    };
    for (const Case c : {Case{0, 20}, Case{1, 120}, Case{0.5f, 70}}) {
        frame(160, 60);
        nvg::widget_slider(&vg, c.position, 20, 20, 100, 28, nullptr);
        EXPECT_EQ(at(c.knob_x, 34).a, 255) << c.position;                 // the knob is opaque
        EXPECT_EQ(at(c.knob_x, 34 - 5).a, 255) << c.position;             // radius 6
        EXPECT_LT(at(c.knob_x, 34 - 9).a, 100) << c.position;             // above it only its shadow
        // The probe moves to x = 30 when the knob itself sits at 70.
        EXPECT_LT(at(c.knob_x == 70 ? 30 : 70, 34).a, 255) << c.position; // only the slot elsewhere
        // The drawer must restore as often as it saves, or each widget drawn would eat into the
        // limited state stack.
        EXPECT_EQ(vg.state_depth(), 1);
        vg.end_frame();
    }
}

TEST_F(SurfaceTest, CheckBox_MarkOnlyWhenCheckedAndTheBoxTopAtHalfHeightFloorMinusNine) {
    // With antialiasing on, a box top at a fractional height would leave partial ink in the row
    // above, which the check at by - 1 would see.
    vg.set_antialias(true);
    int marks[2] = {};
    for (const bool checked : {false, true}) {
        frame(200, 60);
        nvg::widget_check_box(&vg, "Remember me", 10, 10, 140, 29, checked, nullptr, nullptr);
        // The mark is white; the box is black.
        marks[checked] = count(11, 10, 30, 39, [](Px p) { return p.r > 40; });
        // The height of 29 halves to 14 in whole numbers, so the top row is 10 + 14 - 9 = 15.
        const int by = 10 + 14 - 9;
        EXPECT_GE(at(20, by).a, 50);
        EXPECT_EQ(at(20, by - 1).a, 0);
        vg.end_frame();
    }
    EXPECT_EQ(marks[0], 0);
    EXPECT_GT(marks[1], 20);
}

TEST_F(SurfaceTest, Button_PlainColourFillsNothingAndHalvesTheGradientAlpha) {
    struct Case {
        float colour[4];
        int alpha; // just inside the left edge, half way down
    };
    // Only the second colour separates the two rules: its alpha is 0, so it adds no fill, but it
    // is not all zeros and so keeps the gradient at its full 32 instead of 16. The third fills
    // opaquely.
    const Case cases[] = {{{0, 0, 0, 0}, 16}, {{0, 0, 1, 0}, 32}, {{1, 0, 0, 1}, 255}};
    for (const Case& c : cases) {
        frame(200, 60);
        nvg::widget_button(&vg, 0, "Go", 10, 10, 160, 28, c.colour);
        EXPECT_NEAR(at(14, 24).a, c.alpha, 1) << c.colour[0] << c.colour[2] << c.colour[3];
        vg.end_frame();
    }
}

TEST_F(SurfaceTest, Paragraph_CaretAndRowNumberOnlyUnderTheMouse) {
    // An exact match works because antialiasing is off, so the shapes' edges are not blended with
    // what lies beneath them.
    const auto amber = [](Px p) { return p.a == 255 && p.r == 255 && p.g == 192 && p.b == 0; };
    frame(400, 400);
    // The mouse at (5, 5) is well outside the paragraph, which begins at (100, 50). In the second
    // frame (130, 55) lies 5 below its top, on the first row.
    nvg::widget_paragraph(&vg, 100, 50, 150, 100, 5, 5);
    EXPECT_EQ(count(0, 0, 400, 400, amber), 0);
    EXPECT_EQ(vg.state_depth(), 1);
    vg.end_frame();
    frame(400, 400);
    nvg::widget_paragraph(&vg, 100, 50, 150, 100, 130, 55);
    EXPECT_GT(count(100, 50, 250, 80, amber), 5); // the caret on row one
    EXPECT_GT(count(70, 50, 100, 80, amber), 10); // the row number's bubble
}

TEST_F(SurfaceTest, Demo_DrawsEveryPartAndLeavesTheStateStackAsFound) {
    frame(1280, 720);
    nvg::render_demo_into(&vg, 1280, 720, 640, 360, 1.5f);
    EXPECT_EQ(vg.state_depth(), 1);
    // The region has 300 x 400 = 120000 pixels, so most of it must be inked. The limits are loose
    // enough for small changes in the drawing, but a missing part fails.
    EXPECT_GT(count(50, 50, 350, 450, [](Px p) { return p.a > 0; }), 100000);      // the form window
    EXPECT_GT(count(980, 420, 1230, 670, [](Px p) { return p.a == 255; }), 10000); // the colour wheel
}

// --- UTF-8 ------------------------------------------------------------------------------------------

std::string iconv_utf8(uint32_t cp) {
    // The code point's bytes are copied as they lie in memory, which matches the little-endian
    // name on a little-endian host.
    iconv_t cd = iconv_open("UTF-8", "UCS-4LE");
    char in[4];
    std::memcpy(in, &cp, 4);
    char out[16] = {};
    char* ip = in;
    char* op = out;
    size_t il = 4, ol = sizeof out;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // iconv moves op past the last byte it wrote, so the range keeps the exact length. Failure
    // gives an empty string, which the caller must tell apart from a result.
    return r == static_cast<size_t>(-1) ? std::string() : std::string(out, op);
}

TEST(CodePointToUtf8, MatchesIconvAndCarriesThirtyOneBitsInSixBytes) {
    // The values lie on both sides of the changes in length: 0x7f and 0x80, 0x7ff and 0x800, then
    // 0x10000, with a few inside the ranges and Unicode's last code point.
    for (const uint32_t cp : {0x0u, 0x41u, 0x7fu, 0x80u, 0x7ffu, 0x800u, 0x2713u, 0xe71eu, 0xfffdu, 0x10000u,
                              0x1f50du, 0x10ffffu}) {
        // Room for the longest form, six bytes, and the terminating zero.
        char buffer[8];
        const int n = nvg::code_point_to_utf8(cp, buffer);
        const std::string expected = iconv_utf8(cp);
        // Stops if iconv could not convert the value, so that its failure is not mistaken for an
        // expected result.
        ASSERT_FALSE(cp != 0 && expected.empty()) << std::hex << cp;
        // Zero must count as one byte, so the string is built from n and not by looking for the
        // terminator.
        EXPECT_EQ(std::string(buffer, n), cp == 0 ? std::string(1, '\0') : expected) << std::hex << cp;
        EXPECT_EQ(buffer[n], '\0');
    }
    struct Long {
        uint32_t cp;
        std::string bytes;
    };
    // Past 0x10ffff there is no Unicode code point to convert, so the bytes are written out. Five
    // bytes carry 2 + 4 x 6 = 26 bits, up to 0x3ffffff; one more needs six bytes, which carry 1 +
    // 5 x 6 = 31. For 0x200000 the lead is 0xf8 and bit 21 lands in the second byte as 0x88.
    for (const Long& c :
         {Long{0x2713, "\xe2\x9c\x93"}, Long{0x200000, "\xf8\x88\x80\x80\x80"},
          Long{0x3ffffff, "\xfb\xbf\xbf\xbf\xbf"}, Long{0x4000000, "\xfc\x84\x80\x80\x80\x80"},
          Long{0x7fffffff, "\xfd\xbf\xbf\xbf\xbf\xbf"}}) {
        char buffer[8];
        const int n = nvg::code_point_to_utf8(c.cp, buffer);
        EXPECT_EQ(std::string(buffer, n), c.bytes) << std::hex << c.cp;
    }
}

} // namespace
} // namespace qvk
