// One heavy GUI frame (20 windows of 50 widgets of many kinds, a table and
// plot lines) built through the binding's wrappers and drawn by it
// (imgui::frame_begin ... frame_render, RendererOpenGL's back-end) against the
// same widgets in bare calls of a Dear ImGui context drawn by Dear ImGui's own
// OpenGL 3 back-end, on one headless context. Each frame ends with glFinish. Ratios (ours / bare):
// building the frame, and the whole frame.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "headless_gl.h"
#include "qvk/gpu/render_window.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_layout.h"
#include "qvk/gui/imgui_widgets_containers.h"
#include "qvk/gui/imgui_widgets_controls.h"
#include "qvk/gui/imgui_widgets_lists.h"
#include "qvk/gui/imgui_widgets_text.h"
#include "qvk/gui/imgui_windows.h"
#include "qvk/renderer_gl/gui_imgui.h"

#include <GL/gl.h>
#include <backends/imgui_impl_opengl3.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace qvk;

namespace {

// Labels and Values hold the strings and widget state that two matching passes, widgets_bare and
// widgets_ours, submit for twenty windows. One Bench keeps both ImGui contexts on the same OpenGL
// context; its build methods make the right one current, so a draw must directly follow its own
// build. The four benchmarks time the build alone or build and draw together, and main pairs them
// into the two ratios. A widget added to one pass needs its twin in the other, or the ratio
// compares different frames.
constexpr int SIZE = 512;

// The texts and labels of one window's widgets, formatted once for both
// sides: the binding shows host texts literally, so formatting is the host's.
struct Labels {
    // The part after ## counts towards the widget's ID but is not shown, so the five buttons made
    // here all read "Button" and still have distinct IDs. Other windows can reuse these labels
    // because each window seeds its own ID stack.
    char text[5][48], coloured[5][24], button[5][24], small[5][24], check[5][24], radio[5][24],
        slider[5][24], input[5][24];
    char title[32];
    explicit Labels(int w) {
        std::snprintf(title, sizeof title, "window %d", w);
        for (int i = 0; i < 5; ++i) {
            std::snprintf(text[i], sizeof text[i], "Text %d of window %d", i, w);
            std::snprintf(coloured[i], sizeof coloured[i], "coloured %d", i);
            std::snprintf(button[i], sizeof button[i], "Button##%d", i);
            std::snprintf(small[i], sizeof small[i], "small##%d", i);
            std::snprintf(check[i], sizeof check[i], "check##%d", i);
            std::snprintf(radio[i], sizeof radio[i], "radio##%d", i);
            std::snprintf(slider[i], sizeof slider[i], "slider##%d", i);
            std::snprintf(input[i], sizeof input[i], "input##%d", i);
        }
    }
};

struct Values {
    bool check[20][5] = {};
    float slider[20][5] = {};
    int radio[20] = {};
    // One buffer per window, shared by its five text inputs; their labels keep them separate
    // widgets.
    char text[20][64] = {};
    float plot[200] = {};
    std::vector<Labels> labels;
    Values() {
        for (int i = 0; i < 200; ++i)
            plot[i] = std::sin(float(i) * 0.1f);
        for (int w = 0; w < 20; ++w)
            labels.emplace_back(w);
    }
};

constexpr char CELLS[10][3][8] = {
    {"0,0", "0,1", "0,2"}, {"1,0", "1,1", "1,2"}, {"2,0", "2,1", "2,2"}, {"3,0", "3,1", "3,2"},
    {"4,0", "4,1", "4,2"}, {"5,0", "5,1", "5,2"}, {"6,0", "6,1", "6,2"}, {"7,0", "7,1", "7,2"},
    {"8,0", "8,1", "8,2"}, {"9,0", "9,1", "9,2"}};

// The frame in bare Dear ImGui calls.
void widgets_bare(Values& v) {
    for (int w = 0; w < 20; ++w) {
        const Labels& l = v.labels[w];
        // The windows form a grid five wide: window 7 lands at x = 2 * 100 = 200 and y = 1 * 120 =
        // 120. At 220 by 300 they are larger than the grid step, so neighbours overlap.
        ImGui::SetNextWindowPos(ImVec2(float(w % 5) * 100.0f, float(w / 5) * 120.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(220, 300), ImGuiCond_Always);
        ImGui::Begin(l.title);
        for (int i = 0; i < 5; ++i) {
            ImGui::TextUnformatted(l.text[i]);
            ImGui::TextColored(ImVec4(1, 0.5f, 0, 1), "%s", l.coloured[i]);
            ImGui::Button(l.button[i]);
            ImGui::SameLine();
            ImGui::Button(l.small[i]);
            ImGui::Checkbox(l.check[i], &v.check[w][i]);
            if (ImGui::RadioButton(l.radio[i], v.radio[w] == i)) v.radio[w] = i;
            ImGui::SliderFloat(l.slider[i], &v.slider[w][i], 0, 1, "%.3f");
            ImGui::InputText(l.input[i], v.text[w], sizeof v.text[w]);
            ImGui::ProgressBar(0.3f, ImVec2(-1, 0));
        }
        // Windows 0, 5, 10 and 15 get the table. EndTable may run only after BeginTable returned
        // true, unlike End, which is due whatever Begin returned.
        if (w % 5 == 0 && ImGui::BeginTable("table", 3)) {
            for (int row = 0; row < 10; ++row) {
                ImGui::TableNextRow();
                for (int col = 0; col < 3; ++col) {
                    ImGui::TableSetColumnIndex(col);
                    ImGui::TextUnformatted(CELLS[row][col]);
                }
            }
            ImGui::EndTable();
        }
        ImGui::PlotLines("lines", v.plot, 200, 0, nullptr, -1, 1, ImVec2(0, 40));
        ImGui::End();
    }
}

// The same frame through the binding's wrappers (`plot` is the plot-line
// record holding the same 200 values).
void widgets_ours(Values& v, std::size_t plot) {
    for (int w = 0; w < 20; ++w) {
        const Labels& l = v.labels[w];
        imgui::begin(l.title, (w % 5) * 100, (w / 5) * 120, 220, 300, 0, ImGuiCond_Always, ImGuiCond_Always,
                     nullptr);
        for (int i = 0; i < 5; ++i) {
            imgui::text(l.text[i]);
            imgui::text_rgba(l.coloured[i], 1, 0.5f, 0, 1);
            imgui::button(l.button[i], 0, 0);
            imgui::same_line(0, -1);
            imgui::button(l.small[i], 0, 0);
            // The wrapper hands the new state back as its result, which has to be stored; the bare
            // call writes through a pointer instead.
            v.check[w][i] = imgui::checkbox(l.check[i], v.check[w][i]);
            if (imgui::radio_button(l.radio[i], v.radio[w] == i)) v.radio[w] = i;
            v.slider[w][i] = imgui::slider_1f(l.slider[i], v.slider[w][i], 0, 1, 1.0f, "%.3f");
            int changed = 0;
            imgui::input_text(l.input[i], sizeof v.text[w], v.text[w], 0, &changed);
            imgui::progress_bar(0.3f, -1, 0, nullptr);
        }
        if (w % 5 == 0 && imgui::begin_table("table", 3, 0, nullptr, 0)) {
            for (int row = 0; row < 10; ++row) {
                imgui::table_next_row(0, 0);
                for (int col = 0; col < 3; ++col) {
                    imgui::table_set_column_index(col);
                    imgui::text(CELLS[row][col]);
                }
            }
            imgui::end_table();
        }
        // Only the record's handle goes in; Bench's constructor filled the record from the array
        // that the bare pass gives to PlotLines.
        imgui::plotline_draw(plot, 0, nullptr, 0, -1, 1, 0, 40);
        imgui::end();
    }
}

// gl is declared first, so it is built before the other members and destroyed after them. The
// destructor's body therefore still has the renderer and GL context it needs to shut both GUI
// sides down.
struct Bench {
    bench::HeadlessGl gl{"gui_frame_bench"};
    RenderWindow* window = nullptr;
    ImGuiContext* ours = nullptr;
    ImGuiContext* bare = nullptr;
    Values values;
    std::size_t plot = 0;

    // An early return leaves ours and bare null, which ok() reports and the destructor reads to
    // undo only the steps that were done.
    Bench() {
        if (!gl.renderer) return;
        window = gl.renderer->render_window_create();
        if (!imgui::init_v2(gl.renderer.get(), window, nullptr)) return;
        ours = ImGui::GetCurrentContext();
        plot = imgui::plotline_create("lines", 200);
        imgui::plotline_set_value1fv(plot, 200, 0, values.plot);
        bare = ImGui::CreateContext();
        // CreateContext makes a new context current only when there is none, and the binding's is
        // current here, so the switch is explicit. The IO settings and back-end set-up that follow
        // act on the current context.
        ImGui::SetCurrentContext(bare);
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = ImVec2(SIZE, SIZE);
        ImGui_ImplOpenGL3_Init("#version 150");
        // The back-end creates its GL objects on its first NewFrame; calling it here keeps that
        // cost out of the timed frames.
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::SetCurrentContext(ours);
        glViewport(0, 0, SIZE, SIZE);
    }
    ~Bench() {
        // The back-end must shut down while its context is current and alive. Destroying the
        // current context leaves none, so the binding's is put back before terminate.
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
        widgets_ours(values, plot);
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
        widgets_bare(values);
    }
    void bare_draw() {
        // No EndFrame was called in bare_build, so Render also closes the frame before it fills
        // the draw data for the back-end.
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glFinish();
    }
};

// Built when the first benchmark asks for it and shared by all four; as a static local it is
// destroyed at program exit, after main.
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
        // The frame still has to be rendered, because the next NewFrame expects the previous frame
        // to be closed; only the time is left out.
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
        // The draw stays on the clock here, glFinish included, so the GPU's work counts too.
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

// Benchmarks are registered under their function names, and the ratios in main refer to them by
// those strings, so a rename has to be made in both places.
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
