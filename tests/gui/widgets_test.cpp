// Buttons, sliders, images, tabs and tables on frames of the real binding:
// what each answers, what it draws with, and what a click writes back.
#include "common/gui_frame.h"
#include "common/log_capture.h"
#include "qvk/gpu/texture_data.h"
#include "qvk/gui/imgui_layout.h"
#include "qvk/gui/imgui_widgets_containers.h"
#include "qvk/gui/imgui_widgets_controls.h"
#include "qvk/gui/imgui_widgets_text.h"
#include "qvk/gui/imgui_windows.h"

#include <gtest/gtest.h>
#include <imgui/imgui_internal.h>

#include <cstdint>
#include <functional>
#include <string>

namespace qvk {
namespace {

using test::GuiFrameTest;
using test::GuiInput;

// Child flags 1 (border) and 2 (window padding always).
int imgui_child_borders_and_padding() {
    // The two bits make 3. The menu and child test checks that each arrives: a border size above
    // zero for 1, the window padding flag for 2.
    return 1 | 2;
}

// GuiFrameTest's display is a square of this size.
constexpr int DISPLAY = 256;

// A window filling the display, at its top left.
void full_window(const char* name, const std::function<void()>& body) {
    imgui::begin(name, 0, 0, DISPLAY, DISPLAY, 0, 1, 1, nullptr);
    body();
    imgui::end();
}

// The casts drop the fraction, so a centre at 24.5 becomes pixel 24, which is still well inside a
// widget. `left` is the button's state for the whole frame.
GuiInput mouse_at(const ImVec2& p, bool left) {
    GuiInput input;
    input.mouse_x = static_cast<int>(p.x);
    input.mouse_y = static_cast<int>(p.y);
    input.left = left;
    return input;
}

class WidgetFrameTest : public GuiFrameTest {
protected:
    // Hover, press and release at `p`: what a click needs. The widgets' frame
    // of the press comes last but one.
    void click(const ImVec2& p, const std::function<void()>& widgets) {
        // Dear ImGui finds the hovered window from what earlier frames laid out, so the pointer
        // rests on the widget for a frame before the button goes down. Buttons and checkboxes
        // react on the release, sliders already on the press. The caller must have drawn the
        // widgets before, to know `p`.
        run_frame(widgets, mouse_at(p, false));
        run_frame(widgets, mouse_at(p, true));
        run_frame(widgets, mouse_at(p, false));
    }

    // The pixel inside a table cell of the given background colour
    // (components 0..255).
    test::Rgba cell_pixel(const float* rgba) {
        ImVec2 inside;
        // The position is recorded while the frame is built and read after the second one, so
        // pixel and position belong to the same layout.
        run_frames(2, [&] {
            full_window("w", [&] {
                if (imgui::begin_table("t", 2, 0, nullptr, 0)) {
                    // The row is at least 40 pixels high, which keeps the point 4 pixels in from
                    // the cell's content corner inside the cell.
                    imgui::table_next_row(0, 40);
                    imgui::table_next_column();
                    // 3 is Dear ImGui's cell background target, and column -1 means the current
                    // one.
                    imgui::table_set_bg_color(3, rgba, -1);
                    inside = ImVec2(ImGui::GetCursorScreenPos().x + 4, ImGui::GetCursorScreenPos().y + 4);
                    imgui::end_table();
                }
            });
        });
        // Dear ImGui counts rows from the top and OpenGL from the bottom: row 10 of the display is
        // read as 255 - 10 = 245.
        return test::gl_read_pixel(static_cast<int>(inside.x), DISPLAY - 1 - static_cast<int>(inside.y));
    }
};

TEST_F(WidgetFrameTest, CheckboxAnswersTheStateAfterItNotWhetherItWasClicked) {
    bool answer = false;
    ImVec2 centre;
    // With no mouse input the answer must equal the state passed in; an answer meaning "was
    // clicked" would be false both times.
    for (bool state : {true, false}) {
        run_frame([&] {
            full_window("w", [&] {
                answer = imgui::checkbox("box", state);
                // The item's rectangle covers the box and its label, and both react to a click, so
                // a point left of the centre works as well.
                centre = GImGui->LastItemData.Rect.GetCenter();
            });
        });
        EXPECT_EQ(answer, state);
    }
    // The click frame flips the copy it answers.
    bool state = false;
    // `state` is both argument and answer, so each frame starts from the previous one's result.
    // The flag remembers a true from any of the click's three frames.
    bool seen_true = false;
    click(ImVec2(centre.x - 20, centre.y), [&] {
        full_window("w", [&] {
            state = imgui::checkbox("box", state);
            seen_true = seen_true || state;
        });
    });
    EXPECT_TRUE(seen_true);
    // Without a label the answer is false even though the state passed is true.
    run_frame([&] { full_window("w", [&] { EXPECT_FALSE(imgui::checkbox(nullptr, true)); }); });
}

// A click in the middle of the range 1 to 100 tells the scales apart. Linear gives about 50.5,
// inside 40 to 60; logarithmic gives the square root of 1 * 100, which is 10, inside 5 to 20. A
// real power curve of 2 would give about 1 + 99 * 0.25 = 25.75 and fail its case.
TEST_F(WidgetFrameTest, SliderPowerZeroIsLogarithmicAndOtherPowersLinear) {
    const struct {
        float power;
        float low, high;
    } CASES[] = {{1.0f, 40.0f, 60.0f}, {0.0f, 5.0f, 20.0f}, {2.0f, 40.0f, 60.0f}};
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.power);
        float value = 1.0f;
        ImVec2 centre;
        const auto widgets = [&] {
            full_window("w", [&] {
                // The slider takes the value and answers the new one, so the result has to be
                // stored for the next frame to continue from it.
                value = imgui::slider_1f("##s", value, 1.0f, 100.0f, c.power, "%.1f");
                centre = GImGui->LastItemData.Rect.GetCenter();
            });
        };
        // This frame only finds out where the slider is; without it the click would go to 0, 0.
        run_frame(widgets);
        click(centre, widgets);
        EXPECT_GT(value, c.low);
        EXPECT_LT(value, c.high);
    }
}

// The texture of the window's last draw command that is not the font's.
ImTextureID image_texture(const ImDrawList* list) {
    // Backgrounds, borders and text are drawn with the font texture, so a command with another
    // texture is the image. Commands without elements draw nothing and are skipped. With no image
    // the font's id comes back, which then fails the caller's comparison.
    const ImTextureID font = ImGui::GetIO().Fonts->TexID;
    for (int i = list->CmdBuffer.Size - 1; i >= 0; --i)
        if (list->CmdBuffer[i].TextureId != font && list->CmdBuffer[i].ElemCount > 0)
            return list->CmdBuffer[i].TextureId;
    return font;
}

// A handle of 0 counts as unset and lets the GL name 7 through; any other handle wins over it. The
// second handle needs more than 32 bits, so cutting it to an int on the way would show.
TEST_F(WidgetFrameTest, ImagesUseTheGuiHandleElseTheGlTextureName) {
    const struct {
        std::uint64_t handle;
        unsigned gl_name;
        std::uintptr_t expected;
    } CASES[] = {{0, 7, 7}, {0x1234567890ull, 7, 0x1234567890ull}};
    for (const auto& c : CASES) {
        TextureData texture;
        texture.handle = c.handle;
        texture.gl_texture_id = c.gl_name;
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(kind);
            ImTextureID drawn = nullptr;
            run_frame([&] {
                full_window("w", [&] {
                    if (kind == 0) imgui::image(&texture, 16, 16);
                    if (kind == 1) imgui::image_button(&texture, 16, 16, 3);
                    if (kind == 2) imgui::image_with_bg(&texture, 16, 16, nullptr, nullptr);
                    // Read before the window ends, while it is still the current one.
                    drawn = image_texture(GImGui->CurrentWindow->DrawList);
                });
            });
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(drawn), c.expected);
        }
    }
    // Nothing is compared here: the call only has to return with a null texture.
    run_frame([] { full_window("w", [] { imgui::image(nullptr, 16, 16); }); });
}

TEST_F(WidgetFrameTest, ImageButtonsTakeTheirIntegerAsTheirId) {
    TextureData texture;
    texture.gl_texture_id = 5;
    run_frame([&] {
        full_window("w", [&] {
            ImGuiWindow* window = GImGui->CurrentWindow;
            imgui::image_button(&texture, 16, 16, 1);
            // Both buttons share one texture, so ids derived from the texture would be equal.
            // LastItemData holds just the latest item, so each id is checked before the next
            // button is drawn.
            EXPECT_EQ(GImGui->LastItemData.ID, window->GetID(1));
            imgui::image_button(&texture, 16, 16, 2);
            EXPECT_EQ(GImGui->LastItemData.ID, window->GetID(2));
            EXPECT_FALSE(imgui::image_button(nullptr, 16, 16, 3));
        });
    });
}

// The tab's close button centre (1.86: FramePadding.x * 2 in from the tab's
// right edge, with FramePadding around a FontSize square).
ImVec2 tab_close_centre(const ImGuiTabBar* bar, const ImGuiTabItem& tab) {
    // Follows Dear ImGui's own tab layout, so it has to change with it. With a padding of 4 by 3
    // and a font size of 13, the centre is right - 8 - 13 + 6.5 + 4, or 10.5 pixels in from the
    // right edge, and 9.5 below the bar's top.
    const ImGuiStyle& style = GImGui->Style;
    const float right = bar->BarRect.Min.x + tab.Offset - bar->ScrollingAnim + tab.Width;
    const float size = GImGui->FontSize;
    return ImVec2(right - style.FramePadding.x * 2.0f - size + size * 0.5f + style.FramePadding.x,
                  bar->BarRect.Min.y + size * 0.5f + style.FramePadding.y);
}

TEST_F(WidgetFrameTest, ClosingATabWritesItsOpenFlagBack) {
    bool open = true;
    ImVec2 centre;
    ImGuiID close_id = 0;
    const auto widgets = [&] {
        full_window("w", [&] {
            imgui::tab_bar_begin("bar");
            // Only a tab given an open flag gets a close button; "second" passes null and has
            // none. The end call belongs only to a begin that answered true.
            if (imgui::tab_item_begin("first", &open, 0)) imgui::tab_item_end();
            if (imgui::tab_item_begin("second", nullptr, 0)) imgui::tab_item_end();
            // The tab bar is current only until tab_bar_end, so its geometry is read here. Tabs[0]
            // is "first", the closable one.
            ImGuiTabBar* bar = GImGui->CurrentTabBar;
            if (bar != nullptr && bar->Tabs.Size > 0) {
                centre = tab_close_centre(bar, bar->Tabs[0]);
                // Dear ImGui derives the close button's id the same way, from "#CLOSE" seeded with
                // the tab's id.
                close_id = ImGui::GetIDWithSeed("#CLOSE", nullptr, bar->Tabs[0].ID);
            }
            imgui::tab_bar_end();
        });
    };
    // Tab widths and offsets depend on earlier frames, so a few pass before `centre` is used.
    run_frames(3, widgets);
    run_frame(widgets, mouse_at(centre, false));
    // Proves that the computed point really lies on the close button, so a failure further down is
    // about the flag and not about a missed click.
    EXPECT_EQ(GImGui->HoveredId, close_id);
    EXPECT_TRUE(open);
    run_frame(widgets, mouse_at(centre, true));
    run_frame(widgets, mouse_at(centre, false));
    // The flag changes on the release; hovering alone left it true above.
    EXPECT_FALSE(open);
}

TEST_F(WidgetFrameTest, TreeLeafPushesNothingAndOpenNodesPopOnce) {
    run_frame([] {
        full_window("w", [] {
            // The depth of the id stack shows what a node pushed. A leaf answers true but leaves
            // it alone, so a tree_pop after it would have no matching push.
            const int depth = GImGui->CurrentWindow->IDStack.Size;
            EXPECT_TRUE(imgui::tree_node_leaf("leaf"));
            EXPECT_EQ(GImGui->CurrentWindow->IDStack.Size, depth);
            // Open by default, so the node answers true and pushes its id on its first frame,
            // without a click.
            EXPECT_TRUE(imgui::tree_node_ex("open", ImGuiTreeNodeFlags_DefaultOpen));
            EXPECT_EQ(GImGui->CurrentWindow->IDStack.Size, depth + 1);
            imgui::tree_pop();
            imgui::tree_pop(); // nothing left to pop: refused
            EXPECT_EQ(GImGui->CurrentWindow->IDStack.Size, depth);
            EXPECT_FALSE(imgui::tree_node(nullptr));
            EXPECT_FALSE(imgui::collapsing_header(nullptr, 0));
        });
    });
}

TEST_F(WidgetFrameTest, TableCellColoursAreComponentsOf0To255) {
    const float red[4] = {255, 0, 0, 255};
    // The tolerance of 3 leaves room for rounding and blending.
    EXPECT_TRUE(test::near(cell_pixel(red), test::RED, 3));
    // Beyond 255 is 255 (and A * 16777216 no longer overflows an int).
    const float over[4] = {1000, -5, 0, 300};
    // Clamping turns 1000 into 255, -5 into 0 and the alpha of 300 into 255, which is the same
    // opaque red as above.
    EXPECT_TRUE(test::near(cell_pixel(over), test::RED, 3));
    // An alpha of 0 lets the window show through, so this reads the plain background to compare
    // with.
    const float none[4] = {0, 0, 0, 0};
    const test::Rgba window = cell_pixel(none);
    // This case settles the scale: read as 0 to 1 these numbers would be opaque red, but as parts
    // of 255 the cell is barely tinted and stays within 2 of the background.
    const float faint[4] = {1, 0, 0, 1};
    EXPECT_TRUE(test::near(cell_pixel(faint), window, 2));
}

// The texts Dear ImGui rendered while `draw` ran (its text log).
std::string rendered_text(const std::function<void()>& draw) {
    ImGui::LogToBuffer();
    draw();
    // LogFinish empties the buffer, so the text has to be copied first.
    std::string text = GImGui->LogBuffer.c_str();
    ImGui::LogFinish();
    return text;
}

TEST_F(WidgetFrameTest, InputsWithoutAFormatShowThreeDecimals) {
    float values[4] = {1.5f, 2.25f, 3.0f, 4.0f};
    int changed = 0;
    const struct {
        const char* format;
        const char* shown;
    } CASES[] = {{"", "1.500"}, {nullptr, "1.500"}, {"%.1f", "1.5"}};
    for (const auto& c : CASES) {
        std::string shown;
        run_frame([&] {
            full_window("w", [&] {
                shown = rendered_text([&] {
                    imgui::input_2f("pair", values, 0, c.format);
                    // input_float passes an empty format on as it is.
                    if (c.format == nullptr || c.format[0] != '\0') {
                        // The answer is true although nothing was typed or clicked.
                        EXPECT_TRUE(imgui::input_float("one", values, c.format, 0, 0, 0, &changed));
                    }
                });
            });
        });
        // Dear ImGui's log puts braces around the text of an input field. Searching with them
        // keeps "1.5" from matching the start of "1.500".
        EXPECT_NE(shown.find(std::string("{ ") + c.shown + " }"), std::string::npos) << shown;
        // The second value, 2.25, is looked for only where input_2f was drawn alone; an empty
        // `second` switches the check off.
        const std::string second = c.format != nullptr && c.format[0] == '\0' ? "2.250" : "";
        if (!second.empty()) {
            EXPECT_NE(shown.find("{ " + second + " }"), std::string::npos) << shown;
        }
    }
}

TEST_F(WidgetFrameTest, AddWidgetCodesOneToFiveOthersNothing) {
    run_frame([] {
        full_window("w", [] {
            const float y = ImGui::GetCursorPosY();
            imgui::add_widget(6);
            imgui::add_widget(0);
            // One comparison covers both refused codes: had either drawn an item, the cursor would
            // have moved down.
            EXPECT_EQ(ImGui::GetCursorPosY(), y);
            imgui::add_widget(5);
            EXPECT_GT(ImGui::GetCursorPosY(), y);
            // Counted after code 5 has been drawn, so the increase below belongs to code 1 alone.
            const int vertices = GImGui->CurrentWindow->DrawList->VtxBuffer.Size;
            imgui::add_widget(1);
            EXPECT_GT(GImGui->CurrentWindow->DrawList->VtxBuffer.Size, vertices);
        });
    });
}

TEST_F(WidgetFrameTest, MenusPopUpsChildrenAndListsOpenAndCloseInPairs) {
    // Must exist before the frames run, since the last check relies on it having seen whatever
    // they logged.
    test::LogCapture log;
    run_frames(2, [] {
        EXPECT_TRUE(imgui::menu_begin_main_bar());
        EXPECT_TRUE(imgui::menu_item("quit", "Ctrl+Q", false, true) == false);
        imgui::menu_end_main_bar();
        // Starts 20 pixels down to leave room for the main menu bar. Without the MenuBar flag
        // menu_begin_bar would answer false.
        imgui::begin("w", 0, 20, DISPLAY, DISPLAY - 20, ImGuiWindowFlags_MenuBar, 1, 1, nullptr);
        EXPECT_TRUE(imgui::menu_begin_bar());
        EXPECT_FALSE(imgui::menu_begin("file", true)); // closed until clicked
        imgui::menu_end_bar();
        // A popup's id depends on the current window and id stack, so opening and beginning it
        // have to happen at the same level, here directly in "w".
        imgui::popup_open("pop");
        EXPECT_TRUE(imgui::popup_begin("pop"));
        EXPECT_NE(GImGui->CurrentWindow->Flags & ImGuiWindowFlags_Popup, 0);
        imgui::popup_end();
        // Ending the popup must make "w" current again, or the child below would be created inside
        // the popup.
        EXPECT_STREQ(GImGui->CurrentWindow->Name, "w");
        imgui::begin_child_v2("child", 80, 40, imgui_child_borders_and_padding(), 0);
        const ImGuiWindow* child = GImGui->CurrentWindow;
        EXPECT_NE(child->Flags & ImGuiWindowFlags_ChildWindow, 0);
        EXPECT_NE(child->Flags & ImGuiWindowFlags_AlwaysUseWindowPadding, 0);
        EXPECT_GT(child->WindowBorderSize, 0.0f);
        imgui::end_child();
        imgui::begin_child("plain", 80, 40, false, 0);
        // The plain child asks for no border, the opposite of the one above.
        EXPECT_EQ(GImGui->CurrentWindow->WindowBorderSize, 0.0f);
        imgui::end_child();
        imgui::group_begin();
        imgui::button("b", 0, 0);
        imgui::group_end();
        imgui::push_item_width(40);
        imgui::pop_item_width();
        imgui::begin_disabled(true);
        imgui::end_disabled();
        // The column set has to exist before a width can be set. Width 50 is read back in the same
        // frame, and columns(1) closes the set before the window ends.
        imgui::columns(2, true);
        imgui::column_set_width(0, 50);
        EXPECT_EQ(imgui::column_get_width(0), 50.0f);
        imgui::column_next();
        imgui::columns(1, false);
        imgui::end();
    });
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

} // namespace
} // namespace qvk
