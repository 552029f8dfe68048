// The spinners on frames of the real binding: every one draws inside the box
// it reserves and moves with the clock, the demo window shows them, and what
// a host may get wrong (missing pointers, sizes and counts nothing can draw)
// is refused or bounded with a line.
#include "common/log_capture.h"
#include "item_frame.h"
#include "qvk/gui/imgui_spinners.h"
#include "qvk/gui/imgui_windows.h"

#include <gtest/gtest.h>
#include <imgui/imgui_internal.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::GuiInput;

constexpr float GREEN[4] = {0.4f, 0.8f, 0.4f, 1.0f};
constexpr float GREY[4] = {1.0f, 1.0f, 1.0f, 0.3f};
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
// The largest size_t, so multiplying it by another count wraps around. The bounding has to hold
// for such products as well as for the count alone.
constexpr std::size_t HUGE_COUNT = std::numeric_limits<std::size_t>::max();

// One row of a table-driven test. `name` goes into the failure trace, since the rows share one
// loop body. `call` makes one wrapper call and hands back its answer, and it has to run inside a
// frame with a window open.
struct SpinnerCase {
    const char* name;
    std::function<bool()> call;
};

// At namespace scope because the lambdas of the table capture nothing and still need its address.
// It keeps its value from one frame to the next, as a host's own variable would.
float next_dot = 0.0f;

// Every wrapper, each with sizes that fit the display.
const std::vector<SpinnerCase>& spinner_cases() {
    using namespace imgui;
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // Arguments differ between rows because each wrapper has its own mix of radii, counts and
    // flags. Dots has a row with and one without a place to keep its next dot, and wrappers with a
    // bool or mode argument such as DnaDots have a row for either layout.
    static const std::vector<SpinnerCase> cases = {
        {"AngEclipse", [] { return imspinner_SpinnerAngEclipse("s", 16, 3, GREEN, 2.8f, 3.0f); }},
        {"AngNoBg", [] { return imspinner_SpinnerAngNoBg("s", 16, 3, GREEN, GREY, 2.8f, 3.0f); }},
        {"MoonLine", [] { return imspinner_SpinnerMoonLine("s", 16, 3, GREEN, GREY, 2.8f, 3.0f); }},
        {"AngTwin", [] { return imspinner_SpinnerAngTwin("s", 12, 18, 3, GREEN, GREY, 2.8f, 3.0f, 3); }},
        {"Atom", [] { return imspinner_SpinnerAtom("s", 16, 3, GREEN, 2.8f, 3); }},
        {"RingWatermarks", [] { return imspinner_SpinnerRingWatermarks("s", 16, 3, GREEN, 2.8f, 3); }},
        {"RotateGooeyBalls", [] { return imspinner_SpinnerRotateGooeyBalls("s", 16, 3, GREEN, 2.8f, 3); }},
        {"RotatedAtom", [] { return imspinner_SpinnerRotatedAtom("s", 16, 3, GREEN, 2.8f, 3); }},
        {"TwinPulsar", [] { return imspinner_SpinnerTwinPulsar("s", 16, 3, GREEN, 2.8f, 2); }},
        {"BarChartSine", [] { return imspinner_SpinnerBarChartSine("s", 16, 3, GREEN, 2.8f, 5, 0); }},
        {"BarChartSineFromTheBottom",
         [] { return imspinner_SpinnerBarChartSine("s", 16, 3, GREEN, 2.8f, 5, 1); }},
        {"BounceBall", [] { return imspinner_SpinnerBounceBall("s", 16, 3, GREEN, 2.8f, 3, true); }},
        {"BounceDots", [] { return imspinner_SpinnerBounceDots("s", 16, 3, GREEN, 2.8f, 3); }},
        {"IncDots", [] { return imspinner_SpinnerIncDots("s", 16, 3, GREEN, 2.8f, 6); }},
        {"IncScaleDots", [] { return imspinner_SpinnerIncScaleDots("s", 16, 3, GREEN, 2.8f, 6); }},
        {"RotateGear", [] { return imspinner_SpinnerRotateGear("s", 16, 3, GREEN, 2.8f, 12); }},
        {"Clock", [] { return imspinner_SpinnerClock("s", 16, 3, GREEN, GREY, 2.8f); }},
        {"DnaDots", [] { return imspinner_SpinnerDnaDots("s", 16, 3, GREEN, 2.8f, 8.7f, 0.5f, false); }},
        {"DnaDotsVertical",
         [] { return imspinner_SpinnerDnaDots("s", 16, 3, GREEN, 2.8f, 8.0f, 0.5f, true); }},
        {"Dots", [] { return imspinner_SpinnerDots("s", 16, 3, GREEN, &next_dot, 2.8f, 12); }},
        {"DotsWithoutNextDot", [] { return imspinner_SpinnerDots("s", 16, 3, GREEN, nullptr, 2.8f, 12); }},
        {"FadeBars", [] { return imspinner_SpinnerFadeBars("s", 8, GREEN, 2.8f, 4, true); }},
        {"Fluid", [] { return imspinner_SpinnerFluid("s", 16, GREEN, 2.8f, 4); }},
        {"GooeyBalls", [] { return imspinner_SpinnerGooeyBalls("s", 16, GREEN, 2.8f); }},
        {"HerbertBalls3D", [] { return imspinner_SpinnerHerbertBalls3D("s", 16, 3, GREEN, 2.8f); }},
        {"IngYang", [] { return imspinner_SpinnerIngYang("s", 16, 3, true, 5, GREEN, GREY, 2.8f, 2.0f); }},
        {"Lemniscate", [] { return imspinner_SpinnerLemniscate("s", 16, 3, GREEN, 2.8f, 1.5f); }},
        {"PointsArcBounce",
         [] { return imspinner_SpinnerPointsArcBounce("s", 16, 3, GREEN, 2.8f, 12, 3, 0.3f); }},
        {"Pulsar", [] { return imspinner_SpinnerPulsar("s", 16, 3, GREEN, 2.8f, true); }},
        {"RotateSegments", [] { return imspinner_SpinnerRotateSegments("s", 16, 3, GREEN, 2.8f, 4, 2); }},
        {"RotateSegmentsPulsar",
         [] { return imspinner_SpinnerRotateSegmentsPulsar("s", 16, 3, GREEN, 2.8f, 3, 3); }},
        {"RotateWheel", [] { return imspinner_SpinnerRotateWheel("s", 16, 3, GREEN, GREY, 2.8f, 8); }},
    };
    return cases;
}

// What one call added to the window's draw list, and the box it reserved.
using Drawn = test::DrawnItem;
using test::inside;

// Adds a way to choose the frame length to the shared item fixture. The using-declaration is
// needed because the overload below would otherwise hide the draw() functions of the base class,
// which this overload and other tests call.
class SpinnerFrameTest : public test::ItemFrameTest {
protected:
    using ItemFrameTest::draw;
    // One frame of `dt` with the call in a window filling the display.
    Drawn draw(const std::function<bool()>& call, float dt) {
        // Every other input keeps its default, so two draws of the same call differ in the clock
        // alone.
        GuiInput input;
        input.dt = dt;
        return draw(call, input);
    }
};

// Positions and colours: some spinners move only their shading.
bool same_vertices(const Drawn& a, const Drawn& b) {
    // A different number of vertices already counts as a change, and the check keeps the index
    // into `b` in range below.
    if (a.vertices.size() != b.vertices.size()) return false;
    for (std::size_t i = 0; i < a.vertices.size(); ++i) {
        const ImDrawVert& u = a.vertices[i];
        const ImDrawVert& v = b.vertices[i];
        // Positions may differ by a hundredth of a pixel, which absorbs rounding. Colours are
        // packed integers and are compared exactly, so a fade of a single step in one channel is
        // enough to count as movement.
        if (std::fabs(u.pos.x - v.pos.x) > 0.01f || std::fabs(u.pos.y - v.pos.y) > 0.01f || u.col != v.col)
            return false;
    }
    return true;
}

// Goes through the whole table, so a wrapper gets these checks as soon as it has a row in
// spinner_cases().
TEST_F(SpinnerFrameTest, EverySpinnerDrawsInsideItsBoxAndMovesWithTheClock) {
    for (const SpinnerCase& c : spinner_cases()) {
        SCOPED_TRACE(c.name);
        // Frames of different lengths, so that the clock differs between them.
        const Drawn early = draw(c.call, 0.9f);
        const Drawn late = draw(c.call, 0.37f);
        // Both frames are checked, because a spinner may fit its box at one moment of its cycle
        // and leave it at another. An empty vertex list has to fail by itself, as there would be
        // nothing in it to lie outside the box.
        for (const Drawn* d : {&early, &late}) {
            EXPECT_TRUE(d->answer);
            EXPECT_FALSE(d->vertices.empty());
            EXPECT_GT(d->box.GetWidth(), 0.0f);
            EXPECT_TRUE(inside(*d));
        }
        // A spinner that ignores the clock would give the same vertices twice.
        EXPECT_FALSE(same_vertices(early, late));
    }
}

// The box is what the layout of the host's window depends on, so its size is fixed here in
// numbers. Radius 16 and thickness 3 give 2 * (16 + 3) = 38 in both directions.
TEST_F(SpinnerFrameTest, SpinnersReserveTheirRadiusAndThicknessOnEachSide) {
    const Drawn d = draw([] { return imgui::imspinner_SpinnerClock("s", 16, 3, GREEN, GREY, 1.0f); });
    EXPECT_FLOAT_EQ(d.box.GetWidth(), 38.0f);
    EXPECT_FLOAT_EQ(d.box.GetHeight(), 38.0f);
    // With two radii the larger one decides: 2 * (20 + 2) = 44, where the inner radius of 10 would
    // give 24.
    const Drawn twin =
        draw([] { return imgui::imspinner_SpinnerAngTwin("s", 10, 20, 2, GREEN, GREY, 1.0f, 3.0f, 2); });
    EXPECT_FLOAT_EQ(twin.box.GetWidth(), 44.0f);
    // The bars take a width in place of a radius, and their box is not square: 4 bars of width 8
    // reserve 48 by 32, which is 6 by 4 bar widths.
    const Drawn bars = draw([] { return imgui::imspinner_SpinnerFadeBars("s", 8, GREEN, 1.0f, 4, false); });
    EXPECT_FLOAT_EQ(bars.box.GetWidth(), 48.0f);
    EXPECT_FLOAT_EQ(bars.box.GetHeight(), 32.0f);
}

// The caller owns the value and passes it in again on the next frame, so whatever is written back
// has to be a usable position from 0 up to, but not including, the count of 12.
TEST_F(SpinnerFrameTest, DotsWriteTheirNextDotBackWithinTheirCount) {
    // A value in range comes back unchanged. Others wrap by the count: 30.5 - 2 * 12 = 6.5 and -1
    // + 12 = 11. NaN and infinity have no remainder to keep and restart at 0.
    struct {
        float given;
        float kept;
    } cases[] = {{3.5f, 3.5f}, {30.5f, 6.5f}, {-1.0f, 11.0f}, {NaN, 0.0f}, {INF, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        float value = c.given;
        // The lambda captures `value` by reference and runs before draw() returns, so the checks
        // below see what the spinner wrote during the frame.
        const Drawn d =
            draw([&] { return imgui::imspinner_SpinnerDots("s", 16, 3, GREEN, &value, 1.0f, 12); });
        EXPECT_TRUE(inside(d));
        EXPECT_FLOAT_EQ(value, c.kept);
    }
}

// ImGui copies a window's Active flag into WasActive when the next frame starts, so one frame
// would not be enough for the check below.
TEST_F(SpinnerFrameTest, TheDemoWindowShowsSpinners) {
    for (int i = 0; i < 3; ++i)
        run_frame([] { EXPECT_TRUE(imgui::imspinner_demo()); });
    // The lookup goes by the window's title and gives null for a title that was never begun, hence
    // the ASSERT before the pointer is used.
    ImGuiWindow* demo = ImGui::FindWindowByName("ImSpinner demo");
    ASSERT_NE(demo, nullptr);
    EXPECT_TRUE(demo->WasActive);
    // The draw list keeps the vertices of the last frame until the window is begun again, so it
    // can be read after the frame has ended. The threshold asks for far more geometry than a bare
    // window frame has.
    EXPECT_GT(demo->DrawList->VtxBuffer.Size, 1000);
}

// No run_frame() here: the call comes while no frame is open and has to return false and name
// itself in the log.
TEST_F(SpinnerFrameTest, TheDemoNeedsAFrame) {
    test::LogCapture log;
    EXPECT_FALSE(imgui::imspinner_demo());
    EXPECT_TRUE(log.contains("imspinner_demo() - "));
}

// --- what a host may get wrong -------------------------------------------------------------

TEST_F(SpinnerFrameTest, CallsNothingCanDrawAreRefusedWithALine) {
    using namespace imgui;
    // The rows go by kind of mistake: null pointers first, then sizes, then speeds and angles,
    // then counts. The third field is the wording that tells these refusals apart. Sizes and
    // speeds are refused for being NaN or infinite and also for being finite but huge, such as 1e9
    // or 3e30. A negative count and a dot count below one, such as 0.9, are reported in the same
    // words as a plain 0.
    const test::ItemCall cases[] = {
        {"null label", [] { return imspinner_SpinnerClock(nullptr, 16, 3, GREEN, GREY, 1); },
         "label is null"},
        {"null colour", [] { return imspinner_SpinnerAtom("s", 16, 3, nullptr, 1, 3); }, "colour is null"},
        {"null background", [] { return imspinner_SpinnerClock("s", 16, 3, GREEN, nullptr, 1); },
         "background colour is null"},
        {"null second colour",
         [] { return imspinner_SpinnerIngYang("s", 16, 3, false, 2, GREEN, nullptr, 1, 1); },
         "second colour is null"},
        {"NaN radius", [] { return imspinner_SpinnerPulsar("s", NaN, 3, GREEN, 1, true); }, "a size"},
        {"negative thickness", [] { return imspinner_SpinnerLemniscate("s", 16, -1, GREEN, 1, 1); },
         "a size"},
        {"infinite width", [] { return imspinner_SpinnerFadeBars("s", INF, GREEN, 1, 3, false); }, "a size"},
        {"huge radius", [] { return imspinner_SpinnerGooeyBalls("s", 1e9f, GREEN, 1); }, "a size"},
        {"negative second radius",
         [] { return imspinner_SpinnerAngTwin("s", 16, -4, 3, GREEN, GREY, 1, 1, 2); }, "a size"},
        {"infinite speed", [] { return imspinner_SpinnerHerbertBalls3D("s", 16, 3, GREEN, INF); },
         "speed or angle"},
        {"NaN angle", [] { return imspinner_SpinnerAngEclipse("s", 16, 3, GREEN, 1, NaN); },
         "speed or angle"},
        {"NaN delta", [] { return imspinner_SpinnerDnaDots("s", 16, 3, GREEN, 1, 8, NaN, false); },
         "speed or angle"},
        {"huge rotation speed",
         [] { return imspinner_SpinnerPointsArcBounce("s", 16, 3, GREEN, 1, 4, 2, 3e30f); },
         "speed or angle"},
        {"no arcs", [] { return imspinner_SpinnerRotateSegments("s", 16, 3, GREEN, 1, 0, 2); }, "count is 0"},
        {"no layers", [] { return imspinner_SpinnerRotateSegmentsPulsar("s", 16, 3, GREEN, 1, 3, 0); },
         "count is 0"},
        {"negative pins", [] { return imspinner_SpinnerRotateWheel("s", 16, 3, GREEN, GREY, 1, -5); },
         "count is 0"},
        {"no circles", [] { return imspinner_SpinnerPointsArcBounce("s", 16, 3, GREEN, 1, 4, 0, 0); },
         "count is 0"},
        {"NaN dots", [] { return imspinner_SpinnerDnaDots("s", 16, 3, GREEN, 1, NaN, 0.5f, false); },
         "count is 0"},
        {"under one dot", [] { return imspinner_SpinnerDnaDots("s", 16, 3, GREEN, 1, 0.9f, 0.5f, false); },
         "count is 0"},
        {"no bars", [] { return imspinner_SpinnerFluid("s", 16, GREEN, 1, 0); }, "count is 0"},
    };
    expect_refused(cases);
}

TEST_F(SpinnerFrameTest, HugeCountsAreBoundedWithALine) {
    using namespace imgui;
    // These counts are valid but far too large, so the spinner is drawn with fewer parts, not
    // refused. 1 << 30 still fits an int, but 300 points times 1 << 30 circles does not, and 100
    // arcs times HUGE_COUNT wraps a size_t. A limit on each factor alone would not cover the last
    // two rows. The empty third field is not read by the loop below.
    const test::ItemCall cases[] = {
        {"arcs", [] { return imspinner_SpinnerAngTwin("s", 16, 12, 3, GREEN, GREY, 1, 3, HUGE_COUNT); }, ""},
        {"long arcs",
         [] { return imspinner_SpinnerAngTwin("s", 16, 12, 3, GREEN, GREY, 1, 1e6f, HUGE_COUNT); }, ""},
        {"rings", [] { return imspinner_SpinnerTwinPulsar("s", 16, 3, GREEN, 1, 1 << 30); }, ""},
        {"watermarks", [] { return imspinner_SpinnerRingWatermarks("s", 16, 3, GREEN, 1, 1 << 30); }, ""},
        {"orbits", [] { return imspinner_SpinnerAtom("s", 16, 3, GREEN, 1, 1 << 30); }, ""},
        {"dots", [] { return imspinner_SpinnerIncDots("s", 16, 3, GREEN, 1, HUGE_COUNT); }, ""},
        {"pins", [] { return imspinner_SpinnerRotateGear("s", 16, 3, GREEN, 1, HUGE_COUNT); }, ""},
        {"bars", [] { return imspinner_SpinnerFadeBars("s", 0.1f, GREEN, 1, HUGE_COUNT, true); }, ""},
        {"int dots", [] { return imspinner_SpinnerBounceBall("s", 16, 3, GREEN, 1, 1 << 30, true); }, ""},
        {"float dots", [] { return imspinner_SpinnerDnaDots("s", 16, 3, GREEN, 1, 3e30f, 0.5f, true); }, ""},
        {"arcs times layers",
         [] { return imspinner_SpinnerRotateSegments("s", 16, 3, GREEN, 1, 100, HUGE_COUNT); }, ""},
        {"points times circles",
         [] { return imspinner_SpinnerPointsArcBounce("s", 16, 3, GREEN, 1, 300, 1 << 30, 0); }, ""},
    };
    for (const test::ItemCall& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row, so a line logged for an earlier row cannot satisfy this one.
        test::LogCapture log;
        const Drawn d = draw(c.call);
        EXPECT_TRUE(d.answer);
        EXPECT_TRUE(inside(d));
        // A window's 16-bit indices keep their room for the rest of it.
        EXPECT_LT(d.vertices.size(), 25000u);
        // The answer is true although less is drawn than was asked for, so the log line is how the
        // host learns of the reduction.
        EXPECT_TRUE(log.contains("is drawn as"));
    }
}

TEST_F(SpinnerFrameTest, ExtremeSpeedsAnglesAndDeltasStayInsideTheBox) {
    using namespace imgui;
    // Unlike the refused values, these are finite and within the accepted range, so they have to
    // be drawn and still stay in the box. A size of 0 is accepted where a negative one is refused,
    // and a thickness of 30 on a radius of 4 is more stroke than circle.
    const SpinnerCase cases[] = {
        {"long arc", [] { return imspinner_SpinnerAngEclipse("s", 16, 3, GREEN, 1, 1e6f); }},
        {"long arc backwards", [] { return imspinner_SpinnerAngNoBg("s", 16, 3, GREEN, GREY, 1, -1e6f); }},
        {"fast", [] { return imspinner_SpinnerMoonLine("s", 16, 3, GREEN, GREY, 1e6f, 3); }},
        {"long figure", [] { return imspinner_SpinnerLemniscate("s", 16, 3, GREEN, 1, 1e6f); }},
        {"deep yang", [] { return imspinner_SpinnerIngYang("s", 16, 3, false, 1e6f, GREEN, GREY, 1, 3); }},
        {"yang outside", [] { return imspinner_SpinnerIngYang("s", 16, 3, true, -1e6f, GREEN, GREY, 1, 3); }},
        {"zero sizes", [] { return imspinner_SpinnerClock("s", 0, 0, GREEN, GREY, 1); }},
        {"thick", [] { return imspinner_SpinnerRotateGear("s", 4, 30, GREEN, 1, 12); }},
    };
    for (const SpinnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Two lengths sample each motion at different clock values, since an overshoot may show at
        // one moment and not at another.
        for (float dt : {0.3f, 7.9f}) {
            const Drawn d = draw(c.call, dt);
            EXPECT_TRUE(d.answer);
            EXPECT_TRUE(inside(d));
        }
    }
}

// Two different states are covered: inside a frame with no window begun, and with no frame at all.
TEST_F(SpinnerFrameTest, SpinnersOutsideAWindowDrawNothing) {
    test::LogCapture log;
    // Starts as true, so the test also fails if the lambda is not run.
    bool answer = true;
    run_frame([&] { answer = imgui::imspinner_SpinnerClock("s", 16, 3, GREEN, GREY, 1); });
    EXPECT_FALSE(answer);
    EXPECT_TRUE(log.contains("imspinner_SpinnerClock() - "));
    // Empties the capture, so the second check depends on the second call alone.
    log.clear();
    EXPECT_FALSE(imgui::imspinner_SpinnerPulsar("s", 16, 3, GREEN, 1, true));
    EXPECT_TRUE(log.contains("imspinner_SpinnerPulsar() - "));
}

TEST_F(SpinnerFrameTest, ColourComponentsThatAreNotFiniteStillDrawInsideTheBox) {
    // Colours are treated more leniently than sizes and speeds: components that are not finite do
    // not get the call refused, and they must not disturb the positions either. The same array
    // serves as foreground and background.
    const float odd[4] = {NaN, INF, -INF, 1.0f};
    const Drawn d = draw([&] { return imgui::imspinner_SpinnerClock("s", 16, 3, odd, odd, 1); });
    EXPECT_TRUE(d.answer);
    EXPECT_TRUE(inside(d));
}

} // namespace
} // namespace qvk
