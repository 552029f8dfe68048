#pragma once
// The built-in colour themes as data: each a list of
// colours and a list of style variables it writes over the current style.
#include "qvk/api.h"
#include "qvk/renderer_gl/gui_imgui.h"

#include <cstddef>

namespace qvk::imgui::detail {

struct ThemeColor {
    ImGuiCol col;
    float r, g, b, a;
};

enum class VarPart { BOTH, X };

struct ThemeVar {
    float ImGuiStyle::*scalar = nullptr;
    ImVec2 ImGuiStyle::*pair = nullptr;
    float x = 0.0f, y = 0.0f;
    VarPart part = VarPart::BOTH;
    constexpr ThemeVar(float ImGuiStyle::*field, float value) : scalar(field), x(value) {}
    constexpr ThemeVar(ImVec2 ImGuiStyle::*field, float vx, float vy, VarPart which = VarPart::BOTH)
        : pair(field), x(vx), y(vy), part(which) {}
};

struct Theme {
    const char* keyword;
    const ThemeColor* colors;
    std::size_t color_count;
    const ThemeVar* vars;
    std::size_t var_count;
};

// The seven fixed themes ("fromhue" is computed); null for another keyword.
QVK_API const Theme* theme_find(const char* keyword);

} // namespace qvk::imgui::detail
