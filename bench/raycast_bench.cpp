// Mesh ray casting: RayCaster::cast_ray_object (nearest hit, no sphere
// prefilter) on a 1M-triangle mesh under a moved, turned object, against a
// loop of glm::intersectRayTriangle over the same triangles already in world
// space, and against Embree building its BVH over the mesh and casting (what
// picking a mesh that changed costs with an acceleration structure). Embree's
// cast alone is printed for information. Ratios are printed as
// "name = value (target <= T)" after the Google Benchmark table.
#include "qvk/scene/mesh.h"
#include "qvk/scene/ray_caster.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/intersect.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kGrid = 708; // 708 x 708 quads: 1,002,528 triangles

struct Scene {
    qvk::Mesh* mesh = nullptr;
    std::vector<glm::vec3> world;        // three corners a triangle, in world space
    std::vector<float> positions;        // object space, three floats a vertex
    std::vector<std::uint32_t> indices;  // three a triangle
    qvk::Ray ray;
    RTCDevice device = nullptr;

    Scene() {
        mesh = new qvk::Mesh();
        const std::uint32_t side = kGrid + 1;
        mesh->set_vertex_alloc_params_num_vertices(std::uint64_t(side) * side);
        mesh->alloc_vertex_data();
        for (std::uint32_t j = 0; j < side; ++j)
            for (std::uint32_t i = 0; i < side; ++i) {
                // A gently waved sheet in the x-y plane, 10 units across.
                const float x = 10.0f * i / kGrid - 5.0f, y = 10.0f * j / kGrid - 5.0f;
                const float z = 0.2f * std::sin(x) * std::cos(y);
                mesh->set_vertex_position(j * side + i, qvk::vec4(x, y, z, 1.0f));
                positions.insert(positions.end(), {x, y, z});
            }
        mesh->alloc_face_data(std::uint64_t(kGrid) * kGrid * 2, true);
        std::uint64_t f = 0;
        for (std::uint32_t j = 0; j < kGrid; ++j)
            for (std::uint32_t i = 0; i < kGrid; ++i) {
                const std::uint32_t a = j * side + i, b = a + 1, c = a + side, d = c + 1;
                mesh->set_face_indexes(f++, a, b, d);
                mesh->set_face_indexes(f++, a, d, c);
                indices.insert(indices.end(), {a, b, d, a, d, c});
            }
        mesh->set_position(3.0f, -2.0f, 1.0f);
        mesh->set_orientation_euler_xyz(25.0f, -35.0f, 10.0f);
        mesh->bounding_volume_update(true);
        const glm::mat4 a = glm::make_mat4(mesh->get_absolute_transform().m);
        world.reserve(indices.size());
        for (std::uint32_t k : indices)
            world.push_back(glm::vec3(a * glm::vec4(positions[k * 3], positions[k * 3 + 1], positions[k * 3 + 2], 1)));
        // A ray towards a point near the far corner, so the nearest hit is
        // somewhere in the middle of the face list.
        const glm::vec3 target(a * glm::vec4(2.3f, 3.1f, 0.0f, 1.0f));
        const glm::vec3 origin = target + glm::vec3(a * glm::vec4(0.3f, -0.2f, 8.0f, 0.0f));
        const glm::vec3 dir = glm::normalize(target - origin);
        ray = qvk::Ray(qvk::vec4(origin.x, origin.y, origin.z, 1.0f), qvk::vec4(dir.x, dir.y, dir.z, 0.0f));
        device = rtcNewDevice(nullptr);
    }
    ~Scene() {
        rtcReleaseDevice(device);
        mesh->release(nullptr);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

float cast_ours(Scene& s) {
    qvk::RayCaster caster;
    qvk::RayObjectIntersection record;
    caster.cast_ray_object_v2(s.ray, s.mesh, record, false);
    return record.distance;
}

float cast_glm(Scene& s) {
    const glm::vec3 o(s.ray.origin.x, s.ray.origin.y, s.ray.origin.z);
    const glm::vec3 d(s.ray.direction.x, s.ray.direction.y, s.ray.direction.z);
    float best = 1e13f;
    for (std::size_t k = 0; k < s.world.size(); k += 3) {
        glm::vec2 bary;
        float t;
        if (glm::intersectRayTriangle(o, d, s.world[k], s.world[k + 1], s.world[k + 2], bary, t) && t > 0 && t < best)
            best = t;
    }
    return best;
}

RTCScene build_embree(Scene& s) {
    RTCScene rs = rtcNewScene(s.device);
    RTCGeometry geom = rtcNewGeometry(s.device, RTC_GEOMETRY_TYPE_TRIANGLE);
    const std::size_t vertices = s.positions.size() / 3, triangles = s.indices.size() / 3;
    auto* v = static_cast<float*>(
        rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), vertices));
    std::copy(s.positions.begin(), s.positions.end(), v);
    auto* ix = static_cast<unsigned*>(
        rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), triangles));
    std::copy(s.indices.begin(), s.indices.end(), ix);
    rtcCommitGeometry(geom);
    rtcAttachGeometry(rs, geom);
    rtcReleaseGeometry(geom);
    rtcCommitScene(rs);
    return rs;
}

// Embree casts in the mesh's own space, as ours does.
float cast_embree(Scene& s, RTCScene rs) {
    qvk::mat4 inv = s.mesh->get_absolute_transform();
    inv.inverse();
    const qvk::vec4 o = inv * s.ray.origin, d = inv * s.ray.direction;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh{};
    rh.ray.org_x = o.x, rh.ray.org_y = o.y, rh.ray.org_z = o.z;
    rh.ray.dir_x = d.x, rh.ray.dir_y = d.y, rh.ray.dir_z = d.z;
    rh.ray.tnear = 0.0f, rh.ray.tfar = 1e13f, rh.ray.mask = ~0u;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(rs, &context, &rh);
    return rh.ray.tfar;
}

float build_and_cast_embree(Scene& s) {
    RTCScene rs = build_embree(s);
    const float t = cast_embree(s, rs);
    rtcReleaseScene(rs);
    return t;
}

void BM_RayCaster(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(cast_ours(scene()));
}
void BM_GlmLoop(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(cast_glm(scene()));
}
void BM_EmbreeBuildAndCast(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(build_and_cast_embree(scene()));
}
void BM_EmbreeCast(benchmark::State& state) {
    RTCScene rs = build_embree(scene());
    for (auto _ : state)
        benchmark::DoNotOptimize(cast_embree(scene(), rs));
    rtcReleaseScene(rs);
}
BENCHMARK(BM_RayCaster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbreeBuildAndCast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbreeCast)->Unit(benchmark::kMicrosecond);

// Fastest of a few runs: the machine is shared, the minimum is the least noisy.
template <typename F> double best_seconds(F&& run, int runs = 9) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(run());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    scene(); // built once, outside every timing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    Scene& s = scene();
    const float ours_t = cast_ours(s), glm_t = cast_glm(s), embree_t = build_and_cast_embree(s);
    std::printf("hit distance ours / glm / embree = %.5f / %.5f / %.5f\n", ours_t, glm_t, embree_t);
    const double ours = best_seconds([&] { return cast_ours(s); });
    const double glm_loop = best_seconds([&] { return cast_glm(s); });
    const double embree = best_seconds([&] { return build_and_cast_embree(s); }, 5);
    RTCScene rs = build_embree(s);
    const double embree_cast = best_seconds([&] { return cast_embree(s, rs); }, 101);
    rtcReleaseScene(rs);
    std::printf("time cast_ray_object / glm intersectRayTriangle loop, 1M triangles = %.3f (%.2f / %.2f ms) "
                "(target <= 1.0)\n",
                ours / glm_loop, ours * 1e3, glm_loop * 1e3);
    std::printf("time cast_ray_object / embree build + cast, 1M triangles = %.3f (target <= 0.25)\n", ours / embree);
    std::printf("time embree cast alone, 1M triangles = %.1f us (for information)\n", embree_cast * 1e6);
    return 0;
}
