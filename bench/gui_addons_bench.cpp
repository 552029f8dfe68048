// The GUI add-ons against Dear ImGui's own widgets on the same input, through
// the binding on one headless context (each frame built, rendered and
// finished with glFinish). Ratios (ours / Dear ImGui):
// - the text editor showing a 10,000-line GLSL text (coloured, line numbers,
//   white-space marks) against ImGui::InputTextMultiline on the same text.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "headless_gl.h"
#include "qvk/gpu/render_window.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_text_editor.h"
#include "qvk/renderer_gl/gui_imgui.h"

#include <GL/gl.h>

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

} // namespace

int main(int argc, char** argv) {
    bench::keep_freed_memory_in_heap();
    const std::map<std::string, double> times = bench::run_interleaved(argc, argv, 5);
    const bench::Ratio ratios[] = {
        {"text editor, 10,000 GLSL lines / InputTextMultiline on the same text", "BM_TextEditor",
         "BM_InputTextMultiline", 1.0},
    };
    bench::print_ratios(times, ratios);
    benchmark::Shutdown();
    return 0;
}
