// The frame cycle: counters, nesting, the time step, the wheel, and what a
// frame draws on a real context.
#include "common/gui_frame.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_state_private.h"

#include <gtest/gtest.h>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::GuiInput;
using test::LogCapture;

// A begin only adds to the counter while a frame is open, and frame_end leaves the count alone:
// after two begins and one end it still reads 2. frame_render draws only when the ends seen match
// the begins, and that successful render is what takes the counter back to 0 and clears in_frame.
TEST_F(GuiFrameTest, NestedBeginsRenderOnlyWhenEveryEndCame) {
    imgui::frame_begin(WIDTH, HEIGHT, 0, 0, false, false, 0, 0);
    const int frame = ImGui::GetFrameCount();
    imgui::frame_begin(WIDTH, HEIGHT, 0, 0, false, false, 0, 0);
    EXPECT_EQ(ImGui::GetFrameCount(), frame); // the second only nests
    EXPECT_EQ(imgui::frame_begin_counter_get(), 2);
    imgui::frame_end();
    EXPECT_FALSE(imgui::frame_render(&renderer));
    EXPECT_EQ(imgui::frame_begin_counter_get(), 2);
    EXPECT_TRUE(imgui::detail::state().in_frame); // still open
    imgui::frame_end();
    EXPECT_TRUE(imgui::frame_render(&renderer));
    EXPECT_EQ(imgui::frame_begin_counter_get(), 0);
    EXPECT_FALSE(imgui::detail::state().in_frame);
    // An end at 0 stays at 0; the counter calls work in any state.
    imgui::frame_end();
    EXPECT_EQ(imgui::frame_counter_dec(), 0);
    EXPECT_EQ(imgui::frame_counter_inc(), 1);
    EXPECT_EQ(imgui::frame_counter_dec(), 0);
}

// The 5 is a marker. A nested begin must leave it, while the begin after a finished render must
// set it to 0.
TEST_F(GuiFrameTest, WindowCounterRestartsOnlyWhenAGuiFrameStarts) {
    imgui::frame_begin(WIDTH, HEIGHT, 0, 0, false, false, 0, 0);
    imgui::detail::state().window_counter = 5;
    imgui::frame_begin(WIDTH, HEIGHT, 0, 0, false, false, 0, 0);
    EXPECT_EQ(imgui::detail::state().window_counter, 5);
    imgui::frame_end();
    imgui::frame_end();
    // Asserted because a refused render would leave the frame open, and the next begin would then
    // nest instead of starting a new frame.
    ASSERT_TRUE(imgui::frame_render(&renderer));
    imgui::frame_begin(WIDTH, HEIGHT, 0, 0, false, false, 0, 0);
    EXPECT_EQ(imgui::detail::state().window_counter, 0);
    imgui::frame_end();
    EXPECT_TRUE(imgui::frame_render(&renderer));
}

TEST_F(GuiFrameTest, TimeStepNotAboveZeroIsOneSixtieth) {
    // Zero and a negative step both fall back to 1/60 s, and 0.25 passes through unchanged, so
    // there is no upper clamp at that size.
    const struct {
        float dt;
        float expected;
    } CASES[] = {{0.0f, 1.0f / 60.0f}, {-2.0f, 1.0f / 60.0f}, {0.25f, 0.25f}};
    for (const auto& c : CASES) {
        float seen = 0.0f;
        GuiInput input;
        input.dt = c.dt;
        ASSERT_NE(run_frame([&] { seen = ImGui::GetIO().DeltaTime; }, input), nullptr);
        EXPECT_FLOAT_EQ(seen, c.expected) << "dt " << c.dt;
    }
}

TEST_F(GuiFrameTest, InputOfTheFirstBeginOnlyReachesTheFrame) {
    // Every input that differs between the two begins is checked below. A wheel of 3 would mean
    // the second begin overwrote the first, and 4 that the two were added; only 1 is right.
    imgui::frame_begin(WIDTH, HEIGHT, 40, 50, true, false, 1.0f, 0.1f);
    imgui::frame_begin(WIDTH, HEIGHT, 90, 95, false, true, 3.0f, 0.1f);
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_FLOAT_EQ(io.MouseWheel, 1.0f);
    EXPECT_FLOAT_EQ(io.MousePos.x, 40.0f);
    EXPECT_FLOAT_EQ(io.MousePos.y, 50.0f);
    EXPECT_TRUE(io.MouseDown[0]);
    EXPECT_FALSE(io.MouseDown[1]);
    EXPECT_FLOAT_EQ(io.DisplaySize.x, float(WIDTH));
    EXPECT_FLOAT_EQ(io.DisplayFramebufferScale.x, 1.0f);
    imgui::frame_end();
    imgui::frame_end();
    EXPECT_TRUE(imgui::frame_render(&renderer));
}

TEST_F(GuiFrameTest, FrameDrawsItsWidgetsIntoTheFramebuffer) {
    // A window is hidden in its first frame, while it measures itself.
    ImDrawData* data = run_frames(2, [] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        // Without a background the window paints nothing but the button, so the second pixel read
        // below keeps the clear colour.
        ImGui::Begin("pixels", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        ImGui::ColorButton("red", ImVec4(1, 0, 0, 1),
                           ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoBorder, ImVec2(40, 40));
        ImGui::End();
    });
    ASSERT_NE(data, nullptr);
    EXPECT_GT(data->TotalVtxCount, 0);
    // Window padding 8: the button covers 18..58 from the top left.
    EXPECT_TRUE(test::near(test::gl_read_pixel(38, HEIGHT - 1 - 38), test::RED));
    // Column 150, row 150 from the top lies outside the button's 18..58. The row is flipped
    // because OpenGL counts rows from the bottom.
    EXPECT_TRUE(test::near(test::gl_read_pixel(150, HEIGHT - 1 - 150), test::Rgba{0, 0, 0, 255}));
}

TEST_F(GuiFrameTest, RenderWithoutABegunFrameDrawsNothing) {
    LogCapture log;
    // Raising and lowering the counter by hand leaves it balanced at 0 without any Dear ImGui
    // frame behind it. frame_render must notice that no frame was begun, rather than trust the
    // counter alone.
    imgui::frame_counter_inc();
    imgui::frame_counter_dec();
    EXPECT_FALSE(imgui::frame_render(&renderer));
    EXPECT_TRUE(log.contains("no GUI frame was begun"));
    EXPECT_NE(run_frame(nullptr), nullptr); // the next frame is whole
}

} // namespace
} // namespace qvk
