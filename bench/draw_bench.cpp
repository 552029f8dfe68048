// The OpenGL drawing road against raw GL on one headless context.
//
// texture_upload: a 2048 x 2048 RGBA texture with generated mipmaps, made by
// the renderer from a TextureData record (creation, sampler state, memory
// size read-back, logging) against glTexImage2D + glGenerateMipmap of the same
// pixels. Both end with glFinish so that the driver's work is inside the time.
//
// geometry_draw: 10,000 small indexed meshes (one program, 64 x 64 target),
// each bound, drawn and unbound through the renderer, against a raw loop with
// the same vertex-array binds and draws. The two are timed in turn inside each
// iteration so that they see the same machine load.
#define GL_GLEXT_PROTOTYPES 1
#include <benchmark/benchmark.h>

#include "qvk/gpu/texture_data.h"
#include "qvk/platform/egl_context.h"
#include "qvk/renderer_gl/renderer_opengl.h"
#include "qvk/scene/geometry_core.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace qvk;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Context {
    platform::EglContext* context = nullptr;
    std::unique_ptr<RendererOpenGL> renderer;

    Context() {
        platform::EglSurfaceRequest surface;
        surface.width = 64;
        surface.height = 64;
        context = platform::egl_context_open(surface);
        platform::EglGlRequest request;
        request.major = 4;
        request.minor = 5;
        request.profile = platform::EGL_GL_PROFILE_COMPATIBILITY;
        if (context == nullptr || !platform::egl_context_create_gl(context, request, nullptr) ||
            !platform::egl_context_make_current(context, true)) {
            std::fprintf(stderr, "draw_bench: no headless OpenGL context\n");
            return;
        }
        renderer = std::make_unique<RendererOpenGL>();
        renderer->initialize();
        renderer->start();
    }
    ~Context() {
        if (renderer) renderer->stop();
        renderer.reset();
        platform::egl_context_close(context);
    }
};

Context& context() {
    static Context c;
    return c;
}

constexpr uint64_t kSize = 2048;

void BM_TextureUpload(benchmark::State& state) {
    RendererOpenGL* r = context().renderer.get();
    if (r == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    TextureData data;
    data.texture_type = TEXTURE_TYPE_2D;
    data.image.create(kSize, kSize, 1, PIXEL_FORMAT_RGBA_U8, true, true);
    for (uint64_t i = 0; i < kSize * kSize * 4; ++i) data.get_pixmap_u8_ptr()[i] = static_cast<uint8_t>(i * 13);
    double engine = 0;
    double raw = 0;
    const auto engine_upload = [&] {
        data.gen_mipmaps = true;
        data.mipmap_max_level = -1;
        const Clock::time_point start = Clock::now();
        r->texture_upload(nullptr, &data, 0);
        glFinish();
        engine += seconds_since(start);
        r->texture_unload(&data);
        glFinish();
    };
    const auto raw_upload = [&] {
        const Clock::time_point start = Clock::now();
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     data.get_pixmap_u8_ptr());
        glGenerateMipmap(GL_TEXTURE_2D);
        glFinish();
        raw += seconds_since(start);
        glDeleteTextures(1, &name);
        glFinish();
    };
    // The order alternates, so that neither side always follows the other's frees.
    bool engine_first = true;
    for (auto _ : state) {
        if (engine_first) {
            engine_upload();
            raw_upload();
        } else {
            raw_upload();
            engine_upload();
        }
        engine_first = !engine_first;
    }
    state.counters["ratio"] = raw > 0 ? engine / raw : 0;
}
BENCHMARK(BM_TextureUpload)->Unit(benchmark::kMillisecond)->Iterations(6)->Repetitions(3)->ReportAggregatesOnly();

constexpr int kMeshes = 10000;

constexpr const char* kVs = R"(#version 330 core
layout(location = 0) in vec4 pos;
layout(location = 3) in vec4 col;
out vec4 c;
void main() { c = col; gl_Position = vec4(pos.xyz, 1.0); })";
constexpr const char* kFs = R"(#version 330 core
in vec4 c;
out vec4 frag;
void main() { frag = c; })";

GLuint program_build() {
    const GLuint p = glCreateProgram();
    for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, kVs}, std::pair{GL_FRAGMENT_SHADER, kFs}}) {
        const GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        glAttachShader(p, s);
        glDeleteShader(s);
    }
    glLinkProgram(p);
    return p;
}

void BM_GeometryDraw(benchmark::State& state) {
    RendererOpenGL* r = context().renderer.get();
    if (r == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    const GLuint program = program_build();
    glUseProgram(program);
    std::vector<std::unique_ptr<GeometryCore>> meshes;
    for (int m = 0; m < kMeshes; ++m) {
        auto g = std::make_unique<GeometryCore>();
        GeometryCoreAllocParams p;
        p.num_vertices = 4;
        g->set_alloc_params(p);
        g->alloc_vertex_data();
        const float x = -1.0f + 2.0f * static_cast<float>(m % 100) / 100.0f;
        const float y = -1.0f + 2.0f * static_cast<float>(m / 100) / 100.0f;
        for (int v = 0; v < 4; ++v) {
            g->set_position(v, vec4(x + (v == 1 || v == 2 ? 0.02f : 0), y + (v >= 2 ? 0.02f : 0), 0, 1));
            g->set_color(v, vec4(1, 0.5f, 0, 1));
        }
        g->alloc_face_data(2, false);
        g->set_face_indices(0, 0, 1, 2);
        g->set_face_indices(1, 0, 2, 3);
        r->geometry_alloc_buffers(nullptr, g.get());
        r->geometry_update_buffers(g.get());
        meshes.push_back(std::move(g));
    }
    // The raw loop draws the vertex-array objects the renderer recorded.
    for (auto& g : meshes) {
        r->geometry_bind(g.get());
        r->geometry_unbind(g.get());
    }
    double engine = 0;
    double raw = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (auto& g : meshes) {
            r->geometry_bind(g.get());
            r->geometry_draw(g.get());
            r->geometry_unbind(g.get());
        }
        glFinish();
        engine += seconds_since(start);

        start = Clock::now();
        for (auto& g : meshes) {
            glBindVertexArray(g->get_vao());
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            glBindVertexArray(0);
        }
        glFinish();
        raw += seconds_since(start);
    }
    state.counters["ratio"] = raw > 0 ? engine / raw : 0;
    for (auto& g : meshes) r->geometry_free_buffers(g.get());
    glUseProgram(0);
    glDeleteProgram(program);
}
BENCHMARK(BM_GeometryDraw)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ReportAggregatesOnly();

class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            const auto ratio = run.counters.find("ratio");
            const std::string name = run.run_name.str();
            if (ratio != run.counters.end()) figures[name.substr(0, name.find("/"))] = ratio->second.value;
        }
    }
    std::map<std::string, double> figures;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& f = reporter.figures;
    if (const auto it = f.find("BM_TextureUpload"); it != f.end())
        std::printf("texture_upload / glTexImage2D + glGenerateMipmap = %.3f (target <= 1.1)\n", it->second);
    if (const auto it = f.find("BM_GeometryDraw"); it != f.end())
        std::printf("geometry bind, draw, unbind / raw GL = %.3f (target <= 1.25)\n", it->second);
    benchmark::Shutdown();
    return 0;
}
