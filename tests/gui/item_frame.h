#pragma once
// One GUI item drawn alone: a frame with the call in a window filling the
// display, giving the call's answer, the item box Dear ImGui recorded after
// it and the vertices it added, and the check that those vertices stay in a
// box. Shared by the suites of the small animated widgets.
#include "common/gui_frame.h"
#include "common/log_capture.h"
#include "qvk/gui/imgui_windows.h"

#include <imgui/imgui_internal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <span>
#include <vector>

namespace qvk::test {

// A call of an item and the line it logs.
struct ItemCall {
    const char* name;
    std::function<bool()> call;
    const char* line;
};

struct DrawnItem {
    bool answer = false;
    ImRect box;
    std::vector<ImDrawVert> vertices;
};

class ItemFrameTest : public GuiFrameTest {
protected:
    DrawnItem draw(const std::function<bool()>& call, const GuiInput& input = {}) {
        DrawnItem drawn;
        run_frame(
            [&] {
                imgui::begin("w", 0, 0, WIDTH, HEIGHT, 0, 1, 1, nullptr);
                ImDrawList* list = ImGui::GetWindowDrawList();
                const int before = list->VtxBuffer.Size;
                drawn.answer = call();
                drawn.box = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
                for (int i = before; i < list->VtxBuffer.Size; ++i)
                    drawn.vertices.push_back(list->VtxBuffer[i]);
                imgui::end();
            },
            input);
        return drawn;
    }

    // Each call answers false, draws nothing and logs its line.
    void expect_refused(std::span<const ItemCall> calls) {
        for (const ItemCall& c : calls) {
            SCOPED_TRACE(c.name);
            LogCapture log;
            const DrawnItem d = draw(c.call);
            EXPECT_FALSE(d.answer);
            EXPECT_TRUE(d.vertices.empty());
            EXPECT_TRUE(log.contains(c.line));
        }
    }
};

// Every vertex finite and inside `box`; anti-aliased edges reach a pixel
// past the shape.
inline ::testing::AssertionResult inside(const DrawnItem& drawn, const ImRect& box) {
    constexpr float fringe = 1.0f;
    for (const ImDrawVert& v : drawn.vertices) {
        const ImVec2 p = v.pos;
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return ::testing::AssertionFailure() << "a vertex is not finite";
        if (p.x < box.Min.x - fringe || p.y < box.Min.y - fringe || p.x > box.Max.x + fringe ||
            p.y > box.Max.y + fringe)
            return ::testing::AssertionFailure()
                   << "vertex (" << p.x << ", " << p.y << ") outside (" << box.Min.x << ", " << box.Min.y
                   << ")-(" << box.Max.x << ", " << box.Max.y << ")";
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult inside(const DrawnItem& drawn) {
    return inside(drawn, drawn.box);
}

} // namespace qvk::test
