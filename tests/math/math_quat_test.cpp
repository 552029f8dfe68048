// Quaternions against glm's quaternion (scalar first in its constructor, the
// same Hamilton product and rotation convention).
#include <cmath>
#include <limits>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/quaternion.hpp>
#include <gtest/gtest.h>

#include "qvk/math/quat.h"

namespace {

using qvk::quat;
using qvk::vec3;
using qvk::vec4;

// Runs the same operation on quat and on glm's quaternion and compares the components. Two
// comparisons are used: a strict one where the sign is settled, and one that accepts the negated
// quaternion where both signs are valid. Most tests loop over a small set of sample rotations, one
// of which is not of unit length, so tests that need a pure rotation normalise a copy first.
// Angles go in as degrees but come out as radians, which the tests convert where the two meet.
constexpr float TOL = 1e-5f;

glm::quat to_glm(const quat& q) {
    return glm::quat(q.w, q.x, q.y, q.z);
}

// q and -q are the same rotation.
void expect_same_rotation(const quat& q, const glm::quat& g, float eps = TOL) {
    // The sign of the dot product tells whether the two have opposite signs, in which case the
    // reference is flipped before the components are compared.
    const float s = (q.x * g.x + q.y * g.y + q.z * g.z + q.w * g.w) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(q.x, s * g.x, eps);
    EXPECT_NEAR(q.y, s * g.y, eps);
    EXPECT_NEAR(q.z, s * g.z, eps);
    EXPECT_NEAR(q.w, s * g.w, eps);
}

void expect_quat(const quat& q, const glm::quat& g, float eps = TOL) {
    // No sign is forgiven here: a result that is the same rotation with four flipped signs fails.
    // It suits operations whose formula fixes the sign, such as the product.
    EXPECT_NEAR(q.x, g.x, eps);
    EXPECT_NEAR(q.y, g.y, eps);
    EXPECT_NEAR(q.z, g.z, eps);
    EXPECT_NEAR(q.w, g.w, eps);
}

quat axis_angle(float deg, float x, float y, float z) {
    quat q;
    q.from_axis_angle(deg, x, y, z);
    return q;
}

// The last sample has squared length 0.01 + 0.04 + 0.09 + 0.81 = 0.95, so products are also
// checked away from unit length. The 179 degree sample is close to a half turn, where w is nearly
// 0.
const quat SAMPLES[] = {axis_angle(30, 1, 0, 0), axis_angle(-75, 0, 1, 0), axis_angle(120, 0.3f, -0.5f, 0.8f),
                        axis_angle(179, 1, 1, 1), quat(0.1f, 0.2f, 0.3f, 0.9f)};

TEST(MathQuat, HamiltonProductMatchesGlm) {
    for (const quat& a : SAMPLES)
        for (const quat& b : SAMPLES)
            expect_quat(a * b, to_glm(a) * to_glm(b));
}

TEST(MathQuat, CompoundMultiplyUpdatesTheQuaternion) {
    for (const quat& a : SAMPLES) {
        for (const quat& b : SAMPLES) {
            quat c = a;
            // The right-hand factor goes on the right, c = c * b. Quaternion products depend on
            // the order, so b * c would fail for samples with different axes.
            c *= b;
            expect_quat(c, to_glm(a) * to_glm(b));
        }
    }
}

TEST(MathQuat, RotatesVectorsLikeGlm) {
    // A quaternion holds half the angle: the sine and cosine of 45 degrees make a turn of 90
    // degrees about z, which carries x onto y.
    const quat q90(0, 0, std::sin(M_PI / 4), std::cos(M_PI / 4));
    const vec3 r3 = q90 * vec3(1, 0, 0);
    EXPECT_NEAR(r3.x, 0, TOL);
    EXPECT_NEAR(r3.y, 1, TOL);
    EXPECT_NEAR(r3.z, 0, TOL);
    const vec4 r4 = q90 * vec4(1, 0, 0, 1);
    EXPECT_NEAR(r4.x, 0, TOL);
    EXPECT_NEAR(r4.y, 1, TOL);
    EXPECT_NEAR(r4.z, 0, TOL);
    for (const quat& s : SAMPLES) {
        quat q = s;
        // Rotation formulas that agree for unit quaternions differ for others, so the sample of
        // squared length 0.95 has to be normalised before the comparison.
        q.normalize();
        const glm::vec3 g = to_glm(q) * glm::vec3(0.4f, -1.5f, 2.0f);
        const vec3 a = q * vec3(0.4f, -1.5f, 2.0f);
        const vec4 b = q * vec4(0.4f, -1.5f, 2.0f, 0.0f);
        EXPECT_NEAR(a.x, g.x, 1e-4f);
        EXPECT_NEAR(a.y, g.y, 1e-4f);
        EXPECT_NEAR(a.z, g.z, 1e-4f);
        EXPECT_NEAR(b.x, g.x, 1e-4f);
        EXPECT_NEAR(b.y, g.y, 1e-4f);
        EXPECT_NEAR(b.z, g.z, 1e-4f);
        // The axes are the columns of the rotation matrix.
        const glm::mat3 m = glm::mat3_cast(to_glm(q));
        // In glm m[c] is a whole column, so axis c is compared with m[c][0] to m[c][2]. The axes
        // are directions, hence w = 0.
        const vec4 axes[3] = {q.x_axis(), q.y_axis(), q.z_axis()};
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(axes[c].x, m[c][0], TOL);
            EXPECT_NEAR(axes[c].y, m[c][1], TOL);
            EXPECT_NEAR(axes[c].z, m[c][2], TOL);
            EXPECT_EQ(axes[c].w, 0.0f);
        }
    }
}

TEST(MathQuat, FromAxisAngleNormalisesTheAxis) {
    // Axes of length 2, 5 and 3 must give the same result as their unit versions. 720 degrees is a
    // half angle of 360, so w comes back as 1; a single full turn would give -1.
    struct Case {
        float deg, x, y, z;
    } cases[] = {{90, 0, 0, 2}, {90, 0, 0, 1}, {45, 3, 4, 0}, {-60, -1, 2, -2}, {720, 0, 1, 0}, {0, 1, 0, 0}};
    for (const Case& c : cases) {
        const quat q = axis_angle(c.deg, c.x, c.y, c.z);
        const glm::quat g = glm::angleAxis(glm::radians(c.deg), glm::normalize(glm::vec3(c.x, c.y, c.z)));
        expect_quat(q, g);
        quat v;
        v.from_axis_angle(c.deg, vec4(c.x, c.y, c.z, 0));
        expect_quat(v, g);
    }
    float angle = 0;
    // The cast is needed because the axis output can be a vec4 or a float array, and a bare null
    // pointer would fit both. A null axis is skipped and the angle is still written.
    axis_angle(90, 0, 0, 2).to_axis_angle(&angle, static_cast<vec4*>(nullptr));
    EXPECT_NEAR(angle, M_PI / 2, TOL);
}

TEST(MathQuat, DegenerateAxisAngleGivesIdentity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const quat id;
    // Normalising a zero axis would divide by zero, and the sine of an infinite angle is NaN. Such
    // input must give exactly the identity, so that no NaN spreads into later products.
    for (const quat& q : {axis_angle(90, 0, 0, 0), axis_angle(90, nan, 0, 1), axis_angle(nan, 0, 0, 1),
                          axis_angle(INFINITY, 1, 0, 0)}) {
        EXPECT_EQ(q.x, id.x);
        EXPECT_EQ(q.y, id.y);
        EXPECT_EQ(q.z, id.z);
        EXPECT_EQ(q.w, id.w);
    }
}

TEST(MathQuat, ToAxisAngleMatchesGlmInRadians) {
    for (const quat& s : SAMPLES) {
        quat q = s;
        // The angle comes from w alone and means the rotation angle only at unit length.
        q.normalize();
        float angle = 0, axis3[3];
        vec4 axis;
        q.to_axis_angle(&angle, &axis);
        q.to_axis_angle(nullptr, axis3);
        const glm::quat g = to_glm(q);
        // The angle comes back positive, with the axis turned to suit: -75 degrees about y is
        // reported as 75 degrees about -y.
        EXPECT_NEAR(angle, glm::angle(g), 1e-4f);
        const glm::vec3 ga = glm::axis(g);
        EXPECT_NEAR(axis.x, ga.x, 1e-4f);
        EXPECT_NEAR(axis.y, ga.y, 1e-4f);
        EXPECT_NEAR(axis.z, ga.z, 1e-4f);
        EXPECT_EQ(axis3[0], axis.x);
        EXPECT_EQ(axis3[2], axis.z);
    }
    float angle = 5;
    vec4 axis(0, 0, 0, 0);
    quat().to_axis_angle(&angle, &axis);
    EXPECT_EQ(angle, 0.0f);
    // A rotation by 0 has no axis of its own, and dividing by the sine of 0 would give NaN. The x
    // axis is the fixed answer.
    EXPECT_EQ(axis.x, 1.0f);
    EXPECT_EQ(axis.y, 0.0f);
    EXPECT_EQ(axis.z, 0.0f);
    // A w rounded past 1 must not produce NaN.
    quat(1e-8f, 0, 0, 1.0000001f).to_axis_angle(&angle, &axis);
    EXPECT_TRUE(std::isfinite(angle));
}

TEST(MathQuat, ToEulerMatchesGlmAndRoundTrips) {
    // These are angles about y, the middle rotation of the three. At -90 and 90 the other two turn
    // about the same line, so only their combination is determined.
    const float pitches[] = {-90.0f, -89.99f, -45.0f, 0.0f, 30.0f, 89.99f, 90.0f};
    for (float yaw : pitches) {
        for (float x : {-120.0f, 10.0f, 170.0f}) {
            // glm's euler angles are (x, y, z) of Rz . Ry . Rx.
            const quat q = axis_angle(35, 0, 0, 1) * axis_angle(yaw, 0, 1, 0) * axis_angle(x, 1, 0, 0);
            float ex = 0, ey = 0, ez = 0;
            q.to_euler(&ex, &ey, &ez);
            ASSERT_TRUE(std::isfinite(ex) && std::isfinite(ey) && std::isfinite(ez)) << yaw;
            const glm::vec3 g = glm::eulerAngles(to_glm(q));
            // Near 90 degrees the arcsine is steep: an error of 1e-7 in the sine shifts the angle
            // by about 4e-4. This explains the wider tolerance.
            EXPECT_NEAR(ey, g.y, 2e-3f) << yaw;
            // The x and z angles are compared only away from the poles, where the split between
            // them is unique.
            if (std::fabs(yaw) < 89.0f) {
                EXPECT_NEAR(ex, g.x, 1e-4f);
                EXPECT_NEAR(ez, g.z, 1e-4f);
                EXPECT_NEAR(ex, glm::radians(x), 1e-4f);
                EXPECT_NEAR(ey, glm::radians(yaw), 1e-4f);
                EXPECT_NEAR(ez, glm::radians(35.0f), 1e-4f);
            }
            // Whatever the split near the poles, the angles rebuild the rotation.
            const glm::quat back = glm::quat(glm::vec3(ex, ey, ez));
            expect_same_rotation(q, back, 2e-3f);
        }
    }
    // Null outputs are skipped.
    float only_y = 0;
    axis_angle(40, 0, 1, 0).to_euler(nullptr, &only_y, nullptr);
    EXPECT_NEAR(only_y, glm::radians(40.0f), 1e-5f);
}

TEST(MathQuat, FromEulerAppliesZThenXThenY) {
    const float cases[][3] = {{10, 20, 30}, {-45, 90, 0}, {0, 0, 75}, {120, -30, 200}};
    for (const auto& c : cases) {
        quat q;
        q.from_euler(c[0], c[1], c[2]);
        // The rightmost matrix acts first, so the product below turns about z, then x, then y.
        // This is not the order to_euler uses, and from_euler takes degrees, so feeding the output
        // of one into the other does not give the rotation back.
        const glm::mat4 ry = glm::rotate(glm::mat4(1), glm::radians(c[1]), glm::vec3(0, 1, 0));
        const glm::mat4 rx = glm::rotate(glm::mat4(1), glm::radians(c[0]), glm::vec3(1, 0, 0));
        const glm::mat4 rz = glm::rotate(glm::mat4(1), glm::radians(c[2]), glm::vec3(0, 0, 1));
        expect_same_rotation(q, glm::quat_cast(ry * rx * rz), 1e-4f);
    }
}

TEST(MathQuat, NormalizeLeavesZeroAndUnitAlone) {
    quat z(0, 0, 0, 0);
    // A zero quaternion has no direction to keep. It must stay zero, since dividing by its length
    // would fill it with NaN.
    z.normalize();
    EXPECT_EQ(z.w, 0.0f);
    quat two(0, 0, 0, 2);
    two.normalize();
    EXPECT_EQ(two.w, 1.0f);
    quat q(1, 2, 3, 4);
    q.normalize();
    EXPECT_NEAR(q.magnitude(), 1.0f, 1e-6f);
    const glm::quat g = glm::normalize(glm::quat(4, 1, 2, 3));
    expect_quat(q, g);
    // The sum of the squares, 1 + 4 + 9 + 16, without the square root.
    EXPECT_EQ(quat(1, 2, 3, 4).magnitude_squared(), 30.0f);
}

TEST(MathQuat, ConjugateNegateAndIdentity) {
    quat q(1, 2, 3, 4);
    q.conjugate();
    expect_quat(q, glm::conjugate(glm::quat(4, 1, 2, 3)));
    // The steps build on each other. The conjugate is (-1, -2, -3, 4), and negating the four
    // components gives (1, 2, 3, -4), which glm's constructor takes with the -4 first.
    q.negate();
    expect_quat(q, glm::quat(-4, 1, 2, 3));
    q.identity();
    expect_quat(q, glm::quat(1, 0, 0, 0));
    expect_quat(quat(vec4(1, 2, 3, 4)), glm::quat(4, 1, 2, 3));
}

TEST(MathQuat, FromVectorRotationIsTheShortestArc) {
    // The inputs need not have unit length: from (2, 0, 0) to (0, 0, 5) is a quarter turn about
    // -y. The last pair is nearly parallel, where the cross product is tiny and the axis easily
    // loses precision.
    const vec4 pairs[][2] = {{vec4(1, 0, 0), vec4(0, 1, 0)},
                             {vec4(1, 0, 0), vec4(1, 0, 0)},
                             {vec4(2, 0, 0), vec4(0, 0, 5)},
                             {vec4(0.3f, -0.4f, 0.8f), vec4(-0.9f, 0.1f, 0.2f)},
                             {vec4(1, 2, 3), vec4(1, 2, 3.1f)}};
    for (const auto& p : pairs) {
        quat q;
        q.from_vector_rotation(p[0], p[1]);
        const glm::vec3 f = glm::normalize(glm::vec3(p[0].x, p[0].y, p[0].z));
        const glm::vec3 t = glm::normalize(glm::vec3(p[1].x, p[1].y, p[1].z));
        expect_same_rotation(q, glm::rotation(f, t), 1e-4f);
    }
    quat q;
    q.from_vector_rotation(vec4(1, 0, 0), vec4(0, 1, 0));
    float angle;
    vec4 axis;
    q.to_axis_angle(&angle, &axis);
    // This pins down the direction of the turn: from x to y is a positive quarter turn about +z.
    EXPECT_NEAR(angle, M_PI / 2, 1e-5f);
    EXPECT_NEAR(axis.z, 1.0f, 1e-5f);
}

TEST(MathQuat, OppositeAndZeroVectorsGiveFiniteRotations) {
    const vec4 dirs[] = {vec4(1, 0, 0), vec4(0, 1, 0), vec4(0, 0, -1), vec4(0.6f, 0.8f, 0)};
    for (const vec4& d : dirs) {
        quat q;
        // For opposite vectors the cross product is zero and any perpendicular axis is correct.
        // The result is therefore checked by its effect, and the different directions catch a
        // fixed helper axis that happens to be parallel to the input.
        q.from_vector_rotation(d, -d);
        const vec4 r = q * vec4(d.x, d.y, d.z, 0);
        EXPECT_NEAR(r.x, -d.x, 1e-5f);
        EXPECT_NEAR(r.y, -d.y, 1e-5f);
        EXPECT_NEAR(r.z, -d.z, 1e-5f);
        EXPECT_NEAR(q.magnitude(), 1.0f, 1e-5f);
    }
    quat z;
    // A zero vector has no direction to turn from, so the identity is expected.
    z.from_vector_rotation(vec4(0, 0, 0), vec4(1, 0, 0));
    expect_quat(z, glm::quat(1, 0, 0, 0));
}

TEST(MathQuat, LookAtTurnsFromOntoToAndKeepsUpUpright) {
    const vec4 dirs[] = {vec4(1, 0, 0, 0), vec4(0.3f, 0.2f, -0.9f, 0), vec4(-1, 0.5f, 0.5f, 0)};
    for (const vec4& d : dirs) {
        quat q;
        q.lookat_v2(d, vec4(0, 1, 0, 0));
        // The local +z axis is the one turned towards the direction. The inputs are not all unit
        // vectors, so the result is compared with the normalised direction.
        const vec4 f = q * vec4(0, 0, 1, 0);
        const vec4 n = qvk::normalize(d);
        EXPECT_NEAR(f.x, n.x, 1e-4f);
        EXPECT_NEAR(f.y, n.y, 1e-4f);
        EXPECT_NEAR(f.z, n.z, 1e-4f);
        // The rotated up axis stays in the plane of the direction and world up.
        const vec4 up = q * vec4(0, 1, 0, 0);
        // The cross product is perpendicular to the plane that holds the direction and world up,
        // so a dot product of 0 means no roll. An upside-down result would pass this too, which is
        // why the next check wants a positive y.
        EXPECT_NEAR(up.dot(n.cross(vec4(0, 1, 0, 0))), 0.0f, 1e-4f);
        EXPECT_GT(up.y, 0.0f);
    }
}

TEST(MathQuat, SlerpMatchesGlm) {
    const float ts[] = {0.0f, 0.25f, 0.5f, 0.9f, 1.0f};
    for (const quat& sa : SAMPLES) {
        for (const quat& sb : SAMPLES) {
            quat a = sa, b = sb;
            // The interpolation weights come from the angle between the two, and the dot product
            // gives that angle only for unit quaternions.
            a.normalize(), b.normalize();
            for (float t : ts)
                expect_quat(quat::slerp(a, b, t), glm::slerp(to_glm(a), to_glm(b), t), 1e-4f);
        }
    }
    // Equal rotations stay finite.
    const quat a = axis_angle(30, 0, 1, 0);
    // The angle between equal rotations is 0, so the usual division by its sine would be 0 / 0.
    // Such input needs another path, for example plain linear blending.
    const quat s = quat::slerp(a, a, 0.5f);
    expect_quat(s, to_glm(a));
}

} // namespace
