// Projection, view, rotation and reflection builders against glm's builders.
#include <cmath>
#include <limits>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include "qvk/math/mat4.h"

namespace {

using qvk::mat4;
using qvk::quat;
using qvk::vec4;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The tolerance grows with the expected value: about eps for elements near zero and relative for
// large ones, such as the translation terms. An eps of 0 asks for exact equality.
void expect_mat(const mat4& m, const glm::mat4& g, float eps) {
    const float* r = glm::value_ptr(g);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], r[i], eps * (1 + std::fabs(r[i]))) << "element " << i;
}

glm::vec3 g3(const vec4& v) {
    return {v.x, v.y, v.z};
}

// The field of view is in degrees, as the qvk builders take it; each glm call needs it converted
// to radians.
struct Persp {
    float fov, aspect, n, f;
};
const Persp PERSPECTIVES[] = {
    {90, 2, 1, 100}, {60, 1.777f, 0.1f, 1000}, {30, 0.5f, 2, 3}, {120, 1, 0.01f, 50}};

TEST(MathBuilders, RightHandedPerspectiveMatchesGlm) {
    for (const Persp& p : PERSPECTIVES) {
        const glm::mat4 g = glm::perspectiveRH_NO(glm::radians(p.fov), p.aspect, p.n, p.f);
        mat4 m;
        m.buildRHPerspectiveProjectionMatrix(p.fov, p.aspect, p.n, p.f, 1e-5f);
        expect_mat(m, g, 1e-5f);
        // The flag says whether the angle is the vertical field of view; with true the result must
        // equal that of the first builder.
        m.buildRHPerspectiveProjectionMatrix_v2(p.fov, true, p.aspect, p.n, p.f, 1e-5f);
        expect_mat(m, g, 1e-5f);
        // A horizontal field of view is the vertical one that gives the same width.
        const float vfov = 2 * std::atan(std::tan(glm::radians(p.fov) / 2) / p.aspect);
        // With false the angle is horizontal. For 90 degrees and aspect 2, tan(45) / 2 = 0.5, so
        // the matching vertical angle is 2 * atan(0.5), about 53.13 degrees.
        m.buildRHPerspectiveProjectionMatrix_v2(p.fov, false, p.aspect, p.n, p.f, 1e-5f);
        expect_mat(m, glm::perspectiveRH_NO(vfov, p.aspect, p.n, p.f), 1e-5f);
        // Both angles are given, so the aspect must have no influence; the absurd 123 would show
        // if it did. The vertical angle is in radians here and has to be converted back.
        m.buildRHTwoFovPerspectiveProjectionMatrix(p.fov, glm::degrees(vfov), 123.0f, p.n, p.f, 1e-5f);
        expect_mat(m, glm::perspectiveRH_NO(vfov, p.aspect, p.n, p.f), 1e-5f);
    }
    mat4 m;
    // Worked by hand for 90 degrees vertical, aspect 2, near 1 and far 100: x scale 1 / (2 * tan
    // 45) = 0.5, depth scale -(100 + 1) / (100 - 1) and depth offset -2 * 100 * 1 / 99. The -1 in
    // element 11 puts -z into w for the perspective divide.
    m.buildRHPerspectiveProjectionMatrix_v2(90, true, 2, 1, 100, 1e-5f);
    EXPECT_NEAR(m.m[0], 0.5f, 1e-6f);
    EXPECT_NEAR(m.m[5], 1.0f, 1e-6f);
    EXPECT_NEAR(m.m[10], -101.0f / 99.0f, 1e-6f);
    EXPECT_NEAR(m.m[14], -200.0f / 99.0f, 1e-6f);
    EXPECT_EQ(m.m[11], -1.0f);
    EXPECT_EQ(m.m[15], 0.0f);
}

TEST(MathBuilders, InfiniteFarPlaneMatchesGlmTweakedInfinite) {
    for (const Persp& p : PERSPECTIVES) {
        mat4 m;
        // A far distance of -1 selects the infinite projection. Only then does the last argument
        // count: it pulls the depth scale to eps - 1, a little short of -1, and the offset to (eps
        // - 2) * near.
        m.buildRHPerspectiveProjectionMatrix(p.fov, p.aspect, p.n, -1.0f, 1e-5f);
        expect_mat(m, glm::tweakedInfinitePerspective(glm::radians(p.fov), p.aspect, p.n, 1e-5f), 1e-5f);
        m.buildRHTwoFovPerspectiveProjectionMatrix(p.fov, p.fov, p.aspect, p.n, -1.0f, 1e-5f);
        EXPECT_NEAR(m.m[10], 1e-5f - 1, 1e-7f);
    }
    mat4 m;
    m.buildRHPerspectiveProjectionMatrix_v2(90, true, 2, 1, -1, 1e-5f);
    EXPECT_NEAR(m.m[10], -0.99999f, 1e-7f);
    EXPECT_NEAR(m.m[14], -1.99999f, 1e-7f);
}

TEST(MathBuilders, LeftHandedAndVulkanPerspectivesMatchGlm) {
    for (const Persp& p : PERSPECTIVES) {
        mat4 m;
        m.buildLHPerspectiveProjectionMatrix(p.fov, p.aspect, p.n, p.f);
        expect_mat(m, glm::perspectiveLH_NO(glm::radians(p.fov), p.aspect, p.n, p.f), 1e-5f);
        // Vulkan: right-handed, depth 0 .. 1, y pointing down.
        glm::mat4 vk = glm::perspectiveRH_ZO(glm::radians(p.fov), p.aspect, p.n, p.f);
        // glm leaves y pointing up, while the builder has the flip built in, so the reference is
        // negated to match.
        vk[1][1] = -vk[1][1];
        m.buildPerspectiveProjectionMatrixVK(p.fov, p.aspect, p.n, p.f);
        expect_mat(m, vk, 1e-5f);
    }
}

TEST(MathBuilders, ProjectionsMapTheirDepthRange) {
    mat4 m;
    m.buildLHPerspectiveProjectionMatrix(70, 1.3f, 0.5f, 40);
    // The left-handed camera looks along +z, so near and far points have positive z. Depth is only
    // meaningful after the division by w, and must run from -1 to 1.
    const vec4 near_pt = m * vec4(0, 0, 0.5f, 1), far_pt = m * vec4(0, 0, 40, 1);
    EXPECT_NEAR(near_pt.z / near_pt.w, -1.0f, 1e-5f);
    EXPECT_NEAR(far_pt.z / far_pt.w, 1.0f, 1e-5f);
    m.buildPerspectiveProjectionMatrixVK(70, 1.3f, 0.5f, 40);
    // This projection looks along -z, hence the negative distances, and its depth runs from 0 to
    // 1.
    const vec4 vn = m * vec4(0, 0, -0.5f, 1), vf = m * vec4(0, 0, -40, 1);
    EXPECT_NEAR(vn.z / vn.w, 0.0f, 1e-5f);
    EXPECT_NEAR(vf.z / vf.w, 1.0f, 1e-5f);
}

TEST(MathBuilders, OrthographicMatchesGlmForBothHands) {
    // The second row has its bottom (600) greater than its top (0), as for window coordinates with
    // y running down; the y scale comes out negative and must not be taken for a degenerate range.
    const float cases[][6] = {{-1, 1, -1, 1, -1, 1}, {0, 800, 600, 0, -1, 1}, {-3, 5, -2, 7, 0.1f, 50}};
    for (const auto& c : cases) {
        const glm::mat4 g = glm::orthoRH_NO(c[0], c[1], c[2], c[3], c[4], c[5]);
        mat4 rh, lh;
        rh.buildRHOrthographicProjectionMatrix(c[0], c[1], c[2], c[3], c[4], c[5]);
        lh.buildLHOrthographicProjectionMatrix(c[0], c[1], c[2], c[3], c[4], c[5]);
        expect_mat(rh, g, 1e-6f);
        // Both orthographic builders map z the same way, so they are held to exact equality and
        // one glm reference serves for both.
        EXPECT_EQ(rh, lh);
    }
    mat4 m;
    m.buildRHOrthographicProjectionMatrix(-1, 1, -1, 1, -1, 1);
    mat4 expected;
    // The cube from -1 to 1 already has clip-space size, so the identity remains except for z,
    // whose scale is -2 / (1 - -1) = -1.
    expected.m[10] = -1;
    EXPECT_EQ(m, expected);
}

TEST(MathBuilders, DegenerateProjectionsLeaveTheIdentity) {
    // Starting from something other than the identity shows that the builder writes the identity
    // itself instead of returning with the matrix untouched.
    mat4 m(5.0f);
    m.buildRHOrthographicProjectionMatrix(1, 1, -1, 1, -1, 1);
    EXPECT_EQ(m, mat4());
    m = mat4(5.0f);
    m.buildRHOrthographicProjectionMatrix(-1, 1, -1, 1, 2, 2);
    EXPECT_EQ(m, mat4());
    // Each row spoils one input: a zero field of view, one of 360 whose half angle has a tangent
    // of about zero, a zero aspect, equal near and far, and NaN. NaN fails every ordered
    // comparison, so a plain range check can let it through.
    const Persp bad[] = {{0, 1, 1, 10}, {360, 1, 1, 10}, {60, 0, 1, 10},
                         {60, 1, 5, 5}, {NaN, 1, 1, 10}, {60, 1, NaN, 10}};
    for (const Persp& p : bad) {
        m = mat4(5.0f);
        m.buildRHPerspectiveProjectionMatrix(p.fov, p.aspect, p.n, p.f, 1e-5f);
        EXPECT_EQ(m, mat4());
        m = mat4(5.0f);
        m.buildLHPerspectiveProjectionMatrix(p.fov, p.aspect, p.n, p.f);
        EXPECT_EQ(m, mat4());
        m = mat4(5.0f);
        m.buildPerspectiveProjectionMatrixVK(p.fov, p.aspect, p.n, p.f);
        EXPECT_EQ(m, mat4());
    }
}

struct View {
    vec4 eye, at, up;
};
// The third view has z as up, and the last an up vector neither of unit length nor perpendicular
// to the view direction, so the builders must orthonormalise the axes themselves.
const View VIEWS[] = {{vec4(0, 0, 5), vec4(0, 0, 0), vec4(0, 1, 0)},
                      {vec4(3, 4, -2), vec4(-1, 0.5f, 2), vec4(0, 1, 0)},
                      {vec4(10, 0, 0), vec4(0, 0, 0), vec4(0, 0, 1)},
                      {vec4(1, 2, 3), vec4(4, 6, 8), vec4(0.2f, 1, 0.1f)}};

TEST(MathBuilders, ViewBuildersMatchGlmLookAt) {
    for (const View& v : VIEWS) {
        const glm::mat4 rh = glm::lookAtRH(g3(v.eye), g3(v.at), g3(v.up));
        const glm::mat4 lh = glm::lookAtLH(g3(v.eye), g3(v.at), g3(v.up));
        expect_mat(mat4::lookat_rh(v.eye, v.at, v.up), rh, 1e-5f);
        mat4 m(3.0f);
        m.buildRHUVNCameraMatrix(v.eye, v.at, v.up);
        expect_mat(m, rh, 1e-5f);
        m.buildLHUVNCameraMatrix(v.eye, v.at, v.up);
        expect_mat(m, lh, 1e-5f);
        // lookat_lh returns its result and must leave the object it is called on alone, unlike the
        // build functions, which overwrite theirs.
        const mat4 before(3.0f);
        mat4 untouched = before;
        expect_mat(untouched.lookat_lh(v.eye, v.at, v.up), lh, 1e-5f);
        EXPECT_EQ(untouched, before);
        const quat q = mat4::lookat_rh_to_quat(v.eye, v.at, v.up);
        mat4 r;
        r.from_quat(q);
        // A quaternion carries the rotation only, so the comparison covers the upper 3 x 3 part
        // and leaves out the translation column.
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                EXPECT_NEAR(r.m[c * 4 + row], rh[c][row], 1e-5f);
    }
}

TEST(MathBuilders, DegenerateViewsGiveZeroRowsNotNaN) {
    mat4 m;
    // With eye and target equal the view direction has zero length, and normalising it without a
    // check would divide zero by zero.
    m.buildRHUVNCameraMatrix(vec4(1, 1, 1), vec4(1, 1, 1), vec4(0, 1, 0));
    for (float v : m.m)
        EXPECT_TRUE(std::isfinite(v));
    // Here the direction is valid but parallel to up, so it is their cross product that vanishes.
    m.buildLHUVNCameraMatrix(vec4(0, 0, 0), vec4(0, 5, 0), vec4(0, 1, 0));
    for (float v : m.m)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(m.m[0], 0.0f); // U = up x N is zero
    const mat4 l = mat4::lookat_rh(vec4(0, 0, 0), vec4(0, 0, 0), vec4(0, 1, 0));
    for (float v : l.m)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(MathBuilders, RotationsMatchGlmRotate) {
    const float angles[] = {0, 30, 90, -150, 270};
    for (float a : angles) {
        mat4 m;
        m.init_rotate_x(a);
        expect_mat(m, glm::rotate(glm::mat4(1), glm::radians(a), glm::vec3(1, 0, 0)), 1e-6f);
        m.init_rotate_y(a);
        expect_mat(m, glm::rotate(glm::mat4(1), glm::radians(a), glm::vec3(0, 1, 0)), 1e-6f);
        m.init_rotate_z(a);
        expect_mat(m, glm::rotate(glm::mat4(1), glm::radians(a), glm::vec3(0, 0, 1)), 1e-6f);
        // Declared inside the loop because the call changes it: each angle has to start from an
        // axis that is not of unit length (here the square root of 14).
        vec4 axis(1, -2, 3, 1);
        m.init_rotate_axis(a, axis);
        expect_mat(m, glm::rotate(glm::mat4(1), glm::radians(a), glm::vec3(1, -2, 3)), 1e-5f);
        EXPECT_NEAR(axis.length(), 1.0f, 1e-6f); // normalised in place
        EXPECT_EQ(axis.w, 1.0f);
    }
    // An axis of zero length has no direction to turn about; the result is the identity, whatever
    // the angle.
    vec4 zero(0, 0, 0, 0);
    mat4 m(2.0f);
    m.init_rotate_axis(45, zero);
    EXPECT_EQ(m, mat4());
}

TEST(MathBuilders, EulerAnglesAreRzRxRyOfMinusB) {
    const float cases[][3] = {{10, 20, 30}, {-60, 45, 0}, {90, 90, 90}};
    for (const auto& c : cases) {
        mat4 m;
        m.init_euler_angles(c[0], c[1], c[2]);
        // The rightmost factor acts first on a column vector: y, then x, then z. The second angle
        // enters negated, so (10, 20, 30) means Rz(30) * Rx(10) * Ry(-20).
        const glm::mat4 g = glm::rotate(glm::mat4(1), glm::radians(c[2]), glm::vec3(0, 0, 1)) *
                            glm::rotate(glm::mat4(1), glm::radians(c[0]), glm::vec3(1, 0, 0)) *
                            glm::rotate(glm::mat4(1), glm::radians(-c[1]), glm::vec3(0, 1, 0));
        expect_mat(m, g, 1e-5f);
    }
}

TEST(MathBuilders, TranslateAndScaleBuilders) {
    mat4 m(4.0f);
    // The w of 9 must be ignored: only x, y and z move into the matrix. The same goes for the w of
    // 0 in the scale below, which must leave element 15 at 1.
    m.init_translate(vec4(1, 2, 3, 9));
    expect_mat(m, glm::translate(glm::mat4(1), glm::vec3(1, 2, 3)), 0);
    m.init_scale(2, 3, 4);
    expect_mat(m, glm::scale(glm::mat4(1), glm::vec3(2, 3, 4)), 0);
    m.init_scale(vec4(5, 6, 7, 0));
    EXPECT_EQ(m.m[15], 1.0f);
    EXPECT_EQ(m.m[10], 7.0f);
}

TEST(MathBuilders, ReflectionMirrorsPointsAcrossThePlane) {
    // The normal has to be of unit length, since the expected mirror image below is computed from
    // a signed distance along it.
    const glm::vec3 n = glm::normalize(glm::vec3(1, 2, -0.5f));
    const glm::vec3 p0(0.5f, -1, 2);
    mat4 by_point, by_plane;
    by_point.build_reflection_matrix(vec4(p0.x, p0.y, p0.z), vec4(n.x, n.y, n.z, 0));
    // The same plane as four coefficients: every point x on it satisfies dot(n, x) + d = 0, so d
    // is -dot(n, p0), about 1.09 here.
    by_plane.build_reflection_matrix(vec4(n.x, n.y, n.z, -glm::dot(n, p0)));
    for (const glm::vec3& p : {glm::vec3(0, 0, 0), glm::vec3(3, -2, 1), glm::vec3(-5, 4, 7)}) {
        // Moves the point back by twice its signed distance from the plane, which puts it equally
        // far on the other side.
        const glm::vec3 expected = p - 2.0f * glm::dot(p - p0, n) * n;
        for (const mat4* m : {&by_point, &by_plane}) {
            const vec4 r = *m * vec4(p.x, p.y, p.z, 1);
            EXPECT_NEAR(r.x, expected.x, 1e-5f);
            EXPECT_NEAR(r.y, expected.y, 1e-5f);
            EXPECT_NEAR(r.z, expected.z, 1e-5f);
            EXPECT_NEAR(r.w, 1.0f, 1e-6f);
        }
    }
}

TEST(MathBuilders, InverseViewProjectionUnprojectsLikeGlm) {
    mat4 proj, view;
    proj.buildRHPerspectiveProjectionMatrix(60, 4.0f / 3.0f, 0.5f, 200, 1e-5f);
    view.buildRHUVNCameraMatrix(vec4(3, 2, 10), vec4(0, 0, 0), vec4(0, 1, 0));
    mat4 inv = proj * view;
    // inverse() works in place, so inv holds the product only up to this line.
    inv.inverse();
    const glm::vec4 viewport(0, 0, 800, 600);
    const glm::mat4 gp = glm::make_mat4(proj.m), gv = glm::make_mat4(view.m);
    const glm::vec3 wins[] = {{400, 300, 0.5f}, {0, 0, 0}, {800, 600, 1}, {123, 456, 0.9f}};
    for (const glm::vec3& w : wins) {
        const glm::vec3 ref = glm::unProjectNO(w, gv, gp, viewport);
        // Undoes the viewport transform, 400 and 300 being half its width and height: x = 123
        // becomes -0.6925, and window depth 0.9 becomes 0.8 in the range -1 to 1.
        const vec4 ndc(w.x / 400 - 1, w.y / 300 - 1, 2 * w.z - 1, 1);
        const vec4 c = inv * ndc;
        // The homogeneous result needs the division by its own w. The tolerance is wide and
        // relative because depth 1 lies on the far plane, 200 units away, where small rounding
        // errors in the inverse grow large.
        EXPECT_NEAR(c.x / c.w, ref.x, 1e-2f * (1 + std::fabs(ref.x)));
        EXPECT_NEAR(c.y / c.w, ref.y, 1e-2f * (1 + std::fabs(ref.y)));
        EXPECT_NEAR(c.z / c.w, ref.z, 1e-2f * (1 + std::fabs(ref.z)));
    }
}

} // namespace
