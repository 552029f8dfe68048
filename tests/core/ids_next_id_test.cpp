/*
 * Mixes four ways to draw an id: if the first gives 7, the others give 8, 9, 10.
 */
#include "qvk/core/id_generator.h"

#include <gtest/gtest.h>

TEST(Ids, NextIdAndGenIdShareTheMainSequence) {
    const int first = qvk::GenId();
    EXPECT_EQ(qvk::IdGenerator::get().next_id(), first + 1);
    EXPECT_EQ(qvk::IdGenerator::get().gen_id(), first + 2);
    EXPECT_EQ(qvk::utils::gen_id(), first + 3);
}
