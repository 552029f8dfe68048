// Colour codes, style variables and rounding keywords against Dear ImGui's
// own style and colour names.
#include "common/gui_frame.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_style.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

namespace qvk {
namespace {

using test::GuiFrameTest;

// The colour of each code 1..60 under Dear ImGui's later names.
constexpr const char* CODE_NAMES[] = {"",
                                      "WindowBg",
                                      "TitleBg",
                                      "PlotLines",
                                      "FrameBg",
                                      "TitleBgActive",
                                      "TitleBgCollapsed",
                                      "PlotHistogram",
                                      "PopupBg",
                                      "Button",
                                      "Separator",
                                      "ResizeGrip",
                                      "PlotLinesHovered",
                                      "PlotHistogramHovered",
                                      "ButtonHovered",
                                      "SeparatorHovered",
                                      "ResizeGripHovered",
                                      "Header",
                                      "HeaderHovered",
                                      "SliderGrab",
                                      "CheckMark",
                                      "ScrollbarBg",
                                      "ScrollbarGrab",
                                      "ScrollbarGrabHovered",
                                      "Text",
                                      "PopupBg",
                                      "TextDisabled",
                                      "ChildBg",
                                      "Border",
                                      "BorderShadow",
                                      "FrameBgHovered",
                                      "FrameBgActive",
                                      "MenuBarBg",
                                      "ScrollbarGrabActive",
                                      "SliderGrabActive",
                                      "ButtonActive",
                                      "HeaderActive",
                                      "SeparatorActive",
                                      "ResizeGripActive",
                                      "Button",
                                      "ButtonHovered",
                                      "ButtonActive",
                                      "PlotLinesHovered",
                                      "TextSelectedBg",
                                      "ModalWindowDimBg",
                                      "DragDropTarget",
                                      "NavCursor",
                                      "NavWindowingHighlight",
                                      "ModalWindowDimBg",
                                      "Tab",
                                      "TabHovered",
                                      "TabSelected",
                                      "TabDimmed",
                                      "TabDimmedSelected",
                                      "TextLink",
                                      "TableHeaderBg",
                                      "TableBorderStrong",
                                      "TableBorderLight",
                                      "TableRowBg",
                                      "TableRowBgAlt",
                                      "CheckboxSelectedBg"};

// Later names as 1.86 calls them; the two it lacks report Text's index.
std::string name_in_186(const std::string& later) {
    // Names not listed here are the same in both versions and pass through: "TabSelected" becomes
    // "TabActive", while "Button" stays "Button".
    static const std::map<std::string, std::string> renamed = {
        {"NavCursor", "NavHighlight"}, {"TabSelected", "TabActive"},
        {"TabDimmed", "TabUnfocused"}, {"TabDimmedSelected", "TabUnfocusedActive"},
        {"TextLink", "Text"},          {"CheckboxSelectedBg", "Text"}};
    const auto found = renamed.find(later);
    return found != renamed.end() ? found->second : later;
}

TEST_F(GuiFrameTest, ColourCodesReachTheirDearImGuiColours) {
    // Runs from 0 to 61 to take in the first code on either side of the valid 1..60; both must
    // fall back to Text.
    for (int code = 0; code <= 61; ++code) {
        // The range check also protects the table, whose last index is 60. Its empty first entry
        // lets a code be used as the index directly.
        const std::string later = code >= 1 && code <= 60 ? CODE_NAMES[code] : "Text";
        // The name is compared as text and not as an index, so the test does not depend on the
        // order of Dear ImGui's colour enum. Codes 54 and 60, which 1.86 lacks, are expected as
        // "Text".
        EXPECT_EQ(ImGui::GetStyleColorName(int(imgui::get_color_index(code))), name_in_186(later))
            << "code " << code;
    }
    // The ends of the int range catch arithmetic on the code before it is checked, and -54 catches
    // a dropped sign, since 54 is a valid code.
    for (int code : {-1, -54, INT_MIN, INT_MAX, 1000})
        EXPECT_STREQ(ImGui::GetStyleColorName(int(imgui::get_color_index(code))), "Text") << "code " << code;
}

TEST_F(GuiFrameTest, SetAndGetColourWriteTheStyleOrTheShadowTable) {
    ImGuiStyle& style = ImGui::GetStyle();
    // Code 25 is the second code for PopupBg, beside 8. Four different values show that the
    // channels are not mixed up.
    imgui::set_color(25, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_PopupBg].z, 0.3f);
    // Codes out of range are not ignored when writing: they set Text, the same fallback that
    // get_color_index reports.
    for (int code : {0, 61, -7}) {
        imgui::set_color(code, vec4(0.5f, 0.25f, 0.125f, 1.0f));
        EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_Text].y, 0.25f) << "code " << code;
        // Back to white, so that each pass has to write the colour itself, and so that Text holds
        // 1.0 for the check after the loop.
        style.Colors[ImGuiCol_Text] = ImVec4(1, 1, 1, 1);
    }
    // get_color_index reports Text for code 54, yet writing through it must not change Text. The
    // value goes to the shadow table and is read back from there by the same code.
    const float link[4] = {0.9f, 0.1f, 0.2f, 1.0f};
    imgui::set_color(54, link);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_Text].y, 1.0f); // Text untouched
    float read[4] = {};
    imgui::get_color(54, read);
    EXPECT_FLOAT_EQ(read[0], 0.9f);
    // Code 60 has no colour in 1.86 either. Writing 0.3 to it and then finding 0.9 still under 54
    // shows that the two have separate places in the shadow table.
    imgui::set_color(60, 0.3f, 0.3f, 0.3f, 0.3f);
    imgui::get_color(60, read);
    EXPECT_FLOAT_EQ(read[3], 0.3f);
    imgui::get_color(54, read);
    EXPECT_FLOAT_EQ(read[0], 0.9f);
    // The cast picks the pointer overload of set_color. Null is accepted in both directions, as
    // input here and as output on the next line.
    imgui::set_color(1, static_cast<const float*>(nullptr)); // nothing
    imgui::get_color(1, nullptr);
}

TEST_F(GuiFrameTest, PushedColoursPopInOrderAcrossBothTables) {
    run_frame([] {
        ImGuiStyle& style = ImGui::GetStyle();
        // A copy and not a reference, since the pushes below change the style in place.
        const ImVec4 text = style.Colors[ImGuiCol_Text];
        float link[4];
        imgui::get_color(54, link);
        // Code 24 is Text, held in Dear ImGui's style, and 54 lives in the shadow table. The two
        // pushes go to different tables, but must come off in reverse order as if they were on one
        // stack.
        imgui::push_style_color(24, vec4(1, 0, 0, 1));
        const float green[4] = {0, 1, 0, 1};
        imgui::push_style_color(54, green);
        EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_Text].x, 1.0f);
        float now[4];
        imgui::get_color(54, now);
        EXPECT_FLOAT_EQ(now[1], 1.0f);
        // Must undo the shadow push only, being the latest. Text is checked to be still red
        // afterwards, which would fail if Dear ImGui's own stack were popped first.
        imgui::pop_style_color();
        imgui::get_color(54, now);
        EXPECT_FLOAT_EQ(now[1], link[1]);
        EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_Text].x, 1.0f);
        imgui::pop_style_color();
        // The green channel is compared because the pushed red holds 0 there; the red channel
        // could be 1 before and after the push alike.
        EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_Text].y, text.y);
    });
}

TEST_F(GuiFrameTest, RoundingKeywordsAreExactAndCaseSensitive) {
    ImGuiStyle& style = ImGui::GetStyle();
    // Each keyword is paired with a pointer to the style field it must change, so one loop covers
    // them all.
    const struct {
        const char* keyword;
        float ImGuiStyle::*field;
    } FIELDS[] = {{"window", &ImGuiStyle::WindowRounding},
                  {"child", &ImGuiStyle::ChildRounding},
                  {"popup", &ImGuiStyle::PopupRounding},
                  {"frame", &ImGuiStyle::FrameRounding},
                  {"scrollbar", &ImGuiStyle::ScrollbarRounding},
                  {"grab", &ImGuiStyle::GrabRounding},
                  {"tab", &ImGuiStyle::TabRounding}};
    float value = 1.0f;
    for (const auto& f : FIELDS) {
        // The value grows with each keyword, from 2 for "window" to 8 for "tab", so a keyword that
        // wrote to a neighbouring field would leave the wrong number in its own.
        value += 1.0f;
        EXPECT_TRUE(imgui::set_rounding(f.keyword, value)) << f.keyword;
        EXPECT_FLOAT_EQ(style.*f.field, value) << f.keyword;
    }
    // A full copy taken after the loop, to compare with once the bad keywords have been tried.
    const ImGuiStyle before = style;
    // Wrong case, one letter too many, a mere prefix, empty and null: each must return false.
    // WindowRounding is the field checked afterwards because the near misses all resemble
    // "window", and 99 would stand out there.
    for (const char* bad : {"Window", "windows", "win", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(imgui::set_rounding(bad, 99.0f)) << (bad ? bad : "null");
    EXPECT_FLOAT_EQ(style.WindowRounding, before.WindowRounding);
    imgui::set_frame_rounding(4.5f);
    imgui::set_window_rounding(5.5f);
    EXPECT_FLOAT_EQ(style.FrameRounding, 4.5f);
    EXPECT_FLOAT_EQ(style.WindowRounding, 5.5f);
    imgui::set_frame_border_size(1.5f);
    imgui::set_window_border_size(2.5f);
    EXPECT_FLOAT_EQ(style.FrameBorderSize, 1.5f);
    EXPECT_FLOAT_EQ(style.WindowBorderSize, 2.5f);
    // Different values for x and y show that the two are not swapped on the way in or out.
    imgui::set_item_spacing(3, 7);
    float x = 0, y = 0;
    imgui::get_item_spacing(&x, &y);
    EXPECT_FLOAT_EQ(x, 3.0f);
    EXPECT_FLOAT_EQ(y, 7.0f);
    const float indent = style.IndentSpacing;
    // The setter returns the spacing it replaces, so a caller can put it back later: the first
    // call gives the original value, the second the 30 set just before.
    EXPECT_FLOAT_EQ(imgui::set_indent_spacing(30.0f), indent);
    EXPECT_FLOAT_EQ(imgui::set_indent_spacing(31.0f), 30.0f);
}

TEST_F(GuiFrameTest, StyleVariablesPassDearImGuisIndicesThrough) {
    run_frame([] {
        ImGuiStyle& style = ImGui::GetStyle();
        // A float and a pair are pushed on one stack. pop_style_var counts pushes, not numbers, so
        // 2 removes both although three floats were given.
        imgui::push_style_var_1f(ImGuiStyleVar_FrameRounding, 9.0f);
        imgui::push_style_var_2f(ImGuiStyleVar_ItemSpacing, 11.0f, 12.0f);
        EXPECT_FLOAT_EQ(style.FrameRounding, 9.0f);
        EXPECT_FLOAT_EQ(style.ItemSpacing.y, 12.0f);
        imgui::pop_style_var(2);
        // Compared with a newly built ImGuiStyle, so this also relies on the fixture's style
        // holding Dear ImGui's default for these two fields.
        EXPECT_FLOAT_EQ(style.FrameRounding, ImGuiStyle().FrameRounding);
        EXPECT_FLOAT_EQ(style.ItemSpacing.y, ImGuiStyle().ItemSpacing.y);
    });
}

TEST_F(GuiFrameTest, StockColourSetsByKeywordOnly) {
    ImGuiStyle& style = ImGui::GetStyle();
    // The reference colours are filled into separate style objects, which leaves the live style
    // untouched until the binding changes it.
    ImGuiStyle light;
    ImGui::StyleColorsLight(&light);
    ImGuiStyle dark;
    ImGui::StyleColorsDark(&dark);
    // Light comes first so that the bad keywords below run while it is active. If "Dark" or "dar"
    // were taken for "dark", the window background would turn dark and the second comparison with
    // light would fail.
    imgui::set_style_colors("light");
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_WindowBg].x, light.Colors[ImGuiCol_WindowBg].x);
    imgui::set_style_colors("Dark"); // nothing
    imgui::set_style_colors(nullptr);
    imgui::set_style_colors("dar");
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_WindowBg].x, light.Colors[ImGuiCol_WindowBg].x);
    imgui::set_style_colors("dark");
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_WindowBg].x, dark.Colors[ImGuiCol_WindowBg].x);
    // The keyword must be matched to its end: "dark2" begins with "dark", and a prefix match would
    // load the stock set instead.
    imgui::set_style_colors("dark2"); // the theme, not the stock set
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_WindowBg].x, 0.13f);
    imgui::set_style_colors("classic");
    ImGuiStyle classic;
    ImGui::StyleColorsClassic(&classic);
    // The alpha channel is compared here, where the checks above use red.
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_WindowBg].w, classic.Colors[ImGuiCol_WindowBg].w);
}

} // namespace
} // namespace qvk
