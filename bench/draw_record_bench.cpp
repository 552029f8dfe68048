// Recording the draw of 10,000 meshes under 100 plain objects through a
// renderer that keeps only the program, the matrices and the viewport,
// against a hand loop that computes the same matrices with glm, stores them
// with the same GpuProgramData setters and makes the same renderer calls.
// The ratio is printed as "name = value (target <= T)".
#include <benchmark/benchmark.h>

#include "qvk/gpu/gpu_program_data.h"
#include "qvk/gpu/renderer.h"
#include "qvk/scene/mesh.h"
#include "qvk/scene/object.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <type_traits>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

using namespace qvk;

namespace {

constexpr int kGroups = 100;
constexpr int kMeshesPerGroup = 100;

template <class T> T noop_answer() {
    if constexpr (std::is_void_v<T>)
        return;
    else
        return T{};
}

// Every operation the interface leaves open does nothing and answers "not done".
class NoopRenderer : public Renderer {
public:
#define QVK_BENCH_NOOP(result, name, ...)                                                                    \
    result name(QVK_RENDERER_TYPES(__VA_ARGS__)) override { return noop_answer<result>(); }
#define QVK_RENDERER_OP(position, result, name, body, ...)                                                   \
    QVK_RENDERER_IF_PURE_##body(QVK_BENCH_NOOP, result, name __VA_OPT__(, ) __VA_ARGS__)
#include "qvk/gpu/renderer_operations.h"
#undef QVK_RENDERER_OP
#undef QVK_BENCH_NOOP
};

// Keeps the program, the matrices and the viewport.
class KeepingRenderer : public NoopRenderer {
public:
    KeepingRenderer() { set_api_type(QVK_API3D_OPENGL); }
    bool set_projection_matrix(const mat4& m, bool) override { return projection = m, true; }
    const float* get_projection_matrix() override { return projection.m; }
    bool set_view_matrix(const mat4& m, bool) override { return view = m, true; }
    const float* get_view_matrix() override { return view.m; }
    const int* get_viewport_ptr() override { return viewport; }
    bool gpu_program_bind(GpuProgramData* p) override { return current = p, true; }
    GpuProgramData* gpu_program_get_current() override { return current; }

    mat4 projection, view;
    int viewport[4] = {0, 0, 1280, 720};
    GpuProgramData* current = nullptr;
};

struct Scene {
    KeepingRenderer renderer;
    GpuProgramData program;
    std::vector<Object*> groups;
    std::vector<Mesh*> meshes;
    std::vector<int> group_of;

    Scene() {
        const glm::mat4 p = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, 500.0f);
        const glm::mat4 v = glm::lookAt(glm::vec3(0, 30, 80), glm::vec3(0), glm::vec3(0, 1, 0));
        renderer.set_projection_matrix(mat4(glm::value_ptr(p)), false);
        renderer.set_view_matrix(mat4(glm::value_ptr(v)), false);
        renderer.gpu_program_bind(&program);
        for (int g = 0; g < kGroups; ++g) {
            auto* group = new Object();
            group->set_position(static_cast<float>(g % 10) * 10.0f, 0.0f, static_cast<float>(g / 10) * 10.0f);
            for (int k = 0; k < kMeshesPerGroup; ++k) {
                auto* mesh = new Mesh();
                mesh->set_vertex_alloc_params_num_vertices(3);
                mesh->alloc_vertex_data();
                mesh->alloc_face_data(1, false);
                mesh->set_position(static_cast<float>(k % 10), static_cast<float>(k / 10), 0.0f);
                group->add_child(mesh);
                meshes.push_back(mesh);
                group_of.push_back(g);
            }
            groups.push_back(group);
        }
    }
    ~Scene() {
        for (Object* g : groups)
            g->release(nullptr);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void draw_meshes(Scene& s) {
    for (Mesh* m : s.meshes)
        m->render(&s.renderer, nullptr);
}

// What the mesh does per draw, written out: matrices by glm from the same
// local transforms (read where the objects keep them, so that both loops
// touch the same memory), the same setters, the same renderer calls.
void draw_by_hand(Scene& s) {
    Renderer& r = s.renderer;
    for (std::size_t i = 0; i < s.meshes.size(); ++i) {
        GeometryCore* store = s.meshes[i]->get_data();
        GpuProgramData* program = r.gpu_program_get_current();
        Object* group = s.groups[static_cast<std::size_t>(s.group_of[i])];
        const glm::mat4 m = glm::make_mat4(group->get_transform_float_ptr()) *
                            glm::make_mat4(s.meshes[i]->get_transform_float_ptr());
        const glm::mat4 p = glm::make_mat4(r.get_projection_matrix());
        const glm::mat4 v = glm::make_mat4(r.get_view_matrix());
        const glm::mat4 mv = v * m;
        program->set_uniform_4x4f(program->get_model_view_projection_matrix_uniform_name(),
                                  glm::value_ptr(p * mv));
        program->set_uniform_4x4f(program->get_model_matrix_uniform_name(), glm::value_ptr(m));
        program->set_uniform_4x4f(program->get_model_view_matrix_uniform_name(), glm::value_ptr(mv));
        program->set_uniform_4x4f(program->get_view_matrix_uniform_name(), glm::value_ptr(v));
        program->set_uniform_4x4f(program->get_projection_matrix_uniform_name(), glm::value_ptr(p));
        program->set_uniform_4x4f(program->get_view_projection_matrix_uniform_name(), glm::value_ptr(p * v));
        const int* vp = r.get_viewport_ptr();
        program->set_uniform_4f(program->get_viewport_uniform_name(), static_cast<float>(vp[0]),
                                static_cast<float>(vp[1]), static_cast<float>(vp[2]),
                                static_cast<float>(vp[3]));
        r.gpu_program_bind_uniforms(program);
        r.gpu_program_get_current();
        r.geometry_alloc_buffers(nullptr, store);
        r.geometry_update_buffers(store);
        r.geometry_bind(store);
        r.geometry_draw(store);
        r.geometry_unbind(store);
    }
}

void BM_MeshRender(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state)
        draw_meshes(s);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.meshes.size()));
}
BENCHMARK(BM_MeshRender)->Unit(benchmark::kMillisecond);

void BM_HandLoop(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state)
        draw_by_hand(s);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.meshes.size()));
}
BENCHMARK(BM_HandLoop)->Unit(benchmark::kMillisecond);

// Fastest of many rounds, the two loops taking turns: the machine is shared,
// and the minimum of interleaved runs is the least noisy comparison.
std::pair<double, double> best_seconds() {
    double best[2] = {1e30, 1e30};
    void (*const draws[2])(Scene&) = {draw_meshes, draw_by_hand};
    for (int i = 0; i < 60; ++i)
        for (int k = 0; k < 2; ++k) {
            const auto start = std::chrono::steady_clock::now();
            draws[k](scene());
            best[k] = std::min(
                best[k], std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    return {best[0], best[1]};
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto [ours, hand] = best_seconds();
    std::printf("draw record 10,000 meshes, Mesh::render / hand loop = %.3f (target <= 1.10)\n", ours / hand);
    return 0;
}
