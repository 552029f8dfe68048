// The built-in themes over Dear ImGui's light set: what each lists, as
// tabled; everything else, light's.
#include "common/gui_frame.h"
#include "qvk/gui/imgui_style.h"
#include "qvk/gui/imgui_themes_private.h"
#include "qvk/support/imgui_compat/imgui_compat.h"

#include <gtest/gtest.h>

#include <string>

namespace qvk {
namespace {

using test::GuiFrameTest;

// The checks are non-fatal, so one wrong colour reports all its bad channels and the loops go on
// to the next entry.
void expect_color(const ImVec4& c, float r, float g, float b, float a, const std::string& what) {
    EXPECT_FLOAT_EQ(c.x, r) << what;
    EXPECT_FLOAT_EQ(c.y, g) << what;
    EXPECT_FLOAT_EQ(c.z, b) << what;
    EXPECT_FLOAT_EQ(c.w, a) << what;
}

// "fromhue" is not listed here: its colours are derived from a hue, and a test of its own covers
// it.
constexpr const char* FIXED_THEMES[] = {"cherry",      "corporate_grey", "dark2",  "vemblor",
                                        "light_green", "maya",           "dusquin"};

// Makes two passes over the colours of each theme. The first checks what the theme's table lists
// and marks it in `listed`; the second checks the unmarked slots against the light set, which Dear
// ImGui itself writes into a local style.
TEST_F(GuiFrameTest, EachThemeWritesWhatItListsOverLight) {
    ImGuiStyle light;
    ImGui::StyleColorsLight(&light);
    ImGuiStyle& style = ImGui::GetStyle();
    for (const char* keyword : FIXED_THEMES) {
        SCOPED_TRACE(keyword);
        // Goes back to light first, so that colours left by the previous theme cannot show up in
        // slots this one does not list.
        imgui::set_style_colors("light");
        imgui::set_style_colors(keyword);
        const imgui::detail::Theme* theme = imgui::detail::theme_find(keyword);
        // Fatal, since the table is read through this pointer next.
        ASSERT_NE(theme, nullptr);
        bool listed[ImGuiCol_COUNT] = {};
        for (size_t i = 0; i < theme->color_count; ++i) {
            const imgui::detail::ThemeColor& c = theme->colors[i];
            listed[c.col] = true;
            // This slot of light_green is left out of both passes; the next test checks its value,
            // 0.71, 0.78, 0.69, 0.8.
            if (std::string(keyword) == "light_green" && c.col == imgui_compat::ImGuiCol_NavCursor) continue;
            expect_color(style.Colors[c.col], c.r, c.g, c.b, c.a, ImGui::GetStyleColorName(c.col));
        }
        for (int col = 0; col < ImGuiCol_COUNT; ++col) {
            if (listed[col] ||
                (std::string(keyword) == "light_green" && col == imgui_compat::ImGuiCol_NavCursor))
                continue;
            const ImVec4& l = light.Colors[col];
            expect_color(style.Colors[col], l.x, l.y, l.z, l.w,
                         std::string("unlisted ") + ImGui::GetStyleColorName(col));
        }
    }
}

// A few entries of each table, as the themes are defined.
TEST_F(GuiFrameTest, ThemeTablesHoldTheirDefinedValues) {
    // The test above takes its expected values from the tables themselves, so a wrong number in a
    // table would pass there. The literals here are the independent check.
    ImGuiStyle& style = ImGui::GetStyle();
    const struct {
        const char* keyword;
        ImGuiCol col;
        float r, g, b, a;
    } CASES[] = {{"cherry", ImGuiCol_Text, 0.86f, 0.93f, 0.89f, 0.78f},
                 {"cherry", ImGuiCol_ModalWindowDimBg, 0.2f, 0.22f, 0.27f, 0.73f},
                 {"corporate_grey", imgui_compat::ImGuiCol_TabSelected, 0.66f, 0.66f, 0.66f, 1},
                 {"corporate_grey", ImGuiCol_NavWindowingDimBg, 0.8f, 0.8f, 0.8f, 0.2f},
                 {"dark2", imgui_compat::ImGuiCol_NavCursor, 0.6f, 0.6f, 0.6f, 1},
                 {"dark2", imgui_compat::ImGuiCol_TabDimmedSelected, 0.19f, 0.19f, 0.19f, 1},
                 {"vemblor", ImGuiCol_WindowBg, 0.95f, 0.95f, 0.95f, 1},
                 {"vemblor", ImGuiCol_PlotHistogramHovered, 0, 0, 0, 0.2f},
                 {"light_green", ImGuiCol_CheckMark, 0.184f, 0.407f, 0.193f, 1},
                 {"light_green", imgui_compat::ImGuiCol_NavCursor, 0.71f, 0.78f, 0.69f, 0.8f},
                 {"maya", ImGuiCol_TextSelectedBg, 0.32f, 0.52f, 0.65f, 1},
                 {"dusquin", ImGuiCol_PlotLinesHovered, 0.25f, 1, 0, 1},
                 {"dusquin", ImGuiCol_TitleBgCollapsed, 1, 0.98f, 0.95f, 0.75f}};
    for (const auto& c : CASES) {
        imgui::set_style_colors(c.keyword);
        expect_color(style.Colors[c.col], c.r, c.g, c.b, c.a,
                     std::string(c.keyword) + " " + ImGui::GetStyleColorName(c.col));
    }
}

// The theme functions run one after another on the same style, so a check can depend on what
// earlier calls left. Reordering them changes what the checks prove.
TEST_F(GuiFrameTest, ThemesSetTheirStyleVariables) {
    ImGuiStyle& style = ImGui::GetStyle();
    // The 0.25 is a marker: cherry must leave it alone, and maya further down must overwrite it to
    // reach 0.5.
    style.WindowTitleAlign = ImVec2(0.0f, 0.25f);
    imgui::style_cherry();
    EXPECT_FLOAT_EQ(style.WindowTitleAlign.x, 0.5f);
    EXPECT_FLOAT_EQ(style.WindowTitleAlign.y, 0.25f); // only x
    EXPECT_FLOAT_EQ(style.ScrollbarRounding, 16.0f);
    EXPECT_FLOAT_EQ(style.TouchExtraPadding.x, 0.0f);
    imgui::style_maya();
    EXPECT_FLOAT_EQ(style.WindowTitleAlign.y, 0.5f);
    imgui::style_vemblor();
    EXPECT_FLOAT_EQ(style.WindowPadding.x, 2.5f);
    EXPECT_FLOAT_EQ(style.DisplaySafeAreaPadding.y, 0.0f);
    // Both are set away from the values expected below, so the checks pass only if light_green
    // writes them.
    style.AntiAliasedLines = false;
    style.Alpha = 0.5f;
    imgui::style_light_green();
    EXPECT_TRUE(style.AntiAliasedLines);
    EXPECT_FLOAT_EQ(style.Alpha, 1.0f);
    EXPECT_FLOAT_EQ(style.IndentSpacing, 22.0f);
    imgui::style_dusquin();
    EXPECT_FLOAT_EQ(style.ItemInnerSpacing.y, 6.0f);
    imgui::style_corporate_grey();
    EXPECT_FLOAT_EQ(style.ScrollbarSize, 18.0f);
    imgui::style_dark2();
    EXPECT_FLOAT_EQ(style.ItemSpacing.x, 8.0f);
}

TEST_F(GuiFrameTest, FromHueDerivesItsColoursFromOneHue) {
    ImGuiStyle& style = ImGui::GetStyle();
    imgui::set_style_colors("light");
    // A copy, since `style` refers to the live style that the next call changes.
    const ImGuiStyle before = style;
    imgui::set_style_colors("fromhue");
    // Hue, saturation and value are scaled down from 255 to 0..1: hue 140 becomes about 0.549, and
    // the saturation 180 of `main` about 0.706.
    const float h = 140.0f / 255.0f;
    auto hsv = [h](float s, float v) {
        ImVec4 c(0, 0, 0, 1);
        ImGui::ColorConvertHSVtoRGB(h, s / 255.0f, v / 255.0f, c.x, c.y, c.z);
        return c;
    };
    const ImVec4 text = hsv(20, 235), main = hsv(180, 161), back = hsv(59, 40), area = hsv(124, 100);
    // Each slot pairs one of the four base colours with an alpha of its own; the alpha of 1 that
    // hsv() sets is not compared.
    const struct {
        ImGuiCol col;
        ImVec4 base;
        float a;
    } CASES[] = {{ImGuiCol_Text, text, 1.0f},
                 {ImGuiCol_TextDisabled, text, 0.58f},
                 {ImGuiCol_WindowBg, back, 1.0f},
                 {ImGuiCol_ChildBg, area, 0.0f},
                 {ImGuiCol_FrameBgHovered, main, 0.68f},
                 {ImGuiCol_MenuBarBg, area, 0.57f},
                 {ImGuiCol_SliderGrab, main, 0.24f},
                 {ImGuiCol_TextSelectedBg, main, 0.43f},
                 {ImGuiCol_PlotHistogram, text, 0.63f}};
    for (const auto& c : CASES)
        expect_color(style.Colors[c.col], c.base.x, c.base.y, c.base.z, c.a, ImGui::GetStyleColorName(c.col));
    // A fixed grey that does not follow the hue.
    expect_color(style.Colors[ImGuiCol_ModalWindowDimBg], 0.2f, 0.2f, 0.2f, 0.35f, "ModalWindowDimBg");
    // From here on the checks cover what fromhue must leave as light had it: a colour it does not
    // write, and sizes.
    const ImVec4& popup = before.Colors[ImGuiCol_PopupBg];
    expect_color(style.Colors[ImGuiCol_PopupBg], popup.x, popup.y, popup.z, popup.w, "PopupBg untouched");
    EXPECT_FLOAT_EQ(style.WindowRounding, before.WindowRounding);
    EXPECT_FLOAT_EQ(style.FramePadding.x, before.FramePadding.x);
    EXPECT_FLOAT_EQ(style.ItemSpacing.y, before.ItemSpacing.y);
}

} // namespace
} // namespace qvk
