// The plot binding against the Dear ImGui calls it stands beside. Ratios
// (ours / Dear ImGui):
// - imgui::implot_draw_plotline of 100,000 points against
//   ImDrawList::AddPolyline (anti-aliasing off) over the same pixel points
//   (read back from the plot's own line), in the same GUI frame of the
//   binding on one headless context. Only the item call is timed: the
//   frame, the plot's setup and the render run with the clock paused.
// - the node editor (bench/gui_nodes_benchmarks.h): 500 nodes and 1,000 links
//   through the imnodes wrappers against the same shapes in ImDrawList calls.
#define IMGUI_DEFINE_MATH_OPERATORS
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "gui_nodes_benchmarks.h"
#include "headless_gl.h"
#include "qvk/gpu/render_window.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_implot.h"
#include "qvk/renderer_gl/gui_imgui.h"

#include <imgui/imgui_internal.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace qvk;

namespace {

constexpr int SIZE = 1024;

// The binding started on a headless context for one benchmark run (the node
// editor's benchmarks start their own), and stopped after it; one call runs a
// GUI frame with a window over the display, timing only what `timed` does.
struct GuiBench {
    static bench::HeadlessGl& gl() {
        static bench::HeadlessGl headless("gui_plots_bench");
        return headless;
    }
    RenderWindow* window = nullptr;
    bool started = false;

    GuiBench() {
        if (!gl().renderer || imgui::is_initialized()) return;
        platform::egl_context_make_current(gl().context, true);
        window = gl().renderer->render_window_create();
        started = window != nullptr && imgui::init_v2(gl().renderer.get(), window, nullptr);
        glViewport(0, 0, SIZE, SIZE);
    }
    ~GuiBench() {
        if (started) imgui::terminate(gl().renderer.get());
        if (window != nullptr) gl().renderer->render_window_kill(window);
    }
    GuiBench(const GuiBench&) = delete;
    GuiBench& operator=(const GuiBench&) = delete;

    void frame(benchmark::State* state, const std::function<void()>& before, const std::function<void()>& timed,
               const std::function<void()>& after) {
        imgui::frame_begin(SIZE, SIZE, -1, -1, false, false, 0, 1.0f / 60.0f);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(SIZE, SIZE));
        ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
        if (before) before();
        if (state != nullptr) state->ResumeTiming();
        timed();
        if (state != nullptr) state->PauseTiming();
        if (after) after();
        ImGui::End();
        imgui::frame_end();
        imgui::frame_render(gl().renderer.get());
        glFinish();
    }
};

// --- plots -----------------------------------------------------------------------------------

constexpr int LINE_POINTS = 100000;
constexpr size_t POLYLINE_RUN = 8192;
constexpr ImU32 LINE_COLOUR = IM_COL32(255, 255, 0, 255);
constexpr float LINE_WEIGHT = 2.0f;

struct LinePlot {
    int id = 0;
    LinePlot() {
        id = imgui::implot_create_dataplot(LINE_POINTS);
        for (int i = 0; i < LINE_POINTS; ++i)
            imgui::implot_add_data(id, static_cast<float>(i), std::sin(i * 0.01f));
        imgui::implot_spec_line_params(1, 1, 0, 1, LINE_WEIGHT);
    }
    ~LinePlot() { imgui::implot_kill_dataplot(id); }

    static void begin() {
        imgui::implot_set_next_plot_limits(0, LINE_POINTS, -1.5f, 1.5f, 1);
        imgui::implot_begin_plot_v2("##line", -1, -1, 0);
        imgui::implot_setup_finish();
    }
    static void end() { imgui::implot_end_plot(); }
};

// The line's points in pixels, as the plot drew them: each quad's two ends.
std::vector<ImVec2> line_pixels(GuiBench& b, const LinePlot& plot) {
    std::vector<ImVec2> points;
    b.frame(nullptr, LinePlot::begin, [&] { imgui::implot_draw_plotline(plot.id, "line", -1, -1, -1); },
            [&] {
                const ImDrawList* list = ImGui::GetWindowDrawList();
                const ImVector<ImDrawVert>& v = list->VtxBuffer;
                for (int i = 0; i + 3 < v.Size; ++i) {
                    if (v[i].col != LINE_COLOUR || v[i + 3].col != LINE_COLOUR) continue;
                    if (points.empty()) points.push_back((v[i].pos + v[i + 3].pos) * 0.5f);
                    points.push_back((v[i + 1].pos + v[i + 2].pos) * 0.5f);
                    i += 3;
                }
                LinePlot::end();
            });
    return points;
}

void BM_ImPlotLine(benchmark::State& state) {
    GuiBench b;
    if (!b.started) return state.SkipWithError("no OpenGL context or the binding did not start");
    LinePlot plot;
    bool drawn = true;
    for (auto _ : state) {
        state.PauseTiming();
        b.frame(&state, LinePlot::begin, [&] { drawn &= imgui::implot_draw_plotline(plot.id, "line", -1, -1, -1); },
                LinePlot::end);
        state.ResumeTiming();
    }
    if (!drawn) state.SkipWithError("the line was not drawn");
}

void BM_PolylineLine(benchmark::State& state) {
    GuiBench b;
    if (!b.started) return state.SkipWithError("no OpenGL context or the binding did not start");
    const std::vector<ImVec2> points = line_pixels(b, LinePlot());
    if (points.size() < LINE_POINTS / 2) return state.SkipWithError("the plot's line was not found");
    for (auto _ : state) {
        state.PauseTiming();
        b.frame(
            &state, {},
            [&] {
                ImDrawList* list = ImGui::GetWindowDrawList();
                list->Flags &= ~ImDrawListFlags_AntiAliasedLines;
                // One AddPolyline reserves all its vertices at once and 1.86
                // changes the vertex offset only between reservations: runs of
                // POLYLINE_RUN points, each starting on the last of the one before.
                for (size_t at = 0; at + 1 < points.size(); at += POLYLINE_RUN - 1) {
                    const size_t count = std::min(POLYLINE_RUN, points.size() - at);
                    list->AddPolyline(points.data() + at, static_cast<int>(count), LINE_COLOUR, 0, LINE_WEIGHT);
                }
            },
            {});
        state.ResumeTiming();
    }
}

void implot_benchmarks(std::vector<bench::Ratio>& ratios) {
    benchmark::RegisterBenchmark("BM_ImPlotLine", BM_ImPlotLine)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PolylineLine", BM_PolylineLine)->Unit(benchmark::kMicrosecond);
    ratios.push_back({"implot_draw_plotline, 100,000 points / AddPolyline without anti-aliasing", "BM_ImPlotLine",
                      "BM_PolylineLine", 1.2});
}

} // namespace

int main(int argc, char** argv) {
    bench::keep_freed_memory_in_heap();
    std::vector<bench::Ratio> ratios;
    implot_benchmarks(ratios);
    bench::node_editor_benchmarks(ratios);
    const std::map<std::string, double> times = bench::run_interleaved(argc, argv, 5);
    bench::print_ratios(times, ratios);
    benchmark::Shutdown();
    return 0;
}
