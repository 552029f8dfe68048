// The free operators a host names directly (qvk::operator-(a, b)) exist for
// every vector type and agree with the member forms, except where the vec4
// rules on w differ on purpose.
#include "qvk/math/vec.h"

#include <gtest/gtest.h>

using namespace qvk;

TEST(VecFreeOperators, Vec2AndVec3FreeFormsMatchTheMembers) {
    vec2 a2{1.0f, 2.0f};
    const vec2 b2{0.5f, 4.0f};
    EXPECT_EQ(qvk::operator+(a2, b2), vec2(1.5f, 6.0f));
    EXPECT_EQ(qvk::operator-(a2, b2), vec2(0.5f, -2.0f));
    EXPECT_EQ(qvk::operator-(a2, b2), a2.operator-(b2));
    EXPECT_EQ(b2 - a2, vec2(-0.5f, 2.0f));

    vec3 a3{1.0f, 2.0f, 3.0f};
    const vec3 b3{0.5f, 4.0f, -1.0f};
    EXPECT_EQ(qvk::operator+(a3, b3), vec3(1.5f, 6.0f, 2.0f));
    EXPECT_EQ(qvk::operator-(a3, b3), vec3(0.5f, -2.0f, 4.0f));
    EXPECT_EQ(qvk::operator+(a3, b3), a3.operator+(b3));
    EXPECT_EQ(b3 - a3, vec3(-0.5f, 2.0f, -4.0f));
}

TEST(VecFreeOperators, Vec4FreeMinusSubtractsAllFourAndFreePlusSetsWToOne) {
    vec4 a{1.0f, 2.0f, 3.0f, 5.0f};
    const vec4 b{0.5f, 1.0f, 1.5f, 2.0f};
    EXPECT_EQ(qvk::operator-(a, b), vec4(0.5f, 1.0f, 1.5f, 3.0f));
    EXPECT_EQ(a.operator-(b), vec4(0.5f, 1.0f, 1.5f, 3.0f));
    EXPECT_EQ(b - a, vec4(-0.5f, -1.0f, -1.5f, -3.0f));
    EXPECT_EQ(qvk::operator+(a, b), vec4(1.5f, 3.0f, 4.5f, 1.0f));
    EXPECT_EQ(a.operator+(b), vec4(1.5f, 3.0f, 4.5f, 7.0f));
    // Two default points: the free and member minus both give w = 0.
    const vec4 p, q;
    EXPECT_EQ(p - q, vec4(0.0f, 0.0f, 0.0f, 0.0f));
}
