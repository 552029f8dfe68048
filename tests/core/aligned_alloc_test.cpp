#include "qvk/core/aligned_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

using namespace qvk;

namespace {

bool is_aligned(const void* p, std::uint64_t alignment) {
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

} // namespace

TEST(AlignedAlloc, Vec4ArrayIsAlignedAndHoldsPoints) {
    void* raw = nullptr;
    vec4* array = AlignedNew_vec4(3, 16, &raw);
    ASSERT_NE(array, nullptr);
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(is_aligned(array, 16));
    EXPECT_GE(reinterpret_cast<char*>(array), static_cast<char*>(raw));
    EXPECT_LT(reinterpret_cast<char*>(array), static_cast<char*>(raw) + 16);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(array[i].x, 0.0f);
        EXPECT_EQ(array[i].y, 0.0f);
        EXPECT_EQ(array[i].z, 0.0f);
        EXPECT_EQ(array[i].w, 1.0f);
    }
    AlignedDelete_vec4(array, 3, &raw);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(raw, nullptr);
}

TEST(AlignedAlloc, EveryFormHonoursLargeAlignmentsAndZeroes) {
    for (std::uint64_t alignment : {1u, 2u, 4u, 64u, 256u, 4096u}) {
        void* raw = nullptr;
        std::uint32_t* u = AlignedNew_u32(100, alignment, &raw);
        ASSERT_NE(u, nullptr);
        EXPECT_TRUE(is_aligned(u, alignment));
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(u[i], 0u);
        u[99] = 7; // the last element lies inside the block (ASan checks)
        AlignedDelete_u32(u, 100, &raw);

        vec2* v2 = AlignedNew_vec2(5, alignment, &raw);
        ASSERT_NE(v2, nullptr);
        EXPECT_TRUE(is_aligned(v2, alignment < 4 ? 4 : alignment));
        EXPECT_EQ(v2[4].x + v2[4].y, 0.0f);
        AlignedDelete_vec2(v2, 5, &raw);

        vec3* v3 = AlignedNew_vec3(5, alignment, &raw);
        ASSERT_NE(v3, nullptr);
        EXPECT_EQ(v3[4].x + v3[4].y + v3[4].z, 0.0f);
        AlignedDelete_vec3(v3, 5, &raw);
        EXPECT_EQ(raw, nullptr);
    }
}

TEST(AlignedAlloc, RefusesBadAlignmentAndOverflowingSizes) {
    struct Case {
        std::uint64_t count;
        std::uint64_t alignment;
    };
    const Case cases[] = {{4, 0}, {4, 3}, {4, 24}, {UINT64_MAX / 2, 16}, {UINT64_MAX, 1}};
    for (const auto& c : cases) {
        void* raw = reinterpret_cast<void*>(1);
        EXPECT_EQ(AlignedNew_vec4(c.count, c.alignment, &raw), nullptr) << c.count << " " << c.alignment;
        EXPECT_EQ(raw, nullptr);
    }
}

TEST(AlignedAlloc, DeleteWithoutRawOnlyForgetsTheArray) {
    void* raw = nullptr;
    std::uint32_t* array = AlignedNew_u32(4, 8, &raw);
    ASSERT_NE(array, nullptr);
    AlignedDelete_u32(array, 4, nullptr);
    EXPECT_EQ(array, nullptr);
    std::free(raw); // still owned by the caller
}
