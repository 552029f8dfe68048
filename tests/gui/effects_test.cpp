// The draw-list effects and the progress gauges on a real context: where the
// arcs start and end, what each effect leaves outside its canvas, and the
// calls that must not reach Dear ImGui.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "common/gui_frame.h"
#include "common/log_capture.h"
#include "qvk/gui/imgui_effects.h"
#include "qvk/platform/random.h"

#include <imgui/imgui_internal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::GuiInput;
using test::LogCapture;
using test::Rgba;

// The loops below run over these names. They are matched with their exact case, as the test with
// an unknown name shows.
constexpr const char* EFFECT_NAMES[] = {"aurel_squares",   "aurel_waves",       "bexin_thunder_storm",
                                        "cordan_blobs",    "delmoth_racetrack", "evrin_googly_eyes",
                                        "fosk_disco_ball", "gavel_particles"};

// The vertices one call added to the current window's draw list.
std::vector<ImDrawVert> vertices_of(const std::function<void()>& call) {
    // Needs a current window. Only the size is kept across the call, not a pointer, because the
    // buffer may move as it grows; the copy stays valid after the list is cleared for a later
    // frame.
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int before = list->VtxBuffer.Size;
    call();
    return std::vector<ImDrawVert>(list->VtxBuffer.Data + before,
                                   list->VtxBuffer.Data + list->VtxBuffer.Size);
}

// Keeps the order in which the vertices were added, so front() and back() are near the two ends of
// an arc. Matching the full colour leaves out the transparent outer vertices of anti-aliased
// lines.
std::vector<ImVec2> positions_in(const std::vector<ImDrawVert>& vertices, ImU32 colour) {
    std::vector<ImVec2> out;
    for (const ImDrawVert& v : vertices)
        if (v.col == colour) out.push_back(v.pos);
    return out;
}

float distance(ImVec2 a, ImVec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Reads a gauge back from its vertices instead of from pixels. Positions lie on the edges of the
// stroke and not on its middle line, so the tests allow a distance of THICKNESS.
class ProgressArcTest : public GuiFrameTest {
protected:
    static constexpr float SIZE = 100.0f;
    static constexpr float THICKNESS = 4.0f;
    static constexpr float X = 20.0f;
    static constexpr float Y = 40.0f;

    // Either list is empty when that part was not drawn, so a test must check before it takes
    // front() or back().
    struct Arcs {
        std::vector<ImVec2> background, progress;
        ImVec2 centre;
    };

    // Draws one gauge in a frame of its own and splits its vertices by colour. This relies on the
    // style giving the track and the progress different colours.
    Arcs gauge(float degrees, float percent) {
        Arcs arcs;
        run_frame([&] {
            // A fixed position and size keep the gauge inside: 100 pixels from offset (20, 40) end
            // at (120, 140) in a window of 200 by 200.
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(200, 200));
            ImGui::Begin("gauge", nullptr, ImGuiWindowFlags_NoSavedSettings);
            const ImVec2 w = ImGui::GetWindowPos();
            // Half the size from the gauge's corner, so (70, 90) from the window's own corner.
            arcs.centre = ImVec2(w.x + X + SIZE / 2, w.y + Y + SIZE / 2);
            const auto v =
                vertices_of([&] { imgui::progress_bar_arc_v2(SIZE, degrees, percent, THICKNESS, X, Y); });
            arcs.background = positions_in(v, ImGui::GetColorU32(ImGuiCol_ButtonHovered));
            arcs.progress = positions_in(v, ImGui::GetColorU32(ImGuiCol_Header));
            ImGui::End();
        });
        return arcs;
    }
};

TEST_F(ProgressArcTest, FullCircleStartsAndEndsAtTheBottom) {
    const Arcs arcs = gauge(360.0f, 100.0f);
    ASSERT_FALSE(arcs.progress.empty());
    // Screen y grows downwards, so the bottom of the circle is at centre y + 50.
    const ImVec2 bottom(arcs.centre.x, arcs.centre.y + SIZE / 2);
    EXPECT_LT(distance(arcs.progress.front(), bottom), THICKNESS);
    EXPECT_LT(distance(arcs.progress.back(), bottom), THICKNESS);
    // It goes all the way round: the top is reached too.
    float top = arcs.centre.y;
    // Looks for the smallest y, starting from the centre. An arc that stayed in the lower half
    // would leave top there and fail the check below.
    for (ImVec2 p : arcs.progress)
        top = std::min(top, p.y);
    // The stroke has to come within 4 pixels of the top, that is above centre y - 46.
    EXPECT_LT(top, arcs.centre.y - SIZE / 2 + THICKNESS);
}

TEST_F(ProgressArcTest, HalfCircleIsTheUpperHalfFromLeftToRight) {
    const Arcs arcs = gauge(180.0f, 100.0f);
    ASSERT_FALSE(arcs.progress.empty());
    const float r = SIZE / 2;
    EXPECT_LT(distance(arcs.progress.front(), ImVec2(arcs.centre.x - r, arcs.centre.y)), THICKNESS);
    EXPECT_LT(distance(arcs.progress.back(), ImVec2(arcs.centre.x + r, arcs.centre.y)), THICKNESS);
    // The track is held to the same half: nothing may reach further below the centre line than the
    // stroke's thickness.
    for (ImVec2 p : arcs.background)
        EXPECT_LE(p.y, arcs.centre.y + THICKNESS);
}

TEST_F(ProgressArcTest, PercentZeroDrawsOnlyTheBackgroundAndHundredCoversIt) {
    const Arcs none = gauge(270.0f, 0.0f);
    EXPECT_FALSE(none.background.empty());
    EXPECT_TRUE(none.progress.empty());
    const Arcs full = gauge(270.0f, 100.0f);
    // Equal counts are needed before the points can be compared by index. They also mean that a
    // full gauge is divided into the same segments as its track.
    ASSERT_EQ(full.progress.size(), full.background.size());
    for (size_t i = 0; i < full.progress.size(); ++i)
        EXPECT_LT(distance(full.progress[i], full.background[i]), 0.01f) << i;
}

TEST_F(ProgressArcTest, PercentOutsideTheRangeIsClamped) {
    // For the first pair both progress lists are empty, so the comparison of sizes does the work
    // and the inner loop has nothing to do. The second pair is compared point by point.
    const struct { float outside, inside; } CASES[] = {{-30.0f, 0.0f}, {250.0f, 100.0f}};
    for (const auto& c : CASES) {
        const Arcs clamped = gauge(300.0f, c.outside);
        const Arcs expected = gauge(300.0f, c.inside);
        ASSERT_EQ(clamped.progress.size(), expected.progress.size()) << c.outside;
        for (size_t i = 0; i < expected.progress.size(); ++i)
            EXPECT_LT(distance(clamped.progress[i], expected.progress[i]), 0.01f);
    }
}

TEST_F(ProgressArcTest, FirstGaugeTakesItsSizeOfLayoutAtTheCursor) {
    float advanced = 0.0f;
    ImVec2 left_end, cursor;
    run_frame([&] {
        ImGui::Begin("layout", nullptr, ImGuiWindowFlags_NoSavedSettings);
        // Taken before the call, as the gauge moves the cursor.
        cursor = ImGui::GetCursorScreenPos();
        const auto v = vertices_of([] { imgui::progress_bar_arc_v1(SIZE, 180.0f, 100.0f, THICKNESS); });
        advanced = ImGui::GetCursorScreenPos().y - cursor.y;
        // front() is the left end because a half circle runs from left to right.
        left_end = positions_in(v, ImGui::GetColorU32(ImGuiCol_Header)).front();
        ImGui::End();
    });
    // Not an exact match, since Dear ImGui adds its item spacing to the 100 pixels.
    EXPECT_GE(advanced, SIZE);
    // With no offset given the gauge's corner is the cursor, so its left end lies at the cursor's
    // x, 50 pixels down.
    EXPECT_LT(distance(left_end, ImVec2(cursor.x, cursor.y + SIZE / 2)), THICKNESS);
}

TEST_F(ProgressArcTest, GaugesOutsideAWindowAreRefused) {
    LogCapture log;
    // A frame is running but no window has been begun, so a refusal here comes from the check for
    // a window.
    run_frame([] {
        imgui::progress_bar_arc_v1(SIZE, 180.0f, 50.0f, THICKNESS);
        imgui::progress_bar_arc_v2(SIZE, 180.0f, 50.0f, THICKNESS, 0, 0);
    });
    EXPECT_TRUE(log.contains("imgui::progress_bar_arc_v1() - called outside a window"));
    EXPECT_TRUE(log.contains("imgui::progress_bar_arc_v2() - called outside a window"));
}

// Works on pixels and on the final draw data. All effects share the window titled "effect", whose
// place and size carry over from one call to the next.
class EffectTest : public GuiFrameTest {
protected:
    static constexpr int CANVAS_W = 200;
    static constexpr int CANVAS_H = 120;

    // Frames of one effect in a window at (8, 8); the canvas rectangle of the last.
    ImRect effect_frames(const char* name, int frames, const GuiInput& input = {}) {
        ImRect canvas;
        run_frames(
            frames,
            [&] {
                ImGui::SetNextWindowPos(ImVec2(8, 8));
                imgui::fx_drawlist_coding_party(name, "effect", 0, CANVAS_W, CANVAS_H);
                // The window has been ended by now, but Dear ImGui keeps its layout data until its
                // next begin, so the start of its contents can still be read.
                ImGuiWindow* w = ImGui::FindWindowByName("effect");
                canvas = ImRect(w->DC.CursorStartPos, w->DC.CursorStartPos + ImVec2(CANVAS_W, CANVAS_H));
            },
            input);
        return canvas;
    }

    // A ring of pixels 3 pixels outside the canvas (GL rows count from the bottom).
    static std::vector<Rgba> ring_outside(const ImRect& canvas) {
        std::vector<Rgba> ring;
        // Max is the first pixel past the canvas. For a canvas from 16 to 216 the last pixel
        // inside is 215, and 213 + 5 = 218 is the third outside; on the other side 16 - 3 = 13 is
        // the third as well.
        const int x0 = static_cast<int>(canvas.Min.x) - 3, x1 = static_cast<int>(canvas.Max.x) + 2;
        const int y0 = static_cast<int>(canvas.Min.y) - 3, y1 = static_cast<int>(canvas.Max.y) + 2;
        // Samples each fourth pixel. The order depends on the canvas alone, so two rings of the
        // same canvas can be compared by index.
        for (int x = x0; x <= x1; x += 4) {
            ring.push_back(test::gl_read_pixel(x, HEIGHT - 1 - y0));
            ring.push_back(test::gl_read_pixel(x, HEIGHT - 1 - y1));
        }
        for (int y = y0; y <= y1; y += 4) {
            ring.push_back(test::gl_read_pixel(x0, HEIGHT - 1 - y));
            ring.push_back(test::gl_read_pixel(x1, HEIGHT - 1 - y));
        }
        return ring;
    }

    // Looks at the whole of the last rendered frame, so a frame has to be run first. A vertex that
    // is not finite may leave no trace in the pixels, which the ring alone would miss.
    static bool all_vertices_finite() {
        ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
                if (!std::isfinite(v.pos.x) || !std::isfinite(v.pos.y)) return false;
        return true;
    }
};

TEST_F(EffectTest, EachEffectStaysInsideItsCanvasWithFiniteVertices) {
    // Auto-resized windows take a few frames to settle.
    const ImRect canvas = effect_frames("no such effect", 3);
    // An unknown name gives the same window with an empty canvas, which makes it the reference for
    // what an effect must leave alone.
    const std::vector<Rgba> untouched = ring_outside(canvas);
    for (const char* name : EFFECT_NAMES) {
        // Once without input and once with the pointer at (60, 60), inside the canvas, with both
        // buttons held, because an effect may react to the mouse.
        for (const GuiInput& input : {GuiInput{}, GuiInput{60, 60, true, true, 0.0f, 0.5f}}) {
            SCOPED_TRACE(std::string(name) + (input.left ? " with the mouse held" : " without a mouse"));
            const ImRect drawn = effect_frames(name, 3, input);
            // If the canvas had moved, the ring would compare pixels of different places.
            EXPECT_EQ(drawn.Min.x, canvas.Min.x);
            EXPECT_EQ(drawn.Min.y, canvas.Min.y);
            EXPECT_TRUE(all_vertices_finite());
            const std::vector<Rgba> ring = ring_outside(drawn);
            for (size_t i = 0; i < ring.size(); ++i)
                ASSERT_TRUE(test::near(ring[i], untouched[i])) << "ring pixel " << i;
        }
    }
}

TEST_F(EffectTest, EffectsDrawInsideTheirCanvas) {
    const ImRect canvas = effect_frames("aurel_squares", 3);
    // The first square (red 0, green 0, blue 100) covers the canvas's upper-left cell.
    const Rgba p = test::gl_read_pixel(static_cast<int>(canvas.Min.x) + 6,
                                       HEIGHT - 1 - (static_cast<int>(canvas.Min.y) + 6));
    // Sampled 6 pixels in from the corner to stay clear of the edge; the actual colour is printed
    // when it differs.
    EXPECT_TRUE(test::near(p, Rgba{0, 0, 100, 255}, 3)) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
}

// The storm flashes when the process-wide generator's next value is 0 mod 500.
TEST_F(EffectTest, StormFlashesOnTheGeneratorsOneInFiveHundred) {
    // Tries seeds from 1 upwards and tests the first value each one gives. That uses the value up,
    // so the chosen seed must be set again before the frame that is to meet it.
    const auto seed_where = [](bool flash) {
        for (unsigned seed = 1;; ++seed) {
            platform::srand15(seed);
            if ((platform::rand15() % 500 == 0) == flash) return seed;
        }
    };
    const unsigned flash_seed = seed_where(true), calm_seed = seed_where(false);
    GuiInput late;
    late.dt = 100.0f; // far past any flash of an earlier test
    ImRect canvas;
    // Seeded again before each frame, as the effect draws from the generator and a later value
    // might start a flash. Three frames let the window settle.
    for (int frame = 0; frame < 3; ++frame) {
        platform::srand15(calm_seed);
        canvas = effect_frames("bexin_thunder_storm", 1, late);
    }
    const int x = static_cast<int>(canvas.GetCenter().x),
              y = HEIGHT - 1 - static_cast<int>(canvas.GetCenter().y);
    // Read now, since the next frame overwrites the framebuffer.
    const Rgba calm = test::gl_read_pixel(x, y);
    platform::srand15(flash_seed);
    effect_frames("bexin_thunder_storm", 1, late);
    // Counts samples at -20, -10, 0, 10 and 20 from the middle, so the flash has to fill a stretch
    // of 40 pixels and not just one bright line.
    int white = 0;
    for (int dx = -20; dx <= 20; dx += 10)
        white += test::near(test::gl_read_pixel(x + dx, y), Rgba{255, 255, 255, 255}, 3);
    EXPECT_EQ(white, 5);
    // The wide tolerance demands that the calm sky is clearly away from white.
    EXPECT_FALSE(test::near(calm, Rgba{255, 255, 255, 255}, 40));
}

TEST_F(EffectTest, UnknownNameKeepsTheWindowAndCanvasButDrawsNothing) {
    // The two start values differ, so the test cannot pass on variables that were never filled.
    int unknown_vertices = -1, plain_vertices = -2;
    run_frames(3, [&] {
        // Differs from a real effect's name in its capitals alone.
        imgui::fx_drawlist_coding_party("Aurel_Squares", "unknown", 0, CANVAS_W, CANVAS_H);
        // Same title length: the same glyph vertices.
        ImGui::Begin("plainxx", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        // Takes up the same space as the canvas without adding vertices, so what is compared is
        // the bare window.
        ImGui::InvisibleButton("fx_canvas_x", ImVec2(CANVAS_W, CANVAS_H));
        ImGui::End();
    });
    // A window's draw list keeps its vertices until the window is next begun, so it can be read
    // after the frames.
    unknown_vertices = ImGui::FindWindowByName("unknown")->DrawList->VtxBuffer.Size;
    plain_vertices = ImGui::FindWindowByName("plainxx")->DrawList->VtxBuffer.Size;
    EXPECT_EQ(unknown_vertices, plain_vertices);
    EXPECT_EQ(ImGui::FindWindowByName("unknown")->ContentSize.x, CANVAS_W);
}

TEST_F(EffectTest, NullNameOpensNoWindow) {
    run_frame([] { imgui::fx_drawlist_coding_party(nullptr, "nameless", 0, CANVAS_W, CANVAS_H); });
    // A null result means that no window of that title was ever created, so the title must stay
    // unique to this test.
    EXPECT_EQ(ImGui::FindWindowByName("nameless"), nullptr);
}

TEST_F(EffectTest, CanvasBelowOnePixelKeepsTheWindowWithoutACanvas) {
    // Zero width, zero height and both negative: one bad side is enough to drop the canvas.
    const struct { int width, height; } CASES[] = {{0, 50}, {50, 0}, {-4, -4}};
    for (const auto& c : CASES) {
        for (const char* name : EFFECT_NAMES) {
            // Two frames because Dear ImGui works out ContentSize at begin from the frame before.
            run_frames(2, [&] { imgui::fx_drawlist_coding_party(name, "flat", 0, c.width, c.height); });
            ImGuiWindow* w = ImGui::FindWindowByName("flat");
            ASSERT_NE(w, nullptr);
            // No width at all means that no item was placed, not even a smallest canvas.
            EXPECT_EQ(w->ContentSize.x, 0.0f) << name;
        }
    }
}

TEST_F(EffectTest, EffectsOutsideAFrameOrWithoutATitleAreRefused) {
    LogCapture log;
    // No frame has been begun at this point, so this call meets the frame check before its title
    // matters.
    imgui::fx_drawlist_coding_party("aurel_squares", "outside", 0, 10, 10);
    EXPECT_TRUE(log.contains("imgui::fx_drawlist_coding_party() - called outside a GUI frame"));
    // Inside a frame and with a valid effect name, which leaves the null title as the one reason
    // to refuse.
    run_frame([] { imgui::fx_drawlist_coding_party("aurel_squares", nullptr, 0, 10, 10); });
    EXPECT_TRUE(log.contains("imgui::fx_drawlist_coding_party() - a null or empty window title"));
}

} // namespace
} // namespace qvk
