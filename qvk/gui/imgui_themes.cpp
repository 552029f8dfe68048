// The built-in colour themes. Seven are fixed tables; "fromhue" derives its
// colours from one hue. Each writes only what it lists.
#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_style.h"
#include "qvk/gui/imgui_themes_private.h"
#include "qvk/support/imgui_compat/imgui_compat.h"

#include <cstring>
#include <iterator>

namespace qvk::imgui {

namespace detail {

namespace {

namespace compat = imgui_compat;

// Restyles the GUI from a keyword or a direct call, always by writing into the current context's
// ImGuiStyle. The fixed themes are pairs of constant tables, colours and variables, joined in
// THEMES; theme_apply looks a pair up and copies it over the live style. Nothing is reset first,
// so whatever a theme leaves out keeps its value from the style before it, and the look can depend
// on the order in which themes were applied. set_style_colors is the keyword entry point and sends
// stock sets to Dear ImGui, the rest to the style_ functions.
constexpr ThemeColor CHERRY_COLORS[] = {
    {ImGuiCol_Text, 0.86f, 0.93f, 0.89f, 0.78f},
    {ImGuiCol_TextDisabled, 0.86f, 0.93f, 0.89f, 0.28f},
    {ImGuiCol_WindowBg, 0.13f, 0.14f, 0.17f, 1.0f},
    {ImGuiCol_ChildBg, 0.2f, 0.22f, 0.27f, 0.58f},
    {ImGuiCol_PopupBg, 0.2f, 0.22f, 0.27f, 0.9f},
    {ImGuiCol_Border, 0.539f, 0.479f, 0.255f, 0.162f},
    {ImGuiCol_BorderShadow, 0.0f, 0.0f, 0.0f, 0.0f},
    {ImGuiCol_FrameBg, 0.2f, 0.22f, 0.27f, 1.0f},
    {ImGuiCol_FrameBgHovered, 0.455f, 0.198f, 0.301f, 0.78f},
    {ImGuiCol_FrameBgActive, 0.455f, 0.198f, 0.301f, 1.0f},
    {ImGuiCol_TitleBg, 0.232f, 0.201f, 0.271f, 1.0f},
    {ImGuiCol_TitleBgActive, 0.502f, 0.075f, 0.256f, 1.0f},
    {ImGuiCol_TitleBgCollapsed, 0.2f, 0.22f, 0.27f, 0.75f},
    {ImGuiCol_MenuBarBg, 0.2f, 0.22f, 0.27f, 0.47f},
    {ImGuiCol_ScrollbarBg, 0.2f, 0.22f, 0.27f, 1.0f},
    {ImGuiCol_ScrollbarGrab, 0.09f, 0.15f, 0.16f, 1.0f},
    {ImGuiCol_ScrollbarGrabHovered, 0.455f, 0.198f, 0.301f, 0.78f},
    {ImGuiCol_ScrollbarGrabActive, 0.455f, 0.198f, 0.301f, 1.0f},
    {ImGuiCol_CheckMark, 0.71f, 0.22f, 0.27f, 1.0f},
    {ImGuiCol_SliderGrab, 0.47f, 0.77f, 0.83f, 0.14f},
    {ImGuiCol_SliderGrabActive, 0.71f, 0.22f, 0.27f, 1.0f},
    {ImGuiCol_Button, 0.47f, 0.77f, 0.83f, 0.14f},
    {ImGuiCol_ButtonHovered, 0.455f, 0.198f, 0.301f, 0.86f},
    {ImGuiCol_ButtonActive, 0.455f, 0.198f, 0.301f, 1.0f},
    {ImGuiCol_Header, 0.455f, 0.198f, 0.301f, 0.76f},
    {ImGuiCol_HeaderHovered, 0.455f, 0.198f, 0.301f, 0.86f},
    {ImGuiCol_HeaderActive, 0.502f, 0.075f, 0.256f, 1.0f},
    {ImGuiCol_ResizeGrip, 0.47f, 0.77f, 0.83f, 0.04f},
    {ImGuiCol_ResizeGripHovered, 0.455f, 0.198f, 0.301f, 0.78f},
    {ImGuiCol_ResizeGripActive, 0.455f, 0.198f, 0.301f, 1.0f},
    {ImGuiCol_PlotLines, 0.86f, 0.93f, 0.89f, 0.63f},
    {ImGuiCol_PlotLinesHovered, 0.455f, 0.198f, 0.301f, 1.0f},
    {ImGuiCol_PlotHistogram, 0.86f, 0.93f, 0.89f, 0.63f},
    {ImGuiCol_PlotHistogramHovered, 0.455f, 0.198f, 0.301f, 1.0f},
    {ImGuiCol_TextSelectedBg, 0.455f, 0.198f, 0.301f, 0.43f},
    {ImGuiCol_ModalWindowDimBg, 0.2f, 0.22f, 0.27f, 0.73f},
};
// One number sets a float member, two set an ImVec2. VarPart::X on WindowTitleAlign limits the
// write to x: titles are centred horizontally while the vertical alignment stays as it was, and
// the 0.0f in that row is never used. Zeros elsewhere are real settings; without the
// WindowRounding row, corners rounded by an earlier theme would stay round.
constexpr ThemeVar CHERRY_VARS[] = {
    {&ImGuiStyle::WindowPadding, 6.0f, 4.0f},    {&ImGuiStyle::WindowRounding, 0.0f},
    {&ImGuiStyle::WindowBorderSize, 1.0f},       {&ImGuiStyle::WindowTitleAlign, 0.5f, 0.0f, VarPart::X},
    {&ImGuiStyle::FramePadding, 5.0f, 2.0f},     {&ImGuiStyle::FrameRounding, 3.0f},
    {&ImGuiStyle::FrameBorderSize, 0.0f},        {&ImGuiStyle::ItemSpacing, 7.0f, 1.0f},
    {&ImGuiStyle::ItemInnerSpacing, 1.0f, 1.0f}, {&ImGuiStyle::TouchExtraPadding, 0.0f, 0.0f},
    {&ImGuiStyle::IndentSpacing, 6.0f},          {&ImGuiStyle::ScrollbarSize, 12.0f},
    {&ImGuiStyle::ScrollbarRounding, 16.0f},     {&ImGuiStyle::GrabMinSize, 20.0f},
    {&ImGuiStyle::GrabRounding, 2.0f},
};

// Covers separators, tabs and keyboard navigation, which the cherry table leaves alone, but no
// table colours. The resize grips and the navigation cursor are blue among the greys. Names taken
// from compat are ones Dear ImGui 1.86 does not define itself; its own names there are TabActive,
// TabUnfocused, TabUnfocusedActive and NavHighlight.
constexpr ThemeColor CORPORATE_GREY_COLORS[] = {
    {ImGuiCol_Text, 1.0f, 1.0f, 1.0f, 1.0f},
    {ImGuiCol_TextDisabled, 0.4f, 0.4f, 0.4f, 1.0f},
    {ImGuiCol_WindowBg, 0.25f, 0.25f, 0.25f, 1.0f},
    {ImGuiCol_ChildBg, 0.25f, 0.25f, 0.25f, 1.0f},
    {ImGuiCol_PopupBg, 0.25f, 0.25f, 0.25f, 1.0f},
    {ImGuiCol_Border, 0.12f, 0.12f, 0.12f, 0.71f},
    {ImGuiCol_BorderShadow, 1.0f, 1.0f, 1.0f, 0.06f},
    {ImGuiCol_FrameBg, 0.42f, 0.42f, 0.42f, 0.54f},
    {ImGuiCol_FrameBgHovered, 0.42f, 0.42f, 0.42f, 0.4f},
    {ImGuiCol_FrameBgActive, 0.56f, 0.56f, 0.56f, 0.67f},
    {ImGuiCol_TitleBg, 0.19f, 0.19f, 0.19f, 1.0f},
    {ImGuiCol_TitleBgActive, 0.22f, 0.22f, 0.22f, 1.0f},
    {ImGuiCol_TitleBgCollapsed, 0.17f, 0.17f, 0.17f, 0.9f},
    {ImGuiCol_MenuBarBg, 0.335f, 0.335f, 0.335f, 1.0f},
    {ImGuiCol_ScrollbarBg, 0.24f, 0.24f, 0.24f, 0.53f},
    {ImGuiCol_ScrollbarGrab, 0.41f, 0.41f, 0.41f, 1.0f},
    {ImGuiCol_ScrollbarGrabHovered, 0.52f, 0.52f, 0.52f, 1.0f},
    {ImGuiCol_ScrollbarGrabActive, 0.76f, 0.76f, 0.76f, 1.0f},
    {ImGuiCol_CheckMark, 0.65f, 0.65f, 0.65f, 1.0f},
    {ImGuiCol_SliderGrab, 0.52f, 0.52f, 0.52f, 1.0f},
    {ImGuiCol_SliderGrabActive, 0.64f, 0.64f, 0.64f, 1.0f},
    {ImGuiCol_Button, 0.54f, 0.54f, 0.54f, 0.35f},
    {ImGuiCol_ButtonHovered, 0.52f, 0.52f, 0.52f, 0.59f},
    {ImGuiCol_ButtonActive, 0.76f, 0.76f, 0.76f, 1.0f},
    {ImGuiCol_Header, 0.38f, 0.38f, 0.38f, 1.0f},
    {ImGuiCol_HeaderHovered, 0.47f, 0.47f, 0.47f, 1.0f},
    {ImGuiCol_HeaderActive, 0.76f, 0.76f, 0.76f, 0.77f},
    {ImGuiCol_Separator, 0.0f, 0.0f, 0.0f, 0.137f},
    {ImGuiCol_SeparatorHovered, 0.7f, 0.671f, 0.6f, 0.29f},
    {ImGuiCol_SeparatorActive, 0.702f, 0.671f, 0.6f, 0.674f},
    {ImGuiCol_ResizeGrip, 0.26f, 0.59f, 0.98f, 0.25f},
    {ImGuiCol_ResizeGripHovered, 0.26f, 0.59f, 0.98f, 0.67f},
    {ImGuiCol_ResizeGripActive, 0.26f, 0.59f, 0.98f, 0.95f},
    {ImGuiCol_TabHovered, 0.52f, 0.52f, 0.52f, 1.0f},
    {ImGuiCol_Tab, 0.41f, 0.41f, 0.41f, 1.0f},
    {compat::ImGuiCol_TabSelected, 0.66f, 0.66f, 0.66f, 1.0f},
    {compat::ImGuiCol_TabDimmed, 0.41f, 0.41f, 0.41f, 1.0f},
    {compat::ImGuiCol_TabDimmedSelected, 0.41f, 0.41f, 0.41f, 1.0f},
    {ImGuiCol_PlotLines, 0.61f, 0.61f, 0.61f, 1.0f},
    {ImGuiCol_PlotLinesHovered, 1.0f, 0.43f, 0.35f, 1.0f},
    {ImGuiCol_PlotHistogram, 0.9f, 0.7f, 0.0f, 1.0f},
    {ImGuiCol_PlotHistogramHovered, 1.0f, 0.6f, 0.0f, 1.0f},
    {ImGuiCol_TextSelectedBg, 0.73f, 0.73f, 0.73f, 0.35f},
    {ImGuiCol_DragDropTarget, 1.0f, 1.0f, 0.0f, 0.9f},
    {compat::ImGuiCol_NavCursor, 0.26f, 0.59f, 0.98f, 1.0f},
    {ImGuiCol_NavWindowingHighlight, 1.0f, 1.0f, 1.0f, 0.7f},
    {ImGuiCol_NavWindowingDimBg, 0.8f, 0.8f, 0.8f, 0.2f},
    {ImGuiCol_ModalWindowDimBg, 0.8f, 0.8f, 0.8f, 0.35f},
};
// Sets child and popup shapes too, but not ItemInnerSpacing, IndentSpacing or GrabMinSize. Applied
// after "vemblor", for example, it keeps that theme's indent of 20 and minimum grab size of 5.
constexpr ThemeVar CORPORATE_GREY_VARS[] = {
    {&ImGuiStyle::WindowPadding, 4.0f, 4.0f}, {&ImGuiStyle::WindowRounding, 3.0f},
    {&ImGuiStyle::WindowBorderSize, 1.0f},    {&ImGuiStyle::ChildRounding, 3.0f},
    {&ImGuiStyle::ChildBorderSize, 1.0f},     {&ImGuiStyle::PopupRounding, 3.0f},
    {&ImGuiStyle::PopupBorderSize, 1.0f},     {&ImGuiStyle::FramePadding, 6.0f, 4.0f},
    {&ImGuiStyle::FrameRounding, 3.0f},       {&ImGuiStyle::FrameBorderSize, 0.0f},
    {&ImGuiStyle::ItemSpacing, 6.0f, 2.0f},   {&ImGuiStyle::ScrollbarSize, 18.0f},
    {&ImGuiStyle::ScrollbarRounding, 2.0f},   {&ImGuiStyle::GrabRounding, 3.0f},
};

// ChildBg has alpha 0, so child areas show the window behind them and the white in that row is not
// seen. TitleBg and TitleBgActive are the same black, so the title bar colour does not tell which
// window has the focus. The hovered and active separators are equal as well, as are the hovered
// and active resize grips.
constexpr ThemeColor DARK2_COLORS[] = {
    {ImGuiCol_Text, 1.0f, 1.0f, 1.0f, 0.95f},
    {ImGuiCol_TextDisabled, 0.5f, 0.5f, 0.5f, 1.0f},
    {ImGuiCol_WindowBg, 0.13f, 0.12f, 0.12f, 1.0f},
    {ImGuiCol_ChildBg, 1.0f, 1.0f, 1.0f, 0.0f},
    {ImGuiCol_PopupBg, 0.05f, 0.05f, 0.05f, 0.94f},
    {ImGuiCol_Border, 0.53f, 0.53f, 0.53f, 0.46f},
    {ImGuiCol_BorderShadow, 0.0f, 0.0f, 0.0f, 0.0f},
    {ImGuiCol_FrameBg, 0.0f, 0.0f, 0.0f, 0.85f},
    {ImGuiCol_FrameBgHovered, 0.22f, 0.22f, 0.22f, 0.4f},
    {ImGuiCol_FrameBgActive, 0.16f, 0.16f, 0.16f, 0.53f},
    {ImGuiCol_TitleBg, 0.0f, 0.0f, 0.0f, 1.0f},
    {ImGuiCol_TitleBgActive, 0.0f, 0.0f, 0.0f, 1.0f},
    {ImGuiCol_TitleBgCollapsed, 0.0f, 0.0f, 0.0f, 0.51f},
    {ImGuiCol_MenuBarBg, 0.12f, 0.12f, 0.12f, 1.0f},
    {ImGuiCol_ScrollbarBg, 0.02f, 0.02f, 0.02f, 0.53f},
    {ImGuiCol_ScrollbarGrab, 0.31f, 0.31f, 0.31f, 1.0f},
    {ImGuiCol_ScrollbarGrabHovered, 0.41f, 0.41f, 0.41f, 1.0f},
    {ImGuiCol_ScrollbarGrabActive, 0.48f, 0.48f, 0.48f, 1.0f},
    {ImGuiCol_CheckMark, 0.79f, 0.79f, 0.79f, 1.0f},
    {ImGuiCol_SliderGrab, 0.48f, 0.47f, 0.47f, 0.91f},
    {ImGuiCol_SliderGrabActive, 0.56f, 0.55f, 0.55f, 0.62f},
    {ImGuiCol_Button, 0.5f, 0.5f, 0.5f, 0.63f},
    {ImGuiCol_ButtonHovered, 0.67f, 0.67f, 0.68f, 0.63f},
    {ImGuiCol_ButtonActive, 0.26f, 0.26f, 0.26f, 0.63f},
    {ImGuiCol_Header, 0.54f, 0.54f, 0.54f, 0.58f},
    {ImGuiCol_HeaderHovered, 0.64f, 0.65f, 0.65f, 0.8f},
    {ImGuiCol_HeaderActive, 0.25f, 0.25f, 0.25f, 0.8f},
    {ImGuiCol_Separator, 0.58f, 0.58f, 0.58f, 0.5f},
    {ImGuiCol_SeparatorHovered, 0.81f, 0.81f, 0.81f, 0.64f},
    {ImGuiCol_SeparatorActive, 0.81f, 0.81f, 0.81f, 0.64f},
    {ImGuiCol_ResizeGrip, 0.87f, 0.87f, 0.87f, 0.53f},
    {ImGuiCol_ResizeGripHovered, 0.87f, 0.87f, 0.87f, 0.74f},
    {ImGuiCol_ResizeGripActive, 0.87f, 0.87f, 0.87f, 0.74f},
    {ImGuiCol_TabHovered, 0.29f, 0.29f, 0.29f, 1.0f},
    {ImGuiCol_Tab, 0.01f, 0.01f, 0.01f, 0.86f},
    {compat::ImGuiCol_TabSelected, 0.31f, 0.31f, 0.31f, 1.0f},
    {compat::ImGuiCol_TabDimmed, 0.02f, 0.02f, 0.02f, 1.0f},
    {compat::ImGuiCol_TabDimmedSelected, 0.19f, 0.19f, 0.19f, 1.0f},
    {ImGuiCol_PlotLines, 0.61f, 0.61f, 0.61f, 1.0f},
    {ImGuiCol_PlotLinesHovered, 0.68f, 0.68f, 0.68f, 1.0f},
    {ImGuiCol_PlotHistogram, 0.9f, 0.77f, 0.33f, 1.0f},
    {ImGuiCol_PlotHistogramHovered, 0.87f, 0.55f, 0.08f, 1.0f},
    {ImGuiCol_TextSelectedBg, 0.47f, 0.6f, 0.76f, 0.47f},
    {ImGuiCol_DragDropTarget, 0.58f, 0.58f, 0.58f, 0.9f},
    {compat::ImGuiCol_NavCursor, 0.6f, 0.6f, 0.6f, 1.0f},
    {ImGuiCol_NavWindowingHighlight, 1.0f, 1.0f, 1.0f, 0.7f},
    {ImGuiCol_NavWindowingDimBg, 0.8f, 0.8f, 0.8f, 0.2f},
    {ImGuiCol_ModalWindowDimBg, 0.8f, 0.8f, 0.8f, 0.35f},
};
// WindowPadding and ScrollbarSize are not listed: after "dusquin" the windows keep their padding
// of 15 by 15 and scrollbars their width of 15.
constexpr ThemeVar DARK2_VARS[] = {
    {&ImGuiStyle::WindowRounding, 1.0f},    {&ImGuiStyle::WindowBorderSize, 1.0f},
    {&ImGuiStyle::ChildRounding, 1.0f},     {&ImGuiStyle::FramePadding, 4.0f, 2.0f},
    {&ImGuiStyle::FrameRounding, 1.0f},     {&ImGuiStyle::FrameBorderSize, 1.0f},
    {&ImGuiStyle::ItemSpacing, 8.0f, 2.0f}, {&ImGuiStyle::ScrollbarRounding, 1.0f},
    {&ImGuiStyle::GrabRounding, 1.0f},
};

// One blue marks interaction: alpha 0.2 when hovered, 1.0 when active, for frames, buttons and
// headers alike. Scrollbar grabs use translucent black instead. TextDisabled, TextSelectedBg and
// ModalWindowDimBg are not listed, so on this light background they still have the colours of the
// previous style; applying "light" first gives them light-style values.
constexpr ThemeColor VEMBLOR_COLORS[] = {
    {ImGuiCol_Text, 0.1f, 0.1f, 0.1f, 1.0f},
    {ImGuiCol_WindowBg, 0.95f, 0.95f, 0.95f, 1.0f},
    {ImGuiCol_ChildBg, 0.95f, 0.95f, 0.95f, 1.0f},
    {ImGuiCol_PopupBg, 1.0f, 1.0f, 1.0f, 1.0f},
    {ImGuiCol_Border, 0.6f, 0.6f, 0.6f, 1.0f},
    {ImGuiCol_BorderShadow, 0.0f, 0.0f, 0.0f, 0.0f},
    {ImGuiCol_FrameBg, 1.0f, 1.0f, 1.0f, 1.0f},
    {ImGuiCol_FrameBgHovered, 0.0f, 0.47f, 0.84f, 0.2f},
    {ImGuiCol_FrameBgActive, 0.0f, 0.47f, 0.84f, 1.0f},
    {ImGuiCol_TitleBg, 0.86f, 0.86f, 0.86f, 1.0f},
    {ImGuiCol_TitleBgActive, 0.86f, 0.86f, 0.86f, 1.0f},
    {ImGuiCol_TitleBgCollapsed, 0.86f, 0.86f, 0.86f, 1.0f},
    {ImGuiCol_MenuBarBg, 0.86f, 0.86f, 0.86f, 1.0f},
    {ImGuiCol_ScrollbarBg, 0.86f, 0.86f, 0.86f, 1.0f},
    {ImGuiCol_ScrollbarGrab, 0.69f, 0.69f, 0.69f, 1.0f},
    {ImGuiCol_ScrollbarGrabHovered, 0.0f, 0.0f, 0.0f, 0.2f},
    {ImGuiCol_ScrollbarGrabActive, 0.0f, 0.0f, 0.0f, 0.5f},
    {ImGuiCol_CheckMark, 0.1f, 0.1f, 0.1f, 1.0f},
    {ImGuiCol_SliderGrab, 0.69f, 0.69f, 0.69f, 1.0f},
    {ImGuiCol_SliderGrabActive, 0.0f, 0.0f, 0.0f, 0.5f},
    {ImGuiCol_Button, 0.86f, 0.86f, 0.86f, 1.0f},
    {ImGuiCol_ButtonHovered, 0.0f, 0.47f, 0.84f, 0.2f},
    {ImGuiCol_ButtonActive, 0.0f, 0.47f, 0.84f, 1.0f},
    {ImGuiCol_Header, 0.86f, 0.86f, 0.86f, 1.0f},
    {ImGuiCol_HeaderHovered, 0.0f, 0.47f, 0.84f, 0.2f},
    {ImGuiCol_HeaderActive, 0.0f, 0.47f, 0.84f, 1.0f},
    {ImGuiCol_PlotLines, 0.0f, 0.0f, 0.0f, 0.5f},
    {ImGuiCol_PlotLinesHovered, 0.0f, 0.0f, 0.0f, 0.2f},
    {ImGuiCol_PlotHistogram, 0.0f, 0.0f, 0.0f, 0.5f},
    {ImGuiCol_PlotHistogramHovered, 0.0f, 0.0f, 0.0f, 0.2f},
};
// The only variable table that writes DisplaySafeAreaPadding. The 0 stays in force when another
// built-in theme follows, since none of them puts a value back.
constexpr ThemeVar VEMBLOR_VARS[] = {
    {&ImGuiStyle::WindowPadding, 2.5f, 4.0f},
    {&ImGuiStyle::WindowRounding, 0.0f},
    {&ImGuiStyle::WindowBorderSize, 0.0f},
    {&ImGuiStyle::PopupBorderSize, 1.0f},
    {&ImGuiStyle::FramePadding, 5.0f, 4.0f},
    {&ImGuiStyle::FrameRounding, 0.0f},
    {&ImGuiStyle::FrameBorderSize, 1.0f},
    {&ImGuiStyle::ItemSpacing, 5.0f, 4.0f},
    {&ImGuiStyle::ItemInnerSpacing, 5.0f, 4.0f},
    {&ImGuiStyle::IndentSpacing, 20.0f},
    {&ImGuiStyle::ScrollbarSize, 20.0f},
    {&ImGuiStyle::ScrollbarRounding, 0.0f},
    {&ImGuiStyle::GrabMinSize, 5.0f},
    {&ImGuiStyle::GrabRounding, 0.0f},
    {&ImGuiStyle::DisplaySafeAreaPadding, 0.0f, 0.0f},
};

// There is no row for the navigation cursor because style_light_green derives it from
// HeaderHovered after the table is applied. ResizeGrip has alpha 0, so the grip is invisible until
// hovered, when the alpha becomes 0.45. The tab colours are not touched.
constexpr ThemeColor LIGHT_GREEN_COLORS[] = {
    {ImGuiCol_Text, 0.0f, 0.0f, 0.0f, 1.0f},
    {ImGuiCol_TextDisabled, 0.6f, 0.6f, 0.6f, 1.0f},
    {ImGuiCol_WindowBg, 0.86f, 0.86f, 0.86f, 1.0f},
    {ImGuiCol_ChildBg, 0.0f, 0.0f, 0.0f, 0.0f},
    {ImGuiCol_PopupBg, 0.93f, 0.93f, 0.93f, 0.98f},
    {ImGuiCol_Border, 0.71f, 0.71f, 0.71f, 0.08f},
    {ImGuiCol_BorderShadow, 0.0f, 0.0f, 0.0f, 0.04f},
    {ImGuiCol_FrameBg, 0.71f, 0.71f, 0.71f, 0.55f},
    {ImGuiCol_FrameBgHovered, 0.94f, 0.94f, 0.94f, 0.55f},
    {ImGuiCol_FrameBgActive, 0.71f, 0.78f, 0.69f, 0.98f},
    {ImGuiCol_TitleBg, 0.85f, 0.85f, 0.85f, 1.0f},
    {ImGuiCol_TitleBgActive, 0.78f, 0.78f, 0.78f, 1.0f},
    {ImGuiCol_TitleBgCollapsed, 0.82f, 0.78f, 0.78f, 0.51f},
    {ImGuiCol_MenuBarBg, 0.86f, 0.86f, 0.86f, 1.0f},
    {ImGuiCol_ScrollbarBg, 0.2f, 0.25f, 0.3f, 0.61f},
    {ImGuiCol_ScrollbarGrab, 0.9f, 0.9f, 0.9f, 0.3f},
    {ImGuiCol_ScrollbarGrabHovered, 0.92f, 0.92f, 0.92f, 0.78f},
    {ImGuiCol_ScrollbarGrabActive, 1.0f, 1.0f, 1.0f, 1.0f},
    {ImGuiCol_CheckMark, 0.184f, 0.407f, 0.193f, 1.0f},
    {ImGuiCol_SliderGrab, 0.26f, 0.59f, 0.98f, 0.78f},
    {ImGuiCol_SliderGrabActive, 0.26f, 0.59f, 0.98f, 1.0f},
    {ImGuiCol_Button, 0.71f, 0.78f, 0.69f, 0.4f},
    {ImGuiCol_ButtonHovered, 0.725f, 0.805f, 0.702f, 1.0f},
    {ImGuiCol_ButtonActive, 0.793f, 0.9f, 0.836f, 1.0f},
    {ImGuiCol_Header, 0.71f, 0.78f, 0.69f, 0.31f},
    {ImGuiCol_HeaderHovered, 0.71f, 0.78f, 0.69f, 0.8f},
    {ImGuiCol_HeaderActive, 0.71f, 0.78f, 0.69f, 1.0f},
    {ImGuiCol_Separator, 0.39f, 0.39f, 0.39f, 1.0f},
    {ImGuiCol_SeparatorHovered, 0.14f, 0.44f, 0.8f, 0.78f},
    {ImGuiCol_SeparatorActive, 0.14f, 0.44f, 0.8f, 1.0f},
    {ImGuiCol_ResizeGrip, 1.0f, 1.0f, 1.0f, 0.0f},
    {ImGuiCol_ResizeGripHovered, 0.26f, 0.59f, 0.98f, 0.45f},
    {ImGuiCol_ResizeGripActive, 0.26f, 0.59f, 0.98f, 0.78f},
    {ImGuiCol_PlotLines, 0.39f, 0.39f, 0.39f, 1.0f},
    {ImGuiCol_PlotLinesHovered, 1.0f, 0.43f, 0.35f, 1.0f},
    {ImGuiCol_PlotHistogram, 0.9f, 0.7f, 0.0f, 1.0f},
    {ImGuiCol_PlotHistogramHovered, 1.0f, 0.6f, 0.0f, 1.0f},
    {ImGuiCol_TextSelectedBg, 0.26f, 0.59f, 0.98f, 0.35f},
    {ImGuiCol_DragDropTarget, 0.26f, 0.59f, 0.98f, 0.95f},
    {ImGuiCol_NavWindowingHighlight, 0.7f, 0.7f, 0.7f, 0.7f},
    {ImGuiCol_ModalWindowDimBg, 0.2f, 0.2f, 0.2f, 0.35f},
};
// The only variable table with Alpha, the opacity of the whole GUI: this theme returns it to 1,
// while the other fixed themes keep a reduced value set earlier.
constexpr ThemeVar LIGHT_GREEN_VARS[] = {
    {&ImGuiStyle::Alpha, 1.0f},
    {&ImGuiStyle::WindowRounding, 2.0f},
    {&ImGuiStyle::ChildRounding, 2.0f},
    {&ImGuiStyle::FramePadding, 6.0f, 4.0f},
    {&ImGuiStyle::FrameRounding, 3.0f},
    {&ImGuiStyle::ItemSpacing, 10.0f, 4.0f},
    {&ImGuiStyle::IndentSpacing, 22.0f},
    {&ImGuiStyle::ScrollbarSize, 16.0f},
    {&ImGuiStyle::ScrollbarRounding, 3.0f},
    {&ImGuiStyle::GrabRounding, 2.0f},
};

// Frames have the same colour at rest, hovered and active, and so do headers and scrollbar grabs,
// so these give no colour feedback. Buttons do: 0.36 at rest, lighter at 0.43 when hovered, darker
// at 0.11 when pressed.
constexpr ThemeColor MAYA_COLORS[] = {
    {ImGuiCol_Text, 0.73f, 0.73f, 0.73f, 1.0f},
    {ImGuiCol_TextDisabled, 0.5f, 0.5f, 0.5f, 1.0f},
    {ImGuiCol_WindowBg, 0.26f, 0.26f, 0.26f, 0.95f},
    {ImGuiCol_ChildBg, 0.28f, 0.28f, 0.28f, 1.0f},
    {ImGuiCol_PopupBg, 0.26f, 0.26f, 0.26f, 1.0f},
    {ImGuiCol_Border, 0.26f, 0.26f, 0.26f, 1.0f},
    {ImGuiCol_BorderShadow, 0.26f, 0.26f, 0.26f, 1.0f},
    {ImGuiCol_FrameBg, 0.16f, 0.16f, 0.16f, 1.0f},
    {ImGuiCol_FrameBgHovered, 0.16f, 0.16f, 0.16f, 1.0f},
    {ImGuiCol_FrameBgActive, 0.16f, 0.16f, 0.16f, 1.0f},
    {ImGuiCol_TitleBg, 0.36f, 0.36f, 0.36f, 1.0f},
    {ImGuiCol_TitleBgActive, 0.36f, 0.36f, 0.36f, 1.0f},
    {ImGuiCol_TitleBgCollapsed, 0.36f, 0.36f, 0.36f, 1.0f},
    {ImGuiCol_MenuBarBg, 0.26f, 0.26f, 0.26f, 1.0f},
    {ImGuiCol_ScrollbarBg, 0.21f, 0.21f, 0.21f, 1.0f},
    {ImGuiCol_ScrollbarGrab, 0.36f, 0.36f, 0.36f, 1.0f},
    {ImGuiCol_ScrollbarGrabHovered, 0.36f, 0.36f, 0.36f, 1.0f},
    {ImGuiCol_ScrollbarGrabActive, 0.36f, 0.36f, 0.36f, 1.0f},
    {ImGuiCol_CheckMark, 0.78f, 0.78f, 0.78f, 1.0f},
    {ImGuiCol_SliderGrab, 0.74f, 0.74f, 0.74f, 1.0f},
    {ImGuiCol_SliderGrabActive, 0.74f, 0.74f, 0.74f, 1.0f},
    {ImGuiCol_Button, 0.36f, 0.36f, 0.36f, 1.0f},
    {ImGuiCol_ButtonHovered, 0.43f, 0.43f, 0.43f, 1.0f},
    {ImGuiCol_ButtonActive, 0.11f, 0.11f, 0.11f, 1.0f},
    {ImGuiCol_Header, 0.36f, 0.36f, 0.36f, 1.0f},
    {ImGuiCol_HeaderHovered, 0.36f, 0.36f, 0.36f, 1.0f},
    {ImGuiCol_HeaderActive, 0.36f, 0.36f, 0.36f, 1.0f},
    {ImGuiCol_ResizeGrip, 0.36f, 0.36f, 0.36f, 1.0f},
    {ImGuiCol_ResizeGripHovered, 0.26f, 0.59f, 0.98f, 1.0f},
    {ImGuiCol_ResizeGripActive, 0.26f, 0.59f, 0.98f, 1.0f},
    {ImGuiCol_PlotLines, 0.39f, 0.39f, 0.39f, 1.0f},
    {ImGuiCol_PlotLinesHovered, 1.0f, 0.43f, 0.35f, 1.0f},
    {ImGuiCol_PlotHistogram, 0.9f, 0.7f, 0.0f, 1.0f},
    {ImGuiCol_PlotHistogramHovered, 1.0f, 0.6f, 0.0f, 1.0f},
    {ImGuiCol_TextSelectedBg, 0.32f, 0.52f, 0.65f, 1.0f},
    {ImGuiCol_ModalWindowDimBg, 0.2f, 0.2f, 0.2f, 0.5f},
};
// The shortest variable table: no padding, spacing or border size, so the layout stays that of the
// previous style. Unlike the cherry row, WindowTitleAlign here writes both parts and centres
// titles in both directions.
constexpr ThemeVar MAYA_VARS[] = {
    {&ImGuiStyle::WindowRounding, 0.0f}, {&ImGuiStyle::WindowTitleAlign, 0.5f, 0.5f},
    {&ImGuiStyle::FrameRounding, 3.0f},  {&ImGuiStyle::ScrollbarRounding, 3.0f},
    {&ImGuiStyle::GrabRounding, 0.0f},
};

// ResizeGrip and BorderShadow have alpha 0 and are not seen, whatever their other numbers. The
// bright green is shared by hovered plots and, at alpha 0.43, by selected text. TitleBgCollapsed
// and ModalWindowDimBg are nearly white, so a modal window brightens what lies behind it instead
// of darkening it.
constexpr ThemeColor DUSQUIN_COLORS[] = {
    {ImGuiCol_Text, 0.8f, 0.8f, 0.83f, 1.0f},
    {ImGuiCol_TextDisabled, 0.24f, 0.23f, 0.29f, 1.0f},
    {ImGuiCol_WindowBg, 0.06f, 0.05f, 0.07f, 1.0f},
    {ImGuiCol_ChildBg, 0.07f, 0.07f, 0.09f, 1.0f},
    {ImGuiCol_PopupBg, 0.07f, 0.07f, 0.09f, 1.0f},
    {ImGuiCol_Border, 0.8f, 0.8f, 0.83f, 0.88f},
    {ImGuiCol_BorderShadow, 0.92f, 0.91f, 0.88f, 0.0f},
    {ImGuiCol_FrameBg, 0.1f, 0.09f, 0.12f, 1.0f},
    {ImGuiCol_FrameBgHovered, 0.24f, 0.23f, 0.29f, 1.0f},
    {ImGuiCol_FrameBgActive, 0.56f, 0.56f, 0.58f, 1.0f},
    {ImGuiCol_TitleBg, 0.1f, 0.09f, 0.12f, 1.0f},
    {ImGuiCol_TitleBgActive, 0.07f, 0.07f, 0.09f, 1.0f},
    {ImGuiCol_TitleBgCollapsed, 1.0f, 0.98f, 0.95f, 0.75f},
    {ImGuiCol_MenuBarBg, 0.1f, 0.09f, 0.12f, 1.0f},
    {ImGuiCol_ScrollbarBg, 0.1f, 0.09f, 0.12f, 1.0f},
    {ImGuiCol_ScrollbarGrab, 0.8f, 0.8f, 0.83f, 0.31f},
    {ImGuiCol_ScrollbarGrabHovered, 0.56f, 0.56f, 0.58f, 1.0f},
    {ImGuiCol_ScrollbarGrabActive, 0.06f, 0.05f, 0.07f, 1.0f},
    {ImGuiCol_CheckMark, 0.8f, 0.8f, 0.83f, 0.31f},
    {ImGuiCol_SliderGrab, 0.8f, 0.8f, 0.83f, 0.31f},
    {ImGuiCol_SliderGrabActive, 0.06f, 0.05f, 0.07f, 1.0f},
    {ImGuiCol_Button, 0.1f, 0.09f, 0.12f, 1.0f},
    {ImGuiCol_ButtonHovered, 0.24f, 0.23f, 0.29f, 1.0f},
    {ImGuiCol_ButtonActive, 0.56f, 0.56f, 0.58f, 1.0f},
    {ImGuiCol_Header, 0.1f, 0.09f, 0.12f, 1.0f},
    {ImGuiCol_HeaderHovered, 0.56f, 0.56f, 0.58f, 1.0f},
    {ImGuiCol_HeaderActive, 0.06f, 0.05f, 0.07f, 1.0f},
    {ImGuiCol_ResizeGrip, 0.0f, 0.0f, 0.0f, 0.0f},
    {ImGuiCol_ResizeGripHovered, 0.56f, 0.56f, 0.58f, 1.0f},
    {ImGuiCol_ResizeGripActive, 0.06f, 0.05f, 0.07f, 1.0f},
    {ImGuiCol_PlotLines, 0.4f, 0.39f, 0.38f, 0.63f},
    {ImGuiCol_PlotLinesHovered, 0.25f, 1.0f, 0.0f, 1.0f},
    {ImGuiCol_PlotHistogram, 0.4f, 0.39f, 0.38f, 0.63f},
    {ImGuiCol_PlotHistogramHovered, 0.25f, 1.0f, 0.0f, 1.0f},
    {ImGuiCol_TextSelectedBg, 0.25f, 1.0f, 0.0f, 0.43f},
    {ImGuiCol_ModalWindowDimBg, 1.0f, 0.98f, 0.95f, 0.73f},
};
// Border sizes are not listed. After "vemblor" frames keep a border of 1 and windows have none;
// after "dark2" both have a border of 1.
constexpr ThemeVar DUSQUIN_VARS[] = {
    {&ImGuiStyle::WindowPadding, 15.0f, 15.0f}, {&ImGuiStyle::WindowRounding, 5.0f},
    {&ImGuiStyle::FramePadding, 5.0f, 5.0f},    {&ImGuiStyle::FrameRounding, 4.0f},
    {&ImGuiStyle::ItemSpacing, 12.0f, 8.0f},    {&ImGuiStyle::ItemInnerSpacing, 8.0f, 6.0f},
    {&ImGuiStyle::IndentSpacing, 25.0f},        {&ImGuiStyle::ScrollbarSize, 15.0f},
    {&ImGuiStyle::ScrollbarRounding, 9.0f},     {&ImGuiStyle::GrabMinSize, 5.0f},
    {&ImGuiStyle::GrabRounding, 3.0f},
};
// Pastes the prefix onto _COLORS and _VARS and takes both counts from the arrays, so rows can be
// added or removed without touching a number. A theme needs both tables, and neither can be empty,
// since C++ has no zero-length arrays.
#define QVK_THEME(keyword, NAME)                                                                             \
    { keyword, NAME##_COLORS, std::size(NAME##_COLORS), NAME##_VARS, std::size(NAME##_VARS) }
// "fromhue" is absent because its colours are computed when it is applied, so theme_find returns
// null for it. A new fixed theme needs a row here, a style_ function calling theme_apply, and a
// row in set_style_colors.
constexpr Theme THEMES[] = {
    QVK_THEME("cherry", CHERRY),   QVK_THEME("corporate_grey", CORPORATE_GREY), QVK_THEME("dark2", DARK2),
    QVK_THEME("vemblor", VEMBLOR), QVK_THEME("light_green", LIGHT_GREEN),       QVK_THEME("maya", MAYA),
    QVK_THEME("dusquin", DUSQUIN),
};
#undef QVK_THEME

// Copies one fixed theme into the live style, variables first and then colours; the two groups do
// not overlap, so their order does not matter. The context check has to come first because
// ImGui::GetStyle needs a current context.
void theme_apply(const char* keyword) {
    if (!check_context("set_style_colors")) return;
    // The result is used without a null test, so the keyword must be one of THEMES. The style_
    // functions meet this by passing literals.
    const Theme* theme = theme_find(keyword);
    ImGuiStyle& style = ImGui::GetStyle();
    for (std::size_t i = 0; i < theme->var_count; ++i) {
        const ThemeVar& v = theme->vars[i];
        // Three cases, told apart by which member pointer is set. A scalar takes x alone, as
        // IndentSpacing does. A pair marked VarPart::X changes only its x: cherry's title
        // alignment turns (0, 0.5) into (0.5, 0.5). Any other pair is replaced whole. The pair
        // pointer is used only when scalar is null, so one of the two must be set in each row.
        if (v.scalar != nullptr)
            style.*v.scalar = v.x;
        else if (v.part == VarPart::X)
            (style.*v.pair).x = v.x;
        else
            style.*v.pair = ImVec2(v.x, v.y);
    }
    for (std::size_t i = 0; i < theme->color_count; ++i) {
        const ThemeColor& c = theme->colors[i];
        // The index is not range-checked, so each row's colour must lie below ImGuiCol_COUNT,
        // those from compat included.
        style.Colors[c.col] = ImVec4(c.r, c.g, c.b, c.a);
    }
}

} // namespace

// Exact, case-sensitive match over the fixed themes; null for a null or unknown keyword. The
// pointer leads into constant static data, so it stays valid and must not be freed.
const Theme* theme_find(const char* keyword) {
    if (keyword == nullptr) return nullptr;
    for (const Theme& theme : THEMES)
        if (std::strcmp(theme.keyword, keyword) == 0) return &theme;
    return nullptr;
}

} // namespace detail

void style_cherry() {
    detail::theme_apply("cherry");
}

void style_corporate_grey() {
    detail::theme_apply("corporate_grey");
}

void style_dark2() {
    detail::theme_apply("dark2");
}

void style_vemblor() {
    detail::theme_apply("vemblor");
}

// The one fixed theme that does more than copy its tables: it also switches on line anti-aliasing
// and derives a colour. No other theme here writes AntiAliasedLines, so it stays on after a change
// of theme.
void style_light_green() {
    detail::theme_apply("light_green");
    // theme_apply returns nothing, so an early exit there cannot be seen from here. This test
    // keeps GetStyle from being called without a GUI.
    if (!detail::state().initialized) return;
    ImGuiStyle& style = ImGui::GetStyle();
    style.AntiAliasedLines = true;
    // Must follow theme_apply: it copies the HeaderHovered just written, (0.71, 0.78, 0.69, 0.8).
    // Run earlier, it would take the previous theme's header colour.
    style.Colors[imgui_compat::ImGuiCol_NavCursor] = style.Colors[ImGuiCol_HeaderHovered];
}

void style_maya() {
    detail::theme_apply("maya");
}

void style_dusquin() {
    detail::theme_apply("dusquin");
}

// Builds four base colours from one hue, then gives each style colour a base and an alpha of its
// own. It writes colours only, so padding, rounding and sizes stay as they were. PopupBg, the
// separators and the tabs are among the colours it does not list, and they too keep their previous
// values.
void style_fromhue() {
    if (!detail::check_context("fromhue")) return;
    // Dear ImGui takes hue as a fraction of the full circle: 140 / 255 is about 0.549, or 198
    // degrees, a blue leaning to cyan. Changing this one number recolours the whole theme except
    // the two fixed colours below.
    const float h = 140.0f / 255.0f;
    struct Rgb {
        float r, g, b;
    };
    // Varies saturation and value at the fixed hue. The conversion returns its result through the
    // three reference arguments.
    auto hsv = [h](float s, float v) {
        Rgb c{};
        ImGui::ColorConvertHSVtoRGB(h, s, v, c.r, c.g, c.b);
        return c;
    };
    // Low saturation with high value makes text almost white, about (0.85, 0.90, 0.92). For main,
    // saturation 0.706 and value 0.631 give about (0.19, 0.50, 0.63), the accent. The two
    // background colours have the same hue at lower values, back being the darkest.
    const Rgb text = hsv(20.0f / 255.0f, 235.0f / 255.0f), main = hsv(180.0f / 255.0f, 161.0f / 255.0f),
              back = hsv(59.0f / 255.0f, 40.0f / 255.0f), area = hsv(124.0f / 255.0f, 100.0f / 255.0f);
    // Independent of the hue. Black is used with alpha 0, so the border shadow is not drawn
    // visibly; dim is the grey veil behind modal windows.
    const Rgb black{0, 0, 0}, dim{0.2f, 0.2f, 0.2f};
    const struct {
        ImGuiCol col;
        // A reference to one of the locals above, not a copy. The table must therefore stay inside
        // this function: made static, it would refer to dead colours on the next call.
        const Rgb& base;
        // Alpha is kept apart from the base so that the states of a control can share one colour:
        // a button is main at 0.44, 0.86 when hovered and 1.00 when pressed.
        float a;
    } COLORS[] = {{ImGuiCol_Text, text, 1.00f},
                  {ImGuiCol_TextDisabled, text, 0.58f},
                  {ImGuiCol_WindowBg, back, 1.00f},
                  {ImGuiCol_ChildBg, area, 0.00f},
                  {ImGuiCol_Border, text, 0.30f},
                  {ImGuiCol_BorderShadow, black, 0.00f},
                  {ImGuiCol_FrameBg, area, 1.00f},
                  {ImGuiCol_FrameBgHovered, main, 0.68f},
                  {ImGuiCol_FrameBgActive, main, 1.00f},
                  {ImGuiCol_TitleBg, main, 0.45f},
                  {ImGuiCol_TitleBgActive, main, 0.78f},
                  {ImGuiCol_TitleBgCollapsed, main, 0.35f},
                  {ImGuiCol_MenuBarBg, area, 0.57f},
                  {ImGuiCol_ScrollbarBg, area, 1.00f},
                  {ImGuiCol_ScrollbarGrab, main, 0.31f},
                  {ImGuiCol_ScrollbarGrabHovered, main, 0.78f},
                  {ImGuiCol_ScrollbarGrabActive, main, 1.00f},
                  {ImGuiCol_CheckMark, main, 0.80f},
                  {ImGuiCol_SliderGrab, main, 0.24f},
                  {ImGuiCol_SliderGrabActive, main, 1.00f},
                  {ImGuiCol_Button, main, 0.44f},
                  {ImGuiCol_ButtonHovered, main, 0.86f},
                  {ImGuiCol_ButtonActive, main, 1.00f},
                  {ImGuiCol_Header, main, 0.76f},
                  {ImGuiCol_HeaderHovered, main, 0.86f},
                  {ImGuiCol_HeaderActive, main, 1.00f},
                  {ImGuiCol_ResizeGrip, main, 0.20f},
                  {ImGuiCol_ResizeGripHovered, main, 0.78f},
                  {ImGuiCol_ResizeGripActive, main, 1.00f},
                  {ImGuiCol_PlotLines, text, 0.63f},
                  {ImGuiCol_PlotLinesHovered, main, 1.00f},
                  {ImGuiCol_PlotHistogram, text, 0.63f},
                  {ImGuiCol_PlotHistogramHovered, main, 1.00f},
                  {ImGuiCol_TextSelectedBg, main, 0.43f},
                  {ImGuiCol_ModalWindowDimBg, dim, 0.35f}};
    ImGuiStyle& style = ImGui::GetStyle();
    for (const auto& c : COLORS)
        style.Colors[c.col] = ImVec4(c.base.r, c.base.g, c.base.b, c.a);
}

// Null returns before the context check. An unknown keyword passes that check and then matches no
// row, so the style is left unchanged.
void set_style_colors(const char* keyword) {
    if (keyword == nullptr || !detail::check_context("set_style_colors")) return;
    using StockSet = void (*)(ImGuiStyle*);
    // Each row fills exactly one of the two pointers, because the functions differ in signature:
    // the stock ones take a style, the built-in ones take nothing. The loop below relies on this
    // and calls theme whenever stock is null.
    const struct {
        const char* keyword;
        StockSet stock;
        void (*theme)();
    } SETS[] = {{"classic", ImGui::StyleColorsClassic, nullptr},
                {"dark", ImGui::StyleColorsDark, nullptr},
                {"light", ImGui::StyleColorsLight, nullptr},
                {"light_green", nullptr, style_light_green},
                {"vemblor", nullptr, style_vemblor},
                {"maya", nullptr, style_maya},
                {"dusquin", nullptr, style_dusquin},
                {"fromhue", nullptr, style_fromhue},
                {"cherry", nullptr, style_cherry},
                {"dark2", nullptr, style_dark2},
                {"corporate_grey", nullptr, style_corporate_grey}};
    for (const auto& set : SETS) {
        if (std::strcmp(keyword, set.keyword) != 0) continue;
        if (set.stock != nullptr) {
            // Null means the style of the current context. It has to be written out, since a
            // default argument is not available through a function pointer.
            set.stock(nullptr);
            // Comes after the stock call, so it works with the style already rewritten. The
            // built-in themes do not go through this step.
            imgui_compat::ShadowColorsFromStyle();
        } else {
            // The style_ function repeats the context check itself, because it can also be called
            // directly.
            set.theme();
        }
        return;
    }
}

} // namespace qvk::imgui
