// 64 uniforms of mixed kinds (16 mat4, 16 vec4, 16 float, 16 int) per frame.
//
// Against what a user would write instead: on one headless GL context, the
// values set as deferred records and flushed by the OpenGL renderer, against
// the same 64 values sent every frame by raw glUniform* calls at locations
// looked up once. Once with a quarter of the values moving each frame (the
// flush sends what changed, plus the ints, which have no change detection),
// once with all of them moving. Both are timed in turn inside each iteration
// so that they see the same machine load.
//
// Also the CPU side alone (records set and walked, the sending replaced by a
// copy) against writing the same values into a plain array, as a figure to
// watch rather than a target.
#define GL_GLEXT_PROTOTYPES 1
#include <benchmark/benchmark.h>

#include "headless_gl.h"
#include "qvk/gpu/gpu_program_data.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace qvk;

namespace {

constexpr int kPerKind = 16;
const char* const kKinds[4] = {"m", "v", "f", "i"};

std::vector<std::string> make_names() {
    std::vector<std::string> names;
    for (const char* k : kKinds)
        for (int n = 0; n < kPerKind; ++n)
            names.push_back(std::string("u_") + k + std::to_string(n));
    return names;
}

// Every uniform is read, so the linker keeps all 64.
std::string vertex_shader() {
    std::string text = "#version 330 core\n";
    for (int n = 0; n < kPerKind; ++n)
        text += "uniform mat4 u_m" + std::to_string(n) + "; uniform vec4 u_v" + std::to_string(n) +
                "; uniform float u_f" + std::to_string(n) + "; uniform int u_i" + std::to_string(n) + ";\n";
    text += "void main() {\n    vec4 s = vec4(0.0);\n";
    for (int n = 0; n < kPerKind; ++n) {
        const std::string k = std::to_string(n);
        text += "    s += u_m" + k + " * u_v" + k + " + vec4(u_f" + k + " + float(u_i" + k + "));\n";
    }
    text += "    gl_Position = s;\n}\n";
    return text;
}

constexpr const char* kFragmentShader =
    "#version 330 core\nout vec4 frag;\nvoid main() { frag = vec4(1.0); }\n";

// The values of one frame: slots whose index is a multiple of `stride` (a
// power of two) move.
struct Frame {
    float m[16];
    float t = 0;
    int stride = 1;
    void advance() {
        t += 1.0f;
        for (int k = 0; k < 16; ++k)
            m[k] = t + static_cast<float>(k);
    }
    bool moves(int n) const { return (n & (stride - 1)) == 0; }
    float scalar(int n) const { return moves(n) ? t + static_cast<float>(n) : static_cast<float>(n); }
    int integer(int n) const { return moves(n) ? static_cast<int>(t) + n : n; }
};

const float kStill[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// One headless compatibility context, a started renderer and the program.
struct Scene {
    bench::HeadlessGl gl{"uniforms_bench"};
    std::unique_ptr<RendererOpenGL>& renderer = gl.renderer;
    GpuProgramData program;
    std::vector<std::string> names = make_names();
    GLint locations[4 * kPerKind] = {};

    Scene() {
        if (!renderer) return;
        const std::string vs = vertex_shader();
        if (!renderer->gpu_program_shader_load_from_memory(&program, GPU_SHADER_TYPE_VERTEX, vs.c_str(),
                                                           vs.size()) ||
            !renderer->gpu_program_shader_load_from_memory(&program, GPU_SHADER_TYPE_PIXEL, kFragmentShader,
                                                           std::strlen(kFragmentShader)) ||
            !renderer->gpu_program_bind(&program)) {
            std::fprintf(stderr, "uniforms_bench: the program does not build: %s\n",
                         program.get_info_log() ? program.get_info_log() : "");
            renderer.reset();
            return;
        }
        for (size_t i = 0; i < names.size(); ++i) {
            locations[i] = glGetUniformLocation(program.get_program_handle(), names[i].c_str());
            if (locations[i] < 0) {
                std::fprintf(stderr, "uniforms_bench: %s was optimised away\n", names[i].c_str());
                renderer.reset();
                return;
            }
        }
    }
    ~Scene() {
        if (renderer) renderer->gpu_program_unload(&program);
    }
    bool ok() const { return renderer != nullptr; }

    void deferred(const Frame& f) {
        for (int n = 0; n < kPerKind; ++n) {
            const float s = f.scalar(n);
            program.set_uniform_4x4f(names[n].c_str(), f.moves(n) ? f.m : kStill);
            program.set_uniform_4f(names[kPerKind + n].c_str(), s, s, s, 1.0f);
            program.set_uniform_1f(names[2 * kPerKind + n].c_str(), s);
            program.set_uniform_1i(names[3 * kPerKind + n].c_str(), f.integer(n));
        }
        static_cast<Renderer*>(renderer.get())->gpu_program_bind_uniforms(&program);
    }

    void raw(const Frame& f) const {
        for (int n = 0; n < kPerKind; ++n) {
            const float s = f.scalar(n);
            glUniformMatrix4fv(locations[n], 1, GL_FALSE, f.moves(n) ? f.m : kStill);
            glUniform4f(locations[kPerKind + n], s, s, s, 1.0f);
            glUniform1f(locations[2 * kPerKind + n], s);
            glUniform1i(locations[3 * kPerKind + n], f.integer(n));
        }
    }
};

Scene& scene() {
    static Scene instance;
    return instance;
}

constexpr int kFrames = 1000;

// range(0): the stride of moving slots (4: a quarter, 1: all).
void BM_DeferredAgainstRawGl(benchmark::State& state) {
    if (!scene().ok()) {
        state.SkipWithError("no OpenGL context or program");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Scene& s = scene();
    Frame deferred_frame;
    Frame raw_frame;
    deferred_frame.stride = raw_frame.stride = static_cast<int>(state.range(0));
    deferred_frame.advance();
    s.deferred(deferred_frame); // records made and locations resolved
    double deferred_seconds = 0;
    double raw_seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kFrames; ++i) {
            deferred_frame.advance();
            s.deferred(deferred_frame);
        }
        const auto middle = Clock::now();
        for (int i = 0; i < kFrames; ++i) {
            raw_frame.advance();
            s.raw(raw_frame);
        }
        const auto end = Clock::now();
        deferred_seconds += std::chrono::duration<double>(middle - start).count();
        raw_seconds += std::chrono::duration<double>(end - middle).count();
    }
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    state.counters["deferred_us"] = deferred_seconds * 1e6 / frames;
    state.counters["raw_gl_us"] = raw_seconds * 1e6 / frames;
    state.counters["ratio"] = raw_seconds > 0 ? deferred_seconds / raw_seconds : 0;
}
BENCHMARK(BM_DeferredAgainstRawGl)
    ->Arg(4)
    ->Arg(1)
    ->ArgName("stride")
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// The CPU side alone: the sending stands for a driver's copy of the value.
struct CopySink : GpuProgramUniformSink {
    float out[64 * 16];
    int uniform_sink_get_location(const char*) override { return next++; }
    void uniform_sink_send(const GpuProgramUniform& u) override {
        float* dst = out + (u.location % 64) * 16;
        switch (u.code) {
        case GPU_SHADER_UNIFORM_4X4F:
            std::memcpy(dst, u.m44f, sizeof u.m44f);
            break;
        case GPU_SHADER_UNIFORM_4F:
            std::memcpy(dst, u.f, sizeof u.f);
            break;
        case GPU_SHADER_UNIFORM_1F:
            dst[0] = u.f[0];
            break;
        default:
            std::memcpy(dst, u.i, sizeof(int));
            break;
        }
    }
    int next = 0;
};

void set_all(GpuProgramData& d, const std::vector<std::string>& names, const Frame& f) {
    for (int n = 0; n < kPerKind; ++n) {
        const float s = f.scalar(n);
        d.set_uniform_4x4f(names[n].c_str(), f.moves(n) ? f.m : kStill);
        d.set_uniform_4f(names[kPerKind + n].c_str(), s, s, s, 1.0f);
        d.set_uniform_1f(names[2 * kPerKind + n].c_str(), s);
        d.set_uniform_1i(names[3 * kPerKind + n].c_str(), f.integer(n));
    }
}

void BM_DeferredCpuSide(benchmark::State& state) {
    const auto names = make_names();
    GpuProgramData d;
    CopySink sink;
    Frame f;
    f.stride = 2;
    f.advance();
    set_all(d, names, f);
    d.uniforms_flush(sink);
    for (auto _ : state) {
        f.advance();
        set_all(d, names, f);
        d.uniforms_flush(sink);
        benchmark::DoNotOptimize(sink.out);
    }
}
BENCHMARK(BM_DeferredCpuSide);

// The same values written into a plain array: no names, no records.
void BM_PlainArrayCopy(benchmark::State& state) {
    float out[64 * 16];
    Frame f;
    f.stride = 2;
    for (auto _ : state) {
        f.advance();
        for (int n = 0; n < kPerKind; ++n) {
            const float s = f.scalar(n);
            std::memcpy(out + n * 16, f.moves(n) ? f.m : kStill, sizeof f.m);
            const float v[4] = {s, s, s, 1.0f};
            std::memcpy(out + (kPerKind + n) * 16, v, sizeof v);
            out[(2 * kPerKind + n) * 16] = s;
            const int i = f.integer(n);
            std::memcpy(out + (3 * kPerKind + n) * 16, &i, sizeof i);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainArrayCopy);

// Keeps the console output and remembers the median ratio of the GL runs and
// the time per iteration of the CPU-side runs.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name != "median") continue;
                const auto ratio = run.counters.find("ratio");
                if (ratio != run.counters.end())
                    figures[name.substr(0, name.find("/repeats:"))] = ratio->second.value;
            } else if (run.repetitions <= 1) {
                figures[name] = run.GetAdjustedRealTime();
            }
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
    const auto quarter = f.find("BM_DeferredAgainstRawGl/stride:4");
    const auto all = f.find("BM_DeferredAgainstRawGl/stride:1");
    if (quarter != f.end())
        std::printf("deferred / raw GL, 25%% of values changed = %.3f (target <= 0.8)\n", quarter->second);
    if (all != f.end()) std::printf("deferred / raw GL, all changed = %.3f (target <= 1.25)\n", all->second);
    const auto cpu = f.find("BM_DeferredCpuSide");
    const auto copy = f.find("BM_PlainArrayCopy");
    if (cpu != f.end() && copy != f.end() && copy->second > 0)
        std::printf("deferred (CPU side, half of the values changed) / plain array copy = %.2f\n",
                    cpu->second / copy->second);
    benchmark::Shutdown();
    return 0;
}
