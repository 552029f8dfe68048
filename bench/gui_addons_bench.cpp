// The GUI add-ons against the Dear ImGui calls they stand beside, each in a
// bare Dear ImGui context (no renderer: the draw lists are what is built).
// Plot widget: 4 line items of 25,000 points drawn by PlotWidget::draw_frame
// against ImDrawList::AddPolyline (anti-aliasing off) over the same pixel
// points, one GUI frame each.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "qvk/gui/plot_widget.h"

#include <imgui/imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace qvk;

namespace {

constexpr float DISPLAY = 1024.0f;

// A context of its own with a built font atlas, current while alive.
struct BareContext {
    ImGuiContext* context = ImGui::CreateContext();
    BareContext() {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(DISPLAY, DISPLAY);
        io.IniFilename = nullptr;
        // As the binding's renderer with GLSL 1.50: draw lists past 2^16 vertices.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~BareContext() { ImGui::DestroyContext(context); }

    template <typename Draw> void frame(Draw&& draw) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(DISPLAY, DISPLAY));
        ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
        draw();
        ImGui::End();
        ImGui::Render();
    }
};

// --- plot widget -----------------------------------------------------------------------------

constexpr int PLOT_ITEMS = 4;
constexpr int PLOT_POINTS = 25000;
constexpr float PLOT_SIZE = 1000.0f;
constexpr size_t POLYLINE_RUN = 8192;

imgui::PlotWidget plot_with_lines() {
    imgui::PlotWidget plot;
    plot.x_axis.minimum = 0.0f;
    plot.x_axis.maximum = static_cast<float>(PLOT_POINTS);
    plot.y_axis.minimum = -1.5f;
    plot.y_axis.maximum = 1.5f;
    for (int i = 0; i < PLOT_ITEMS; ++i) {
        imgui::PlotWidgetItem item;
        item.label = "series";
        for (int n = 0; n < PLOT_POINTS; ++n)
            item.data.push_back({static_cast<float>(n), std::sin(n * 0.01f + i)});
        plot.items.push_back(std::move(item));
    }
    return plot;
}

// The items' points in pixels, over a canvas of the plot's frame size.
std::vector<std::vector<ImVec2>> pixel_points(const imgui::PlotWidget& plot) {
    std::vector<std::vector<ImVec2>> lines;
    const float sx = PLOT_SIZE / (plot.x_axis.maximum - plot.x_axis.minimum);
    const float sy = -PLOT_SIZE / (plot.y_axis.maximum - plot.y_axis.minimum);
    for (const imgui::PlotWidgetItem& item : plot.items) {
        std::vector<ImVec2> line;
        for (const imgui::PlotWidgetPoint& p : item.data)
            line.emplace_back(8.0f + (p.x - plot.x_axis.minimum) * sx,
                              8.0f + PLOT_SIZE + (p.y - plot.y_axis.minimum) * sy);
        lines.push_back(std::move(line));
    }
    return lines;
}

void BM_PlotWidgetLines(benchmark::State& state) {
    BareContext bare;
    imgui::PlotWidget plot = plot_with_lines();
    for (auto _ : state)
        bare.frame([&] { plot.draw_frame("plot", PLOT_SIZE, PLOT_SIZE); });
}

void BM_PolylineLines(benchmark::State& state) {
    BareContext bare;
    const std::vector<std::vector<ImVec2>> lines = pixel_points(plot_with_lines());
    const ImU32 colour = IM_COL32(255, 255, 0, 255);
    for (auto _ : state) {
        bare.frame([&] {
            ImDrawList* list = ImGui::GetWindowDrawList();
            list->Flags &= ~ImDrawListFlags_AntiAliasedLines;
            // One AddPolyline reserves all its vertices at once, and 1.86 splits
            // a draw list only between reservations: runs of POLYLINE_RUN
            // points, each starting on the last point of the one before.
            for (const std::vector<ImVec2>& line : lines) {
                for (size_t at = 0; at + 1 < line.size(); at += POLYLINE_RUN - 1) {
                    const size_t count = std::min(POLYLINE_RUN, line.size() - at);
                    list->AddPolyline(line.data() + at, static_cast<int>(count), colour, 0, 2.0f);
                }
            }
        });
    }
}

void plot_widget_benchmarks(std::vector<bench::Ratio>& ratios) {
    benchmark::RegisterBenchmark("BM_PlotWidgetLines", BM_PlotWidgetLines)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PolylineLines", BM_PolylineLines)->Unit(benchmark::kMicrosecond);
    ratios.push_back({"plot widget, 4 lines of 25,000 points / AddPolyline without anti-aliasing",
                      "BM_PlotWidgetLines", "BM_PolylineLines", 1.2});
}

} // namespace

int main(int argc, char** argv) {
    bench::keep_freed_memory_in_heap();
    std::vector<bench::Ratio> ratios;
    plot_widget_benchmarks(ratios);
    const std::map<std::string, double> times = bench::run_interleaved(argc, argv, 5);
    bench::print_ratios(times, ratios);
    benchmark::Shutdown();
    return 0;
}
