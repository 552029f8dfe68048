// The GUI add-ons against the Dear ImGui calls they stand beside. Ratios
// (ours / Dear ImGui):
// - the text editor showing a 10,000-line GLSL text (coloured, line numbers,
//   white-space marks) against ImGui::InputTextMultiline on the same text,
//   through the binding on one headless context (each frame built, rendered
//   and finished with glFinish);
// - the plot widget: 4 line items of 25,000 points drawn by
//   PlotWidget::draw_frame against ImDrawList::AddPolyline (anti-aliasing off)
//   over the same pixel points, one GUI frame each in a bare Dear ImGui
//   context of its own (no renderer: the draw lists are what is built).
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "headless_gl.h"
#include "qvk/gpu/render_window.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_text_editor.h"
#include "qvk/gui/plot_widget.h"
#include "qvk/renderer_gl/gui_imgui.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace qvk;

namespace {

constexpr int SIZE = 512;
constexpr int LINES = 10000;

std::string glsl_text() {
    static const char* const BODY[] = {
        "#version 450 core",
        "layout(location = 0) in vec3 position; // object space",
        "uniform mat4 model_view_projection;",
        "/* a block comment */ uniform sampler2D albedo;",
        "void main() {",
        "\tvec4 p = model_view_projection * vec4(position, 1.0);",
        "\tfloat d = clamp(dot(normalize(p.xyz), vec3(0.0, 0.0, 1.0)), 0.0, 1.0);",
        "\tgl_Position = p * (0.5 + 0.5 * d);",
        "}",
    };
    std::string text;
    for (int i = 0; i < LINES; ++i) {
        text += BODY[i % 9];
        if (i + 1 < LINES) text += '\n';
    }
    return text;
}

struct Bench {
    bench::HeadlessGl gl{"gui_addons_bench"};
    RenderWindow* window = nullptr;
    bool started = false;
    int editor = 0;
    std::vector<char> buffer;

    Bench() {
        if (!gl.renderer) return;
        window = gl.renderer->render_window_create();
        if (!imgui::init_v2(gl.renderer.get(), window, nullptr)) return;
        started = true;
        const std::string text = glsl_text();
        editor = imgui::color_text_editor_create();
        imgui::color_text_editor_set_text(editor, text.c_str());
        imgui::color_text_editor_set_language(editor, "glsl");
        buffer.assign(text.begin(), text.end());
        buffer.resize(buffer.size() + 1024, '\0');
        glViewport(0, 0, SIZE, SIZE);
    }
    ~Bench() {
        imgui::color_text_editor_kill(editor);
        if (started) imgui::terminate(gl.renderer.get());
        if (window != nullptr) gl.renderer->render_window_kill(window);
    }

    void frame(const std::function<void()>& widget) {
        imgui::frame_begin(SIZE, SIZE, 250, 250, false, false, 0, 1.0f / 60.0f);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(SIZE, SIZE));
        ImGui::Begin("text", nullptr, ImGuiWindowFlags_NoDecoration);
        widget();
        ImGui::End();
        imgui::frame_end();
        imgui::frame_render(gl.renderer.get());
        glFinish();
    }
};

Bench& bench_state() {
    static Bench b;
    return b;
}

void BM_TextEditor(benchmark::State& state) {
    Bench& b = bench_state();
    if (!b.started) return state.SkipWithError("no OpenGL context");
    for (auto _ : state)
        b.frame([&] { imgui::color_text_editor_render(b.editor, "##editor", 0, 0, false); });
}

void BM_InputTextMultiline(benchmark::State& state) {
    Bench& b = bench_state();
    if (!b.started) return state.SkipWithError("no OpenGL context");
    for (auto _ : state)
        b.frame(
            [&] { ImGui::InputTextMultiline("##input", b.buffer.data(), b.buffer.size(), ImVec2(-1, -1)); });
}

BENCHMARK(BM_TextEditor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InputTextMultiline)->Unit(benchmark::kMicrosecond);

constexpr float DISPLAY = 1024.0f;

// A context of its own with a built font atlas, current while alive; the
// binding's context is current again afterwards.
struct BareContext {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGuiContext* context = ImGui::CreateContext();
    BareContext() {
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(DISPLAY, DISPLAY);
        io.IniFilename = nullptr;
        // As the binding's renderer with GLSL 1.50: draw lists past 2^16 vertices.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~BareContext() {
        ImGui::DestroyContext(context);
        ImGui::SetCurrentContext(previous);
    }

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
    std::vector<bench::Ratio> ratios = {
        {"text editor, 10,000 GLSL lines / InputTextMultiline on the same text", "BM_TextEditor",
         "BM_InputTextMultiline", 1.0},
    };
    plot_widget_benchmarks(ratios);
    const std::map<std::string, double> times = bench::run_interleaved(argc, argv, 5);
    bench::print_ratios(times, ratios);
    benchmark::Shutdown();
    return 0;
}
