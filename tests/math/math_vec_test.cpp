// Vector types: the w rules of the vec4 operators, the zero-length cases and
// the rotations, checked against glm where it has the same operation.
#include <cmath>
#include <limits>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "qvk/math/vec.h"

namespace {

using qvk::vec2;
using qvk::vec3;
using qvk::vec4;

// NaN compares unequal to everything, itself included, so the equality and clamp tests below use
// it to reach the branches where an ordinary comparison fails.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The default eps of 0 makes EXPECT_NEAR demand an exact match, and a NaN component fails at any
// eps. Four separate expectations let one failing call report each wrong component.
void expect_vec4(const vec4& v, float x, float y, float z, float w, float eps = 0.0f) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
    EXPECT_NEAR(v.w, w, eps);
}

TEST(MathVec, DefaultsAndConstantsAreHomogeneousPoints) {
    expect_vec4(vec4(), 0, 0, 0, 1);
    // Even the zero and axis constants have w = 1, so adding two of them with the member operator
    // gives w = 2.
    expect_vec4(vec4::ZERO, 0, 0, 0, 1);
    expect_vec4(vec4::ONE, 1, 1, 1, 1);
    expect_vec4(vec4::UNIT_X_AXIS, 1, 0, 0, 1);
    expect_vec4(vec4::UNIT_Y_AXIS, 0, 1, 0, 1);
    expect_vec4(vec4::UNIT_Z_AXIS, 0, 0, 1, 1);
    EXPECT_EQ(vec2(), vec2(0, 0));
    EXPECT_EQ(vec3(), vec3(0, 0, 0));
    EXPECT_EQ(qvk::vec4d(), qvk::vec4d(0, 0, 0, 1));
    EXPECT_EQ(qvk::vec4i(), qvk::vec4i(0, 0, 0, 1));
    EXPECT_EQ(qvk::vec4u8(), qvk::vec4u8(0, 0, 0, 1));
    EXPECT_EQ(qvk::vec3u8(), qvk::vec3u8(0, 0, 0));
    EXPECT_EQ(qvk::vec2u8(), qvk::vec2u8(0, 0));
}

TEST(MathVec, ArraysOfVec4AreFloatArrays) {
    vec4 v[3] = {vec4(1, 2, 3, 4), vec4(5, 6, 7, 8), vec4(9, 10, 11, 12)};
    // Reading 12 floats from the first element works only if vec4 is x, y, z, w with no padding:
    // f[4] has to be v[1].x, which is 5.
    const float* f = v[0].ptr();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(f[i], float(i + 1));
}

TEST(MathVec, ConversionsSetTheDocumentedW) {
    vec4 a(vec3(1, 2, 3));
    expect_vec4(a, 1, 2, 3, 1);
    // Filling a with nines first exposes a component that the next assignment forgets: from
    // vec2(4, 5), z must become 0 and w must become 1.
    a = vec4(9, 9, 9, 9);
    a = vec2(4, 5);
    expect_vec4(a, 4, 5, 0, 1);
    // A scalar goes into w as well, unlike the vec2 and vec3 conversions, which set w to 1.
    a = 7.0f;
    expect_vec4(a, 7, 7, 7, 7);
    const vec4 src(1, 2, 3, 4);
    a = &src;
    expect_vec4(a, 1, 2, 3, 4);
    // The cast gives the null pointer the type that selects the pointer assignment. Null changes
    // nothing, so the values copied from src are still there.
    a = static_cast<const vec4*>(nullptr);
    expect_vec4(a, 1, 2, 3, 4);
    vec3 b(9, 9, 9);
    b = vec2(1, 2);
    EXPECT_EQ(b, vec3(1, 2, 0));
    const float raw[4] = {4, 3, 2, 1};
    expect_vec4(vec4(raw), 4, 3, 2, 1);
    vec4 c;
    c.from_float_array(nullptr);
    expect_vec4(c, 0, 0, 0, 1);
    float out[4] = {-1, -1, -1, -1};
    vec4(1, 2, 3, 4).to_float_array(out);
    EXPECT_EQ(out[3], 4.0f);
    // A null destination is ignored; the check is simply that the call returns.
    vec4(1, 2, 3, 4).to_float_array(nullptr);
}

TEST(MathVec, MemberOperatorsUseAllFourComponentsFreeOnesSetWToOne) {
    vec4 a, b;
    // Two default points have w = 1 each, so the member sum has w = 2, while the free form writes
    // 1 whatever the operands hold.
    expect_vec4(a.operator+(b), 0, 0, 0, 2);
    expect_vec4(qvk::operator+(a, b), 0, 0, 0, 1);
    expect_vec4(a - b, 0, 0, 0, 0);

    vec4 p(1, 2, 3, 5);
    // Negation does not carry w over: p.w is 5, yet the result has 1 rather than -5 or 5.
    expect_vec4(-p, -1, -2, -3, 1);
    expect_vec4(p.operator*(2.0f), 2, 4, 6, 10);
    expect_vec4(qvk::operator*(p, 2.0f), 2, 4, 6, 1);
    const vec4& cp = p;
    expect_vec4(cp * 2.0f, 2, 4, 6, 1); // a const left operand picks the free form
    // p is not const, so the operator syntax picks the member here and w is multiplied too: 5 * 2
    // = 10.
    expect_vec4(p * vec4(2, 2, 2, 2), 2, 4, 6, 10);
    expect_vec4(p / vec4(1, 2, 3, 5), 1, 1, 1, 1);

    vec4 q(1, 1, 1, 1);
    // The compound operators also work on w, which runs 1, 5, 4, 8, 4 through the four steps.
    // These values are exact in binary, so no tolerance is needed.
    q += vec4(1, 2, 3, 4);
    expect_vec4(q, 2, 3, 4, 5);
    q -= vec4(1, 1, 1, 1);
    expect_vec4(q, 1, 2, 3, 4);
    q *= 2.0f;
    expect_vec4(q, 2, 4, 6, 8);
    q *= vec4(0.5f, 0.5f, 0.5f, 0.5f);
    expect_vec4(q, 1, 2, 3, 4);
}

TEST(MathVec, SmallVectorOperatorsAreComponentWise) {
    EXPECT_EQ(vec2(1, 2) + vec2(3, 4), vec2(4, 6));
    EXPECT_EQ(vec2(1, 2) - vec2(3, 4), vec2(-2, -2));
    EXPECT_EQ(vec2(1, 2) * vec2(3, 4), vec2(3, 8));
    EXPECT_EQ(vec2(3, 8) / vec2(3, 4), vec2(1, 2));
    EXPECT_EQ(vec2(1, 2) * 3.0f, vec2(3, 6));
    EXPECT_EQ(vec3(1, 2, 3) * 2.0f, vec3(2, 4, 6));
    EXPECT_EQ(vec3(1, 2, 3) + vec3(1, 1, 1), vec3(2, 3, 4));
    vec3 v(1, 2, 3);
    v *= 2.0f;
    v -= vec3(1, 1, 1);
    EXPECT_EQ(v, vec3(1, 3, 5));
}

TEST(MathVec, IndexOutsideTheComponentsReadsX) {
    vec2 a(1, 2);
    EXPECT_EQ(a[1], 2.0f);
    // An index past the end falls back to x, so a[7] reads 1. The non-const operator returns a
    // reference, which is why the assignment to a[0] below changes a.x.
    EXPECT_EQ(a[7], 1.0f);
    a[0] = 5;
    EXPECT_EQ(a.x, 5.0f);
    vec3 b(1, 2, 3);
    EXPECT_EQ(b[2], 3.0f);
    EXPECT_EQ(b[3], 1.0f);
    const vec4 c(1, 2, 3, 4);
    EXPECT_EQ(c[3], 4.0f);
    EXPECT_EQ(c[9], 1.0f);
    EXPECT_EQ(c[-1], 1.0f);
}

TEST(MathVec, EqualityIsExactAndNaNIsNeverEqual) {
    // is_equal with a tolerance compares x, y and z only, so w = 100 against 1 passes even at 0.
    // operator== does compare w and tells the same two vectors apart.
    EXPECT_TRUE(vec4(1, 2, 3, 100).is_equal(vec4(1, 2, 3, 1), 0.0f));
    EXPECT_FALSE(vec4(1, 2, 3, 100) == vec4(1, 2, 3, 1));
    EXPECT_TRUE(vec4(1, 2, 3, 100) != vec4(1, 2, 3, 1));
    // The x values differ by about 0.1, inside 0.11; in the next check they differ by about 0.2
    // and fail.
    EXPECT_TRUE(vec4(1, 2, 3).is_equal(vec4(1.1f, 2, 3), 0.11f));
    EXPECT_FALSE(vec4(1, 2, 3).is_equal(vec4(1.2f, 2, 3), 0.11f));
    // The overload taking four numbers does compare w, as the 4 against 5 below shows.
    EXPECT_TRUE(vec4(1, 2, 3, 4).is_equal(1, 2, 3, 4));
    EXPECT_FALSE(vec4(1, 2, 3, 4).is_equal(1, 2, 3, 5));
    const vec4 n(NaN, 0, 0, 1);
    // Comparing an object with itself must still be false, so equality cannot take a shortcut
    // through the address or the raw bytes.
    EXPECT_FALSE(n == n);
    EXPECT_TRUE(n != n);
    EXPECT_FALSE(vec3(NaN, 0, 0) == vec3(NaN, 0, 0));
    EXPECT_FALSE(qvk::vec4d(NaN, 0, 0) == qvk::vec4d(NaN, 0, 0));
    EXPECT_TRUE(vec3(1, 2, 3).is_equal(vec3(1, 2, 3.05f), 0.1f));
}

TEST(MathVec, DotAndCrossIgnoreWAndMatchGlm) {
    // If w took part, the result would be 1 + 7 * 9 = 64.
    EXPECT_EQ(vec4(1, 0, 0, 7).dot(vec4(1, 0, 0, 9)), 1.0f);
    EXPECT_EQ(qvk::dot(vec4(1, 0, 0, 7), vec4(1, 0, 0, 9)), 1.0f);
    const vec4 a(1.5f, -2, 3, 9), b(-4, 0.5f, 2, -3);
    const glm::vec3 ga(1.5f, -2, 3), gb(-4, 0.5f, 2);
    const glm::vec3 gc = glm::cross(ga, gb);
    // By hand the cross product is (-5.5, -15, -7.25). Both forms set w to 1 whatever the inputs
    // hold, here 9 and -3.
    expect_vec4(a.cross(b), gc.x, gc.y, gc.z, 1, 1e-6f);
    expect_vec4(qvk::cross(a, b), gc.x, gc.y, gc.z, 1, 1e-6f);
    const vec3 c3 = vec3(1.5f, -2, 3).cross(vec3(-4, 0.5f, 2));
    EXPECT_NEAR(c3.x, gc.x, 1e-6f);
    EXPECT_NEAR(c3.y, gc.y, 1e-6f);
    EXPECT_NEAR(c3.z, gc.z, 1e-6f);
    // The length is sqrt(2.25 + 4 + 9), about 3.905; counting w = 9 would give about 9.81.
    EXPECT_NEAR(a.length(), glm::length(ga), 1e-6f);
    EXPECT_NEAR(a.magnitude_squared(), glm::dot(ga, ga), 1e-5f);
    EXPECT_EQ(vec2(3, 4).length(), 5.0f);
    EXPECT_EQ(vec2(3, 4).dot(vec2(1, 1)), 7.0f);
}

TEST(MathVec, NormalizeKeepsZeroVectorsFinite) {
    vec4 z(0, 0, 0, 3);
    // The member form leaves w alone, even for a zero vector. The free form below returns w = 0,
    // turning a point into a direction.
    z.normalize();
    expect_vec4(z, 0, 0, 0, 3);
    expect_vec4(qvk::normalize(vec4(0, 0, 0, 1)), 0, 0, 0, 0);
    expect_vec4(qvk::normalize(vec4(3, 0, 4, 1)), 0.6f, 0, 0.8f, 0, 1e-6f);
    vec4 v(3, 0, 4, 7);
    v.normalize();
    expect_vec4(v, 0.6f, 0, 0.8f, 7, 1e-6f);
    vec3 v3(0, 0, 0);
    v3.normalize();
    EXPECT_EQ(v3, vec3(0, 0, 0));
    vec2 v2(0, 0);
    v2.normalize();
    EXPECT_EQ(v2, vec2(0, 0));
    vec2 w2(0, -2);
    w2.normalize();
    EXPECT_EQ(w2, vec2(0, -1));
}

TEST(MathVec, MakeVecAndProjectOnPlane) {
    vec4 d;
    // make_vec subtracts the second argument from the first and sets w to 0, so the result is a
    // direction between two points.
    d.make_vec(vec4(3, 4, 5, 1), vec4(1, 1, 1, 1));
    expect_vec4(d, 2, 3, 4, 0);
    vec3 d3;
    d3.make_vec(vec3(3, 4, 5), vec3(1, 1, 1));
    EXPECT_EQ(d3, vec3(2, 3, 4));
    // Removing the normal component leaves the in-plane part.
    const vec4 p = vec4(1, 2, 3, 1).project_on_plane(vec4(0, 0, 1, 0));
    // The distance along the normal is 3, and (1, 2, 3) - 3 * (0, 0, 1) = (1, 2, 0).
    expect_vec4(p, 1, 2, 0, 1);
}

TEST(MathVec, AngleToCoversParallelOppositeAndZero) {
    struct Case {
        vec4 a, b;
        float deg;
    } cases[] = {
        {vec4(1, 0, 0), vec4(-1, 0, 0), 180.0f}, {vec4(1, 0, 0), vec4(0, 0, 0), 0.0f},
        {vec4(1, 0, 0), vec4(5, 0, 0), 0.0f},    {vec4(1, 0, 0), vec4(0, 3, 0), 90.0f},
        {vec4(1, 1, 0), vec4(1, 0, 0), 45.0f},   {vec4(0, 0, 0), vec4(0, 0, 0), 0.0f},
    };
    for (const Case& c : cases) {
        const float got = c.a.angle_to(c.b);
        const glm::vec3 ga(c.a.x, c.a.y, c.a.z), gb(c.b.x, c.b.y, c.b.z);
        EXPECT_NEAR(got, c.deg, 1e-3f);
        // glm::normalize divides by the length, so a zero vector would make the reference NaN.
        // Those rows are checked against the table's 0 degrees alone.
        if (glm::length(ga) > 0 && glm::length(gb) > 0) {
            const float ref = glm::degrees(
                std::acos(glm::clamp(glm::dot(glm::normalize(ga), glm::normalize(gb)), -1.f, 1.f)));
            // The tolerance is wider than the one above because acos magnifies rounding errors
            // when the cosine is near 1 or -1.
            EXPECT_NEAR(got, ref, 1e-2f);
        }
    }
    // Opposite vectors must give exactly 180, without the tolerance used in the loop.
    EXPECT_EQ(vec4(1, 0, 0).angle_to(vec4(-1, 0, 0)), 180.0f);
}

TEST(MathVec, PitchYawRollAreDegreesFromMinusZ) {
    EXPECT_NEAR(vec4(0, 1, -1).pitch(), 45.0f, 1e-4f);
    EXPECT_NEAR(vec4(1, 0, -1).yaw(), 45.0f, 1e-4f);
    EXPECT_NEAR(vec4(1, -1, 0).roll(), 45.0f, 1e-4f);
    EXPECT_NEAR(vec4(0, 0, -1).pitch(), 0.0f, 1e-6f);
}

TEST(MathVec, RotationsMatchGlmRotate) {
    // The angles include no turn, a negative one and one beyond a full circle: 400 degrees must
    // act like 40.
    const float angles[] = {0.0f, 30.0f, 90.0f, -135.0f, 400.0f};
    const glm::vec3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (float deg : angles) {
        for (int a = 0; a < 3; ++a) {
            vec4 v(0.3f, -1.2f, 2.5f, 1);
            // The rotate methods take degrees, glm radians. At 90 degrees about x, (y, z) becomes
            // (-z, y), so (-1.2, 2.5) turns into (-2.5, -1.2).
            if (a == 0) v.rotate_x(deg);
            if (a == 1) v.rotate_y(deg);
            if (a == 2) v.rotate_z(deg);
            const glm::vec4 r =
                glm::rotate(glm::mat4(1), glm::radians(deg), axes[a]) * glm::vec4(0.3f, -1.2f, 2.5f, 1);
            expect_vec4(v, r.x, r.y, r.z, 1, 1e-5f);
        }
        vec3 v3(0.3f, -1.2f, 2.5f);
        v3.rotate_x(deg);
        const glm::vec4 r =
            glm::rotate(glm::mat4(1), glm::radians(deg), axes[0]) * glm::vec4(0.3f, -1.2f, 2.5f, 1);
        EXPECT_NEAR(v3.y, r.y, 1e-5f);
        EXPECT_NEAR(v3.z, r.z, 1e-5f);
    }
}

TEST(MathVec, ClampRaisesThenLowersAndMapsNaNToLow) {
    vec4 v(-5, 0.5f, 5, NaN);
    // w is clamped like the others, and its NaN becomes the low limit.
    v.clamp(0, 1);
    expect_vec4(v, 0, 0.5f, 1, 0);
    vec4 inverted(-5, 0.5f, 5, 2);
    // With the limits swapped, -5 is raised to 1 and then lowered to 0. Doing the steps in the
    // other order would leave 1 everywhere.
    inverted.clamp(1, 0);
    expect_vec4(inverted, 0, 0, 0, 0);
}

TEST(MathVec, SettersAndResetsRestoreDefaults) {
    vec4 v(1, 2, 3, 4);
    v._construct();
    expect_vec4(v, 0, 0, 0, 1);
    v.set(1, 2, 3, 4);
    expect_vec4(v, 1, 2, 3, 4);
    // The shorter vectors are plain truncations: nothing is divided by w, which is 4 here.
    EXPECT_EQ(v.get_vec3(), vec3(1, 2, 3));
    EXPECT_EQ(v.get_vec2(), vec2(1, 2));
    EXPECT_EQ(vec3(5, 6, 7).get_vec2(), vec2(5, 6));
    vec3 b(1, 2, 3);
    b._construct();
    EXPECT_EQ(b, vec3());
    vec2 c(1, 2);
    c._construct();
    EXPECT_EQ(c, vec2());
    const float raw[3] = {7, 8, 9};
    b.set(raw);
    EXPECT_EQ(b, vec3(7, 8, 9));
}

} // namespace
