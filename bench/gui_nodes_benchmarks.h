#pragma once
// The node editor against the shapes it draws. One frame each: 500 nodes (a
// title bar and one input and one output attribute, each a line of text)
// and 1,000 links, through the binding's imnodes wrappers, against the same
// rectangles, texts, pin circles and Bezier curves put on the window's draw
// list by bare ImDrawList calls from positions worked out beforehand. Both
// run through the binding's frame cycle on a headless context of their own,
// the mouse resting over the canvas (so the editor resolves hovering every
// frame); the time is the frame's build, from frame_begin to frame_end: the
// render that follows is the same work for both and is left out.
//
// Each benchmark starts the GUI binding and stops it again, so none may run
// while another part of the program keeps the binding started; its GL
// context is made current for the run.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "headless_gl.h"
#include "qvk/gpu/render_window.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_imnodes.h"
#include "qvk/gui/imgui_windows.h"
#include "qvk/renderer_gl/gui_imgui.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

namespace qvk::bench::nodes {

constexpr int NODE_COUNT = 500;
constexpr int LINK_COUNT = 1000;
constexpr int COLUMNS = 20;
constexpr float SPACING_X = 100.0f;
constexpr float SPACING_Y = 80.0f;
constexpr int DISPLAY = 2048;
constexpr int MOUSE = 1010;
// The editor's defaults, which the bare side draws with.
constexpr float PAD = 8.0f;
constexpr float ROUNDING = 4.0f;
constexpr float LINK_THICKNESS = 3.0f;
constexpr float SEGMENTS_PER_LENGTH = 0.1f;
constexpr float PIN_RADIUS = 4.0f;
constexpr float GRID_SPACING = 24.0f;

inline int input_of(int node) {
    return 2 * node;
}
inline int output_of(int node) {
    return 2 * node + 1;
}
// Link i joins node i mod 500 to the next node, or (second round) to the one
// 38 further on: no pair twice.
inline int link_source(int i) {
    return i % NODE_COUNT;
}
inline int link_target(int i) {
    return (link_source(i) + (i < NODE_COUNT ? 1 : 38)) % NODE_COUNT;
}
inline ImVec2 node_origin(int node) {
    return ImVec2(10.0f + (node % COLUMNS) * SPACING_X,
                  10.0f + static_cast<float>(node / COLUMNS) * SPACING_Y);
}

// The binding started on a headless context for one benchmark run.
struct Binding {
    static HeadlessGl& gl() {
        static HeadlessGl headless("gui_nodes_benchmarks");
        return headless;
    }

    RenderWindow* window = nullptr;
    bool started = false;

    explicit Binding(benchmark::State& state) {
        if (!gl().renderer) {
            state.SkipWithError("no OpenGL context");
            return;
        }
        if (imgui::is_initialized()) {
            state.SkipWithError("the GUI binding is started elsewhere");
            return;
        }
        platform::egl_context_make_current(gl().context, true);
        window = gl().renderer->render_window_create();
        started = window != nullptr && imgui::init_v2(gl().renderer.get(), window, nullptr);
        if (!started) state.SkipWithError("the GUI binding did not start");
        glViewport(0, 0, 64, 64);
    }
    ~Binding() {
        if (started) imgui::terminate(gl().renderer.get());
        if (window != nullptr) gl().renderer->render_window_kill(window);
    }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    // One frame in a window over the whole display; answers the seconds from
    // frame_begin to frame_end.
    double frame(const std::function<void()>& contents) {
        const auto start = std::chrono::steady_clock::now();
        imgui::frame_begin(DISPLAY, DISPLAY, MOUSE, MOUSE, false, false, 0.0f, 1.0f / 60.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        imgui::begin("nodes", 0, 0, DISPLAY, DISPLAY,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings,
                     0, 0, nullptr);
        ImGui::PopStyleVar();
        contents();
        imgui::end();
        imgui::frame_end();
        const auto built = std::chrono::steady_clock::now();
        imgui::frame_render(gl().renderer.get());
        glFinish();
        return std::chrono::duration<double>(built - start).count();
    }
};

inline void editor_graph() {
    imgui::imnodes_begin_node_editor();
    for (int n = 0; n < NODE_COUNT; ++n) {
        imgui::imnodes_begin_node(n);
        imgui::imnodes_begin_node_title_bar();
        ImGui::TextUnformatted("node");
        imgui::imnodes_end_node_title_bar();
        imgui::imnodes_begin_input_attribute(input_of(n), 1);
        ImGui::TextUnformatted("in");
        imgui::imnodes_end_input_attribute();
        imgui::imnodes_begin_output_attribute(output_of(n), 1);
        ImGui::TextUnformatted("out");
        imgui::imnodes_end_output_attribute();
        imgui::imnodes_end_node();
    }
    for (int i = 0; i < LINK_COUNT; ++i)
        imgui::imnodes_link(i, output_of(link_source(i)), input_of(link_target(i)));
    imgui::imnodes_end_node_editor();
}

inline void bm_wrappers(benchmark::State& state) {
    Binding b(state);
    if (!b.started) return;
    for (int n = 0; n < NODE_COUNT; ++n) {
        const ImVec2 at = node_origin(n);
        imgui::imnodes_set_node_grid_space_pos(n, at.x, at.y);
    }
    for (int i = 0; i < 3; ++i)
        b.frame(editor_graph);
    for (auto _ : state)
        state.SetIterationTime(b.frame(editor_graph));
}

// What the editor draws, placed as it lays it out.
struct Shapes {
    struct Node {
        ImVec2 min, max;
        float title_bottom;
        ImVec2 title, in, out; // text positions
        ImVec2 in_pin, out_pin;
    };
    struct Curve {
        ImVec2 p0, p1, p2, p3;
        int segments;
    };
    std::vector<Node> nodes;
    std::vector<Curve> curves;

    // Inside a frame: the text sizes need the frame's font.
    void layout() {
        const float h = ImGui::GetTextLineHeight();
        const float spacing = ImGui::GetStyle().ItemSpacing.y;
        const float width = std::max(
            {ImGui::CalcTextSize("node").x, ImGui::CalcTextSize("in").x, ImGui::CalcTextSize("out").x});
        for (int n = 0; n < NODE_COUNT; ++n) {
            Node node;
            const ImVec2 o = node_origin(n);
            node.title = ImVec2(o.x + PAD, o.y + PAD);
            node.title_bottom = node.title.y + h + PAD;
            node.in = ImVec2(node.title.x, node.title_bottom + PAD);
            node.out = ImVec2(node.title.x, node.in.y + h + spacing);
            node.min = o;
            node.max = ImVec2(node.title.x + width + PAD, node.out.y + h + PAD);
            node.in_pin = ImVec2(node.min.x, node.in.y + h / 2);
            node.out_pin = ImVec2(node.max.x, node.out.y + h / 2);
            nodes.push_back(node);
        }
        for (int i = 0; i < LINK_COUNT; ++i) {
            const ImVec2 a = nodes[link_source(i)].out_pin, d = nodes[link_target(i)].in_pin;
            const float length = std::sqrt((d.x - a.x) * (d.x - a.x) + (d.y - a.y) * (d.y - a.y));
            const float offset = 0.25f * length;
            curves.push_back({a, ImVec2(a.x + offset, a.y), ImVec2(d.x - offset, d.y), d,
                              std::max(1, static_cast<int>(length * SEGMENTS_PER_LENGTH))});
        }
    }

    void draw() const {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 size(static_cast<float>(DISPLAY), static_cast<float>(DISPLAY));
        dl->AddRectFilled(ImVec2(0, 0), size, IM_COL32(40, 40, 50, 200));
        for (float at = 0.0f; at < size.x; at += GRID_SPACING) {
            dl->AddLine(ImVec2(at, 0), ImVec2(at, size.y), IM_COL32(200, 200, 200, 40));
            dl->AddLine(ImVec2(0, at), ImVec2(size.x, at), IM_COL32(200, 200, 200, 40));
        }
        for (const Curve& c : curves)
            dl->AddBezierCubic(c.p0, c.p1, c.p2, c.p3, IM_COL32(61, 133, 224, 200), LINK_THICKNESS,
                               c.segments);
        for (const Node& n : nodes) {
            dl->AddRectFilled(n.min, n.max, IM_COL32(50, 50, 50, 255), ROUNDING);
            dl->AddRectFilled(n.min, ImVec2(n.max.x, n.title_bottom), IM_COL32(41, 74, 122, 255), ROUNDING,
                              ImDrawFlags_RoundCornersTop);
            dl->AddRect(n.min, n.max, IM_COL32(100, 100, 100, 255), ROUNDING, 0, 1.0f);
            dl->AddCircleFilled(n.in_pin, PIN_RADIUS, IM_COL32(53, 150, 250, 180), 8);
            dl->AddCircleFilled(n.out_pin, PIN_RADIUS, IM_COL32(53, 150, 250, 180), 8);
            const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
            dl->AddText(n.title, text, "node");
            dl->AddText(n.in, text, "in");
            dl->AddText(n.out, text, "out");
        }
    }
};

inline void bm_draw_list(benchmark::State& state) {
    Binding b(state);
    if (!b.started) return;
    Shapes shapes;
    b.frame([&] { shapes.layout(); });
    for (int i = 0; i < 3; ++i)
        b.frame([&] { shapes.draw(); });
    for (auto _ : state)
        state.SetIterationTime(b.frame([&] { shapes.draw(); }));
}

} // namespace qvk::bench::nodes

namespace qvk::bench {

// Registers the two sides and their ratio (manual time: the run names carry
// "/manual_time").
inline void node_editor_benchmarks(std::vector<Ratio>& ratios) {
    benchmark::RegisterBenchmark("BM_NodeEditorWrappers", nodes::bm_wrappers)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_NodeShapesDrawList", nodes::bm_draw_list)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    ratios.push_back({"node editor, 500 nodes and 1,000 links / the same shapes in ImDrawList calls",
                      "BM_NodeEditorWrappers/manual_time", "BM_NodeShapesDrawList/manual_time", 1.5});
}

} // namespace qvk::bench
