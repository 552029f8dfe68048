// Tripod: lazy composition of position, orientation and scale in the four
// orders, checked against the same products built with glm.
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "qvk/scene/tripod.h"

namespace {

using qvk::mat4;
using qvk::quat;
using qvk::Tripod;
using qvk::vec4;

// Both sides are read as 16 consecutive floats. glm stores columns one after the other, so the
// translation is at elements 12 to 14 and the scale of an unrotated matrix at 0, 5 and 10.
void expect_mat(const mat4& m, const glm::mat4& g, float eps = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], (&g[0][0])[i], eps) << "element " << i;
}

quat axis_angle(float deg, float x, float y, float z) {
    quat q;
    q.from_axis_angle(deg, x, y, z);
    return q;
}

// glm's constructor takes w first, so the components cannot be passed on in x, y, z, w order.
glm::quat to_glm(const quat& q) {
    return glm::quat(q.w, q.x, q.y, q.z);
}

TEST(Tripod, NewTripodIsTheIdentity) {
    Tripod t;
    EXPECT_EQ(t.get_transform(), mat4());
    const quat& q = t.get_orientation();
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(t.get_scale(), vec4(1, 1, 1, 1));
    EXPECT_EQ(t.get_transform_order(), qvk::TRANSFORM_ORDER_TRS);
}

TEST(Tripod, EveryOrderComposesLikeGlm) {
    // The scale differs per axis on purpose. With a uniform one, R * S and S * R would be equal
    // and TRS could not be told from TSR.
    const glm::vec3 pos(1, -2, 3), scale(2, 0.5f, 3);
    const quat q = axis_angle(40, 0.3f, 1, -0.2f);
    // In these products the rightmost factor acts first: T * R * S scales, then rotates, then
    // translates.
    const glm::mat4 T = glm::translate(glm::mat4(1), pos), S = glm::scale(glm::mat4(1), scale);
    const glm::mat4 R = glm::mat4_cast(to_glm(q));
    const struct {
        qvk::TRANSFORM_ORDER order;
        glm::mat4 expected;
    } cases[] = {{qvk::TRANSFORM_ORDER_TRS, T * R * S},
                 {qvk::TRANSFORM_ORDER_RTS, R * T * S},
                 {qvk::TRANSFORM_ORDER_TSR, T * S * R},
                 {qvk::TRANSFORM_ORDER_RST, R * S * T}};
    for (const auto& c : cases) {
        Tripod t;
        t.set_position(pos.x, pos.y, pos.z);
        t.set_scale(scale.x, scale.y, scale.z);
        t.set_orientation(q);
        // Set after the three parts, so the order must take effect when the matrix is composed and
        // not when a part is stored.
        t.set_transform_order(c.order);
        expect_mat(t.get_transform(), c.expected);
        // The value, matrix-pointer and float-pointer getters must all show the composed matrix,
        // whichever is asked.
        expect_mat(*t.get_transform_mat4_ptr(), c.expected);
        EXPECT_EQ(t.get_transform_ptr()[12], t.get_transform().m[12]);
    }
}

TEST(Tripod, PositionAloneGivesATranslationInEveryOrder) {
    // Relies on the four orders being numbered 0 to 3.
    for (int order = 0; order < 4; ++order) {
        Tripod t;
        t.set_transform_order(qvk::TRANSFORM_ORDER(order));
        t.set_position(vec4(1, 2, 3, 1));
        mat4 expected;
        expected.set_translate(1, 2, 3);
        EXPECT_EQ(t.get_transform(), expected);
    }
    Tripod trs, rst;
    // Shows that the order matters once there is a scale. TRS translates last, so x stays 1; RST
    // translates first and the scale then doubles it to 2.
    for (Tripod* t : {&trs, &rst})
        t->set_scale(2, 2, 2), t->set_position(1, 0, 0);
    rst.set_transform_order(qvk::TRANSFORM_ORDER_RST);
    EXPECT_EQ(trs.get_transform().m[12], 1.0f);
    EXPECT_EQ(rst.get_transform().m[12], 2.0f);
}

TEST(Tripod, UnknownOrderKeepsThePreviousMatrix) {
    Tripod t;
    t.set_position(4, 5, 6);
    // Reading the transform composes it with the valid order, which is the matrix that has to
    // survive. The later position change asks for a new composition, and the unknown order must
    // then leave (4, 5, 6) in place.
    const mat4 before = t.get_transform();
    t.set_transform_order(qvk::TRANSFORM_ORDER(7));
    t.set_position(9, 9, 9);
    EXPECT_EQ(t.get_transform(), before);
}

TEST(Tripod, EulerAnglesApplyZThenYThenX) {
    Tripod t;
    // A quarter turn about x: the quaternion holds the half angle, so x and w are the sine and
    // cosine of 45 degrees.
    t.set_orientation_euler_angles(90, 0, 0);
    const quat& q = t.get_orientation();
    EXPECT_NEAR(q.x, std::sin(M_PI / 4), 1e-6f);
    EXPECT_NEAR(q.w, std::cos(M_PI / 4), 1e-6f);
    t.set_orientation_euler_angles(20, -35, 70);
    // The rightmost factor acts first, so this product turns about z, then y, then x.
    const glm::mat4 expected = glm::rotate(glm::mat4(1), glm::radians(20.0f), glm::vec3(1, 0, 0)) *
                               glm::rotate(glm::mat4(1), glm::radians(-35.0f), glm::vec3(0, 1, 0)) *
                               glm::rotate(glm::mat4(1), glm::radians(70.0f), glm::vec3(0, 0, 1));
    expect_mat(t.get_transform(), expected);
    // The quaternion replaces the orientation, so the transform is the identity again. The stored
    // angles are left as they were, which means that reading them back does not describe the
    // current orientation.
    t.set_orientation(quat());
    EXPECT_EQ(t.get_orientation_euler_angles(), vec4(20, -35, 70, 1));
    EXPECT_EQ(t.get_transform(), mat4());
}

TEST(Tripod, RotateAppliesPendingEulerAnglesFirst) {
    const quat turn = axis_angle(30, 0, 1, 0);
    Tripod t;
    t.set_orientation_euler_angles(0, 0, 90);
    // The angles have not been turned into a quaternion yet, since nothing has read the
    // orientation. rotate() has to do that first, or it would turn the identity and lose the 90
    // degrees.
    t.rotate(turn, 1);
    const glm::quat expected = to_glm(turn) * glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    const quat& q = t.get_orientation();
    // A quaternion and its negative are the same rotation, so the test is that the dot product has
    // magnitude 1, not that the components agree.
    EXPECT_NEAR(std::fabs(q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w), 1.0f,
                1e-6f);
    expect_mat(t.get_transform(), glm::mat4_cast(expected));
}

TEST(Tripod, RotateModesTurnAboutParentOrOwnAxes) {
    const quat base = axis_angle(90, 0, 0, 1), turn = axis_angle(45, 1, 0, 0);
    Tripod parent_axes, own_axes;
    parent_axes.set_orientation(base);
    own_axes.set_orientation(base);
    // Mode 1 puts the turn on the left, about the parent's x axis. Mode 0 puts it on the right,
    // about the tripod's own x axis, which the base rotation has carried onto the parent's y axis.
    parent_axes.rotate(turn, 1);
    own_axes.rotate(turn, 0);
    expect_mat(parent_axes.get_transform(), glm::mat4_cast(to_glm(turn) * to_glm(base)));
    expect_mat(own_axes.get_transform(), glm::mat4_cast(to_glm(base) * to_glm(turn)));
}

TEST(Tripod, WritesThroughReturnedPointersReachTheTransform) {
    Tripod t;
    // Composes and caches the matrix first. From here on each write shows only if the getter that
    // handed out the pointer or reference marked the cache as stale, so every getter is called
    // afresh before its write.
    EXPECT_EQ(t.get_transform(), mat4());
    t.get_position_ptr()[0] = 5;
    EXPECT_EQ(t.get_transform().m[12], 5.0f);
    t.get_position_vec4_ptr()->y = 6;
    EXPECT_EQ(t.get_transform().m[13], 6.0f);
    t.get_position().z = 7;
    EXPECT_EQ(t.get_transform().m[14], 7.0f);
    t.get_scale_ptr()[1] = 3;
    EXPECT_EQ(t.get_transform().m[5], 3.0f);
    t.get_scale_vec4_ptr()->z = 4;
    EXPECT_EQ(t.get_transform().m[10], 4.0f);
    // A matrix written directly stays until something else changes.
    t.get_transform_ptr()[3] = 0.25f;
    EXPECT_EQ(t.get_transform().m[3], 0.25f);
}

TEST(Tripod, OrientationVectorsAreTheRotatedAxes) {
    Tripod t;
    t.set_orientation_euler_angles(0, 0, 90);
    vec4 x, y, z;
    // Any output may be null and is then skipped, so the three axes can be fetched in separate
    // calls. After 90 degrees about z, x points along +y and y along -x, while z stays.
    t.get_orientation_vectors(&x, &y, nullptr);
    t.get_orientation_vectors(nullptr, nullptr, &z);
    EXPECT_NEAR(x.x, 0, 1e-6f);
    EXPECT_NEAR(x.y, 1, 1e-6f);
    EXPECT_NEAR(y.x, -1, 1e-6f);
    EXPECT_NEAR(z.z, 1, 1e-6f);
}

TEST(Tripod, SetTransformKeepsTheMatrixAndItsParts) {
    const glm::quat gq = glm::angleAxis(0.8f, glm::normalize(glm::vec3(1, -1, 2)));
    const glm::mat4 g =
        glm::scale(glm::translate(glm::mat4(1), glm::vec3(3, 4, 5)) * glm::mat4_cast(gq), glm::vec3(2, 2, 2));
    const mat4 m(&g[0][0]);
    Tripod t;
    t.set_transform(m);
    // Exact equality holds because the given matrix is kept as it is; rebuilding it from its parts
    // would bring rounding errors.
    EXPECT_EQ(t.get_transform(), m);
    EXPECT_EQ(t.get_position(), vec4(3, 4, 5, 1));
    const vec4& s = t.get_scale();
    EXPECT_NEAR(s.x, 2, 1e-5f);
    EXPECT_NEAR(s.y, 2, 1e-5f);
    EXPECT_NEAR(s.z, 2, 1e-5f);
    const quat& q = t.get_orientation();
    EXPECT_NEAR(std::fabs(q.x * gq.x + q.y * gq.y + q.z * gq.z + q.w * gq.w), 1.0f, 1e-5f);
    // Recomposing after another change keeps the scale.
    t.set_position(3, 4, 6);
    const glm::mat4 moved =
        glm::scale(glm::translate(glm::mat4(1), glm::vec3(3, 4, 6)) * glm::mat4_cast(gq), glm::vec3(2, 2, 2));
    expect_mat(t.get_transform(), moved, 1e-4f);
}

TEST(Tripod, SetTransformOfAMirrorStaysAProperRotation) {
    // The negative x scale makes the determinant negative, -1 * 2 * 3 = -6. A quaternion cannot
    // hold a reflection, so the sign has to end up in the scale for the rebuilt matrix to match.
    const glm::mat4 g = glm::scale(glm::rotate(glm::mat4(1), 0.5f, glm::vec3(0, 1, 0)), glm::vec3(-1, 2, 3));
    Tripod t;
    t.set_transform(mat4(&g[0][0]));
    t.set_position(0, 0, 0); // forces a recomposition
    expect_mat(t.get_transform(), g, 1e-4f);
}

TEST(Tripod, SetTransformFromFloatsDoublesAndV2) {
    const glm::mat4 g = glm::translate(glm::mat4(1), glm::vec3(1, 2, 3)) *
                        glm::mat4_cast(glm::angleAxis(0.3f, glm::vec3(0, 0, 1)));
    // Every float converts to double and back without loss, so the two tripods can be compared for
    // exact equality.
    double d[16];
    for (int i = 0; i < 16; ++i)
        d[i] = (&g[0][0])[i];
    Tripod a, b;
    a.set_transform(&g[0][0]);
    b.set_transform_4x4d(d);
    EXPECT_EQ(a.get_transform(), b.get_transform());
    EXPECT_EQ(a.get_position(), b.get_position());
    EXPECT_EQ(a.get_orientation().z, b.get_orientation().z);
    // The cast selects the pointer overload. A null source is ignored and the earlier state stays.
    b.set_transform(static_cast<const float*>(nullptr));
    b.set_transform_4x4d(nullptr);
    EXPECT_EQ(a.get_transform(), b.get_transform());

    Tripod c;
    c.set_scale(5, 5, 5);
    const mat4 odd(2.0f);
    // The matrix does not match the position passed with it, which shows that it is stored
    // unchanged and not composed. The scale of 5 set above is reset to 1.
    c.set_transform_v2(odd, vec4(7, 8, 9, 1), quat());
    EXPECT_EQ(c.get_transform(), odd);
    EXPECT_EQ(c.get_scale(), vec4(1, 1, 1, 1));
    EXPECT_EQ(c.get_position(), vec4(7, 8, 9, 1));
}

TEST(Tripod, CopiesOwnTheirState) {
    Tripod a;
    a.set_position(1, 2, 3);
    Tripod b(a);
    // A change to the copy must not reach the original, in the parts or in the matrix.
    b.set_position(4, 5, 6);
    EXPECT_EQ(a.get_position(), vec4(1, 2, 3, 1));
    Tripod c;
    c = b;
    c.set_position(7, 8, 9);
    EXPECT_EQ(b.get_transform().m[12], 4.0f);
    EXPECT_EQ(c.get_transform().m[12], 7.0f);
    // Self-assignment must leave the state intact.
    c = c;
    EXPECT_EQ(c.get_transform().m[12], 7.0f);
}

} // namespace
