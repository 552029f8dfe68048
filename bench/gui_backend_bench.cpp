// A heavy GUI frame (about 100,000 vertices: small quads, circles and text)
// drawn by the renderer's GUI back-end and by Dear ImGui's own OpenGL 3
// back-end, the same draw data on the same headless context, timed in turn
// inside each iteration. Each draw ends with glFinish, so the time is the
// frame's whole cost, upload and rasterisation included. The ratio (ours /
// theirs) is printed at the end.
#include <benchmark/benchmark.h>

#include "qvk/platform/egl_context.h"
#include "qvk/renderer_gl/renderer_opengl.h"

#include <GL/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace qvk;

namespace {

constexpr int kSize = 512;

// Holds everything both back-ends share: one GL context, one Dear ImGui context and one finished
// frame. If the GL context can't be made, the constructor returns early with renderer still null,
// which ok() reports and the destructor checks.
struct Scene {
    platform::EglContext* context = nullptr;
    std::unique_ptr<RendererOpenGL> renderer;
    ImDrawData* data = nullptr;
    int vertices = 0;

    Scene() {
        platform::EglSurfaceRequest surface;
        surface.width = kSize;
        surface.height = kSize;
        context = platform::egl_context_open(surface);
        platform::EglGlRequest request;
        request.major = 4;
        request.minor = 5;
        request.profile = platform::EGL_GL_PROFILE_COMPATIBILITY;
        if (context == nullptr || !platform::egl_context_create_gl(context, request, nullptr) ||
            !platform::egl_context_make_current(context, true)) {
            std::fprintf(stderr, "gui_backend_bench: no headless OpenGL context\n");
            return;
        }
        renderer = std::make_unique<RendererOpenGL>();
        renderer->initialize();
        renderer->start();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(kSize, kSize);
        io.IniFilename = nullptr;
        renderer->imgui_init(nullptr);
        // This also announces vertex offset support on GL 3.2 and later. The frame needs it,
        // because its background list passes the 65,536 vertices that the default 16-bit indices
        // can reach, so it must come before frame().
        ImGui_ImplOpenGL3_Init("#version 150");
        // The first call creates this back-end's shaders and font texture, so it needs the GL
        // context current and has to precede ImGui::NewFrame.
        ImGui_ImplOpenGL3_NewFrame();
        // Built once and drawn in every iteration. The draw data belongs to the Dear ImGui context
        // and stays valid only until the next NewFrame or DestroyContext.
        data = frame();
        for (int n = 0; n < data->CmdListsCount; ++n)
            vertices += data->CmdLists[n]->VtxBuffer.Size;
    }
    // Teardown order matters: both back-ends shut down while the Dear ImGui context still exists,
    // and the renderer is destroyed before the GL context it used is closed.
    ~Scene() {
        if (renderer) {
            ImGui_ImplOpenGL3_Shutdown();
            renderer->imgui_shutdown();
            ImGui::DestroyContext();
            renderer->stop();
            renderer->terminate();
        }
        renderer.reset();
        platform::egl_context_close(context);
    }
    static ImDrawData* frame() {
        ImGui::NewFrame();
        ImDrawList* back = ImGui::GetBackgroundDrawList();
        // 200 rectangles per row make 110 rows, 88,000 vertices at four each. Rectangle 201 lands
        // at x = 2.5, y = 4, and the last row ends at y = 439, inside the 512-pixel display.
        for (int i = 0; i < 22000; ++i) {
            const float x = float(i % 200) * 2.5f, y = float(i / 200) * 4.0f;
            back->AddRectFilled(ImVec2(x, y), ImVec2(x + 2, y + 3), IM_COL32(i % 256, (i / 7) % 256, 200, 180));
        }
        for (int i = 0; i < 40; ++i)
            back->AddCircleFilled(ImVec2(float(i * 12), 470), 10, IM_COL32(40, 200, 90, 140), 24);
        for (int i = 0; i < 30; ++i)
            back->AddText(ImVec2(4, float(i * 14)), IM_COL32_WHITE, "The quick brown fox jumps over the lazy dog");
        ImGui::Render();
        return ImGui::GetDrawData();
    }
    bool ok() const { return renderer != nullptr && renderer->is_started() && data != nullptr; }
};

// Built on the first call, which comes from the benchmark, and destroyed at program exit.
Scene& scene() {
    static Scene instance;
    return instance;
}

void BM_GuiFrame(benchmark::State& state) {
    if (!scene().ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Scene& s = scene();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        s.renderer->imgui_render_draw_data(s.data);
        // Waiting here keeps GPU work left over from the first draw from being charged to the
        // second.
        glFinish();
        const auto middle = Clock::now();
        ImGui_ImplOpenGL3_RenderDrawData(s.data);
        glFinish();
        const auto end = Clock::now();
        ours += std::chrono::duration<double>(middle - start).count();
        theirs += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["vertices"] = s.vertices;
    // Summed seconds become mean milliseconds per frame: 0.5 s over 100 iterations gives 5 ms.
    state.counters["ours_ms"] = ours * 1e3 / static_cast<double>(state.iterations());
    state.counters["theirs_ms"] = theirs * 1e3 / static_cast<double>(state.iterations());
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

// The repetitions are what produce the "median" aggregate that RatioReporter looks for.
BENCHMARK(BM_GuiFrame)->Repetitions(5)->Unit(benchmark::kMillisecond);

// Keeps the console output and remembers the median ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Single repetitions, the other aggregates and failed runs are passed over, leaving
            // only the median.
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            // Aggregates are computed for each counter separately, so this is the median of the
            // five ratios, not a ratio of median times: 0.90, 0.95, 0.97, 1.10 and 1.40 give 0.97.
            const auto found = run.counters.find("ratio");
            if (found != run.counters.end()) ratio = found->second.value;
        }
    }
    // Negative means that no median arrived; a measured ratio is 0 or more.
    double ratio = -1;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so anything left ends the program before a GL
    // context is opened.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Skipped or filtered-out runs leave the ratio at -1 and print nothing, so scene() below is
    // already built whenever it is reached.
    if (reporter.ratio >= 0)
        std::printf("GUI frame of %d vertices, ours / Dear ImGui's OpenGL 3 back-end = %.3f (target <= 1.0)\n",
                    scene().vertices, reporter.ratio);
    benchmark::Shutdown();
    return 0;
}
