// The 3D-plot contexts and the demo's scatter. The plot is an orthographic
// view of the cube -1..1 on each axis (z up), turned about z (azimuth) and
// tilted towards the viewer (elevation); the cube's corners stay inside the
// plot's square at every angle, so only the axis labels may reach its edge.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "qvk/support/implot3d/implot3d.h"

#include <imgui/imgui.h>
#include <imgui/imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr int DEMO_POINTS = 150;

struct Point3 {
    float x, y, z;
};

} // namespace

struct ImPlot3DContext {
    // The demo plot's view, in radians.
    float azimuth = -0.6f;
    float elevation = 0.45f;
    std::array<Point3, DEMO_POINTS> demo_points{};
};

namespace ImPlot3D {

namespace {

constexpr float TURN_PER_PIXEL = 0.01f;
// Just short of straight down or up, where the turn about z would vanish.
constexpr float MAX_ELEVATION = 1.5f;
constexpr float POINT_RADIUS = 3.0f;
constexpr ImU32 POINT_COLOR = IM_COL32(66, 135, 245, 230);
constexpr ImU32 BOX_COLOR = IM_COL32(160, 160, 160, 255);
constexpr float MIN_PLOT_SIDE = 64.0f;
constexpr const char* DEMO_TITLE = "ImPlot3D Demo";

ImPlot3DContext* current = nullptr;

// A fixed sequence, so the demo shows the same cloud every run.
void demo_points_fill(std::array<Point3, DEMO_POINTS>& points) {
    std::uint32_t seed = 12345u;
    auto uniform = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    // Three uniforms summed are near enough to normal for a cloud.
    auto coordinate = [&] {
        return std::clamp((uniform() + uniform() + uniform() - 1.5f) * 0.9f, -1.0f, 1.0f);
    };
    for (Point3& p : points)
        p = {coordinate(), coordinate(), coordinate()};
}

struct View {
    float ca, sa, ce, se;
    ImVec2 centre;
    float scale;

    View(const ImPlot3DContext& ctx, const ImRect& rect)
        : ca(std::cos(ctx.azimuth)), sa(std::sin(ctx.azimuth)), ce(std::cos(ctx.elevation)),
          se(std::sin(ctx.elevation)), centre(rect.GetCenter()),
          // The cube's half-diagonal is sqrt(3); the labels sit a little beyond.
          scale(0.5f * std::min(rect.GetWidth(), rect.GetHeight()) / (1.2f * std::sqrt(3.0f))) {}

    ImVec2 screen(const Point3& p) const {
        const float x = p.x * ca - p.y * sa;
        const float y = p.x * sa + p.y * ca;
        return ImVec2(centre.x + scale * x, centre.y - scale * (p.z * ce + y * se));
    }
    // Larger is farther from the viewer.
    float depth(const Point3& p) const { return (p.x * sa + p.y * ca) * ce - p.z * se; }
};

Point3 corner(int i) {
    return {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f};
}

void box_draw(ImDrawList* draw, const View& view) {
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
            if ((i & bit) == 0)
                draw->AddLine(view.screen(corner(i)), view.screen(corner(i | bit)), BOX_COLOR);
    const std::pair<Point3, const char*> LABELS[] = {
        {{1.15f, -1.0f, -1.0f}, "x"}, {{-1.0f, 1.15f, -1.0f}, "y"}, {{-1.0f, -1.0f, 1.15f}, "z"}};
    for (const auto& [at, text] : LABELS)
        draw->AddText(view.screen(at) - ImGui::CalcTextSize(text) * 0.5f, ImGui::GetColorU32(ImGuiCol_Text),
                      text);
}

// Far points first, so near ones cover them.
void points_draw(ImDrawList* draw, const View& view, const std::array<Point3, DEMO_POINTS>& points) {
    std::array<std::pair<float, int>, DEMO_POINTS> order;
    for (int i = 0; i < DEMO_POINTS; ++i)
        order[i] = {view.depth(points[i]), i};
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, i] : order)
        draw->AddCircleFilled(view.screen(points[i]), POINT_RADIUS, POINT_COLOR, 12);
}

void scatter_plot(ImPlot3DContext& ctx, const char* id, ImVec2 size) {
    size = ImMax(size, ImVec2(MIN_PLOT_SIDE, MIN_PLOT_SIDE));
    const ImRect rect(ImGui::GetCursorScreenPos(), ImGui::GetCursorScreenPos() + size);
    // An item of its own, so a drag turns the view instead of moving the window.
    ImGui::InvisibleButton(id, size);
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
        const ImVec2 delta = ImGui::GetIO().MouseDelta;
        ctx.azimuth = std::remainder(ctx.azimuth + delta.x * TURN_PER_PIXEL, 2.0f * IM_PI);
        ctx.elevation = std::clamp(ctx.elevation + delta.y * TURN_PER_PIXEL, -MAX_ELEVATION, MAX_ELEVATION);
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(rect.Min, rect.Max, true);
    draw->AddRectFilled(rect.Min, rect.Max, ImGui::GetColorU32(ImGuiCol_FrameBg));
    const View view(ctx, rect);
    box_draw(draw, view);
    points_draw(draw, view, ctx.demo_points);
    draw->PopClipRect();
}

} // namespace

ImPlot3DContext* CreateContext() {
    auto* ctx = new ImPlot3DContext();
    demo_points_fill(ctx->demo_points);
    if (current == nullptr) current = ctx;
    return ctx;
}

void DestroyContext(ImPlot3DContext* ctx) {
    if (ctx == nullptr) ctx = current;
    if (ctx == current) current = nullptr;
    delete ctx;
}

ImPlot3DContext* GetCurrentContext() {
    return current;
}

void SetCurrentContext(ImPlot3DContext* ctx) {
    current = ctx;
}

void ShowDemoWindow(bool* p_open) {
    if (current == nullptr) return;
    if ((GImGui->NextWindowData.Flags & ImGuiNextWindowDataFlags_HasSize) == 0)
        ImGui::SetNextWindowSize(ImVec2(420.0f, 440.0f), ImGuiCond_FirstUseEver);
    if (ImGui::Begin(DEMO_TITLE, p_open)) {
        ImGui::TextUnformatted("A 3D scatter: drag the box to turn it.");
        scatter_plot(*current, "##scatter", ImGui::GetContentRegionAvail());
    }
    ImGui::End();
}

} // namespace ImPlot3D
