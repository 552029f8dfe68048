// Style colours by the binding's colour codes, style variables and rounding.
#include "qvk/gui/imgui_style.h"

#include "qvk/gui/imgui_state_private.h"
#include "qvk/renderer_gl/gui_imgui.h"
#include "qvk/support/imgui_compat/imgui_compat.h"

#include <imgui/imgui_internal.h>

#include <cstring>
#include <vector>

namespace qvk::imgui {

namespace {

namespace compat = imgui_compat;

// Shadow colours are stored as -1 - their shadow index.
constexpr int SHADOW_TEXT_LINK = -1 - compat::ShadowCol_TextLink;
// The encoding keeps shadow colours apart from Dear ImGui's, which start at 0: index 0 is stored
// as -1, index 1 as -2.
constexpr int SHADOW_CHECKBOX_SELECTED_BG = -1 - compat::ShadowCol_CheckboxSelectedBg;

// Colour of each code 0..60 (0 and codes past the table are Text).
constexpr int CODE_COLORS[] = {
    ImGuiCol_Text,
    ImGuiCol_WindowBg,
    ImGuiCol_TitleBg,
    ImGuiCol_PlotLines,
    ImGuiCol_FrameBg,
    ImGuiCol_TitleBgActive,
    ImGuiCol_TitleBgCollapsed,
    ImGuiCol_PlotHistogram,
    ImGuiCol_PopupBg,
    ImGuiCol_Button,
    ImGuiCol_Separator, // 10
    ImGuiCol_ResizeGrip,
    ImGuiCol_PlotLinesHovered,
    ImGuiCol_PlotHistogramHovered,
    ImGuiCol_ButtonHovered,
    ImGuiCol_SeparatorHovered,
    ImGuiCol_ResizeGripHovered,
    ImGuiCol_Header,
    ImGuiCol_HeaderHovered,
    ImGuiCol_SliderGrab,
    ImGuiCol_CheckMark, // 20
    ImGuiCol_ScrollbarBg,
    ImGuiCol_ScrollbarGrab,
    ImGuiCol_ScrollbarGrabHovered,
    ImGuiCol_Text,
    ImGuiCol_PopupBg,
    ImGuiCol_TextDisabled,
    ImGuiCol_ChildBg,
    ImGuiCol_Border,
    ImGuiCol_BorderShadow,
    ImGuiCol_FrameBgHovered, // 30
    ImGuiCol_FrameBgActive,
    ImGuiCol_MenuBarBg,
    ImGuiCol_ScrollbarGrabActive,
    ImGuiCol_SliderGrabActive,
    ImGuiCol_ButtonActive,
    ImGuiCol_HeaderActive,
    ImGuiCol_SeparatorActive,
    ImGuiCol_ResizeGripActive,
    ImGuiCol_Button,
    ImGuiCol_ButtonHovered, // 40
    ImGuiCol_ButtonActive,
    ImGuiCol_PlotLinesHovered,
    ImGuiCol_TextSelectedBg,
    ImGuiCol_ModalWindowDimBg,
    ImGuiCol_DragDropTarget,
    compat::ImGuiCol_NavCursor,
    ImGuiCol_NavWindowingHighlight,
    ImGuiCol_ModalWindowDimBg,
    ImGuiCol_Tab,
    ImGuiCol_TabHovered, // 50
    compat::ImGuiCol_TabSelected,
    compat::ImGuiCol_TabDimmed,
    compat::ImGuiCol_TabDimmedSelected,
    SHADOW_TEXT_LINK,
    ImGuiCol_TableHeaderBg,
    ImGuiCol_TableBorderStrong,
    ImGuiCol_TableBorderLight,
    ImGuiCol_TableRowBg,
    ImGuiCol_TableRowBgAlt,
    SHADOW_CHECKBOX_SELECTED_BG, // 60
};
// Taken from the table, so that a code appended there is accepted by code_color without another
// change.
constexpr int CODE_COUNT = sizeof CODE_COLORS / sizeof CODE_COLORS[0];

// Every int gives a valid entry: 10 gives Separator, while -1 and 61 give Text. The result may be
// negative, a shadow colour, so test it with is_shadow before using it as an index into the
// style's colours.
int code_color(int code) {
    return code > 0 && code < CODE_COUNT ? CODE_COLORS[code] : ImGuiCol_Text;
}

bool is_shadow(int color) {
    return color < 0;
}

// Undoes the encoding, which is its own inverse: -3 gives 2. Only meaningful for a colour that
// is_shadow accepts.
int shadow_index(int color) {
    return -1 - color;
}

// Pushes of the binding, in order, so that pop_style_color knows whether the
// top one went to Dear ImGui's stack or to the shadow table's.
struct ColorPush {
    bool shadow;
    // Stays 0 for a shadow push, where it is not read.
    int depth; // Dear ImGui's colour stack size after an ImGui push
};

// One list for the process, made at first use and not locked. color_push adds to it,
// pop_style_color takes from it and color_pushes_forget empties it.
std::vector<ColorPush>& color_pushes() {
    static std::vector<ColorPush> pushes;
    return pushes;
}

// Changes the style itself and not a stack, so the colour stays until it is set again. The caller
// must have checked that a context exists.
void color_write(int code, const ImVec4& value) {
    const int color = code_color(code);
    if (is_shadow(color))
        compat::SetShadowColor(shadow_index(color), value);
    else
        ImGui::GetStyle().Colors[color] = value;
}

void color_push(int code, const ImVec4& value) {
    if (!detail::check_frame("push_style_color")) return;
    const int color = code_color(code);
    if (is_shadow(color)) {
        compat::PushShadowColor(shadow_index(color), value);
        color_pushes().push_back({true, 0});
        return;
    }
    ImGui::PushStyleColor(color, value);
    // Recorded after the push, so the depth includes the new entry: on a stack of 2 it is 3. A
    // stack later found smaller than that shows that the entry has gone.
    color_pushes().push_back({false, GImGui->ColorStack.Size});
}

// The stack floor of the current window: 1.86's End asserts when a window
// ends with fewer entries than it began with.
const ImGuiStackSizes* window_begun() {
    // The pointer leads into Dear ImGui's window stack, so use it at once and do not keep it
    // across a Begin or End. Null means no window is on the stack, which the callers treat as a
    // floor of 0.
    ImGuiContext& g = *GImGui;
    return g.CurrentWindowStack.Size > 0 ? &g.CurrentWindowStack.back().StackSizesOnBegin : nullptr;
}

enum class VarKind { FLOAT, PAIR };

// 1.86's ImGuiStyleVar_ order.
constexpr VarKind VAR_KINDS[] = {
    VarKind::FLOAT, VarKind::FLOAT, VarKind::PAIR,  VarKind::FLOAT, VarKind::FLOAT,
    VarKind::PAIR,  VarKind::PAIR,  VarKind::FLOAT, VarKind::FLOAT, VarKind::FLOAT,
    VarKind::FLOAT, VarKind::PAIR,  VarKind::FLOAT, VarKind::FLOAT, VarKind::PAIR,
    VarKind::PAIR,  VarKind::FLOAT, VarKind::PAIR,  VarKind::FLOAT, VarKind::FLOAT,
    VarKind::FLOAT, VarKind::FLOAT, VarKind::FLOAT, VarKind::PAIR,  VarKind::PAIR};
// Catches a variable added or removed by another Dear ImGui version, but not a changed order,
// which leaves the count the same; VAR_KINDS has to be compared by hand then.
static_assert(sizeof VAR_KINDS / sizeof VAR_KINDS[0] == ImGuiStyleVar_COUNT, "one kind per style variable");

// Dear ImGui asserts when a float is pushed for a pair or the other way round, so the kind is
// compared first. The range check must stay ahead of the VAR_KINDS lookup, which it keeps inside
// the table.
bool var_push_allowed(const char* caller, int index, VarKind kind) {
    if (!detail::check_frame(caller)) return false;
    if (index < 0 || index >= ImGuiStyleVar_COUNT) {
        detail::warn(caller, "style variable index out of range");
        return false;
    }
    if (VAR_KINDS[index] != kind) {
        detail::warn(caller, kind == VarKind::FLOAT ? "the style variable is a pair, not a float"
                                                    : "the style variable is a float, not a pair");
        return false;
    }
    return true;
}

} // namespace

std::size_t get_color_index(int code) {
    const int color = code_color(code);
    // A shadow colour has no index in Dear ImGui's table, so codes 54 and 60 answer with Text's.
    return static_cast<std::size_t>(is_shadow(color) ? ImGuiCol_Text : color);
}

void set_color(int code, const vec4& color) {
    set_color(code, color.x, color.y, color.z, color.w);
}

void set_color(int code, float r, float g, float b, float a) {
    if (!detail::check_context("set_color")) return;
    color_write(code, ImVec4(r, g, b, a));
}

void set_color(int code, const float* rgba) {
    if (rgba == nullptr) return;
    set_color(code, rgba[0], rgba[1], rgba[2], rgba[3]);
}

// When it returns early the four output floats keep what they held.
void get_color(int code, float* rgba) {
    if (rgba == nullptr || !detail::check_context("get_color")) return;
    const int color = code_color(code);
    const ImVec4 value =
        is_shadow(color) ? compat::GetShadowColor(shadow_index(color)) : ImGui::GetStyle().Colors[color];
    rgba[0] = value.x;
    rgba[1] = value.y;
    rgba[2] = value.z;
    rgba[3] = value.w;
}

void push_style_color(int code, const vec4& color) {
    color_push(code, ImVec4(color.x, color.y, color.z, color.w));
}

void push_style_color(int code, const float* rgba) {
    if (rgba == nullptr) {
        detail::warn("push_style_color", "no colour");
        return;
    }
    color_push(code, ImVec4(rgba[0], rgba[1], rgba[2], rgba[3]));
}

// Pops the most recent push from whichever stack it went to. Records whose entry has already left
// Dear ImGui's stack are dropped first: with depths 1, 2 and 3 recorded and a stack of 1, the last
// two go. Otherwise they would hide a shadow push below them.
void pop_style_color() {
    if (!detail::check_frame("pop_style_color")) return;
    ImGuiContext& g = *GImGui;
    std::vector<ColorPush>& pushes = color_pushes();
    // Entries Dear ImGui's own recovery or the host already popped.
    while (!pushes.empty() && !pushes.back().shadow && pushes.back().depth > g.ColorStack.Size)
        pushes.pop_back();
    if (!pushes.empty() && pushes.back().shadow) {
        compat::PopShadowColor();
        pushes.pop_back();
        return;
    }
    const ImGuiStackSizes* begun = window_begun();
    // The floor is the stack size at the window's Begin: begun at 2 and still at 2, this window
    // has nothing of its own left to pop.
    if (g.ColorStack.Size <= (begun != nullptr ? begun->SizeOfColorStack : 0)) {
        detail::warn("pop_style_color", "no style colour pushed in this window");
        return;
    }
    ImGui::PopStyleColor(1);
    // The list can be empty here, when the colour was pushed through Dear ImGui directly.
    if (!pushes.empty()) pushes.pop_back();
}

void push_style_var_1f(int index, float value) {
    if (!var_push_allowed("push_style_var_1f", index, VarKind::FLOAT)) return;
    // Dear ImGui asserts at the start of a frame that Alpha lies in 0..1. The negated test refuses
    // NaN too.
    if (index == ImGuiStyleVar_Alpha && !(value >= 0.0f && value <= 1.0f)) {
        detail::warn("push_style_var_1f", "Alpha outside 0..1");
        return;
    }
    ImGui::PushStyleVar(index, value);
}

void push_style_var_2f(int index, float x, float y) {
    if (!var_push_allowed("push_style_var_2f", index, VarKind::PAIR)) return;
    // Another of Dear ImGui's own assertions: both sides of the minimum window size must be at
    // least 1.
    if (index == ImGuiStyleVar_WindowMinSize && !(x >= 1.0f && y >= 1.0f)) {
        detail::warn("push_style_var_2f", "WindowMinSize below 1");
        return;
    }
    ImGui::PushStyleVar(index, ImVec2(x, y));
}

void pop_style_var(int count) {
    if (!detail::check_frame("pop_style_var") || count <= 0) return;
    const ImGuiStackSizes* begun = window_begun();
    // What has been pushed since the current window began. Popping is all or nothing: with 2
    // available, a count of 3 pops none.
    const int available = GImGui->StyleVarStack.Size - (begun != nullptr ? begun->SizeOfStyleVarStack : 0);
    if (count > available) {
        detail::warn("pop_style_var", "more style variables popped than pushed in this window");
        return;
    }
    ImGui::PopStyleVar(count);
}

// Keywords must match exactly, including case. An unknown one returns false without a log line,
// and the value is stored as given.
bool set_rounding(const char* keyword, float value) {
    if (keyword == nullptr || keyword[0] == '\0' || !detail::check_context("set_rounding")) return false;
    ImGuiStyle& style = ImGui::GetStyle();
    // Pointers to members let one loop serve all the fields; another rounding needs only another
    // row.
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
    for (const auto& f : FIELDS) {
        if (std::strcmp(keyword, f.keyword) != 0) continue;
        style.*f.field = value;
        return true;
    }
    return false;
}

void set_frame_rounding(float value) {
    set_rounding("frame", value);
}

void set_window_rounding(float value) {
    set_rounding("window", value);
}

void set_frame_border_size(float value) {
    if (detail::check_context("set_frame_border_size")) ImGui::GetStyle().FrameBorderSize = value;
}

void set_window_border_size(float value) {
    if (detail::check_context("set_window_border_size")) ImGui::GetStyle().WindowBorderSize = value;
}

void set_item_spacing(float x, float y) {
    if (detail::check_context("set_item_spacing")) ImGui::GetStyle().ItemSpacing = ImVec2(x, y);
}

// Both outputs are required: if either is null, neither is written.
void get_item_spacing(float* x, float* y) {
    if (x == nullptr || y == nullptr) {
        detail::warn("get_item_spacing", "null output");
        return;
    }
    if (!detail::check_context("get_item_spacing")) return;
    *x = ImGui::GetStyle().ItemSpacing.x;
    *y = ImGui::GetStyle().ItemSpacing.y;
}

float set_indent_spacing(float value) {
    if (!detail::check_context("set_indent_spacing")) return 0.0f;
    // Read before it is overwritten, so that the caller can put the old value back. The 0 returned
    // without a context looks the same as a previous spacing of 0.
    const float previous = ImGui::GetStyle().IndentSpacing;
    ImGui::GetStyle().IndentSpacing = value;
    return previous;
}

namespace detail {

// The binding's colour pushes are forgotten once the frame is closed.
void color_pushes_forget(const char*) {
    // Clears only the records and pops neither colour stack. Depths left from a closed frame would
    // otherwise be compared with the next frame's stack, where they mean nothing. The unused
    // parameter gives the function the RepairStep signature.
    color_pushes().clear();
}

} // namespace detail

} // namespace qvk::imgui
