// Texts shown as they are (no format directives read) and links: a click on
// imgui::url hands the link to the desktop's opener (a stub here) without
// holding the frame.
#include "common/gui_frame.h"
#include "common/temp_dir.h"
#include "qvk/gui/imgui_widgets_containers.h"
#include "qvk/gui/imgui_widgets_text.h"
#include "qvk/gui/imgui_windows.h"

#include <gtest/gtest.h>
#include <imgui/imgui_internal.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::GuiInput;

// Runs each widget call inside an ImGui window on a test frame and judges it by ImGui's own state:
// the last item's rectangle, the tooltip window's extents, the number of vertices drawn. The
// window helper supplies the begin/end pair, so its body has to run within a frame. The link test
// puts a stub opener first in PATH and takes several frames, because the place to click is known
// only after the link has been laid out once.
void in_window(const std::function<void()>& body) {
    imgui::begin("w", 0, 0, 256, 256, 0, 1, 1, nullptr);
    body();
    imgui::end();
}

// Reads the item submitted last, so call it right after the widget and before another item or the
// window's end replaces that record.
float last_item_width() {
    return GImGui->LastItemData.Rect.GetWidth();
}

TEST_F(GuiFrameTest, TextsAreShownAsTheyAreWithTheirPercentSigns) {
    // Read as a format, these would change or ask for arguments that are not there: "50%% off"
    // would lose one percent sign and come out narrower than the raw text measured below.
    const char* TEXTS[] = {"100%", "%s%n%d", "50%% off", "%"};
    const struct {
        const char* name;
        std::function<void(const char*)> show;
    } OPS[] = {
        {"text", [](const char* t) { imgui::text(t); }},
        {"text_wrapped", [](const char* t) { imgui::text_wrapped(t); }},
        {"text_rgba", [](const char* t) { imgui::text_rgba(t, 1, 0, 0, 1); }},
        {"text_unformatted", [](const char* t) { imgui::text_unformatted(t, nullptr); }},
    };
    for (const auto& op : OPS) {
        for (const char* text : TEXTS) {
            SCOPED_TRACE(testing::Message() << op.name << " " << text);
            run_frame([&] {
                in_window([&] {
                    op.show(text);
                    EXPECT_EQ(last_item_width(), ImGui::CalcTextSize(text).x);
                });
            });
        }
    }
    // A text end cuts the text.
    run_frame([] {
        in_window([] {
            // text + 4 is one past the percent sign, so only the four characters "100%" may count
            // towards the width.
            const char* text = "100%abc";
            imgui::text_unformatted(text, text + 4);
            EXPECT_EQ(last_item_width(), ImGui::CalcTextSize("100%").x);
            // No expectation follows: a null text only has to get through the frame.
            imgui::text(nullptr);
        });
    });
}

TEST_F(GuiFrameTest, TooltipsAreShownAsTheyAre) {
    for (const char* tip : {"100%", "%s%s%s"}) {
        run_frame([&] { in_window([&] { imgui::set_tooltip(tip); }); });
        // ImGui numbers its tooltip windows within a frame and the first is 00. The window record
        // outlives the frame, so it can be looked up here.
        const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        ASSERT_NE(tooltip, nullptr);
        // Measured from the cursor's start to its furthest point, which leaves out the window
        // padding that Size would include.
        EXPECT_EQ(tooltip->DC.CursorMaxPos.x - tooltip->DC.CursorStartPos.x, ImGui::CalcTextSize(tip).x)
            << tip;
    }
}

// An xdg-open first in PATH that appends its argument to a file; PATH comes
// back when the test ends.
class OpenerStub {
public:
    OpenerStub() : dir_(test::make_temp_dir("gui_url")), log_(dir_ / "opened.txt") {
        const std::filesystem::path script = dir_ / "xdg-open";
        // The temporary stream closes at the end of this statement, so the script is fully written
        // before it is made executable and run. Each call appends one line, which lets opened()
        // count launches by newlines.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log_.string() << "'\n";
        ::chmod(script.c_str(), 0755);
        // Copied into saved_ before setenv, which may invalidate the pointer getenv returned.
        const char* path = std::getenv("PATH");
        saved_ = path != nullptr ? path : "";
        ::setenv("PATH", (dir_.string() + ":" + saved_).c_str(), 1);
    }
    ~OpenerStub() {
        ::setenv("PATH", saved_.c_str(), 1);
        // With an error_code a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // The lines written so far, waiting up to `wait` for at least `lines`.
    std::string opened(int lines, std::chrono::milliseconds wait) const {
        const auto until = std::chrono::steady_clock::now() + wait;
        std::string text;
        // Reads at least once, even with a zero wait. The log is reopened each round, and before
        // the first launch it does not exist, which reads as empty text with no lines.
        do {
            std::ifstream in(log_);
            std::stringstream all;
            all << in.rdbuf();
            text = all.str();
            int count = 0;
            for (char c : text)
                count += c == '\n';
            if (count >= lines) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < until);
        // Running out of time is no error here: the caller gets what was written and compares it.
        return text;
    }

private:
    // Declared before log_, which the constructor builds from it; members are initialised in
    // declaration order.
    std::filesystem::path dir_;
    std::filesystem::path log_;
    std::string saved_;
};

// The casts drop the fraction: a centre at 60.5 becomes pixel 60.
GuiInput mouse_at(const ImVec2& p, bool left) {
    GuiInput input;
    input.mouse_x = static_cast<int>(p.x);
    input.mouse_y = static_cast<int>(p.y);
    input.left = left;
    return input;
}

TEST_F(GuiFrameTest, UrlClickOpensTheLinkWithTheDesktopsOpener) {
    OpenerStub stub;
    const char* link = "http://127.0.0.1/page?q=1";
    bool clicked = false;
    ImVec2 centre;
    // Builds a frame body for one link. target is captured by value because the parameter is gone
    // by the time the body runs; clicked and centre are shared by reference across the frames.
    const auto widgets = [&](const char* target) {
        return [&, target] {
            in_window([&] {
                // url stands left of the || so that it is drawn in each frame; the other way
                // round, it would be skipped once clicked is true.
                clicked = imgui::url("a link", target, "opens %s") || clicked;
                centre = GImGui->LastItemData.Rect.GetCenter();
            });
        };
    };
    // Three frames: lay the link out to learn its centre, hover it with the button up, then press.
    run_frame(widgets(link));
    run_frame(widgets(link), mouse_at(centre, false));
    EXPECT_FALSE(clicked);
    run_frame(widgets(link), mouse_at(centre, true));
    EXPECT_TRUE(clicked);
    EXPECT_EQ(stub.opened(1, std::chrono::seconds(5)), std::string(link) + "\n");

    // An empty link still answers the click and opens nothing.
    clicked = false;
    // The button goes up again first, so that the next press counts as a new click.
    run_frame(widgets(""), mouse_at(centre, false));
    run_frame(widgets(""), mouse_at(centre, true));
    EXPECT_TRUE(clicked);
    // Two lines are asked for while one is expected, so the whole 300 ms pass and a wrongly
    // started opener has time to show.
    EXPECT_EQ(stub.opened(2, std::chrono::milliseconds(300)), std::string(link) + "\n");
}

TEST_F(GuiFrameTest, UrlNotHoveredAnswersFalseAndDrawsNoUnderline) {
    run_frame([] {
        in_window([] {
            const ImVector<ImDrawVert>& vertices = GImGui->CurrentWindow->DrawList->VtxBuffer;
            int before = vertices.Size;
            imgui::text("a link");
            // The plain text is the yardstick: the same glyphs cost the same vertices, so an
            // underline would show as extra ones.
            const int text_only = vertices.Size - before;
            before = vertices.Size;
            EXPECT_FALSE(imgui::url("a link", "x", nullptr));
            EXPECT_EQ(vertices.Size - before, text_only);
        });
    });
}

} // namespace
} // namespace qvk
