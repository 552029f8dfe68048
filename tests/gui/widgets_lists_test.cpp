// Combo/list boxes and plot lines: their registries' answers, the item table
// rebuilt as items are added (each cut to 127 characters), values that start
// at 0 and offsets that wrap both ways.
#include "common/gui_frame.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_widgets_lists.h"
#include "qvk/gui/imgui_windows.h"

#include <gtest/gtest.h>
#include <imgui/imgui_internal.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace qvk {
namespace {

using test::GuiFrameTest;

// Runs `body` between begin and end, so the widget calls in it have a current window to draw into.
// The lambda runs at once, which is why callers may capture locals by reference.
void in_window(const std::function<void()>& body) {
    imgui::begin("w", 0, 0, 256, 256, 0, 1, 1, nullptr);
    body();
    imgui::end();
}

// The texts Dear ImGui rendered while `draw` ran (its text log).
std::string rendered_text(const std::function<void()>& draw) {
    ImGui::LogToBuffer();
    draw();
    // The text is copied into a string before LogFinish, which clears the log buffer.
    std::string text = GImGui->LogBuffer.c_str();
    ImGui::LogFinish();
    return text;
}

TEST_F(GuiFrameTest, ItemListsAnswerNoneOrMinusOneWithoutARecord) {
    EXPECT_EQ(imgui::combo_box_create(nullptr), imgui::ITEM_LIST_NONE);
    const std::size_t list = imgui::combo_box_create("list");
    EXPECT_NE(list, imgui::ITEM_LIST_NONE);
    EXPECT_FALSE(imgui::combo_box_add_item(list, nullptr));
    // `list + 1` is an id that no create call returned, so it stands for an unknown record here
    // and in the draws below.
    EXPECT_FALSE(imgui::combo_box_add_item(list + 1, "x"));
    run_frame([&] {
        in_window([&] {
            EXPECT_EQ(imgui::combo_box_draw(imgui::ITEM_LIST_NONE, 0, -1), -1);
            EXPECT_EQ(imgui::list_box_draw(list + 1, 0), -1);
            // A begin that answers false opened nothing and gets no list_box_end; only the one
            // answering true below is paired with an end.
            EXPECT_FALSE(imgui::list_box_begin(list + 1, 100, 100));
            EXPECT_TRUE(imgui::list_box_begin(list, 100, 60));
            // A list box is a child window in Dear ImGui, so the current window's flags show that
            // the begin really opened it.
            EXPECT_NE(GImGui->CurrentWindow->Flags & ImGuiWindowFlags_ChildWindow, 0);
            imgui::list_box_end();
        });
    });
    // After terminate even a valid name gets no record, and the earlier ids are unknown again.
    imgui::terminate(&renderer);
    EXPECT_EQ(imgui::combo_box_create("list"), imgui::ITEM_LIST_NONE);
    EXPECT_FALSE(imgui::combo_box_add_item(0, "x"));
    EXPECT_EQ(imgui::combo_box_draw(0, 0, -1), -1);
}

TEST_F(GuiFrameTest, ItemTablesFollowAddedItemsCutTo127Characters) {
    const std::size_t list = imgui::combo_box_create("list");
    ASSERT_TRUE(imgui::combo_box_add_item(list, "one"));
    ASSERT_TRUE(imgui::combo_box_add_item(list, "two"));
    std::string long_item;
    // The letters repeat every 26 characters, so the item starts with "abcdefghij" and is 73
    // characters longer than the cut.
    for (int i = 0; i < 200; ++i)
        long_item += static_cast<char>('a' + i % 26);
    std::string shown;
    run_frame([&] {
        in_window([&] { shown = rendered_text([&] { EXPECT_EQ(imgui::list_box_draw_v2(list, 1, 5), 1); }); });
    });
    EXPECT_NE(shown.find("one"), std::string::npos);
    EXPECT_NE(shown.find("two"), std::string::npos);
    // The long item is not in the list yet. Drawing once before adding it means the frames below
    // must show a table rebuilt after it was already used.
    EXPECT_EQ(shown.find(long_item.substr(0, 10)), std::string::npos);

    ASSERT_TRUE(imgui::combo_box_add_item(list, long_item.c_str()));
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        run_frame([&] {
            in_window([&] {
                // Index 2 is the third item, the long one. Nobody clicks, so each draw has to
                // answer the index it was given.
                shown = rendered_text([&] {
                    // The combo shows its current item; the list box all of them.
                    EXPECT_EQ(kind == 0 ? imgui::combo_box_draw(list, 2, -1) : imgui::list_box_draw(list, 2),
                              2);
                });
            });
        });
        // Finding the first 127 characters but not the first 128 pins the cut exactly: one
        // character less fails this line, one more fails the next.
        EXPECT_NE(shown.find(long_item.substr(0, 127)), std::string::npos);
        EXPECT_EQ(shown.find(long_item.substr(0, 128)), std::string::npos);
    }
}

TEST_F(GuiFrameTest, PlotValuesStartAtZeroAndStayInsideTheirCount) {
    EXPECT_EQ(imgui::plotline_create(nullptr, 4), imgui::ITEM_LIST_NONE);
    EXPECT_EQ(imgui::plotline_create("p", 0), imgui::ITEM_LIST_NONE);
    const std::size_t plot = imgui::plotline_create("p", 64);
    ASSERT_NE(plot, imgui::ITEM_LIST_NONE);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(imgui::plotline_get_value1f(plot, i), 0.0f) << i;
    const float values[3] = {1, 2, 3};
    // Three values from index 61 fill 61, 62 and 63, the last places of a record of 64, so this is
    // the largest range that still fits.
    imgui::plotline_set_value1fv(plot, 3, 61, values);
    EXPECT_EQ(imgui::plotline_get_value1f(plot, 63), 3.0f);
    // Ranges past the count, negative indices and unknown records: nothing.
    imgui::plotline_set_value1fv(plot, 3, 62, values);
    imgui::plotline_set_value1fv(plot, -1, 0, values);
    // 64 is one past the last index, 63.
    imgui::plotline_set_value1f(plot, 64, 9.0f);
    imgui::plotline_set_value1f(plot, -1, 9.0f);
    imgui::plotline_set_value1f(plot + 1, 0, 9.0f);
    // The refused write at 62 would have put 1 here. The value is still 2, so a range that runs
    // over the end is dropped whole and not clipped.
    EXPECT_EQ(imgui::plotline_get_value1f(plot, 62), 2.0f);
    EXPECT_EQ(imgui::plotline_get_value1f(plot, 64), 0.0f);
    EXPECT_EQ(imgui::plotline_get_value1f(plot, -1), 0.0f);
    EXPECT_EQ(imgui::plotline_get_value1f(plot + 1, 0), 0.0f);
}

// The vertices one plot adds to the window's list.
std::vector<float> plot_vertices(std::size_t plot, int kind, int offset, int count) {
    // The reference is to the vector itself, so it stays valid when drawing makes the buffer grow;
    // `before` is an index for the same reason.
    const ImVector<ImDrawVert>& vertices = GImGui->CurrentWindow->DrawList->VtxBuffer;
    const int before = vertices.Size;
    // Apart from kind, offset and count, each call passes the same arguments, so two results
    // differ only through those. Only the heights are kept, as they carry the plotted values.
    imgui::plotline_draw_v2(plot, kind, nullptr, count, offset, 0.0f, 8.0f, 200.0f, 80.0f);
    std::vector<float> out;
    for (int i = before; i < vertices.Size; ++i)
        out.push_back(vertices[i].pos.y);
    // Same place for the next plot.
    ImGui::SetCursorPos(ImVec2(8, 30));
    return out;
}

// The eight values 0 to 7 all differ, so another starting point gives other heights. A plain C++
// remainder would not pass: -1 % 8 is -1, while the wrapped offset has to be 7, just as -9 + 16
// and 15 - 8 are.
TEST_F(GuiFrameTest, PlotOffsetsWrapAroundTheCountBothWays) {
    const std::size_t plot = imgui::plotline_create("p", 8);
    for (int i = 0; i < 8; ++i)
        imgui::plotline_set_value1f(plot, i, static_cast<float>(i));
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        run_frame([&] {
            in_window([&] {
                // The same position that plot_vertices restores after each plot, so the first one
                // is comparable with the rest.
                ImGui::SetCursorPos(ImVec2(8, 30));
                const std::vector<float> seven = plot_vertices(plot, kind, 7, -1);
                // Offset 0 must look different, or the equalities below would also hold for plots
                // that draw nothing or ignore their offset.
                EXPECT_NE(plot_vertices(plot, kind, 0, -1), seven);
                // Each is 7 modulo 8.
                for (int offset : {-1, -9, 15, INT_MIN + 7})
                    EXPECT_EQ(plot_vertices(plot, kind, offset, -1), seven) << offset;
                // A count above the record's draws the record's values.
                EXPECT_EQ(plot_vertices(plot, kind, 7, 100), seven);
            });
        });
    }
}

} // namespace
} // namespace qvk
