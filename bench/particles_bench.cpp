// One update of a 1,000,000-slot particle system (an emitter at steady
// state, gravity and a four-size action, packing into the drawing pool),
// against copying in the same run the bytes that update must read and write:
// the per-slot arrays of each pass and the packed vertices. Nothing can beat
// memory bandwidth here, so the copy is the bound.
// The ratio is printed as "name = value (target <= T)".
#include <benchmark/benchmark.h>

#include "qvk/math/math.h"
#include "qvk/objects/particle_system.h"
#include "qvk/scene/vertex_pool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace qvk;

namespace {

constexpr std::uint64_t kSlots = 1000000;
constexpr float kStep = 1.0f / 60.0f;

struct Bench {
    ParticleSystem* system = new ParticleSystem();
    explicit Bench(int kind) {
        system->add_ref();
        Math::srnd(7);
        system->initialize_v2(kSlots, kind);
        system->set_particle_lifetime(2.0f);
        ParticleEmitter* e = system->create_emitter();
        // Half the pool alive at steady state.
        e->set_particle_rate(kSlots / 2 / 2.0f);
        system->create_action()->set_gravity(0.0f, -9.81f, 0.0f);
        ParticleAction* sizes = system->create_action();
        sizes->set_action_type(PARTICLE_ACTION_TYPE_SIZE);
        for (float s : {1.0f, 2.0f, 3.0f, 4.0f}) sizes->add_size(s);
        for (int i = 0; i < 240; ++i) system->update(kStep);
    }
    ~Bench() { system->release(nullptr); }
    void update() { system->update(kStep); }
};

// The same bytes moved by memcpy: positions and velocities read and written
// (gravity), lives read and sizes written (sizes), lives read and written,
// positions read and the alive vertices written (packing).
struct Copy {
    int kind;
    std::uint64_t alive;
    std::vector<char> pos, pos2, vel, vel2, life, life2, size, packed, packed_src;
    Copy(int k, std::uint64_t n_alive) : kind(k), alive(n_alive) {
        const std::size_t v = kind == 3 ? 12 : 16;
        pos.assign(kSlots * v, 1), pos2.assign(kSlots * v, 0);
        vel.assign(kSlots * v, 1), vel2.assign(kSlots * v, 0);
        life.assign(kSlots * 4, 1), life2.assign(kSlots * 4, 0), size.assign(kSlots * 4, 0);
        const std::size_t out = kind == 3 ? 12 + 16 : 16;
        packed.assign(alive * out, 0), packed_src.assign(alive * out, 1);
    }
    void run() {
        std::memcpy(pos2.data(), pos.data(), pos.size());
        std::memcpy(vel2.data(), vel.data(), vel.size());
        std::memcpy(size.data(), life.data(), life.size());
        std::memcpy(life2.data(), life.data(), life.size());
        std::memcpy(packed.data(), packed_src.data(), packed.size());
        benchmark::ClobberMemory();
    }
};

Bench& bench(int kind) {
    static Bench b3(3), b4(4);
    return kind == 3 ? b3 : b4;
}

void BM_ParticleUpdate(benchmark::State& state) {
    Bench& b = bench(static_cast<int>(state.range(0)));
    for (auto _ : state) b.update();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSlots));
}
BENCHMARK(BM_ParticleUpdate)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ByteCopy(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    Copy c(kind, bench(kind).system->get_num_alive_particles());
    for (auto _ : state) c.run();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSlots));
}
BENCHMARK(BM_ByteCopy)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

template <class F> double seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fastest of interleaved rounds: the machine is shared.
double ratio(int kind) {
    Bench& b = bench(kind);
    Copy c(kind, b.system->get_num_alive_particles());
    double best[2] = {1e30, 1e30};
    for (int i = 0; i < 40; ++i) {
        best[0] = std::min(best[0], seconds([&] { b.update(); }));
        best[1] = std::min(best[1], seconds([&] { c.run(); }));
    }
    return best[0] / best[1];
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int kind : {3, 4})
        std::printf("particles 1,000,000 slots kind %d, update(1/60) / byte copy = %.3f (target <= 1.5)\n", kind,
                    ratio(kind));
    return 0;
}
