// Setting and flushing 64 deferred uniforms of mixed kinds per draw, against
// writing the same values into a plain array. Half of the values move every
// frame, as the matrices of a moving object do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvk/gpu/gpu_program_data.h"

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

// Stands for the API calls: copies what is sent, as a driver would.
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

struct Frame {
    float m[16];
    float t = 0;
    void advance() {
        t += 1.0f;
        for (int k = 0; k < 16; ++k)
            m[k] = t + static_cast<float>(k);
    }
};

void set_all(GpuProgramData& d, const std::vector<std::string>& names, const Frame& f) {
    for (int n = 0; n < kPerKind; ++n) {
        // Even slots move, odd slots keep their value.
        const float s = (n & 1) ? 1.0f : f.t;
        d.set_uniform_4x4f(names[n].c_str(), f.m);
        d.set_uniform_4f(names[kPerKind + n].c_str(), s, s, s, 1.0f);
        d.set_uniform_1f(names[2 * kPerKind + n].c_str(), s);
        d.set_uniform_1i(names[3 * kPerKind + n].c_str(), n);
    }
}

void BM_DeferredUniforms(benchmark::State& state) {
    const auto names = make_names();
    GpuProgramData d;
    CopySink sink;
    Frame f;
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
BENCHMARK(BM_DeferredUniforms);

// The same values written into a plain array, no names, no records.
void BM_PlainArrayCopy(benchmark::State& state) {
    float out[64 * 16];
    Frame f;
    for (auto _ : state) {
        f.advance();
        for (int n = 0; n < kPerKind; ++n) {
            const float s = (n & 1) ? 1.0f : f.t;
            std::memcpy(out + n * 16, f.m, sizeof f.m);
            const float v[4] = {s, s, s, 1.0f};
            std::memcpy(out + (kPerKind + n) * 16, v, sizeof v);
            out[(2 * kPerKind + n) * 16] = s;
            std::memcpy(out + (3 * kPerKind + n) * 16, &n, sizeof n);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainArrayCopy);

} // namespace

BENCHMARK_MAIN();
