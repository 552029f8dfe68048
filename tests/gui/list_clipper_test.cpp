// List clippers kept by id: the ranges Dear ImGui's clipper gives, and the
// calls it would crash or assert on refused with a line.
#include "common/gui_frame.h"
#include "common/log_capture.h"
#include "qvk/gui/imgui_addon_registries_private.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_list_clipper.h"

#include <imgui/imgui_internal.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::LogCapture;

// Clippers are kept by id outside the Dear ImGui context, so the fixture must empty that registry
// itself after each test.
class ListClipperTest : public GuiFrameTest {
protected:
    void TearDown() override {
        imgui::detail::list_clipper_kill_all();
        GuiFrameTest::TearDown();
    }

    // Uses EXPECT, since a fatal ASSERT cannot be used in a function that returns a value; a
    // failed creation is reported here and the test goes on.
    int make() {
        int id = 0;
        EXPECT_TRUE(imgui::list_clipper_create(&id));
        return id;
    }

    // Items drawn by the begin/step loop of `id` in a window of the frame.
    std::vector<int> drawn(int id, int count) {
        std::vector<int> items;
        run_frame([&] {
            // The fixed position and size decide how many lines are visible, and so what the
            // clipper hands out.
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(200, 120));
            ImGui::Begin("list");
            EXPECT_TRUE(imgui::list_clipper_begin(id, count));
            int first = -1, end = -1;
            // Each range is half-open, from first up to but not including end. The loop has no
            // matching end call because the step that returns false ends the clipper.
            while (imgui::list_clipper_step(id, &first, &end))
                for (int i = first; i < end; ++i) {
                    ImGui::Text("item %d", i);
                    items.push_back(i);
                }
            ImGui::End();
        });
        return items;
    }
};

TEST_F(ListClipperTest, StepsGiveTheVisibleItemsInOrder) {
    const int id = make();
    const std::vector<int> items = drawn(id, 10000);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front(), 0);
    // A 120-pixel window shows about 120 / 17 lines, never thousands.
    EXPECT_LT(items.size(), 20u);
    for (std::size_t i = 1; i < items.size(); ++i)
        EXPECT_GT(items[i], items[i - 1]);
    // Begun again in the next frame: the loop ended the clipper.
    EXPECT_EQ(drawn(id, 3), (std::vector<int>{0, 1, 2}));
    // An empty list is a valid count: begin accepts 0 and no item is handed out.
    EXPECT_TRUE(drawn(id, 0).empty());
}

TEST_F(ListClipperTest, MisusesAreRefusedWithALine) {
    // One wrong call, which must return false. A null line means only the result is checked, not
    // the log.
    struct Misuse {
        const char* name;
        std::function<bool(int, int)> call; // (clipper, second clipper) -> result
        const char* line;
    };
    // Declared outside the table because the lambdas capture them by reference and run later, in
    // the loop.
    int first = 0, end = 0;
    const Misuse CASES[] = {
        {"step without begin", [&](int id, int) { return imgui::list_clipper_step(id, &first, &end); },
         "list_clipper_step() - the list clipper is not begun"},
        {"second begin",
         [](int id, int) {
             imgui::list_clipper_begin(id, 5);
             return imgui::list_clipper_begin(id, 5);
         },
         "list_clipper_begin() - the list clipper is already begun"},
        {"negative count", [](int id, int) { return imgui::list_clipper_begin(id, -1); },
         "list_clipper_begin() - negative item count"},
        {"outer steps while an inner one is begun",
         [&](int id, int inner) {
             // Clippers nest like a stack: with inner begun last, outer may not step until inner
             // has ended.
             imgui::list_clipper_begin(id, 5);
             imgui::list_clipper_begin(inner, 5);
             return imgui::list_clipper_step(id, &first, &end);
         },
         "list_clipper_step() - a list clipper begun inside it is still open"},
        {"null outputs",
         [](int id, int) {
             imgui::list_clipper_begin(id, 5);
             return imgui::list_clipper_step(id, nullptr, nullptr);
         },
         nullptr},
        {"line height with spacing not above 0",
         [](int id, int) {
             // Spacing of -100 pulls the sum of line height and spacing below 0 for any font line
             // shorter than 100 pixels. The result is kept in a variable so that the style is
             // popped before the window ends.
             ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, -100.0f));
             const bool begun = imgui::list_clipper_begin(id, 5);
             ImGui::PopStyleVar();
             return begun;
         },
         "list_clipper_begin() - the text line height with spacing is not above 0"},
        {"unknown id", [](int id, int) { return imgui::list_clipper_begin(id + 1000, 5); }, nullptr},
    };
    LogCapture log;
    for (const Misuse& c : CASES) {
        SCOPED_TRACE(c.name);
        // Fresh clippers for each case, since some cases leave theirs begun when the call returns.
        const int id = make();
        const int inner = make();
        // Starts true, so a call that never ran cannot pass as a refusal.
        bool result = true;
        // Without this, a line from an earlier case could satisfy the check below.
        log.clear();
        ASSERT_NE(run_frame([&] {
                      ImGui::Begin("list");
                      result = c.call(id, inner);
                      ImGui::End();
                  }),
                  nullptr);
        EXPECT_FALSE(result);
        if (c.line != nullptr) {
            EXPECT_TRUE(log.contains(c.line));
        }
        imgui::list_clipper_kill(id);
        imgui::list_clipper_kill(inner);
        // Dear ImGui's stack of begun clippers is empty again.
        EXPECT_EQ(GImGui->ClipperTempDataStacked, 0);
    }
    bool outside = true;
    const int id = make();
    // No frame is open between run_frame calls, so this begin must be refused even though the id
    // is valid.
    outside = imgui::list_clipper_begin(id, 3);
    EXPECT_FALSE(outside);
    EXPECT_TRUE(log.contains("list_clipper_begin() - called outside a GUI frame"));
    EXPECT_FALSE(imgui::list_clipper_create(nullptr));
}

TEST_F(ListClipperTest, ClippersLeftBegunAreEndedAtTheFrameRender) {
    const int outer = make();
    const int inner = make();
    LogCapture log;
    ASSERT_NE(run_frame([&] {
                  ImGui::Begin("list");
                  imgui::list_clipper_begin(outer, 100);
                  int first = 0, end = 0;
                  // One step leaves outer partway through its loop, so the render meets one
                  // clipper in mid-loop and one only begun.
                  imgui::list_clipper_step(outer, &first, &end);
                  imgui::list_clipper_begin(inner, 100);
                  ImGui::End();
              }),
              nullptr);
    EXPECT_EQ(log.count_containing("frame_render() - ended a list clipper left begun"), 2u);
    EXPECT_EQ(GImGui->ClipperTempDataStacked, 0);
    // Both begin again cleanly.
    EXPECT_FALSE(drawn(outer, 4).empty());
    EXPECT_FALSE(drawn(inner, 4).empty());
}

TEST_F(ListClipperTest, EndingOrKillingAnOuterClipperEndsTheInnerOnesFirst) {
    const int outer = make();
    const int inner = make();
    LogCapture log;
    bool stepped_after = true;
    ASSERT_NE(run_frame([&] {
                  ImGui::Begin("list");
                  imgui::list_clipper_begin(outer, 100);
                  imgui::list_clipper_begin(inner, 100);
                  // Ending outer must end inner first, as it lies above outer on the stack; the
                  // step on inner then finds nothing begun and returns false.
                  EXPECT_TRUE(imgui::list_clipper_end(outer));
                  int first = 0, end = 0;
                  stepped_after = imgui::list_clipper_step(inner, &first, &end);
                  imgui::list_clipper_begin(outer, 100);
                  imgui::list_clipper_begin(inner, 100);
                  // Killing outer ends inner in the same way but leaves its record: ending inner
                  // is refused because it is no longer begun, while the last kill of inner still
                  // finds its id.
                  EXPECT_TRUE(imgui::list_clipper_kill(outer));
                  EXPECT_FALSE(imgui::list_clipper_end(inner));
                  ImGui::End();
              }),
              nullptr);
    EXPECT_FALSE(stepped_after);
    // One line comes from the end of outer and one from its kill.
    EXPECT_EQ(log.count_containing("ended a list clipper begun inside it"), 2u);
    EXPECT_EQ(GImGui->ClipperTempDataStacked, 0);
    EXPECT_FALSE(imgui::list_clipper_kill(outer));
    EXPECT_TRUE(imgui::list_clipper_kill(inner));
}

TEST_F(ListClipperTest, StopWithABegunClipperFreesItWithoutTheContext) {
    const int id = make();
    ASSERT_NE(run_frame([&] {
                  ImGui::Begin("list");
                  imgui::list_clipper_begin(id, 10);
                  imgui::detail::list_clippers_end_open();
                  imgui::list_clipper_begin(id, 10);
                  ImGui::End();
              }),
              nullptr);
    test::gui_binding_reset(&renderer); // the context goes with the clipper still begun
    // Must work without a context. Afterwards the id is unknown, so kill returns false.
    imgui::detail::list_clipper_kill_all();
    EXPECT_FALSE(imgui::list_clipper_kill(id));
}

} // namespace
} // namespace qvk
