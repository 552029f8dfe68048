// The draw-list API: every shape lands in the selected list in its packed
// colour, corners where they were given, and the background list draws
// behind the windows (read back from the framebuffer).
#include "common/gui_frame.h"
#include "qvk/gui/imgui_draw_list.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_windows.h"

#include <gtest/gtest.h>
#include <imgui/imgui_internal.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace qvk {
namespace {

using test::GuiFrameTest;

// Corners of a 40 pixel square, clockwise from the top left with y pointing down. A and C are
// opposite, which is all a rectangle needs.
const float A[2] = {20, 20}, B[2] = {60, 20}, C[2] = {60, 60}, D[2] = {20, 60};
const float COLOR[4] = {10, 20, 30, 255};
// COLOR packed with alpha in the top byte and red in the lowest: 255 is FF, 30 is 1E, 20 is 14 and
// 10 is 0A.
constexpr ImU32 PACKED = 0xFF1E140Au;

struct Shape {
    const char* name;
    std::function<void()> draw;
};

// All are drawn in COLOR within a small area near (20, 20) to (60, 60), so one check serves them
// all. A new entry must use COLOR too, or the search for PACKED finds nothing.
const Shape SHAPES[] = {
    {"line", [] { imgui::add_line_to_drawlist(20, 20, 60, 60, COLOR, 2); }},
    {"rect", [] { imgui::add_rect_to_drawlist(A, C, COLOR, 0, 2, false); }},
    {"rect filled", [] { imgui::add_rect_to_drawlist(A, C, COLOR, 4, 1, true); }},
    {"multicolour", [] { imgui::add_rect_filled_multicolor_to_drawlist(A, C, COLOR, COLOR, COLOR, COLOR); }},
    {"quad", [] { imgui::add_quad_to_drawlist(A, B, C, D, COLOR, 2, false); }},
    {"quad filled", [] { imgui::add_quad_to_drawlist(A, B, C, D, COLOR, 1, true); }},
    {"triangle", [] { imgui::add_triangle_to_drawlist(A, B, C, COLOR, 2, false); }},
    {"triangle filled", [] { imgui::add_triangle_to_drawlist(A, B, C, COLOR, 1, true); }},
    {"circle", [] { imgui::add_circle_to_drawlist(A, 10, COLOR, 2, 0, false); }},
    {"circle filled", [] { imgui::add_circle_to_drawlist(A, 10, COLOR, 1, 12, true); }},
    {"bezier", [] { imgui::add_bezier_curve_to_drawlist(A, B, C, D, COLOR, 2, 0); }},
    {"text", [] { imgui::add_text_to_drawlist(0, A, "100%", COLOR, 0); }},
};

// The index equals the selector: 0 for the current window, 1 for the background, 2 for the
// foreground. Needs a current window, so it is called between begin and end.
std::array<ImDrawList*, 3> lists() {
    return {GImGui->CurrentWindow->DrawList, ImGui::GetBackgroundDrawList(), ImGui::GetForegroundDrawList()};
}

// Gives each of the 12 shapes a frame of its own for each selector, 36 frames in all, so one
// shape's vertices cannot be taken for another's.
TEST_F(GuiFrameTest, EveryShapeLandsInTheSelectedListInItsPackedColour) {
    for (int selector = 0; selector < 3; ++selector) {
        for (const Shape& shape : SHAPES) {
            SCOPED_TRACE(testing::Message() << shape.name << " in list " << selector);
            run_frame([&] {
                // The window covers the shapes: its list clips to it.
                imgui::begin("w", 0, 0, 256, 256, 0, 1, 1, nullptr);
                imgui::select_draw_list(selector);
                // Out-of-range selections leave it as it is.
                imgui::select_draw_list(3);
                imgui::select_draw_list(-1);
                // Reads the binding's state directly, so a bad selection is told apart from a
                // shape that went astray.
                EXPECT_EQ(imgui::detail::state().draw_list_selector, selector);
                // Sizes of all three lists are kept, since a shape in the wrong list shows as
                // growth there.
                std::array<int, 3> before{};
                for (int i = 0; i < 3; ++i)
                    before[i] = lists()[i]->VtxBuffer.Size;
                shape.draw();
                for (int i = 0; i < 3; ++i) {
                    const ImDrawList* list = lists()[i];
                    if (i != selector) {
                        EXPECT_EQ(list->VtxBuffer.Size, before[i]);
                        continue;
                    }
                    // One match is enough. Anti-aliased edges add vertices of the same colour with
                    // alpha 0, so asking for PACKED on each vertex would fail for correct shapes.
                    bool coloured = false;
                    // Starts at the old size to skip what the window itself has drawn, such as its
                    // background and title.
                    for (int v = before[i]; v < list->VtxBuffer.Size; ++v)
                        coloured |= list->VtxBuffer[v].col == PACKED;
                    // Separates a shape that drew nothing from one drawn in the wrong colour.
                    EXPECT_GT(list->VtxBuffer.Size, before[i]);
                    EXPECT_TRUE(coloured);
                }
                imgui::end();
            });
        }
    }
    // The selection outlasts the frame, and the loop ends with 2 selected.
    imgui::select_draw_list(0);
}

// The colour of a filled rectangle's four vertices.
ImU32 rect_colour(const float* rgba) {
    // Looks at the foreground list, so the caller must have selected 2 first. With no rounding the
    // rectangle has no soft edge, and its first vertex carries the plain colour.
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const int before = list->VtxBuffer.Size;
    imgui::add_rect_to_drawlist(A, C, rgba, 0, 1, true);
    EXPECT_EQ(list->VtxBuffer.Size - before, 4);
    // Without new vertices, index before would lie past the end of the buffer, so the answer is
    // then 0.
    return list->VtxBuffer.Size > before ? list->VtxBuffer[before].col : 0;
}

TEST_F(GuiFrameTest, ColoursPackComponentsOf0To255ClampedIntoUnsigned32Bits) {
    // Fractions are cut off, so 128.5 becomes 128, or 80 in hex. In the last case 300 and 1e9
    // become 255 while -4 and NaN become 0, which gives FF0000FF again.
    const struct {
        std::array<float, 4> rgba;
        ImU32 packed;
    } CASES[] = {
        {{255, 0, 0, 255}, 0xFF0000FFu}, // opaque red: A * 16777216 is past INT_MAX
        {{1, 0, 0, 1}, 0x01000001u},     // components are not 0..1
        {{255.9f, 128.5f, 0, 255}, 0xFF0080FFu},
        {{300, -4, NAN, 1e9f}, 0xFF0000FFu}, // clamped, NaN as 0
    };
    run_frame([&] {
        // rect_colour() measures the foreground list, so this has to come before the loop.
        imgui::select_draw_list(2);
        for (const auto& c : CASES)
            EXPECT_EQ(rect_colour(c.rgba.data()), c.packed) << std::hex << c.packed;
        // A null colour is drawn as opaque white.
        EXPECT_EQ(rect_colour(nullptr), 0xFFFFFFFFu);
        imgui::select_draw_list(0);
    });
}

TEST_F(GuiFrameTest, TriangleCornersAndRoundedRectangles) {
    run_frame([] {
        imgui::select_draw_list(1);
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        // With anti-aliasing a filled triangle gets 6 vertices, each pushed half a pixel in or
        // out, and neither the count nor the exact positions below would hold.
        list->Flags &= ~ImDrawListFlags_AntiAliasedFill; // corners exactly where given
        const float p1[2] = {0, 0}, p2[2] = {10, 0}, p3[2] = {5, 10};
        int before = list->VtxBuffer.Size;
        imgui::add_triangle_to_drawlist(p1, p2, p3, COLOR, 1, true);
        // Fatal because the loop after it reads three vertices from before onwards.
        ASSERT_EQ(list->VtxBuffer.Size - before, 3);
        for (int i = 0; i < 3; ++i) {
            // The vertices must come in the order the corners were passed, and match exactly with
            // no tolerance.
            const float* p = i == 0 ? p1 : (i == 1 ? p2 : p3);
            EXPECT_EQ(list->VtxBuffer[before + i].pos.x, p[0]) << i;
            EXPECT_EQ(list->VtxBuffer[before + i].pos.y, p[1]) << i;
        }
        before = list->VtxBuffer.Size;
        imgui::add_rect_to_drawlist(A, C, COLOR, 0, 1, true);
        // With a rounding of 0 the corners are single points; the same rectangle with a rounding
        // of 5 follows for comparison.
        EXPECT_EQ(list->VtxBuffer.Size - before, 4);
        before = list->VtxBuffer.Size;
        imgui::add_rect_to_drawlist(A, C, COLOR, 5, 1, true);
        // Each of the four corners is an arc.
        EXPECT_GE(list->VtxBuffer.Size - before, 4 * 3);
        imgui::select_draw_list(0);
    });
}

TEST_F(GuiFrameTest, TheBackgroundListDrawsBehindWindowsEvenBeforeAnyIsBegun) {
    run_frame([] {
        imgui::select_draw_list(1);
        const float min[2] = {0, 0}, max[2] = {256, 256}, red[4] = {255, 0, 0, 255};
        imgui::add_rect_to_drawlist(min, max, red, 0, 1, true);
        // Opaque, so that red cannot show through, and set before begin because Dear ImGui draws a
        // window's background there.
        ImGui::GetStyle().Colors[ImGuiCol_WindowBg] = ImVec4(0, 0, 1, 1);
        // Covers 64 to 192 both ways, which leaves the first pixel read below outside it and the
        // second inside.
        imgui::begin("over", 64, 64, 128, 128, ImGuiWindowFlags_NoTitleBar, 1, 1, nullptr);
        imgui::end();
        imgui::select_draw_list(0);
    });
    // Origin bottom left: (10, 245) is the display's top-left corner area.
    EXPECT_TRUE(test::near(test::gl_read_pixel(10, 245), test::RED, 2));
    // The red rectangle was added first and covers this spot too, so blue here shows that the
    // window is drawn over it.
    EXPECT_TRUE(test::near(test::gl_read_pixel(128, 128), test::BLUE, 2));
}

} // namespace
} // namespace qvk
