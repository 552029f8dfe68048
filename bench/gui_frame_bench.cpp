// One heavy GUI frame (20 windows of 50 widgets of many kinds, a table and
// plot lines) built and drawn through the binding (imgui::frame_begin ...
// frame_render, RendererOpenGL's back-end) against the same widgets in a bare
// Dear ImGui context drawn by Dear ImGui's own OpenGL 3 back-end, on one
// headless context. Each frame ends with glFinish. Ratios (ours / bare):
// building the frame, and the whole frame.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "headless_gl.h"
#include "qvk/gpu/render_window.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/renderer_gl/gui_imgui.h"

#include <GL/gl.h>
#include <backends/imgui_impl_opengl3.h>

#include <cmath>
#include <cstdio>

using namespace qvk;

namespace {

constexpr int SIZE = 512;

struct Values {
    bool check[20][4] = {};
    float slider[20][4] = {};
    int radio[20] = {};
    char text[20][64] = {};
    float plot[200] = {};
    Values() {
        for (int i = 0; i < 200; ++i)
            plot[i] = std::sin(float(i) * 0.1f);
    }
};

// The same widgets on either side.
void widgets(Values& v) {
    for (int w = 0; w < 20; ++w) {
        char title[32];
        std::snprintf(title, sizeof title, "window %d", w);
        ImGui::SetNextWindowPos(ImVec2(float(w % 5) * 100.0f, float(w / 5) * 120.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(220, 300), ImGuiCond_Always);
        ImGui::Begin(title);
        for (int i = 0; i < 5; ++i) {
            ImGui::PushID(i);
            ImGui::Text("Text %d of window %d", i, w);
            ImGui::TextColored(ImVec4(1, 0.5f, 0, 1), "coloured %d", i);
            ImGui::Button("Button");
            ImGui::SameLine();
            ImGui::SmallButton("small");
            ImGui::Checkbox("check", &v.check[w][i % 4]);
            ImGui::RadioButton("radio", &v.radio[w], i);
            ImGui::SliderFloat("slider", &v.slider[w][i % 4], 0, 1);
            ImGui::DragFloat("drag", &v.slider[w][(i + 1) % 4], 0.01f);
            ImGui::InputText("input", v.text[w], sizeof v.text[w]);
            ImGui::ProgressBar(0.3f);
            ImGui::PopID();
        }
        if (w % 5 == 0 && ImGui::BeginTable("table", 3)) {
            for (int row = 0; row < 10; ++row) {
                ImGui::TableNextRow();
                for (int col = 0; col < 3; ++col) {
                    ImGui::TableSetColumnIndex(col);
                    ImGui::Text("%d,%d", row, col);
                }
            }
            ImGui::EndTable();
        }
        ImGui::PlotLines("lines", v.plot, 200, 0, nullptr, -1, 1, ImVec2(0, 40));
        ImGui::End();
    }
}

struct Bench {
    bench::HeadlessGl gl{"gui_frame_bench"};
    RenderWindow* window = nullptr;
    ImGuiContext* ours = nullptr;
    ImGuiContext* bare = nullptr;
    Values values;

    Bench() {
        if (!gl.renderer) return;
        window = gl.renderer->render_window_create();
        if (!imgui::init_v2(gl.renderer.get(), window, nullptr)) return;
        ours = ImGui::GetCurrentContext();
        bare = ImGui::CreateContext();
        ImGui::SetCurrentContext(bare);
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = ImVec2(SIZE, SIZE);
        ImGui_ImplOpenGL3_Init("#version 150");
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::SetCurrentContext(ours);
        glViewport(0, 0, SIZE, SIZE);
    }
    ~Bench() {
        if (bare != nullptr) {
            ImGui::SetCurrentContext(bare);
            ImGui_ImplOpenGL3_Shutdown();
            ImGui::DestroyContext(bare);
            ImGui::SetCurrentContext(ours);
        }
        if (ours != nullptr) imgui::terminate(gl.renderer.get());
        if (window != nullptr) gl.renderer->render_window_kill(window);
    }
    bool ok() const { return ours != nullptr && bare != nullptr; }

    void ours_build() {
        ImGui::SetCurrentContext(ours);
        imgui::frame_begin(SIZE, SIZE, 250, 250, false, false, 0, 1.0f / 60.0f);
        widgets(values);
        imgui::frame_end();
    }
    void ours_draw() {
        imgui::frame_render(gl.renderer.get());
        glFinish();
    }
    void bare_build() {
        ImGui::SetCurrentContext(bare);
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(250, 250);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        widgets(values);
    }
    void bare_draw() {
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glFinish();
    }
};

Bench& bench_state() {
    static Bench b;
    return b;
}

// Building: the draw step runs outside the timing so that every frame starts
// from a rendered one.
void BM_BuildOurs(benchmark::State& state) {
    Bench& b = bench_state();
    if (!b.ok()) return state.SkipWithError("no OpenGL context");
    for (auto _ : state) {
        b.ours_build();
        state.PauseTiming();
        b.ours_draw();
        state.ResumeTiming();
    }
}

void BM_BuildBare(benchmark::State& state) {
    Bench& b = bench_state();
    if (!b.ok()) return state.SkipWithError("no OpenGL context");
    for (auto _ : state) {
        b.bare_build();
        state.PauseTiming();
        b.bare_draw();
        state.ResumeTiming();
    }
}

void BM_FrameOurs(benchmark::State& state) {
    Bench& b = bench_state();
    if (!b.ok()) return state.SkipWithError("no OpenGL context");
    for (auto _ : state) {
        b.ours_build();
        b.ours_draw();
    }
}

void BM_FrameBare(benchmark::State& state) {
    Bench& b = bench_state();
    if (!b.ok()) return state.SkipWithError("no OpenGL context");
    for (auto _ : state) {
        b.bare_build();
        b.bare_draw();
    }
}

BENCHMARK(BM_BuildOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameBare)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    bench::keep_freed_memory_in_heap();
    const std::map<std::string, double> times = bench::run_interleaved(argc, argv, 5);
    const bench::Ratio ratios[] = {
        {"GUI frame building, binding / bare Dear ImGui", "BM_BuildOurs", "BM_BuildBare", 1.05},
        {"GUI whole frame, binding and renderer / bare Dear ImGui and its OpenGL 3 back-end", "BM_FrameOurs",
         "BM_FrameBare", 1.0},
    };
    bench::print_ratios(times, ratios);
    benchmark::Shutdown();
    return 0;
}
