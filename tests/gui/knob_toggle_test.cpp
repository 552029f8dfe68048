// The knob and the toggle on frames of the real binding: mouse drags turn the
// knob within its range in the directions its flags allow, typed values
// clamp when asked, the switch flips on a click and draws inside its size,
// and host formats and numbers that would reach printf or the drawing
// wrongly are refused or replaced with a line.
#include "common/log_capture.h"
#include "item_frame.h"
#include "qvk/core/key_code.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_knob_toggle.h"
#include "qvk/gui/imgui_windows.h"

#include <gtest/gtest.h>
#include <imgui/imgui_internal.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::GuiInput;

// Compares unequal to everything, itself included, so a value that may hold it is checked with
// std::isnan instead of ==.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Knob flags and variants as the binding numbers them.
constexpr int NO_TITLE = 1, NO_INPUT = 2, VALUE_TOOLTIP = 4, DRAG_HORIZONTAL = 8, DRAG_VERTICAL = 16,
              LOGARITHMIC = 32, ALWAYS_CLAMP = 64;
// A variant, not a flag: it shares the number 32 with LOGARITHMIC but goes into knob()'s variant
// argument, so the two must not be swapped.
constexpr int STEPPED = 32;
// Single bits, passed one at a time and not combined.
constexpr int VARIANTS[] = {1, 2, 4, 8, 16, 32, 64};
// Toggle flags.
constexpr int ANIMATED = 1, BORDERED_FRAME = 8, BORDERED_KNOB = 16, SHADOWED_FRAME = 32, SHADOWED_KNOB = 64,
              A11Y = 256;

using Drawn = test::DrawnItem;
using test::inside;

// Input for one frame. The position is cut to whole pixels, so 30.5 becomes 30; with positive
// coordinates a move by whole pixels keeps its length. A larger dt lets time pass in one frame,
// for animations and for the double click interval.
GuiInput mouse_at(ImVec2 p, bool left, float dt = 1.0f / 60.0f) {
    GuiInput input;
    input.mouse_x = static_cast<int>(p.x);
    input.mouse_y = static_cast<int>(p.y);
    input.left = left;
    input.dt = dt;
    return input;
}

// Gestures are built from several draw() calls, one frame each. Dear ImGui keeps the hovered and
// held item between frames under the item's id, so every frame of a gesture must submit the same
// call with the same label.
class KnobToggleTest : public test::ItemFrameTest {
protected:
    // Press at `from`, move by `by` while held, release; whether any frame
    // answered a change.
    bool drag(const std::function<bool()>& call, ImVec2 from, ImVec2 by) {
        // The first frame only hovers, since Dear ImGui needs the mouse over the item's window
        // before a press counts for it. The press and the move are separate frames so that the
        // move is measured from the pressed point. |= does not short-circuit, so all four frames
        // run even after one has answered true.
        const ImVec2 to(from.x + by.x, from.y + by.y);
        bool changed = false;
        changed |= draw(call, mouse_at(from, false)).answer;
        changed |= draw(call, mouse_at(from, true)).answer;
        changed |= draw(call, mouse_at(to, true)).answer;
        changed |= draw(call, mouse_at(to, false)).answer;
        return changed;
    }

    // Hover, press and release on one spot, appending one answer for each frame. Earlier entries
    // stay, so a caller that reuses the vector clears it first.
    void click(const std::function<bool()>& call, ImVec2 at, std::vector<bool>* answers) {
        for (bool left : {false, true, false})
            answers->push_back(draw(call, mouse_at(at, left)).answer);
    }
};

// --- knob ------------------------------------------------------------------------------------

constexpr float KNOB_SIZE = 60.0f;

// Each row starts at 0.5. With 200 pixels to the range, 20 pixels right add 0.1 and give 0.6, and
// a diagonal of 20 and 20 adds both parts for 0.7. A move of 150 pixels would reach 1.25 and has
// to stop at 1.
TEST_F(KnobToggleTest, KnobDragsMoveTheValueInTheDirectionsItsFlagsAllow) {
    struct Direction {
        int flags;
        ImVec2 by;
        float expected;
    };
    // A 200th of the range a pixel; right and up raise the value.
    const Direction directions[] = {
        {0, ImVec2(20, 0), 0.6f},
        {0, ImVec2(0, -20), 0.6f},
        {0, ImVec2(20, -20), 0.7f},
        {0, ImVec2(-20, 0), 0.4f},
        {DRAG_HORIZONTAL, ImVec2(20, 0), 0.6f},
        {DRAG_HORIZONTAL, ImVec2(0, -20), 0.5f},
        {DRAG_VERTICAL, ImVec2(0, -20), 0.6f},
        {DRAG_VERTICAL, ImVec2(0, 20), 0.4f},
        {DRAG_VERTICAL, ImVec2(20, 0), 0.5f},
        {DRAG_HORIZONTAL | DRAG_VERTICAL, ImVec2(20, -20), 0.7f},
        {DRAG_HORIZONTAL, ImVec2(150, 0), 1.0f},
        {DRAG_VERTICAL, ImVec2(0, 150), 0.0f},
    };
    for (int variant : VARIANTS) {
        for (const Direction& d : directions) {
            SCOPED_TRACE(::testing::Message() << "variant " << variant << " flags " << d.flags << " by "
                                              << d.by.x << ", " << d.by.y);
            // Set anew for each row, because the expected values count from 0.5.
            float value = 0.5f;
            auto call = [&] {
                return imgui::knob("k", &value, 0.0f, 1.0f, 0.0f, "%.3f", variant, KNOB_SIZE,
                                   NO_TITLE | d.flags, 10);
            };
            // This frame only finds out where the item lies, so that the drag can aim at it.
            const Drawn at_rest = draw(call);
            const ImVec2 centre = at_rest.box.GetCenter();
            // The box also holds the value field below the knob, as NO_INPUT is not set, so its
            // middle lies lower than the knob's. The knob's own centre is half its size below the
            // top.
            const ImVec2 knob_centre(centre.x, at_rest.box.Min.y + KNOB_SIZE * 0.5f);
            // A drag along an axis the flags leave out must answer no change as well as keep the
            // value. Comparing floats with != works here because 0.5 is exact and unchanged rows
            // use the same literal.
            EXPECT_EQ(drag(call, knob_centre, d.by), d.expected != 0.5f);
            EXPECT_NEAR(value, d.expected, 1e-5f);
            EXPECT_GE(value, 0.0f);
            EXPECT_LE(value, 1.0f);
        }
    }
}

// Without title and value field the item is the knob alone, so its box has to be exactly the size
// asked for. The values cover both ends of the range and a point between.
TEST_F(KnobToggleTest, EveryKnobVariantDrawsInsideItsSize) {
    for (int variant : VARIANTS) {
        for (float value : {0.0f, 0.37f, 1.0f}) {
            SCOPED_TRACE(::testing::Message() << "variant " << variant << " value " << value);
            const Drawn d = draw([&] {
                return imgui::knob("k", &value, 0.0f, 1.0f, 0.0f, "%.3f", variant, KNOB_SIZE,
                                   NO_TITLE | NO_INPUT, 10);
            });
            EXPECT_FALSE(d.answer);
            EXPECT_FALSE(d.vertices.empty());
            EXPECT_FLOAT_EQ(d.box.GetWidth(), KNOB_SIZE);
            EXPECT_FLOAT_EQ(d.box.GetHeight(), KNOB_SIZE);
            EXPECT_TRUE(inside(d, d.box));
        }
    }
}

TEST_F(KnobToggleTest, KnobTitleAndValueFieldSitAboveAndBelowTheKnob) {
    float value = 0.5f;
    const Drawn bare = draw(
        [&] { return imgui::knob("k", &value, 0, 1, 0, nullptr, 1, KNOB_SIZE, NO_TITLE | NO_INPUT, 0); });
    const Drawn full = draw([&] { return imgui::knob("k", &value, 0, 1, 0, nullptr, 1, KNOB_SIZE, 0, 0); });
    // The title and the value field are each at least a line of text high, so together they add
    // more than two font heights.
    EXPECT_GT(full.box.GetHeight(), bare.box.GetHeight() + 2.0f * ImGui::GetFontSize());
    // Flags of 0 or less are none, variants below 0 the tick.
    const Drawn negative =
        draw([&] { return imgui::knob("k", &value, 0, 1, 0, nullptr, -3, KNOB_SIZE, -1, 0); });
    // Equal vertex counts stand for the same drawing. In -1 every bit is set, so reading it as
    // flags would hide the title and the value field and the counts would differ.
    EXPECT_EQ(negative.vertices.size(), full.vertices.size());
}

TEST_F(KnobToggleTest, LogarithmicKnobsMoveInEqualRatios) {
    float value = 1.0f;
    auto call = [&] {
        return imgui::knob("k", &value, 1.0f, 1000.0f, 0.0f, "%.3f", 1, KNOB_SIZE, NO_TITLE | LOGARITHMIC,
                           10);
    };
    const Drawn at_rest = draw(call);
    // Half the range's 200 pixels: the geometric middle.
    EXPECT_TRUE(drag(call, ImVec2(at_rest.box.GetCenter().x, at_rest.box.Min.y + 30), ImVec2(0, -100)));
    // 1000 to the power of 100/200 is about 31.6; a linear knob would stand at 500.5 after the
    // same drag.
    EXPECT_NEAR(value, std::sqrt(1000.0f), 0.01f);
}

TEST_F(KnobToggleTest, LogarithmicKnobsOverARangeReachingZeroTurnLinear) {
    test::LogCapture log;
    float value = 0.0f;
    auto call = [&] {
        return imgui::knob("k", &value, -1.0f, 1.0f, 0.0f, "%.3f", 4, KNOB_SIZE, NO_TITLE | LOGARITHMIC, 10);
    };
    const Drawn at_rest = draw(call);
    EXPECT_TRUE(inside(at_rest, at_rest.box));
    EXPECT_TRUE(log.contains("knob() - a logarithmic range may not reach 0: linear instead"));
    EXPECT_TRUE(drag(call, ImVec2(at_rest.box.GetCenter().x, at_rest.box.Min.y + 30), ImVec2(0, -20)));
    // 20 of 200 pixels are a tenth of the range of 2, so the value goes from 0 to 0.2.
    EXPECT_NEAR(value, 0.2f, 1e-5f);
}

TEST_F(KnobToggleTest, AlwaysClampKeepsTypedValuesInRange) {
    for (bool clamp : {false, true}) {
        SCOPED_TRACE(clamp);
        float value = 0.5f;
        auto call = [&] {
            // The two passes use different labels and so different ids, which keeps the text field
            // state of the first pass out of the second.
            return imgui::knob(clamp ? "clamped" : "free", &value, 0.0f, 1.0f, 0.0f, "%.3f", 1, KNOB_SIZE,
                               NO_TITLE | (clamp ? ALWAYS_CLAMP : 0), 10);
        };
        // A second away from the last case's clicks, so that none makes a double click.
        const Drawn at_rest = draw(call, mouse_at(ImVec2(0, 0), false, 1.0f));
        // The value field fills the bottom of the group.
        const ImVec2 field(at_rest.box.GetCenter().x, at_rest.box.Max.y - ImGui::GetFrameHeight() * 0.5f);
        // A double click turns the field into a text field with its text selected.
        for (bool left : {true, false, true, false})
            draw(call, mouse_at(field, left));
        // The characters are queued and replace the selected text in the next frame. Enter follows
        // in a frame of its own, after the field has taken them.
        for (char c : {'5', '0'})
            imgui::add_input_char(static_cast<unsigned>(c));
        draw(call, mouse_at(field, false));
        imgui::set_key(KEYCODE_ENTER, 1);
        draw(call, mouse_at(field, false));
        // The key goes up again and one more frame is drawn, so that the second pass does not
        // start with Enter held.
        imgui::set_key(KEYCODE_ENTER, 0);
        draw(call, mouse_at(field, false));
        // The typed 50 lies far above the maximum of 1: without the flag it is kept as typed, with
        // it the value ends at 1.
        EXPECT_FLOAT_EQ(value, clamp ? 1.0f : 50.0f);
    }
}

TEST_F(KnobToggleTest, SteppedKnobsDrawTheirStepsUpToABound) {
    // Draws with a fresh value each time, so that the step count is the only thing that can change
    // the number of vertices.
    auto vertices = [&](int steps) {
        float value = 0.5f;
        return draw([&] {
                   return imgui::knob("k", &value, 0, 1, 0, nullptr, STEPPED, KNOB_SIZE, NO_TITLE | NO_INPUT,
                                      steps);
               })
            .vertices.size();
    };
    EXPECT_LT(vertices(4), vertices(12));
    EXPECT_EQ(vertices(0), vertices(-7));
    // Captured from here on, so the line can only come from the two calls below, and 256 itself is
    // not above the bound.
    test::LogCapture log;
    EXPECT_EQ(vertices(INT_MAX), vertices(256));
    EXPECT_TRUE(log.contains("knob() - steps above 256 are drawn as 256"));
}

// An unusable format does not refuse the call: the knob and its tooltip are still drawn and a line
// is logged. "%.2f%%" is fine because %% prints a percent sign without an argument, while the lone
// % ending "%.1f%" is an incomplete conversion, and "%*f" would take an int for the width before
// the float.
TEST_F(KnobToggleTest, KnobFormatsMayShowOnlyOneFloat) {
    struct FormatCase {
        const char* format;
        bool usable;
    };
    // "%s" would read the double as a pointer, "%n" write through one.
    const FormatCase cases[] = {{"%.1f", true},   {"%.2f%%", true}, {"gain %g dB", true}, {nullptr, true},
                                {"%s", false},    {"%d", false},    {"%.1f %s", false},   {"%n", false},
                                {"%.1f%", false}, {"%*f", false}};
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format != nullptr ? c.format : "null");
        // One capture for each case, so that a line logged for an earlier format cannot count for
        // this one.
        test::LogCapture log;
        float value = 0.25f;
        auto call = [&] {
            return imgui::knob("k", &value, 0, 1, 0, c.format, 1, KNOB_SIZE, NO_TITLE | VALUE_TOOLTIP, 10);
        };
        const Drawn at_rest = draw(call);
        // Hovered: the tooltip formats the value too.
        const Drawn hovered =
            draw(call, mouse_at(ImVec2(at_rest.box.GetCenter().x, at_rest.box.Min.y + 30), false));
        EXPECT_FALSE(hovered.vertices.empty());
        // Dear ImGui's internal name for its first tooltip window. The window outlives the frame
        // that showed it, so finding it is not enough; Active tells that it was submitted in the
        // latest frame.
        const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        EXPECT_TRUE(tooltip != nullptr && tooltip->Active);
        EXPECT_EQ(log.contains("knob() - format"), !c.usable);
        EXPECT_FLOAT_EQ(value, 0.25f);
    }
}

TEST_F(KnobToggleTest, KnobCallsNothingCanDrawAreRefusedWithALine) {
    float value = 0.5f;
    const test::ItemCall cases[] = {
        {"null label", [&] { return imgui::knob(nullptr, &value, 0, 1, 0, nullptr, 1, 0, 0, 10); },
         "label is null"},
        {"null value", [&] { return imgui::knob("k", nullptr, 0, 1, 0, nullptr, 1, 0, 0, 10); },
         "value is null"},
        {"empty range", [&] { return imgui::knob("k", &value, 1, 1, 0, nullptr, 1, 0, 0, 10); },
         "range is empty"},
        {"reversed range", [&] { return imgui::knob("k", &value, 2, 1, 0, nullptr, 1, 0, 0, 10); },
         "range is empty"},
        {"range beyond floats",
         [&] {
             // Both ends are finite, but their difference overflows to infinity, and such a range
             // is refused with the same line as an empty one.
             return imgui::knob("k", &value, -std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::max(), 0, nullptr, 1, 0, 0, 10);
         },
         "range is empty"},
        {"NaN minimum", [&] { return imgui::knob("k", &value, NaN, 1, 0, nullptr, 1, 0, 0, 10); },
         "not finite"},
        {"infinite speed", [&] { return imgui::knob("k", &value, 0, 1, INF, nullptr, 1, 0, 0, 10); },
         "not finite"},
        {"NaN size", [&] { return imgui::knob("k", &value, 0, 1, 0, nullptr, 1, NaN, 0, 10); }, "a size"},
        {"negative size", [&] { return imgui::knob("k", &value, 0, 1, 0, nullptr, 1, -5, 0, 10); }, "a size"},
        {"huge size", [&] { return imgui::knob("k", &value, 0, 1, 0, nullptr, 1, 1e9f, 0, 10); }, "a size"},
    };
    expect_refused(cases);
    // The refused calls were given a pointer to this value and must not have written to it.
    EXPECT_FLOAT_EQ(value, 0.5f);
}

// A value of 5 on a range of 0 to 1 is drawn within the knob's box but stays 5 in the caller's
// variable, and one variable goes through all variants to show that none of them writes to it.
TEST_F(KnobToggleTest, KnobValuesThatAreNotFiniteOrOutOfRangeDrawAtAnEnd) {
    for (float start : {NaN, INF, -INF, 5.0f, -5.0f}) {
        SCOPED_TRACE(start);
        float value = start;
        for (int variant : VARIANTS) {
            const Drawn d = draw([&] {
                return imgui::knob("k", &value, 0, 1, 0, nullptr, variant, KNOB_SIZE, NO_TITLE | NO_INPUT,
                                   10);
            });
            EXPECT_TRUE(inside(d, d.box));
        }
        // Not clamped until the knob is turned.
        EXPECT_TRUE(std::isnan(start) ? std::isnan(value) : value == start);
    }
}

TEST_F(KnobToggleTest, KnobsOutsideAWindowDrawNothing) {
    test::LogCapture log;
    float value = 0.5f;
    // Starts as true, so that the false below has to come from the call.
    bool answer = true;
    run_frame([&] { answer = imgui::knob("k", &value, 0, 1, 0, nullptr, 1, 0, 0, 10); });
    EXPECT_FALSE(answer);
    // The first call ran inside a frame but with no window begun; this one runs after the frame
    // has ended. Each is refused with one line, hence the count of two.
    EXPECT_FALSE(imgui::knob("k", &value, 0, 1, 0, nullptr, 1, 0, 0, 10));
    EXPECT_EQ(log.count_containing("knob() - "), 2u);
}

// --- toggle ----------------------------------------------------------------------------------

constexpr float TOGGLE_W = 60.0f, TOGGLE_H = 24.0f;

TEST_F(KnobToggleTest, ToggleClicksFlipTheValueAndAnswerTheChange) {
    bool on = false;
    auto call = [&] { return imgui::toggle("switch", &on, TOGGLE_W, TOGGLE_H, 0, 0, 1, 1); };
    const Drawn at_rest = draw(call);
    // The label sits beside the switch, inside the item.
    EXPECT_GT(at_rest.box.GetWidth(), TOGGLE_W);
    EXPECT_FLOAT_EQ(at_rest.box.GetHeight(), TOGGLE_H);
    // The label widens the box to the right, so the switch's middle is taken from the left edge,
    // not from the centre of the box.
    const ImVec2 centre(at_rest.box.Min.x + TOGGLE_W * 0.5f, at_rest.box.GetCenter().y);
    for (bool expected : {true, false}) {
        std::vector<bool> answers;
        click(call, centre, &answers);
        EXPECT_EQ(on, expected);
        // The answers are for hover, press and release: the value flips when the button is let go,
        // and only that frame reports it.
        EXPECT_EQ(answers, (std::vector<bool>{false, false, true}));
    }
    std::vector<bool> answers;
    // 20 pixels past the right edge of the item, label included, where a click must change
    // nothing.
    click(call, ImVec2(at_rest.box.Max.x + 20, centre.y), &answers);
    EXPECT_FALSE(on);
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
}

TEST_F(KnobToggleTest, TogglesDrawInsideTheirSize) {
    const int flag_sets[] = {0,
                             ANIMATED,
                             BORDERED_FRAME,
                             BORDERED_KNOB,
                             SHADOWED_FRAME,
                             SHADOWED_KNOB,
                             A11Y,
                             ANIMATED | BORDERED_FRAME | BORDERED_KNOB | SHADOWED_FRAME | SHADOWED_KNOB |
                                 A11Y};
    for (int flags : flag_sets) {
        for (bool on : {false, true}) {
            // Besides the usual size: 0 by 0, which takes the height of a normal frame, a switch
            // taller than wide, and one of a few pixels, where borders, shadows and marks have
            // hardly any room.
            for (ImVec2 size : {ImVec2(TOGGLE_W, TOGGLE_H), ImVec2(0, 0), ImVec2(12, 40), ImVec2(3, 2)}) {
                SCOPED_TRACE(::testing::Message() << "flags " << flags << " on " << on << " size " << size.x);
                // The ## prefix hides the label, so the box is the switch alone and its width can
                // be compared with the size asked for.
                const Drawn d =
                    draw([&] { return imgui::toggle("##t", &on, size.x, size.y, flags, 0.5f, 1, 0.3f); });
                EXPECT_FALSE(d.vertices.empty());
                if (size.x > 0) {
                    EXPECT_FLOAT_EQ(d.box.GetWidth(), size.x);
                    EXPECT_FLOAT_EQ(d.box.GetHeight(), size.y);
                } else {
                    EXPECT_FLOAT_EQ(d.box.GetHeight(), ImGui::GetFrameHeight());
                }
                EXPECT_TRUE(inside(d, d.box));
            }
        }
    }
}

// The knob is drawn in the text colour: where its vertices are on average.
float knob_x(const Drawn& d) {
    // Works only for toggles with a hidden label, since label text would add vertices of the same
    // colour. The outer vertices of anti-aliased edges are transparent, so their colour differs
    // and they are left out.
    const ImU32 knob = ImGui::GetColorU32(ImGuiCol_Text);
    float sum = 0.0f;
    int n = 0;
    for (const ImDrawVert& v : d.vertices)
        if (v.col == knob) sum += v.pos.x, ++n;
    // With no vertex in that colour the result is NaN, which fails every comparison made with it,
    // so a missing knob cannot pass a test.
    return n > 0 ? sum / static_cast<float>(n) : NaN;
}

TEST_F(KnobToggleTest, AnimatedTogglesSlideOverTheirDuration) {
    bool on = false;
    auto call = [&] { return imgui::toggle("##t", &on, TOGGLE_W, TOGGLE_H, ANIMATED, 1.0f, 1, 1); };
    const Drawn off = draw(call);
    const ImVec2 centre = off.box.GetCenter();
    std::vector<bool> answers;
    click(call, centre, &answers);
    // Stops the test here if the click did not register, as the positions below would then tell
    // nothing about the slide.
    ASSERT_TRUE(on);
    // A tenth of a second after the click: on the way.
    const float early = knob_x(draw(call, mouse_at(ImVec2(0, 0), false, 0.1f)));
    // Twelve frames of 0.1 seconds, after the one above, are well past the duration of 1 second,
    // so the knob has come to rest.
    for (int i = 0; i < 12; ++i)
        draw(call, mouse_at(ImVec2(0, 0), false, 0.1f));
    const float done = knob_x(draw(call, mouse_at(ImVec2(0, 0), false, 0.1f)));
    // The margins of 2 pixels on both sides show that the knob is truly between its ends, not off
    // by rounding.
    EXPECT_GT(early, knob_x(off) + 2.0f);
    EXPECT_LT(early, done - 2.0f);
    // Without the flag it jumps.
    bool plain = false;
    // Its own label gives it an id without animation state. It is again the first item in the
    // window and has the same size, so its end position can be compared with the animated one's.
    auto jump = [&] { return imgui::toggle("##j", &plain, TOGGLE_W, TOGGLE_H, 0, 1.0f, 1, 1); };
    const Drawn before = draw(jump);
    answers.clear();
    click(jump, before.box.GetCenter(), &answers);
    EXPECT_NEAR(knob_x(draw(jump, mouse_at(ImVec2(0, 0), false, 0.1f))), done, 0.5f);
}

TEST_F(KnobToggleTest, ToggleFlagsOfZeroOrLessAreNone) {
    bool on = true;
    const Drawn none = draw([&] { return imgui::toggle("##t", &on, TOGGLE_W, TOGGLE_H, 0, 0, 1, 1); });
    const Drawn negative = draw([&] { return imgui::toggle("##t", &on, TOGGLE_W, TOGGLE_H, -1, 0, 1, 1); });
    const Drawn marked = draw([&] { return imgui::toggle("##t", &on, TOGGLE_W, TOGGLE_H, A11Y, 0, 1, 1); });
    EXPECT_EQ(negative.vertices.size(), none.vertices.size());
    // The marks add vertices, which shows that the count reacts to flags; only then does the
    // equality above say that -1, with every bit set, was read as none.
    EXPECT_GT(marked.vertices.size(), none.vertices.size());
}

TEST_F(KnobToggleTest, ToggleCallsNothingCanDrawAreRefusedWithALine) {
    bool on = false;
    const test::ItemCall cases[] = {
        {"null label", [&] { return imgui::toggle(nullptr, &on, 0, 0, 0, 0, 1, 1); }, "label is null"},
        {"null value", [&] { return imgui::toggle("t", nullptr, 0, 0, 0, 0, 1, 1); }, "value is null"},
        {"NaN width", [&] { return imgui::toggle("t", &on, NaN, 0, 0, 0, 1, 1); }, "a size"},
        {"negative height", [&] { return imgui::toggle("t", &on, 40, -1, 0, 0, 1, 1); }, "a size"},
        {"infinite duration", [&] { return imgui::toggle("t", &on, 0, 0, ANIMATED, INF, 1, 1); },
         "not finite"},
        {"NaN rounding", [&] { return imgui::toggle("t", &on, 0, 0, 0, 0, NaN, 1); }, "not finite"},
    };
    // Sizes of 0 are valid, so each case has one bad argument and its line must name that one.
    expect_refused(cases);
    EXPECT_FALSE(on);
    // Opened after the refused calls, so the line has to come from the toggle below, which is
    // called with no frame running.
    test::LogCapture log;
    EXPECT_FALSE(imgui::toggle("t", &on, 0, 0, 0, 0, 1, 1));
    EXPECT_TRUE(log.contains("toggle() - "));
}

} // namespace
} // namespace qvk
