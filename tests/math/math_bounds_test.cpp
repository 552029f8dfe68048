// Bounding volumes, frusta and rays. The frustum tests are checked against
// the clip-space definition (-w <= x, y, z <= w) of glm-built matrices.
#include <cmath>
#include <limits>
#include <random>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "qvk/math/bounding_volume.h"
#include "qvk/math/frustum.h"
#include "qvk/math/ray.h"

namespace {

using qvk::BoundingVolume;
using qvk::Frustum;
using qvk::mat4;
using qvk::vec4;

// Passes glm's sixteen floats on in memory order, column after column, so element c * 4 + r of the
// result is g[c][r] and no transpose is needed.
mat4 from_glm(const glm::mat4& g) {
    return mat4(&g[0][0]);
}

// The corners have to be set before update(), because that call derives the world-space box from
// them and from the matrix. The frustum checks below depend on that world box.
BoundingVolume box(const vec4& lo, const vec4& hi, const mat4& m = mat4()) {
    BoundingVolume bv;
    bv.set_aabb_min(lo);
    bv.set_aabb_max(hi);
    bv.update(m);
    return bv;
}

// Leaves w uncompared. An eps of 0 demands exact equality, which the merge tests use because min
// and max do no rounding.
void expect_xyz(const vec4& v, float x, float y, float z, float eps = 1e-4f) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

TEST(MathBounds, RayKeepsOriginAndDirection) {
    const qvk::Ray def;
    EXPECT_EQ(def.origin, vec4(0, 0, 0, 1));
    EXPECT_EQ(def.direction, vec4(0, 0, 0, 1));
    const qvk::Ray r(vec4(1, 2, 3, 4), vec4(5, 6, 7, 8));
    qvk::Ray copy;
    copy = r;
    EXPECT_EQ(copy.origin, vec4(1, 2, 3, 4));
    EXPECT_EQ(copy.direction, vec4(5, 6, 7, 8));
}

TEST(MathBounds, ResetIsEmptyAndMergeTakesTheOtherBox) {
    BoundingVolume bv;
    EXPECT_FALSE(bv.is_dirty());
    // Empty means inverted: the minimum is huge and the maximum hugely negative. A component-wise
    // min and max against any ordinary box then yields that box, so merge() needs no special case
    // for the first one.
    EXPECT_EQ(bv.get_aabb_min(), vec4(1e30f, 1e30f, 1e30f, 1));
    EXPECT_EQ(bv.get_aabb_max(), vec4(-1e30f, -1e30f, -1e30f, 1));
    EXPECT_EQ(bv.get_sphere_radius(), 0.0f);
    EXPECT_EQ(bv.get_center(), vec4(0, 0, 0, 1));
    BoundingVolume other;
    other.set_aabb_min(vec4(0, 0, 0));
    other.set_aabb_max(vec4(1, 1, 1));
    bv.merge(other);
    // merge() changes only the local box. The volume stays dirty until update() brings the
    // world-space values in line.
    EXPECT_TRUE(bv.is_dirty());
    expect_xyz(bv.get_aabb_min(), 0, 0, 0, 0);
    expect_xyz(bv.get_aabb_max(), 1, 1, 1, 0);
    BoundingVolume more;
    // Each axis tests another case: x grows downwards (0 to -2), y grows upwards (1 to 3), and z
    // at 0.5 lies inside the old range 0 to 1 and must change nothing.
    more.set_aabb_min(vec4(-2, 0.5f, 0.5f));
    more.set_aabb_max(vec4(0.5f, 3, 0.5f));
    bv.merge(more);
    expect_xyz(bv.get_aabb_min(), -2, 0, 0, 0);
    expect_xyz(bv.get_aabb_max(), 1, 3, 1, 0);
    // A radius other than zero is set first, so that the check after reset() can tell a cleared
    // radius from one never touched.
    bv.set_sphere_radius(4);
    bv.update(mat4());
    EXPECT_FALSE(bv.is_dirty());
    bv.reset();
    EXPECT_EQ(bv.get_sphere_radius(), 0.0f);
}

TEST(MathBounds, UpdateTransformsTheCornersIntoAWorldBox) {
    // Turning by 45 degrees about z takes corner (1, 1) to (0, 1.4142), so the world box widens to
    // the square root of 2 in x and y and keeps its z range. The local size must stay 2.
    const glm::mat4 rot = glm::rotate(glm::mat4(1), glm::radians(45.0f), glm::vec3(0, 0, 1));
    BoundingVolume bv = box(vec4(-1, -1, -1), vec4(1, 1, 1), from_glm(rot));
    expect_xyz(bv.get_absolute_aabb_min(), -1.4142f, -1.4142f, -1);
    expect_xyz(bv.get_absolute_aabb_max(), 1.4142f, 1.4142f, 1);
    expect_xyz(bv.get_aabb_size(), 2, 2, 2);
    expect_xyz(bv.get_center(), 0, 0, 0);

    // Against the corners transformed by glm.
    const glm::mat4 m = glm::scale(glm::rotate(glm::translate(glm::mat4(1), glm::vec3(5, -2, 1)), 0.6f,
                                               glm::normalize(glm::vec3(1, 1, 0))),
                                   glm::vec3(1, 2, 3));
    bv = box(vec4(0, 1, 2), vec4(1, 3, 2.5f), from_glm(m));
    // Starts inverted, like an empty volume, so the first corner replaces both bounds.
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (int i = 0; i < 8; ++i) {
        // The three bits of i pick the low or high value of x, y and z. With i = 5, bits 0 and 2
        // are set, giving the corner (1, 1, 2.5).
        const glm::vec4 c = m * glm::vec4(i & 1 ? 1 : 0, i & 2 ? 3 : 1, i & 4 ? 2.5f : 2, 1);
        lo = glm::min(lo, glm::vec3(c)), hi = glm::max(hi, glm::vec3(c));
    }
    expect_xyz(bv.get_absolute_aabb_min(), lo.x, lo.y, lo.z);
    expect_xyz(bv.get_absolute_aabb_max(), hi.x, hi.y, hi.z);
    expect_xyz(bv.get_absolute_aabb_size(), hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
    const glm::vec3 c = (lo + hi) * 0.5f;
    expect_xyz(bv.get_absolute_center(), c.x, c.y, c.z);
}

TEST(MathBounds, WorldRadiusFollowsTheLargestScale) {
    struct Case {
        glm::mat4 m;
        float scale;
    } cases[] = {
        {glm::mat4(1), 1},
        {glm::rotate(glm::mat4(1), 1.0f, glm::vec3(0, 1, 0)), 1},
        {glm::scale(glm::mat4(1), glm::vec3(2, 3, 0.5f)), 3},
        {glm::translate(glm::scale(glm::mat4(1), glm::vec3(-4, 1, 1)), glm::vec3(9, 9, 9)), 4},
    };
    // The world radius takes the largest axis scale by magnitude: scale (2, 3, 0.5) gives 1.5 * 3
    // = 4.5, and the mirroring -4 gives 6, not -6. Rotation and translation add nothing. The local
    // radius must survive, or repeated updates would compound the scale.
    for (const Case& c : cases) {
        BoundingVolume bv;
        bv.set_aabb_min(vec4(-1, -1, -1));
        bv.set_aabb_max(vec4(1, 1, 1));
        bv.set_sphere_radius(1.5f);
        bv.update(from_glm(c.m));
        EXPECT_NEAR(bv.get_absolute_sphere_radius(), 1.5f * c.scale, 1e-5f);
        EXPECT_EQ(bv.get_sphere_radius(), 1.5f);
    }
}

// Taking the min and max over eight rotated corners would turn the inverted box into a huge valid
// one, and everything would seem to hold it. The world box must therefore stay inverted.
TEST(MathBounds, UpdatingAnEmptyVolumeKeepsItEmpty) {
    BoundingVolume bv;
    const glm::mat4 m = glm::rotate(glm::mat4(1), 0.5f, glm::vec3(1, 1, 0));
    bv.update(from_glm(m));
    const vec4& lo = bv.get_absolute_aabb_min();
    const vec4& hi = bv.get_absolute_aabb_max();
    EXPECT_GT(lo.x, hi.x);
    // The size of an empty box is reported as zero, not as the negative difference of its bounds.
    expect_xyz(bv.get_absolute_aabb_size(), 0, 0, 0, 0);
    expect_xyz(bv.get_aabb_size(), 0, 0, 0, 0);
    for (float v : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z})
        EXPECT_TRUE(std::isfinite(v));
}

// A frustum that is the cube from -1 to 1. The view looks down -z, so the near plane lies at z = 1
// and the far plane at z = -1.
Frustum ortho_unit() {
    mat4 p;
    p.buildRHOrthographicProjectionMatrix(-1, 1, -1, 1, -1, 1);
    Frustum f;
    f.update(p, mat4());
    return f;
}

TEST(MathBounds, FrustumStartsAtZeroAndStoresTheClipMatrix) {
    const Frustum f;
    EXPECT_EQ(f.get_clip_matrix(), mat4(0.0f));
    EXPECT_EQ(f.get_plane(0), vec4(0, 0, 0, 0));
    const glm::mat4 p = glm::perspective(1.0f, 1.5f, 0.1f, 50.0f);
    const glm::mat4 v = glm::lookAt(glm::vec3(1, 2, 3), glm::vec3(0), glm::vec3(0, 1, 0));
    Frustum g;
    // The projection comes first and the view second; the stored clip matrix is their product in
    // that order.
    g.update(from_glm(p), from_glm(v));
    const glm::mat4 k = p * v;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(g.get_clip_matrix().m[i], (&k[0][0])[i], 1e-5f);
    // With unit normals the plane equation gives a true distance, which can be compared with a
    // sphere's radius.
    for (int i = 0; i < Frustum::PLANE_COUNT; ++i)
        EXPECT_NEAR(g.get_plane(i).get_vec3().length(), 1.0f, 1e-5f);
}

TEST(MathBounds, OrthographicFrustumPointsAndSpheres) {
    const Frustum f = ortho_unit();
    EXPECT_TRUE(f.check_point(0, 0, 0, false));
    EXPECT_FALSE(f.check_point(2, 0, 0, false));
    EXPECT_TRUE(f.check_point(1, 0, 0, false)); // on the right plane
    EXPECT_TRUE(f.check_point(qvk::vec3(0.5f, -0.5f, 0.2f), false));
    EXPECT_FALSE(f.check_point(vec4(0, 0, 1.5f), false));
    // The centre is 1 beyond the right plane at x = 1, so a radius of 1.5 reaches back inside and
    // one of 0.5 does not.
    EXPECT_TRUE(f.check_sphere(vec4(2, 0, 0), 1.5f, false));
    EXPECT_FALSE(f.check_sphere(vec4(2, 0, 0), 0.5f, false));
    // The far plane of this frustum is z = -1 (looking down -z).
    EXPECT_FALSE(f.check_point(0, 0, -3, false));
    EXPECT_TRUE(f.check_point(0, 0, -3, true));
    EXPECT_TRUE(f.check_sphere(vec4(0, 0, -3), 0.1f, true));
    // A negative radius counts as a point.
    EXPECT_FALSE(f.check_sphere(vec4(2, 0, 0), -5, false));
    EXPECT_TRUE(f.check_sphere(vec4(0, 0, 0), -5, false));
}

TEST(MathBounds, PerspectiveFrustumAgreesWithClipSpace) {
    const glm::mat4 p = glm::perspective(glm::radians(70.0f), 1.3f, 0.5f, 40.0f);
    const glm::mat4 v = glm::lookAt(glm::vec3(3, 1, 6), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    Frustum f;
    f.update(from_glm(p), from_glm(v));
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> u(-30, 30);
    int inside = 0;
    for (int i = 0; i < 2000; ++i) {
        const glm::vec3 pt(u(gen), u(gen), u(gen));
        const glm::vec4 c = p * v * glm::vec4(pt, 1);
        // A point behind the eye has negative w and cannot pass, even though its divided
        // coordinates might lie within -1 to 1.
        const bool ref = c.w > 0 && std::fabs(c.x) <= c.w && std::fabs(c.y) <= c.w && std::fabs(c.z) <= c.w;
        // The smallest gap to any clip boundary: positive inside, negative outside, near zero on a
        // plane. For c = (1, 0, 2.9995, 3) it is 0.0005, and the point is left out.
        const float margin =
            std::fmin(std::fmin(c.w - std::fabs(c.x), c.w - std::fabs(c.y)), c.w - std::fabs(c.z));
        if (std::fabs(margin) < 1e-3f) continue; // on a plane: rounding decides
        EXPECT_EQ(f.check_point(pt.x, pt.y, pt.z, false), ref) << pt.x << " " << pt.y << " " << pt.z;
        inside += ref;
    }
    // Guards against an empty success: if hardly any point fell inside, a check that rejected
    // everything would agree with the reference too.
    EXPECT_GT(inside, 20);
}

TEST(MathBounds, BoxAndSphereOfVolumesAgainstTheFrustum) {
    const Frustum f = ortho_unit();
    EXPECT_TRUE(
        f.check_axis_aligned_box(box(vec4(0.5f, -0.2f, -0.2f), vec4(3, 0.2f, 0.2f)), false)); // straddles
    EXPECT_FALSE(f.check_axis_aligned_box(box(vec4(1.5f, -0.2f, -0.2f), vec4(3, 0.2f, 0.2f)), false));
    EXPECT_TRUE(f.check_axis_aligned_box(box(vec4(-0.1f, -0.1f, -0.1f), vec4(0.1f, 0.1f, 0.1f)), false));
    mat4 move;
    move.init_translate(5, 0, 0);
    BoundingVolume bv = box(vec4(-1, -1, -1), vec4(1, 1, 1), move);
    EXPECT_FALSE(f.check_axis_aligned_box(bv, false));
    // The new radius takes effect in world space only through another update(). The sphere then
    // spans x from 3.3 to 6.7, clear of the plane at 1.
    bv.set_sphere_radius(1.7f);
    bv.update(move);
    EXPECT_FALSE(f.check_sphere(bv, false));
    mat4 grow;
    grow.init_scale(3, 3, 3);
    // The product scales first and moves second, so the centre stays at x = 5 and the sphere
    // reaches down to -0.1. The other order would put the centre at 15.
    bv.update(move * grow); // radius 5.1 at x = 5 reaches back into the frustum
    EXPECT_TRUE(f.check_sphere(bv, false));
}

TEST(MathBounds, DegenerateClipMatrixRejectsNothingAndStaysFinite) {
    Frustum f;
    // A zero matrix gives planes without a normal to normalise. The fallback (0, 0, 0, 1)
    // evaluates to 1 at every point, so it rejects nothing.
    f.update(mat4(0.0f), mat4());
    for (int i = 0; i < Frustum::PLANE_COUNT; ++i)
        EXPECT_EQ(f.get_plane(i), vec4(0, 0, 0, 1));
    EXPECT_TRUE(f.check_point(100, -50, 3, false));
    mat4 nan;
    nan.m[0] = std::numeric_limits<float>::quiet_NaN();
    f.update(nan, mat4());
    for (int i = 0; i < Frustum::PLANE_COUNT; ++i) {
        const vec4& p = f.get_plane(i);
        for (float c : {p.x, p.y, p.z, p.w})
            EXPECT_TRUE(std::isfinite(c));
    }
}

} // namespace
