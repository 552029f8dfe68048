// Picking rays, mesh casts and projections against glm's unProject,
// intersectRayTriangle and project.
#include "qvk/scene/ray_caster.h"

#include "qvk/scene/camera.h"
#include "qvk/scene/light.h"
#include "qvk/scene/mesh.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/intersect.hpp>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace qvk;

namespace {

// make_mat4 reads sixteen consecutive floats in glm's column-major order, so the comparisons below
// hold only while m.m uses that same layout; nothing is transposed here.
glm::mat4 to_glm(const mat4& m) {
    return glm::make_mat4(m.m);
}

// Drops w, so near3 can't notice a wrong w; tests that care about it check it separately.
glm::vec3 g(const vec4& v) {
    return {v.x, v.y, v.z};
}

::testing::AssertionResult near3(const vec4& a, const glm::vec3& e, float tolerance) {
    // The tolerance bounds the length of the difference vector, not each component. A NaN in
    // either point makes the comparison false and so counts as a failure.
    if (glm::length(g(a) - e) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << e.x
                                         << ", " << e.y << ", " << e.z << ")";
}

// Meshes are given up through release rather than delete, so unique_ptr needs this deleter. It is
// not called for an empty pointer.
struct MeshDeleter {
    void operator()(Mesh* m) const {
        m->release(nullptr);
    }
};
using MeshPtr = std::unique_ptr<Mesh, MeshDeleter>;

// A mesh of the given triangles (three corners each), 32-bit faces.
MeshPtr make_mesh(const std::vector<std::array<glm::vec3, 3>>& triangles) {
    MeshPtr m(new Mesh());
    // Corners are never shared between triangles: corner c of face f is vertex f * 3 + c, so 300
    // triangles take 900 vertices. The count has to be set before the vertex data is allocated.
    m->set_vertex_alloc_params_num_vertices(triangles.size() * 3);
    EXPECT_TRUE(m->alloc_vertex_data());
    EXPECT_TRUE(m->alloc_face_data(triangles.size(), true));
    for (std::uint32_t f = 0; f < triangles.size(); ++f) {
        for (std::uint32_t c = 0; c < 3; ++c) {
            const glm::vec3& p = triangles[f][c];
            m->set_vertex_position(f * 3 + c, vec4(p.x, p.y, p.z, 1.0f));
        }
        // Face f is triangles[f], which lets the tests compare a record's face_index directly with
        // a position in the input list.
        m->set_face_indexes(f, f * 3, f * 3 + 1, f * 3 + 2);
    }
    // The bounds depend on the positions just written, so this comes last. Tests that move the
    // mesh afterwards and want current bounds run it again.
    m->bounding_volume_update(true);
    return m;
}

// A camera away from the origin, turned so that no axis lines up with the view.
void place_camera(Camera& camera) {
    // The viewport starts at (10, 20) rather than (0, 0), so a ray or projection that ignores the
    // viewport's offset gives a wrong result.
    camera.set_viewport(10, 20, 800, 600);
    camera.set_position(3.0f, 2.0f, 9.0f);
    camera.set_lookat(vec4(-1.0f, 0.5f, 0.0f, 1.0f));
}

// glm's window space has rows growing upwards from the viewport's bottom.
glm::vec3 window(const Camera& camera, int x, int y, float depth) {
    const Viewport vp = camera.get_viewport();
    // Only y is flipped, because glm_viewport already hands glm the x offset. With the 800 x 600
    // viewport at (10, 20), y = 20 becomes 620, the top edge, and y = 320 stays 320, the middle.
    return {static_cast<float>(x), static_cast<float>(vp.y + vp.height - (y - vp.y)), depth};
}

glm::vec4 glm_viewport(const Camera& camera) {
    const Viewport vp = camera.get_viewport();
    return {vp.x, vp.y, vp.width, vp.height};
}

} // namespace

// --- picking rays ---------------------------------------------------------------------------------

TEST(RayCaster, PerspectiveRayRunsFromTheNearToTheFarPointOfGlmUnproject) {
    Camera camera;
    camera.build_projection_persp(50.0f, 800.0f / 600.0f, 0.5f, 200.0f, true);
    place_camera(camera);
    const glm::mat4 view = to_glm(camera.get_view_matrix()), proj = to_glm(camera.get_projection_matrix());
    RayCaster caster;
    // (410, 320) is the viewport's centre, 10 + 400 and 20 + 300; (10, 20) is its first pixel and
    // (809, 619) its last.
    for (auto [x, y] : std::vector<std::array<int, 2>>{{410, 320}, {10, 20}, {809, 619}, {123, 456}}) {
        Ray ray;
        ASSERT_TRUE(caster.get_ray(&camera, x, y, ray));
        // Depth 0 unprojects to the near plane and depth 1 to the far plane. The ray is thus
        // expected to start on the near plane, not at the eye.
        const glm::vec3 n = glm::unProject(window(camera, x, y, 0.0f), view, proj, glm_viewport(camera));
        const glm::vec3 f = glm::unProject(window(camera, x, y, 1.0f), view, proj, glm_viewport(camera));
        EXPECT_TRUE(near3(ray.origin, n, 1e-3f)) << x << ", " << y;
        EXPECT_TRUE(near3(ray.direction, glm::normalize(f - n), 1e-3f)) << x << ", " << y;
    }
}

// Under an orthographic projection the rays are parallel and only the origin changes with the
// pixel. Pixel (10, 20), for instance, starts at the corner x = -8, y = 6 of the view volume,
// which must then be carried into world space by the camera's position and turn.
TEST(RayCaster, OrthographicRayFollowsTheMovedAndTurnedCamera) {
    Camera camera;
    camera.build_projection_ortho(-8.0f, 8.0f, -6.0f, 6.0f, 1.0f, 100.0f, true);
    place_camera(camera);
    const glm::mat4 view = to_glm(camera.get_view_matrix()), proj = to_glm(camera.get_projection_matrix());
    RayCaster caster;
    for (auto [x, y] : std::vector<std::array<int, 2>>{{410, 320}, {10, 20}, {700, 100}}) {
        Ray ray;
        ASSERT_TRUE(caster.get_ray_ortho_cam(&camera, x, y, ray));
        const glm::vec3 n = glm::unProject(window(camera, x, y, 0.0f), view, proj, glm_viewport(camera));
        const glm::vec3 f = glm::unProject(window(camera, x, y, 1.0f), view, proj, glm_viewport(camera));
        EXPECT_TRUE(near3(ray.origin, n, 1e-3f)) << x << ", " << y;
        EXPECT_TRUE(near3(ray.direction, glm::normalize(f - n), 1e-4f)) << x << ", " << y;
        // A direction needs w = 0 so that a matrix's translation leaves it alone; near3 does not
        // look at w.
        EXPECT_EQ(ray.direction.w, 0.0f);
    }
}

TEST(RayCaster, RaysRefuseANullCameraAndViewportsTooSmallToHalve) {
    RayCaster caster;
    Ray ray;
    EXPECT_FALSE(caster.get_ray(nullptr, 0, 0, ray));
    EXPECT_FALSE(caster.get_ray_ortho_cam(nullptr, 0, 0, ray));
    Camera camera;
    // In integer division 1 / 2 is 0, so a single side of 1 is enough to leave no half size to
    // work with, even when the other side is fine.
    for (auto [w, h] : std::vector<std::array<int, 2>>{{1, 600}, {800, 1}, {0, 0}}) {
        camera.set_viewport(0, 0, w, h);
        EXPECT_FALSE(caster.get_ray(&camera, 0, 0, ray)) << w << " x " << h;
    }
    camera.set_viewport(0, 0, 0, 10);
    EXPECT_FALSE(caster.get_ray_ortho_cam(&camera, 0, 0, ray));
    // An odd width halves to 400: pixel 400 is the centre column.
    camera.build_projection_persp(60.0f, 1.0f, 1.0f, 100.0f, true);
    camera.set_position(0, 0, 0);
    camera.set_lookat(vec4(0, 0, -1, 1));
    camera.set_viewport(0, 0, 801, 600);
    // Column 400 minus the halved width 400 is 0, and row 300 is half of 600, so the ray must run
    // straight along the view direction, -z. Halving 801 to 400.5 would tilt x slightly.
    ASSERT_TRUE(caster.get_ray(&camera, 400, 300, ray));
    EXPECT_NEAR(ray.direction.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ray.direction.z, -1.0f, 1e-6f);
}

// --- mesh casts -----------------------------------------------------------------------------------

TEST(RayCaster, NearestHitUnderAMovedTurnedScaledObjectMatchesGlm) {
    // The fixed seed repeats the same triangles and rays on each run, so a failing ray number can
    // be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    std::vector<std::array<glm::vec3, 3>> triangles;
    for (int i = 0; i < 300; ++i) {
        const glm::vec3 c(u(rng), u(rng), u(rng));
        // The constant 0.3 and 0.2 components keep both edges leaving c from shrinking to zero
        // length.
        triangles.push_back({c, c + glm::vec3(u(rng), u(rng), 0.3f), c + glm::vec3(0.2f, u(rng), u(rng))});
    }
    MeshPtr mesh = make_mesh(triangles);
    mesh->set_position(4.0f, -1.0f, 2.0f);
    mesh->set_orientation_euler_xyz(30.0f, -50.0f, 15.0f);
    // The scale differs per axis, so lengths measured in the mesh's own space are not world
    // lengths. The distance in the record must still come out in world units.
    mesh->set_scale(1.5f, 0.75f, 2.0f);
    mesh->bounding_volume_update(true);
    const glm::mat4 a = to_glm(mesh->get_absolute_transform());

    RayCaster caster;
    int hits = 0;
    for (int r = 0; r < 40; ++r) {
        // Rays start at z = 12 and aim at the plane z = 2, around the mesh's position (4, -1, 2),
        // so they head into the cloud of triangles.
        const glm::vec3 origin(4.0f + u(rng), -1.0f + u(rng), 12.0f);
        const glm::vec3 target(4.0f + u(rng), -1.0f + u(rng), 2.0f);
        const glm::vec3 dir = glm::normalize(target - origin);
        float best = RayCaster::kNoHit;
        std::uint64_t best_face = 0;
        // The reference answer tests each face without bounds or shortcuts. It moves the corners
        // into world space and leaves the ray alone, so with a unit direction t is already the
        // world distance.
        for (std::size_t f = 0; f < triangles.size(); ++f) {
            glm::vec3 w[3];
            for (int c = 0; c < 3; ++c)
                w[c] = glm::vec3(a * glm::vec4(triangles[f][c], 1.0f));
            glm::vec2 bary;
            float t = 0.0f;
            // glm can report a plane crossing behind the origin with a negative t, hence the extra
            // t > 0. The strict t < best keeps the lower face index on a tie.
            if (glm::intersectRayTriangle(origin, dir, w[0], w[1], w[2], bary, t) && t > 0.0f && t < best)
                best = t, best_face = f;
        }
        RayObjectIntersection record;
        const bool hit =
            caster.cast_ray_object_v2(Ray(vec4(origin.x, origin.y, origin.z, 1), vec4(dir.x, dir.y, dir.z, 0)),
                                      mesh.get(), record, false);
        // best stays at kNoHit when no face was met, so this demands agreement on misses as well
        // as on hits.
        ASSERT_EQ(hit, best < RayCaster::kNoHit) << "ray " << r;
        EXPECT_EQ(record.intersected, hit);
        if (!hit) {
            EXPECT_EQ(record.distance, RayCaster::kNoHit);
            continue;
        }
        ++hits;
        EXPECT_EQ(record.face_index, best_face) << "ray " << r;
        // This tolerance grows with the distance: a hit 10 units away may be off by 0.01.
        EXPECT_NEAR(record.distance, best, 1e-3f * best) << "ray " << r;
        EXPECT_TRUE(near3(record.hit_point, origin + best * dir, 1e-2f)) << "ray " << r;
        EXPECT_EQ(record.mesh, mesh.get());
    }
    // Without this floor the test could pass with nearly all rays missing and the face, distance
    // and point checks hardly ever run.
    EXPECT_GT(hits, 10) << "the rays should mostly meet the cloud of triangles";
}

TEST(RayCaster, FirstHitsTailsAndBrokenFacesMatchAPlainLoop) {
    // A stack of 303 unit triangles across the z axis in random order and
    // winding (not a multiple of four), one face naming a vertex that does not exist.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> z(-50.0f, 50.0f);
    std::vector<std::array<glm::vec3, 3>> triangles;
    // 303 is 4 * 75 + 3, so a scan that takes four faces at a time has three left over at the end.
    for (int i = 0; i < 303; ++i) {
        const float h = z(rng);
        std::array<glm::vec3, 3> t{glm::vec3(-1, -1, h), glm::vec3(1, -1, h), glm::vec3(0, 1, h)};
        // Swapping two corners reverses the winding of every third triangle, so a cast that drops
        // back faces would disagree with the reference.
        if (i % 3 == 0) std::swap(t[1], t[2]);
        triangles.push_back(t);
    }
    MeshPtr mesh = make_mesh(triangles);
    const std::uint64_t broken = 6;
    // The mesh has 303 * 3 = 909 vertices, so index 2^30 is far out of range. The cast must pass
    // over this face and still report the right index for the faces after it. The 32-bit faces
    // from make_mesh are needed to hold such a value.
    mesh->get_mesh_data()->get_faces_u32()[broken].b = 1u << 30;
    mesh->set_position(0.5f, -0.25f, 2.0f);
    mesh->set_orientation_euler_xyz(10.0f, 20.0f, 0.0f);
    mesh->bounding_volume_update(true);
    const glm::mat4 a = to_glm(mesh->get_absolute_transform());
    // The local point (0.1, 0.2, 0) sits inside the stack: at y = 0.2 each triangle spans x from
    // -0.4 to 0.4, so those with positive h lie ahead and those with negative h behind. Using w =
    // 1 here moves the point, while w = 0 for the direction leaves the translation out.
    const glm::vec3 origin(glm::vec3(a * glm::vec4(0.1f, 0.2f, 0.0f, 1.0f)));
    const glm::vec3 dir = glm::normalize(glm::vec3(a * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f)));
    RayCaster caster;
    for (bool first : {false, true}) {
        float best = RayCaster::kNoHit;
        std::uint64_t face = 0;
        for (std::size_t f = 0; f < triangles.size(); ++f) {
            if (f == broken) continue;
            glm::vec3 w[3];
            for (int c = 0; c < 3; ++c)
                w[c] = glm::vec3(a * glm::vec4(triangles[f][c], 1.0f));
            glm::vec2 bary;
            float t = 0.0f;
            // glm culls nothing here: it tests both windings.
            if (!glm::intersectRayTriangle(origin, dir, w[0], w[1], w[2], bary, t) || !(t > 0.0f)) continue;
            if (t < best) best = t, face = f;
            // Stopping at the first accepted face gives the lowest index that is hit, which need
            // not be the nearest. That is the answer first_hit_only has to match.
            if (first) break;
        }
        ASSERT_LT(best, RayCaster::kNoHit);
        RayObjectIntersection record;
        // The mode is an input carried in the record, so it has to be set before the cast.
        record.first_hit_only = first;
        ASSERT_TRUE(caster.cast_ray_object_v2(Ray(vec4(origin.x, origin.y, origin.z, 1), vec4(dir.x, dir.y, dir.z, 0)),
                                              mesh.get(), record, false));
        EXPECT_EQ(record.face_index, face) << (first ? "first hit" : "nearest");
        EXPECT_NEAR(record.distance, best, 1e-3f) << (first ? "first hit" : "nearest");
    }
}

TEST(RayCaster, RecordRulesOfTheScan) {
    // Two triangles across the -z ray from (0, 0, 10): the first listed at z = 5
    // (distance 5), the second at z = 7 (distance 3); one behind the origin.
    auto tri = [](float z) {
        return std::array<glm::vec3, 3>{glm::vec3(-1, -1, z), glm::vec3(1, -1, z), glm::vec3(0, 1, z)};
    };
    // From z = 10 looking down -z, the third triangle at z = 12 is at distance -2, so neither mode
    // may report it.
    MeshPtr mesh = make_mesh({tri(5.0f), tri(7.0f), tri(12.0f)});
    const Ray down(vec4(0, 0, 10, 1), vec4(0, 0, -1, 0));
    RayCaster caster;

    RayObjectIntersection nearest;
    ASSERT_TRUE(caster.cast_ray_object(down, mesh.get(), nearest));
    // Face 1 wins although face 0 is listed earlier: 10 - 7 = 3 is less than 10 - 5 = 5. The hit
    // point is then z = 10 - 3 = 7.
    EXPECT_EQ(nearest.face_index, 1u);
    EXPECT_FLOAT_EQ(nearest.distance, 3.0f);
    EXPECT_FLOAT_EQ(nearest.hit_point.z, 7.0f);
    EXPECT_EQ(nearest.hit_point.w, 1.0f);

    RayObjectIntersection first;
    first.first_hit_only = true;
    ASSERT_TRUE(caster.cast_ray_object(down, mesh.get(), first));
    // The same ray now keeps face 0 at distance 5, because list order decides and the nearer face
    // 1 is not considered.
    EXPECT_EQ(first.face_index, 0u);
    EXPECT_FLOAT_EQ(first.distance, 5.0f);

    // Every triangle lies behind this ray's origin.
    RayObjectIntersection behind;
    // Looking along +z from 13, the triangles are at distances -8, -6 and -1. With none ahead, the
    // scan still ends by leaving kNoHit in the record.
    EXPECT_FALSE(caster.cast_ray_object_v2(Ray(vec4(0, 0, 13, 1), vec4(0, 0, 1, 0)), mesh.get(), behind, false));
    EXPECT_EQ(behind.distance, RayCaster::kNoHit);

    // Missing the sphere: nothing scanned, distance and face left alone.
    RayObjectIntersection missed;
    // The fields are loaded with recognisable values so that the checks can tell a field left
    // alone from one that was reset.
    missed.distance = 42.0f, missed.face_index = 9, missed.intersected = true;
    const Ray aside(vec4(50, 50, 10, 1), vec4(0, 0, -1, 0));
    EXPECT_FALSE(caster.cast_ray_object(aside, mesh.get(), missed));
    EXPECT_FALSE(missed.intersected);
    EXPECT_EQ(missed.distance, 42.0f);
    EXPECT_EQ(missed.face_index, 9u);
    // The same miss through this call resets the distance to kNoHit, where cast_ray_object kept
    // 42. Callers should therefore test the return value or intersected rather than rely on the
    // distance alone.
    EXPECT_FALSE(caster.cast_ray_object_v2(aside, mesh.get(), missed, false));
    EXPECT_EQ(missed.distance, RayCaster::kNoHit);

    // A raw index list (strip mode) names no triangles to cast against.
    MeshPtr strip(new Mesh());
    strip->set_vertex_alloc_params_num_vertices(3);
    ASSERT_TRUE(strip->alloc_vertex_data());
    ASSERT_TRUE(strip->alloc_face_data_v2(3, MESH_FACE_TRIANGLE_TYPE_STRIP));
    RayObjectIntersection raw;
    raw.distance = 7.0f;
    // The refusal comes before anything is written to the distance, so 7 survives instead of
    // becoming kNoHit.
    EXPECT_FALSE(caster.cast_ray_object_v2(down, strip.get(), raw, false));
    EXPECT_EQ(raw.distance, 7.0f);

    // Not a mesh: false, record untouched.
    Light light;
    RayObjectIntersection untouched;
    untouched.distance = 7.0f;
    EXPECT_FALSE(caster.cast_ray_object(down, &light, untouched));
    EXPECT_FALSE(caster.cast_ray_object(down, nullptr, untouched));
    EXPECT_EQ(untouched.distance, 7.0f);
}

TEST(RayCaster, SingularTransformFallsBackToMovingTheCorners) {
    // Flattened along z: the transform has no inverse, the triangle still stands in the plane z = 3.
    MeshPtr mesh = make_mesh({{glm::vec3(-1, -1, 4), glm::vec3(1, -1, 4), glm::vec3(0, 1, 4)}});
    // A zero z scale makes the determinant zero, so the ray can't be taken into the mesh's own
    // space. Moving the corners instead gives z = 4 * 0 + 3 = 3, and the ray from z = 10 travels
    // 7.
    mesh->set_scale(2.0f, 2.0f, 0.0f);
    mesh->set_position(0.0f, 0.0f, 3.0f);
    RayCaster caster;
    RayObjectIntersection record;
    // The doubled triangle has corners (-2, -2), (2, -2) and (0, 2), so at y = 0 it spans x from
    // -1 to 1 and the ray at x = 0.5 falls inside.
    ASSERT_TRUE(caster.cast_ray_object_v2(Ray(vec4(0.5f, 0, 10, 1), vec4(0, 0, -1, 0)), mesh.get(), record, false));
    EXPECT_FLOAT_EQ(record.distance, 7.0f);
    EXPECT_FLOAT_EQ(record.hit_point.x, 0.5f);
}

// Runs the whole path of a mouse pick for both projections: a mesh centre is projected to a pixel,
// the pixel becomes a ray, and the ray cast against each mesh must find that same mesh.
TEST(RayCaster, PickingASmallSceneThroughAMovedTurnedCamera) {
    std::vector<MeshPtr> meshes;
    const std::vector<glm::vec3> places{{-3, 0, 0}, {0, 1, -2}, {3, -1, 1}};
    for (const glm::vec3& p : places) {
        // A unit quad facing +z, centred on the mesh's origin.
        MeshPtr m = make_mesh({{glm::vec3(-0.5f, -0.5f, 0), glm::vec3(0.5f, -0.5f, 0), glm::vec3(0.5f, 0.5f, 0)},
                               {glm::vec3(-0.5f, -0.5f, 0), glm::vec3(0.5f, 0.5f, 0), glm::vec3(-0.5f, 0.5f, 0)}});
        m->set_position(p.x, p.y, p.z);
        m->set_orientation_euler_xyz(0.0f, 20.0f, 0.0f);
        m->bounding_volume_update(true);
        meshes.push_back(std::move(m));
    }
    for (bool ortho : {false, true}) {
        Camera camera;
        if (ortho)
            camera.build_projection_ortho(-8.0f, 8.0f, -6.0f, 6.0f, 0.5f, 100.0f, true);
        else
            camera.build_projection_persp(60.0f, 800.0f / 600.0f, 0.5f, 100.0f, true);
        place_camera(camera);
        const glm::mat4 view = to_glm(camera.get_view_matrix()), proj = to_glm(camera.get_projection_matrix());
        RayCaster caster;
        for (std::size_t k = 0; k < meshes.size(); ++k) {
            // The aim is the quad's centre, which lies on the diagonal shared by its two
            // triangles. Either face may be hit, so only the mesh is compared later.
            const glm::vec3 w = glm::project(places[k], view, proj, glm_viewport(camera));
            const Viewport vp = camera.get_viewport();
            const int x = static_cast<int>(std::lround(w.x));
            // Undoes the flip made by window, turning glm's upward y into a downward pixel row:
            // 620 becomes 20. Rounding moves the aim by at most half a pixel, well inside the
            // quad.
            const int y = vp.y + vp.height - (static_cast<int>(std::lround(w.y)) - vp.y);
            Ray ray;
            ASSERT_TRUE(ortho ? caster.get_ray_ortho_cam(&camera, x, y, ray) : caster.get_ray(&camera, x, y, ray));
            Mesh* picked = nullptr;
            float best = RayCaster::kNoHit;
            for (const MeshPtr& m : meshes) {
                // Each mesh gets a fresh record, so a result from the previous mesh can't leak
                // into this one. The nearest hit over all meshes is kept in best and picked.
                RayObjectIntersection record;
                if (caster.cast_ray_object(ray, m.get(), record) && record.distance < best)
                    best = record.distance, picked = record.mesh;
            }
            EXPECT_EQ(picked, meshes[k].get()) << (ortho ? "ortho" : "perspective") << " mesh " << k;
        }
    }
}

// --- projection -----------------------------------------------------------------------------------

TEST(RayCaster, ProjectionOfAnObjectMatchesGlmProject) {
    Camera camera;
    camera.build_projection_persp(55.0f, 800.0f / 600.0f, 0.5f, 100.0f, true);
    place_camera(camera);
    // Moved and turned: its position must count once.
    MeshPtr object(new Mesh());
    object->set_position(1.0f, 1.5f, -1.0f);
    object->set_orientation_euler_xyz(0.0f, 40.0f, 10.0f);
    const glm::mat4 view = to_glm(camera.get_view_matrix()), proj = to_glm(camera.get_projection_matrix());
    RayCaster caster;
    {
        // The expected point uses the world position with the view matrix alone. If the object's
        // translation were applied twice, the result would land elsewhere.
        const glm::vec3 e = glm::project(glm::vec3(1.0f, 1.5f, -1.0f), view, proj, glm_viewport(camera));
        // w starts at 7 to show that the call writes x, y and z and leaves w as it was.
        vec4 out(0, 0, 0, 7.0f);
        ASSERT_TRUE(caster.project_object_position_into_viewport(&camera, object.get(), out));
        EXPECT_NEAR(out.x, e.x, 1e-2f);
        // y is compared with glm's value without a flip, so projected rows grow upwards, unlike
        // the pixel rows that get_ray takes. Feeding out.y back into a pick needs the conversion
        // used in the picking test.
        EXPECT_NEAR(out.y, e.y, 1e-2f);
        EXPECT_NEAR(out.z, e.z, 1e-4f);
        EXPECT_EQ(out.w, 7.0f);
    }

    vec4 out;
    const glm::vec3 p(0.3f, -0.7f, 2.0f);
    // This form takes the matrices, viewport and point directly. Agreement with glm, which is
    // given only view and projection, relies on a default mat4 being the identity.
    ASSERT_TRUE(caster.project_object_position_into_viewport_v2(camera.get_projection_matrix(),
                                                                camera.get_view_matrix(), camera.get_viewport(),
                                                                mat4(), vec4(p.x, p.y, p.z, 1), out));
    const glm::vec3 e = glm::project(p, view, proj, glm_viewport(camera));
    EXPECT_NEAR(out.x, e.x, 1e-2f);
    EXPECT_NEAR(out.y, e.y, 1e-2f);
    // A point in the eye's plane has w = 0 in clip space.
    mat4 flat = camera.get_projection_matrix();
    // With an identity view the point's eye-space z is 0, and a perspective projection takes clip
    // w from -z. Dividing x and y by that w is impossible, so the call has to report failure.
    EXPECT_FALSE(caster.project_object_position_into_viewport_v2(flat, mat4(), camera.get_viewport(), mat4(),
                                                                 vec4(1.0f, 2.0f, 0.0f, 1.0f), out));
    EXPECT_FALSE(caster.project_object_position_into_viewport(nullptr, object.get(), out));
    EXPECT_FALSE(caster.project_object_position_into_viewport(&camera, nullptr, out));
}
