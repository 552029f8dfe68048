/*
 * Checks the alignment arithmetic and the aligned allocator. Blocks are tested for address,
 * zeroing and usable length over a grid of alignments and sizes, then given back through
 * aligned_free, the counterpart of aligned_alloc_u8. Arguments that cannot be met must give null.
 */
#include "qvk/utils/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

using namespace qvk;

TEST(Memory, Align_RoundsToPowerOfTwo) {
    EXPECT_EQ(utils::align_up_u32(13, 8), 16u);
    EXPECT_EQ(utils::align_up_u32(16, 8), 16u);
    EXPECT_EQ(utils::align_up_u32(0, 256), 0u);
    EXPECT_EQ(utils::align_down_u64(13, 8), 8u);
    EXPECT_EQ(utils::align_down_u32(13, 1), 13u);
    EXPECT_EQ(utils::align_down_u32(0xFFFFFFFFu, 4096), 0xFFFFF000u);
    // Values above 32 bits show that neither the value nor the mask is narrowed on the way.
    EXPECT_EQ(utils::align_up_u64((std::uint64_t{1} << 40) + 1, 4096), (std::uint64_t{1} << 40) + 4096);
    EXPECT_EQ(utils::align_down_u64(~std::uint64_t{0}, std::uint64_t{1} << 32), 0xFFFFFFFF00000000u);
}

TEST(Memory, AlignedAlloc_GivesAlignedWritableBlockForEachAlignment) {
    for (int alignment : {1, 2, 8, 16, 64, 4096}) {
        for (std::uint64_t size : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1000}}) {
            // Size 0 also has to give a block that is not null and can be freed.
            std::uint8_t* block = utils::aligned_alloc_u8(size, alignment, true);
            ASSERT_NE(block, nullptr) << alignment << " " << size;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % static_cast<unsigned>(alignment), 0u);
            for (std::uint64_t i = 0; i < size; ++i)
                ASSERT_EQ(block[i], 0) << i;
            // The sanitizer catches a block that is shorter than asked for.
            if (size > 0) std::memset(block, 0xAB, size);
            utils::aligned_free(block);
        }
    }
    std::uint8_t* unzeroed = utils::aligned_alloc_u8(64, 32, false);
    ASSERT_NE(unzeroed, nullptr);
    std::memset(unzeroed, 1, 64);
    utils::aligned_free(unzeroed);
    // Freeing null is allowed and does nothing.
    utils::aligned_free(nullptr);
}

TEST(Memory, AlignedAlloc_RefusesBadAlignmentAndOverflowingSize) {
    // Zero, a negative number and numbers that are not powers of two; 12 and 100 are multiples of
    // 4 and still refused.
    for (int alignment : {0, -16, 3, 12, 100})
        EXPECT_EQ(utils::aligned_alloc_u8(16, alignment, false), nullptr);
    // Adding 16 to the largest value wraps round to 15, so an unchecked sum would ask for a tiny
    // block and report success.
    EXPECT_EQ(utils::aligned_alloc_u8(std::numeric_limits<std::uint64_t>::max(), 16, false), nullptr);
    EXPECT_EQ(utils::aligned_alloc_u8(std::numeric_limits<std::uint64_t>::max() - 20, 16, true), nullptr);
}
