// Per-vertex lighting of a 100k-vertex mesh: the kernel's second form (given
// transform and light position) against the same formula written in glm over
// the same vertices, in one run. The first form, which walks the object's
// ancestors for every vertex, is printed beside it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "qvk/core/kernel.h"
#include "qvk/scene/light.h"
#include "qvk/scene/material.h"
#include "qvk/scene/mesh.h"

namespace {

constexpr std::uint64_t VERTICES = 100000;

// Holds one scene in two forms: the engine objects the kernel reads, and the arrays p, n and c
// with m and light_position for the glm version. Index i names the same vertex in both, so the two
// sides do the same work only while they are filled together.
struct Fixture {
    qvk::Object* root = new qvk::Object();
    qvk::Mesh* mesh = new qvk::Mesh();
    qvk::Light* light = new qvk::Light();
    qvk::Material* material = new qvk::Material();
    std::vector<glm::vec4> p, n, c;
    glm::mat4 m{1.0f};
    glm::vec3 light_position{0.0f};

    Fixture() {
        // The position is set on the parent and the mesh gets none of its own, so the mesh's place
        // comes through its ancestor.
        root->set_position(1, 2, 3);
        // The vertex count has to be set before the allocation, and the allocation has to come
        // before the setters in the loop below.
        mesh->set_vertex_alloc_params_num_vertices(VERTICES);
        mesh->alloc_vertex_data();
        for (std::uint64_t i = 0; i < VERTICES; ++i) {
            // t runs from 0 to about 100. At i = 0 the position is (5, 0, 0), the normal (1, 0, 0)
            // and the colour (0.5, 0.5, 0.25).
            const float t = static_cast<float>(i) * 0.001f;
            const glm::vec4 position(std::cos(t) * 5, std::sin(t * 0.7f) * 5, std::sin(t) * 5, 1);
            // cos(t) and sin(t) are never both zero, so the length is at least about 5 and the
            // normalisation cannot divide by zero. The w of 0 keeps the matrix's translation out
            // of the transformed normal.
            const glm::vec4 normal(glm::normalize(glm::vec3(position)), 0);
            const glm::vec4 color(0.5f + 0.5f * std::sin(t), 0.5f, 0.25f, 1);
            mesh->set_vertex_position(i, qvk::vec4(position.x, position.y, position.z, 1));
            mesh->set_vertex_normal(i, qvk::vec4(normal.x, normal.y, normal.z, 0));
            mesh->set_vertex_color(i, qvk::vec4(color.x, color.y, color.z, color.w));
            p.push_back(position), n.push_back(normal), c.push_back(color);
        }
        // Mesh and light join the root before their absolute transform and position are read
        // below; read earlier, the values kept for glm would lack the parent's part.
        root->add_child(mesh);
        light->set_position(3, 8, 2);
        light->set_radius(30);
        root->add_child(light);
        material->set_ambient(0.3f, 0.3f, 0.4f, 1);
        material->set_diffuse(0.9f, 0.7f, 0.5f, 1);
        m = glm::make_mat4(mesh->get_absolute_transform().m);
        const qvk::vec4 lp = light->get_absolute_position();
        light_position = glm::vec3(lp.x, lp.y, lp.z);
    }
};

// Built on the first call, which each benchmark makes ahead of its timed loop, and never
// destroyed.
Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

void BM_vertex_color_v2(benchmark::State& state) {
    Fixture& f = fixture();
    qvk::Kernel& kernel = qvk::Kernel::get();
    // Transform and light position are fetched once here, outside the timing, and handed to each
    // call.
    const qvk::mat4 m = f.mesh->get_absolute_transform();
    const qvk::vec4 lp = f.light->get_absolute_position();
    qvk::vec4 out;
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < VERTICES; ++i) {
            kernel.compute_object_vertex_color_v2(f.mesh, m, i, &out, f.material, f.light, lp, true);
            benchmark::DoNotOptimize(out);
        }
    }
}

void BM_vertex_color_v1(benchmark::State& state) {
    Fixture& f = fixture();
    qvk::Kernel& kernel = qvk::Kernel::get();
    qvk::vec4 out;
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < VERTICES; ++i) {
            kernel.compute_object_vertex_color(f.mesh, i, &out, f.material, f.light, true);
            benchmark::DoNotOptimize(out);
        }
    }
}

void BM_vertex_color_glm(benchmark::State& state) {
    Fixture& f = fixture();
    const qvk::vec4 la = f.light->get_ambient(), ld = f.light->get_diffuse();
    const qvk::vec4 ma = f.material->get_ambient(), md = f.material->get_diffuse();
    const glm::vec4 gla(la.x, la.y, la.z, la.w), gld(ld.x, ld.y, ld.z, ld.w);
    const glm::vec4 gma(ma.x, ma.y, ma.z, ma.w), gmd(md.x, md.y, md.z, md.w);
    const float radius = f.light->get_radius();
    glm::vec4 out;
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < VERTICES; ++i) {
            // d points from the light to the vertex, which is why the dot product below is
            // negated.
            const glm::vec3 d = glm::vec3(f.m * f.p[i]) - f.light_position;
            const float distance = glm::length(d);
            // Linear falloff: at radius 30, distance 15 gives 0.5 and distance 45 gives -0.5,
            // clamped to 0. A radius of 0 gives 0 without dividing.
            const float k = radius > 0 ? glm::clamp(1.0f - distance / radius, 0.0f, 1.0f) : 0.0f;
            const glm::vec3 nn = glm::normalize(glm::vec3(f.m * f.n[i]));
            const float facing = glm::max(0.0f, -glm::dot(d / distance, nn));
            out = glm::clamp((gmd * gld * facing + f.c[i] * gma * gla) * k, glm::vec4(0), glm::vec4(1));
            benchmark::DoNotOptimize(out);
        }
    }
}

// Repetitions, interleaved with the other benchmarks: the ratio takes the
// fastest of each, the one least disturbed by a busy machine.
#define QVK_LIGHTING_BENCH(fn)                                                                               \
    BENCHMARK(fn)                                                                                            \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Repetitions(5)                                                                                     \
        ->ComputeStatistics(                                                                                 \
            "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
QVK_LIGHTING_BENCH(BM_vertex_color_v2);
QVK_LIGHTING_BENCH(BM_vertex_color_glm);
QVK_LIGHTING_BENCH(BM_vertex_color_v1);

class TimeReporter : public benchmark::ConsoleReporter {
public:
    // Keys are bare function names, without the repetition suffix, so main can look them up
    // directly. The first single run fills an entry and the "min" aggregate then overwrites it;
    // the count check stops a later single run from replacing a value already there.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")
                times[name] = r.GetAdjustedCPUTime();
            else if (r.run_type == Run::RT_Iteration && !times.count(name))
                times[name] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    // A writable static array, because argv holds char* and the parser keeps no promise about
    // literals. It goes right after the program name, ahead of the user's own flags.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] yields 0 for a benchmark that was filtered out, and the checks below then skip
    // its ratio.
    const double glm_time = reporter.times["BM_vertex_color_glm"];
    // On a line of its own: the console reporter ends with a colour reset.
    std::printf("\n");
    if (glm_time > 0) {
        const double v2 = reporter.times["BM_vertex_color_v2"], v1 = reporter.times["BM_vertex_color_v1"];
        if (v2 > 0)
            std::printf("compute_object_vertex_color_v2 / glm = %.3f (target <= 1.2)\n", v2 / glm_time);
        if (v1 > 0) std::printf("compute_object_vertex_color / glm = %.3f\n", v1 / glm_time);
    }
    benchmark::Shutdown();
    return 0;
}
