// Math: scalar helpers, the random sources (the Mersenne Twister against the
// standard library's, which is the same generator) and the intersection tests
// against glm's and against brute-force references.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/intersect.hpp>
#include <gtest/gtest.h>

#include <cstdlib>

#include "qvk/math/math.h"
#include "qvk/platform/random.h"

namespace {

using qvk::mat4;
using qvk::Math;
using qvk::vec4;
using qvk::vec4i;

// Checks the static helpers of Math in three ways: against values worked out by hand, against an
// independent calculation of the same quantity, and, for random draws, by range and mean. The
// random sources keep their state between calls, so a test that compares sequences reseeds first
// and then draws in the same order on both sides. The ray tests come in pairs: a comparison with a
// reference over several rays, then hand-picked rays for borders, zero directions and bad radii.
// Outputs are preloaded with marker values in several tests, which shows what a failed call leaves
// untouched.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(MathFunctions, ScalarHelpers) {
    EXPECT_EQ(Math::mini(3, -4), -4);
    EXPECT_EQ(Math::maxi(3, -4), 3);
    EXPECT_EQ(Math::mini(2.5f, 1.5f), 1.5f);
    // The large operand needs more than 32 bits. If the helper narrowed its arguments, 1 << 40
    // would become 0 and the answer would be 7.
    EXPECT_EQ(Math::maxi(std::uint64_t(1) << 40, std::uint64_t(7)), std::uint64_t(1) << 40);
    EXPECT_EQ(Math::clampf(5, 0, 1), 1.0f);
    EXPECT_EQ(Math::clampf(-5, 0, 1), 0.0f);
    EXPECT_EQ(Math::clampf(0.5f, 2, 1), 2.0f); // lo wins when lo > hi
    EXPECT_EQ(Math::lerp(2, 4, 0.25f), 2.5f);
    EXPECT_EQ(Math::mix_1f(2, 4, 1), 4.0f);
    const vec4 m = Math::mix_4f(vec4(0, 0, 0, 0), vec4(2, 4, 6, 8), 0.5f);
    EXPECT_EQ(m, vec4(1, 2, 3, 4));
    // Equal arguments give 0. The NaN case below gives 1, so the helper has to return 0 on "second
    // <= first" and 1 otherwise; testing "second > first" for 1 would turn NaN into 0.
    EXPECT_EQ(Math::stepf(1, 1), 0.0f);
    EXPECT_EQ(Math::stepf(0, 1), 1.0f);
    EXPECT_EQ(Math::stepf(NaN, 1), 1.0f);
    EXPECT_EQ(Math::smoothstepf(0, 1, 0.5f), 0.5f);
    EXPECT_EQ(Math::smoothstepf(0, 1, -3), 0.0f);
    EXPECT_EQ(Math::smoothstepf(0, 1, 3), 1.0f);
    // With both edges at 2 the usual (x - lo) / (hi - lo) would divide by zero. The expected
    // result is a plain step at the edge, with the edge itself on the upper side.
    EXPECT_EQ(Math::smoothstepf(2, 2, 1.9f), 0.0f);
    EXPECT_EQ(Math::smoothstepf(2, 2, 2.0f), 1.0f);
    // The result takes the sign of the divisor, as in x - y * floor(x / y): -1 - 3 * -1 = 2 and 7
    // - (-3) * -3 = -2. std::fmod would give -1 and 1 here.
    EXPECT_NEAR(Math::modf(-1, 3), 2.0f, 1e-6f);
    EXPECT_NEAR(Math::modf(7, -3), -2.0f, 1e-6f);
    EXPECT_NEAR(Math::modf(5.5f, 2), 1.5f, 1e-6f);
}

TEST(MathFunctions, RoundingTable) {
    // The column "round" sends halves upward, as floor(x + 0.5) does: 2.5 gives 3 but -2.5 gives
    // -2. The column "even" is the nearest even integer, not the usual half-to-even rule: 3.2
    // gives 4, 2.9 gives 2, and 5, midway between 4 and 6, goes up to 6.
    struct Case {
        float x, round, even;
    } cases[] = {{2.5f, 3, 2}, {-1.7f, -2, -2}, {-2.5f, -2, -2},   {-0.4f, 0, 0},
                 {3.2f, 3, 4}, {2.9f, 3, 2},    {-3.2f, -3, -4},   {5.0f, 5, 6},
                 {4.9f, 5, 4}, {0.49f, 0, 0},   {1e9f, 1e9f, 1e9f}};
    for (const Case& c : cases) {
        EXPECT_EQ(Math::roundf(c.x), c.round) << c.x;
        EXPECT_EQ(Math::roundf_even(c.x), c.even) << c.x;
    }
    EXPECT_TRUE(std::isinf(Math::roundf_even(INFINITY)));
}

TEST(MathFunctions, PowersOfTwoAlignmentAndColours) {
    EXPECT_FALSE(Math::is_power_of_two(0));
    EXPECT_TRUE(Math::is_power_of_two(1));
    EXPECT_TRUE(Math::is_power_of_two(1u << 31));
    EXPECT_FALSE(Math::is_power_of_two(6));
    // The result is strictly greater than the argument, so 8 gives 16 and not 8. From 1u << 31
    // upward the next power would be 2^32, which does not fit in 32 bits, and 0 is expected.
    const std::uint32_t next[][2] = {{0, 1},       {1, 2},        {5, 8},          {8, 16},
                                     {1024, 2048}, {1u << 31, 0}, {0xffffffffu, 0}};
    for (const auto& n : next)
        EXPECT_EQ(Math::next_power_of_two(n[0]), n[1]) << n[0];
    // The second argument is the alignment minus one, used as a mask: (13 + 15) & ~15 = 28 & ~15 =
    // 16. A size that is already aligned stays as it is, and 0 stays 0.
    EXPECT_EQ(Math::get_aligned_size(13, 15), 16);
    EXPECT_EQ(Math::get_aligned_size(16, 15), 16);
    EXPECT_EQ(Math::get_aligned_size(0, 3), 0);
    // The first channel lands in the top byte and the last in the lowest. This is an order within
    // the integer value; the order of the bytes in memory still depends on the machine.
    const std::uint32_t v = Math::pack_rgba_u8(0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(v, 0x12345678u);
    std::uint8_t r, g, b, a;
    Math::unpack_rgba_u32(v, r, g, b, a);
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x56);
    EXPECT_EQ(a, 0x78);
}

TEST(MathFunctions, LinearCongruentialStepsTheFull64BitState) {
    Math rng;
    // The seed is set through an object but read by the static rnd16 below, so the generator state
    // is shared and not held per object.
    rng.srnd64(1);
    // One step from 1 gives 1103515245 + 12345; modulo 32767 that is 564.
    EXPECT_FLOAT_EQ(Math::rnd16(0, 32767), 564.0f);
    // rnd16 has advanced the state, so it is seeded again for this draw to start from 1 as well.
    rng.srnd64(1);
    // The new state 1103527590 is below 2^31, so a range of 2^31 gives it back unscaled. Floats of
    // this size are 128 apart, so the literal is rounded to the nearest float too.
    EXPECT_EQ(Math::rnd32(0, 2147483648.0f), 1103527590.0f);
    // The state keeps all 64 bits: compare with the same step done here.
    std::uint64_t s = 0xdeadbeefcafef00dull;
    rng.srnd64(s);
    for (int i = 0; i < 5; ++i) {
        // Unsigned arithmetic wraps modulo 2^64, which is the step being checked. Keeping just the
        // low 32 bits would change the remainders below, since 2^32 is not a multiple of 32767.
        s = s * 1103515245ull + 12345ull;
        EXPECT_FLOAT_EQ(Math::rnd16(0, 32767), float(s % 32767));
    }
    for (float lo : {-3.0f, 0.0f, 10.0f}) {
        for (int i = 0; i < 200; ++i) {
            // The range is half open. The remainder is at most 32766 and is divided by 32767, so
            // the fraction stays below 1 and the upper bound is not reached.
            const float x = Math::rnd16(lo, lo + 2);
            EXPECT_GE(x, lo);
            EXPECT_LT(x, lo + 2);
        }
    }
}

TEST(MathFunctions, SrndSeedsBothSourcesAndSrnd64OnlyTheLcg) {
    Math::srnd(7);
    const float a = Math::rnd16(0, 1);
    const float r1 = Math::rnd(1.0f);
    // Seeding again with the same number must replay the first draw of both sources, which could
    // not hold if srnd reset just one of them.
    Math::srnd(7);
    EXPECT_EQ(Math::rnd16(0, 1), a);
    EXPECT_EQ(Math::rnd(1.0f), r1);

    Math::srnd(11);
    const float x1 = Math::rnd(0.0f, 10.0f), x2 = Math::rnd(0.0f, 10.0f);
    Math::srnd(11);
    Math rng;
    // This call sits between the reseed and the two draws. If srnd64 also touched the source
    // behind rnd, x1 and x2 would not come back.
    rng.srnd64(999);
    EXPECT_EQ(Math::rnd(0.0f, 10.0f), x1);
    EXPECT_EQ(Math::rnd(0.0f, 10.0f), x2);

    // rnd draws from the platform's 15-bit generator.
    qvk::platform::srand15(3);
    const int raw = qvk::platform::rand15();
    qvk::platform::srand15(3);
    // A range of 32768 cancels the division by 32768, a power of two and so exact in float, which
    // leaves the raw 15-bit draw. That draw is at most 32767, which keeps the results in the loop
    // below under the upper bound.
    EXPECT_EQ(Math::rnd(32768.0f), float(raw));
    for (int i = 0; i < 500; ++i) {
        const float v = Math::rnd(-1.0f, 1.0f);
        EXPECT_GE(v, -1.0f);
        EXPECT_LT(v, 1.0f);
    }
}

TEST(MathFunctions, MersenneTwisterIsTheStandardMt19937) {
    // From load time the engine is the standard one seeded with 5489. Other
    // tests draw from it too, so the first draws are checked in a freshly
    // started copy of this program ("threadsafe" re-runs it, where "fast"
    // would fork this process with its generator already advanced).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The checks run in a child process, where a failed EXPECT would not be reported to the
    // parent. The exit code carries the verdict instead: 1 on the first mismatch, 0 once the 1000
    // draws agree.
    EXPECT_EXIT(
        {
            std::mt19937 fresh;
            for (int i = 0; i < 1000; ++i) {
                // Dropping 8 bits leaves 24, which a float holds exactly, and the factor is 2^-24.
                // The largest value is therefore (2^24 - 1) / 2^24, still below 1; converting the
                // full 32 bits could round up to 1.
                const float expected = float(std::uint32_t(fresh()) >> 8) * (1.0f / 16777216.0f);
                if (Math::random_uniform_real(0, 1) != expected) std::exit(1);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::mt19937 ref;
    Math::random_init(12345);
    ref.seed(12345);
    for (int i = 0; i < 100; ++i) {
        // The unit fraction is scaled by the width 4 and shifted by the lower bound -2, so a
        // fraction of 0.25 gives -1. The comparison is exact, so the helper's arithmetic must
        // round to the same float.
        const float expected = float(std::uint32_t(ref()) >> 8) * (1.0f / 16777216.0f) * 4.0f - 2.0f;
        ASSERT_EQ(Math::random_uniform_real(-2, 2), expected);
    }
    // Both engines are reseeded so that they start this part in step. They must also use up the
    // same number of engine draws for an integer, or the later iterations would drift apart. The
    // standard does not fix how uniform_int_distribution maps draws to values, so the reference
    // has to come from the library the program is built with.
    Math::random_init(42);
    ref.seed(42);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Math::random_uniform_int(-5, 9), std::uniform_int_distribution<int>(-5, 9)(ref));
}

TEST(MathFunctions, DistributionsStayInRangeAndHandleBadParameters) {
    Math::random_init(1);
    for (int i = 0; i < 500; ++i) {
        // std::uniform_int_distribution requires its lower bound first, so reversed bounds have to
        // be put in order before they reach such a distribution.
        const int v = Math::random_uniform_int(3, -3); // bounds in either order
        EXPECT_GE(v, -3);
        EXPECT_LE(v, 3);
    }
    double sum = 0;
    for (int i = 0; i < 4000; ++i)
        sum += Math::random_normal(10.0, 2.0);
    // With a deviation of 2 the mean of 4000 draws has a standard error of 2 / sqrt(4000), about
    // 0.03. The tolerance of 0.2 is over six times that, and the Poisson check below has the same
    // margin because its deviation is sqrt(4) = 2.
    EXPECT_NEAR(sum / 4000, 10.0, 0.2);
    long psum = 0;
    for (int i = 0; i < 4000; ++i) {
        const int p = Math::random_poisson(4.0);
        EXPECT_GE(p, 0);
        psum += p;
    }
    EXPECT_NEAR(double(psum) / 4000, 4.0, 0.2);
    // The standard distributions require a positive deviation or mean. For zero or negative
    // parameters the expected answers are fixed: the mean itself for the normal draw, 0 for the
    // Poisson draw.
    EXPECT_EQ(Math::random_normal(3.0, 0.0), 3.0);
    EXPECT_EQ(Math::random_normal(3.0, -1.0), 3.0);
    EXPECT_EQ(Math::random_poisson(0.0), 0);
    EXPECT_EQ(Math::random_poisson(-2.0), 0);
}

// Does the ray (t >= 0) pass through the box? Marches the segment that could
// reach it finely enough for these boxes.
bool ray_box_brute_force(const glm::vec3& o, const glm::vec3& d, const glm::vec3& lo, const glm::vec3& hi) {
    // The steps are 0.001 long and reach t = 12, for a direction of unit length. Origins lie
    // within 4 of the centre on each axis, so the farthest corner is at most 5 * sqrt(3), about
    // 8.7, away. A ray that clips a corner for less than one step can slip through.
    for (int i = 0; i <= 12000; ++i) {
        // The position is computed from the step number and not by repeated addition, so rounding
        // errors do not build up over 12000 steps.
        const glm::vec3 p = o + d * (float(i) * 1e-3f);
        if (glm::all(glm::greaterThanEqual(p, lo)) && glm::all(glm::lessThanEqual(p, hi))) return true;
    }
    return false;
}

TEST(MathFunctions, RayBoxAgreesWithMarchingTheRay) {
    const glm::vec3 lo(-1, -1, -1), hi(1, 1, 1);
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(-4, 4), near(-1.6f, 1.6f);
    int hits = 0, misses = 0;
    for (int i = 0; i < 200; ++i) {
        // Aimed near the box so that hits and misses both occur, some rays
        // pointing away from it.
        const glm::vec3 o(u(gen), u(gen), u(gen));
        // The aim point lies in a cube of half-width 1.6 around a box of half-width 1, so some
        // rays pass beside the box. Normalising keeps the step length of the marching reference
        // valid.
        glm::vec3 d = glm::normalize(glm::vec3(near(gen), near(gen), near(gen)) - o);
        if (i % 5 == 0) d = -d;
        const bool ref = ray_box_brute_force(o, d, lo, hi);
        // The corners are passed with the maximum first here and with the minimum first in the
        // checks after the loop, so the function must accept either order.
        const bool got = Math::check_ray_aabb_intersection(vec4(o.x, o.y, o.z), vec4(d.x, d.y, d.z),
                                                           vec4(1, 1, 1), vec4(-1, -1, -1));
        EXPECT_EQ(got, ref) << "ray " << i;
        hits += got;
        misses += !got;
    }
    // Agreement alone would mean little if nearly all rays fell on one side. Both outcomes must
    // occur more than 40 times among the 200 rays.
    EXPECT_GT(hits, 40);
    EXPECT_GT(misses, 40);
    EXPECT_TRUE(
        Math::check_ray_aabb_intersection(vec4(0, 0, -5), vec4(0, 0, 1), vec4(-1, -1, -1), vec4(1, 1, 1)));
    EXPECT_FALSE(
        Math::check_ray_aabb_intersection(vec4(0, 0, -5), vec4(0, 0, -1), vec4(-1, -1, -1), vec4(1, 1, 1)));
}

TEST(MathFunctions, RayBoxWithZeroDirectionComponents) {
    const vec4 lo(-1, -1, -1), hi(1, 1, 1);
    // The origin lies on the slab boundary the ray runs along: 0 / 0 once gave NaN.
    EXPECT_TRUE(Math::check_ray_aabb_intersection(vec4(1, 0, -5), vec4(0, 0, 1), lo, hi));
    EXPECT_TRUE(Math::check_ray_aabb_intersection(vec4(-1, -1, -5), vec4(0, 0, 1), lo, hi));
    // Just outside the slab, a ray parallel to its faces can never enter it, so a zero direction
    // component must turn into a test of the origin alone.
    EXPECT_FALSE(Math::check_ray_aabb_intersection(vec4(1.01f, 0, -5), vec4(0, 0, 1), lo, hi));
    // With no direction at all the ray is a single point: it hits when the origin is in the box
    // and misses otherwise.
    EXPECT_TRUE(Math::check_ray_aabb_intersection(vec4(0, 0, 0), vec4(0, 0, 0), lo, hi));
    EXPECT_FALSE(Math::check_ray_aabb_intersection(vec4(5, 0, 0), vec4(0, 0, 0), lo, hi));
    // Comparisons with NaN are false, so a test that only looks for reasons to reject would let
    // this origin through as a hit.
    EXPECT_FALSE(Math::check_ray_aabb_intersection(vec4(NaN, 0, 0), vec4(1, 0, 0), lo, hi));
}

TEST(MathFunctions, RaySphereCountsOnlySpheresAheadOfTheOrigin) {
    struct Case {
        vec4 o, d, c;
        float r;
    } cases[] = {
        {vec4(0, 0, -5), vec4(0, 0, 1), vec4(0, 0, 0), 1},
        {vec4(0, 0, -5), vec4(0, 0, -1), vec4(0, 0, 0), 1},
        {vec4(0, 0, 0), vec4(1, 0, 0), vec4(0, 0, 0), 1},
        {vec4(0, 3, -5), vec4(0, 0, 1), vec4(0, 0, 0), 1},
        {vec4(2, 2, 2), vec4(-1, -1, -1), vec4(0, 0, 0), 0.5f},
        {vec4(2, 2, 2), vec4(1, 1, 1), vec4(0, 0, 0), 0.5f},
        {vec4(0, 0, -5), vec4(0, 0, 3), vec4(0, 0.5f, 4), 1},
    };
    for (const Case& c : cases) {
        const glm::vec3 d = glm::normalize(glm::vec3(c.d.x, c.d.y, c.d.z));
        float dist = 0;
        // glm wants a unit direction and the squared radius. Math gets the direction as written,
        // of length 3 in the last case, so its answer must not depend on that length.
        const bool ref = glm::intersectRaySphere(glm::vec3(c.o.x, c.o.y, c.o.z), d,
                                                 glm::vec3(c.c.x, c.c.y, c.c.z), c.r * c.r, dist);
        EXPECT_EQ(Math::check_ray_sphere_intersection(c.o, c.d, c.c, c.r), ref);
    }
    // The radius has to be checked before it is squared: (-1) * (-1) = 1 would make this the same
    // hit as the first case of the table.
    EXPECT_FALSE(Math::check_ray_sphere_intersection(vec4(0, 0, -5), vec4(0, 0, 1), vec4(0, 0, 0), -1));
    EXPECT_FALSE(Math::check_ray_sphere_intersection(vec4(0, 0, -5), vec4(0, 0, 1), vec4(0, 0, 0), NaN));
    // A radius of 0 is still valid. The ray runs exactly through the centre, which counts as a
    // touch.
    EXPECT_TRUE(Math::check_ray_sphere_intersection(vec4(0, 0, -5), vec4(0, 0, 1), vec4(0, 0, 0), 0));
    // A zero direction leaves just the origin to test. Here it is 0.5 from the centre of a unit
    // sphere and so inside; in the next check it is 5 away and outside.
    EXPECT_TRUE(Math::check_ray_sphere_intersection(vec4(0, 0, 0), vec4(0, 0, 0), vec4(0, 0, 0.5f), 1));
    EXPECT_FALSE(Math::check_ray_sphere_intersection(vec4(0, 0, -5), vec4(0, 0, 0), vec4(0, 0, 0), 1));
}

TEST(MathFunctions, RaySphereIntersectionGivesTheNearerCrossing) {
    float t = 0;
    vec4 hit(9, 9, 9, 7);
    ASSERT_TRUE(Math::ray_sphere_intersection(vec4(0, 0, -5), vec4(0, 0, 1), vec4(0, 0, 0), 1, &t, &hit));
    EXPECT_NEAR(t, 4, 1e-6f);
    EXPECT_NEAR(hit.z, -1, 1e-6f);
    // Only x, y and z of the hit point are written; w keeps the caller's value.
    EXPECT_EQ(hit.w, 7.0f);
    // From the centre the line crosses the sphere at -1 and 1, and the smaller value is returned
    // even though it lies behind the origin. Callers who want hits ahead must test the sign of t.
    // The hit point is optional and may be null.
    ASSERT_TRUE(Math::ray_sphere_intersection(vec4(0, 0, 0), vec4(0, 0, 1), vec4(0, 0, 0), 1, &t, nullptr));
    EXPECT_NEAR(t, -1, 1e-6f);
    // Tangent ray: one crossing.
    ASSERT_TRUE(Math::ray_sphere_intersection(vec4(1, 0, -5), vec4(0, 0, 1), vec4(0, 0, 0), 1, &t, nullptr));
    // At a tangent the value under the square root is near zero, where the root magnifies
    // rounding: an error of 1e-6 becomes 1e-3. Hence the wider tolerance.
    EXPECT_NEAR(t, 5, 1e-3f);
    // Against glm for a direction of length 2 (t in units of that length).
    glm::vec3 pos, normal;
    ASSERT_TRUE(glm::intersectRaySphere(glm::vec3(0.3f, 0.2f, -6), glm::vec3(0, 0, 1), glm::vec3(0, 0, 0),
                                        1.5f, pos, normal));
    ASSERT_TRUE(
        Math::ray_sphere_intersection(vec4(0.3f, 0.2f, -6), vec4(0, 0, 2), vec4(0, 0, 0), 1.5f, &t, &hit));
    EXPECT_NEAR(hit.z, pos.z, 1e-5f);
    // The half chord is sqrt(1.5^2 - 0.3^2 - 0.2^2), about 1.456, so the ray enters at z = -1.456
    // after a distance of 4.544. With a direction of length 2 that is t = 2.272.
    EXPECT_NEAR(t * 2, pos.z + 6, 1e-5f);
    // The marker value shows that a miss does not write to t.
    t = 123;
    EXPECT_FALSE(Math::ray_sphere_intersection(vec4(0, 5, -5), vec4(0, 0, 1), vec4(0, 0, 0), 1, &t, &hit));
    EXPECT_EQ(t, 123.0f);
    EXPECT_FALSE(Math::ray_sphere_intersection(vec4(0, 0, -5), vec4(0, 0, 0), vec4(0, 0, 0), 1, &t, &hit));
    EXPECT_FALSE(Math::ray_sphere_intersection(vec4(0, 0, -5), vec4(0, 0, 1), vec4(0, 0, 0), -1, &t, &hit));
}

TEST(MathFunctions, RayTriangleMatchesGlm) {
    const vec4 P(0, 0, 5), Q(1, 0, 5), R(0, 1, 5);
    // The triangle lies in the plane z = 5. The fourth ray meets it at (0.8, 0.8), outside because
    // the sum exceeds 1. The last two meet it at (0.5, 0.5) and (0, 0.3), right on two of its
    // edges.
    struct Case {
        vec4 o, d;
    } cases[] = {{vec4(0.2f, 0.3f, 10), vec4(0, 0, 1)},  {vec4(0.2f, 0.3f, 0), vec4(0, 0, 1)},
                 {vec4(0.2f, 0.3f, 0), vec4(0, 0, 2)},   {vec4(0.8f, 0.8f, 0), vec4(0, 0, 1)},
                 {vec4(-1, -1, 0), vec4(0.3f, 0.3f, 1)}, {vec4(2, 0.1f, 1), vec4(-0.5f, 0.05f, 1)}};
    for (const Case& c : cases) {
        float t = 0;
        const bool got = Math::ray_triangle_intersection(c.o, c.d, P, Q, R, &t);
        glm::vec2 bary;
        float dist = 0;
        const bool ref =
            glm::intersectRayTriangle(glm::vec3(c.o.x, c.o.y, c.o.z), glm::vec3(c.d.x, c.d.y, c.d.z),
                                      glm::vec3(0, 0, 5), glm::vec3(1, 0, 5), glm::vec3(0, 1, 5), bary, dist);
        EXPECT_EQ(got, ref);
        // The distance from glm has a meaning only for a hit, so t is not compared otherwise.
        if (ref) {
            EXPECT_NEAR(t, dist, 1e-5f);
        }
    }
    float t = 0;
    EXPECT_TRUE(Math::ray_triangle_intersection(vec4(0.2f, 0.3f, 10), vec4(0, 0, 1), P, Q, R, &t));
    EXPECT_NEAR(t, -5, 1e-6f); // behind the origin still counts: callers filter on t
    EXPECT_TRUE(Math::ray_triangle_intersection(vec4(0.2f, 0.3f, 0), vec4(0, 0, 2), P, Q, R, &t));
    // t counts lengths of the direction vector: the plane is 5 away and the direction is 2 long.
    EXPECT_NEAR(t, 2.5f, 1e-6f);
    EXPECT_TRUE(Math::ray_triangle_intersection(vec4(1, 0, 0), vec4(0, 0, 1), P, Q, R, nullptr));  // a corner
    EXPECT_TRUE(Math::ray_triangle_intersection(vec4(0.5f, 0.5f, 0), vec4(0, 0, 1), P, Q, R, &t)); // an edge
    EXPECT_FALSE(Math::ray_triangle_intersection(vec4(0.8f, 0.8f, 0), vec4(0, 0, 1), P, Q, R, &t));
    // A ray parallel to the plane has no crossing to compute, so the call must fail before it
    // divides, with t left at its marker.
    t = 42;
    EXPECT_FALSE(Math::ray_triangle_intersection(vec4(0, 0, 0), vec4(1, 0, 0), P, Q, R, &t)); // parallel
    EXPECT_EQ(t, 42.0f);
    EXPECT_FALSE(Math::ray_triangle_intersection(vec4(0, 0, 0), vec4(0, 0, 1), P, P, R, &t)); // degenerate
}

TEST(MathFunctions, DistancePointLine) {
    // The line runs through the first point along the second argument; the third is the point
    // measured. Along the x axis only y and z count: sqrt(3 * 3 + 4 * 4) = 5.
    EXPECT_NEAR(Math::distance_point_line(vec4(0, 0, 0), vec4(1, 0, 0), vec4(5, 3, 4)), 5.0f, 1e-6f);
    // This shows that the second argument is a direction. Read as a second point on the line, it
    // would put the measured point 8 away and not 0.
    EXPECT_NEAR(Math::distance_point_line(vec4(1, 1, 1), vec4(0, 0, 1), vec4(1, 1, 9)), 0.0f, 1e-6f);
}

TEST(MathFunctions, FromToRotationTurnsFromOntoTo) {
    // Equal and opposite pairs are the hard cases, because the cross product that normally gives
    // the axis is zero. For opposite vectors any perpendicular axis serves, so the checks look at
    // what the matrix does and not at its elements.
    const glm::vec3 pairs[][2] = {{{1, 0, 0}, {0, 1, 0}},
                                  {{0, 0, 1}, {0, 0, 1}},
                                  {{0, 0, 1}, {0, 0, -1}},
                                  {{0.6f, 0.8f, 0}, {-0.6f, -0.8f, 0}},
                                  {{1, 2, 3}, {-2, 0.5f, 1}}};
    for (const auto& p : pairs) {
        const glm::vec3 f = glm::normalize(p[0]), t = glm::normalize(p[1]);
        float m[3][3];
        Math::from_to_rotation(&f.x, &t.x, m);
        glm::mat3 g;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                g[c][r] = m[r][c];
        const glm::vec3 turned = g * f;
        EXPECT_NEAR(turned.x, t.x, 1e-5f);
        EXPECT_NEAR(turned.y, t.y, 1e-5f);
        EXPECT_NEAR(turned.z, t.z, 1e-5f);
        // A mirror can also carry a vector onto its opposite, but its determinant is -1. The value
        // 1 rules that out.
        EXPECT_NEAR(glm::determinant(g), 1.0f, 1e-4f);
        const glm::mat3 should_be_identity = glm::transpose(g) * g;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(should_be_identity[i][i], 1.0f, 1e-4f);
    }
}

TEST(MathFunctions, ProjectMatchesGlmProjectWithPerspectiveDivision) {
    const glm::mat4 proj = glm::perspective(glm::radians(60.0f), 800.0f / 600.0f, 0.1f, 100.0f);
    const glm::mat4 view = glm::lookAt(glm::vec3(2, 3, 8), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    const glm::mat4 model = glm::translate(glm::mat4(1), glm::vec3(0.5f, 0, 0));
    const mat4 p(&proj[0][0]), v(&view[0][0]), m(&model[0][0]);
    const vec4i viewport(10, 20, 800, 600);
    for (const glm::vec3& pt : {glm::vec3(0, 0, 0), glm::vec3(1, 1, 1), glm::vec3(-2, 0.5f, 1)}) {
        // glm::project takes model and view as one matrix, so they are multiplied here, while the
        // tested function receives them separately.
        const glm::vec3 ref = glm::project(pt, view * model, proj, glm::vec4(10, 20, 800, 600));
        vec4 out(0, 0, 0, 5);
        ASSERT_TRUE(Math::project_3d_to_2d_v2(p, v, m, viewport, vec4(pt.x, pt.y, pt.z, 1), out));
        // x and y are in pixels and z is a depth from 0 to 1, hence the different tolerances.
        EXPECT_NEAR(out.x, ref.x, 1e-2f);
        EXPECT_NEAR(out.y, ref.y, 1e-2f);
        EXPECT_NEAR(out.z, ref.z, 1e-5f);
        EXPECT_EQ(out.w, 5.0f);
    }
    vec4 out;
    ASSERT_TRUE(Math::project_3d_to_2d(mat4(), vec4i(0, 0, 800, 600), vec4(0, 0, 0, 1), out));
    // With an identity matrix the origin stays at 0 in clip space and maps to the middle of each
    // range: (0 + 1) / 2 * 800 = 400, 300 for the height and 0.5 for the depth.
    EXPECT_EQ(out.x, 400.0f);
    EXPECT_EQ(out.y, 300.0f);
    EXPECT_EQ(out.z, 0.5f);
    // A point on the camera plane has no projection.
    out = vec4(1, 2, 3, 4);
    // The perspective matrix sets w to -z, which is 0 here, so the division is impossible. The
    // call must return false before it writes to out.
    EXPECT_FALSE(Math::project_3d_to_2d(p, viewport, vec4(0, 0, 0, 1), out));
    EXPECT_EQ(out, vec4(1, 2, 3, 4));
    // Any viewport record with x, y, width and height serves.
    struct Rect {
        int x, y, width, height;
    } rect{0, 0, 100, 50};
    ASSERT_TRUE(Math::project_3d_to_2d(mat4(), rect, vec4(1, 1, 1, 1), out));
    EXPECT_EQ(out.x, 100.0f);
    EXPECT_EQ(out.y, 50.0f);
}

} // namespace
