/*
 * Checks that the 15-bit generator gives a known sequence, stays within its range and repeats for
 * a seed.
 */
#include "qvk/platform/random.h"

#include <gtest/gtest.h>

namespace {

using qvk::platform::rand15;
using qvk::platform::srand15;

TEST(Random15, SeedOneGivesTheClassicSequence) {
    // The first values of the classic LCG seeded with 1.
    srand15(1);
    const int expected[] = {16838, 5758, 10113, 17515, 31051};
    for (int e : expected) EXPECT_EQ(rand15(), e);
}

TEST(Random15, StaysInRangeAndRepeatsForASeed) {
    srand15(12345);
    int first[64];
    for (int& v : first) {
        v = rand15();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, qvk::platform::RAND15_MAX);
    }
    // Seeding again restarts the sequence, so the 64 stored values must come back in order.
    srand15(12345);
    for (int v : first) EXPECT_EQ(rand15(), v);
}

} // namespace
