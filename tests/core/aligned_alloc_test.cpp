/*
 * Pins what the AlignedNew and AlignedDelete pairs promise: an aligned array of initialised
 * elements, plus the raw block pointer that the caller keeps and hands back on release. A test
 * therefore carries two pointers, the array for use and raw for freeing. The cases go from one
 * small array through large alignments, refused arguments and release without raw to the initial
 * floats of the vertex records.
 */
#include "qvk/core/aligned_alloc.h"
#include "qvk/core/vertex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace qvk;

namespace {

// Takes the address as a number modulo the alignment, so alignment must not be zero.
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
    // The array may start up to 15 bytes into the raw block: if raw is 8 past a multiple of 16,
    // the array begins 8 bytes further on.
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
        // A request for 1 or 2 is still held to 4 here, since float data needs that much on its
        // own.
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
    // 0, 3 and 24 are not powers of two, though 24 is a multiple of 8. In the last two cases the
    // alignment is fine, but count times element size no longer fits 64 bits: at 16 bytes an
    // element, UINT64_MAX / 2 elements need about eight times the range.
    const Case cases[] = {{4, 0}, {4, 3}, {4, 24}, {UINT64_MAX / 2, 16}, {UINT64_MAX, 1}};
    for (const auto& c : cases) {
        // Starts as a non-null marker, so the null seen afterwards must have been written by the
        // refusing call.
        void* raw = reinterpret_cast<void*>(1);
        EXPECT_EQ(AlignedNew_vec4(c.count, c.alignment, &raw), nullptr) << c.count << " " << c.alignment;
        EXPECT_EQ(raw, nullptr);
    }
}

TEST(AlignedAlloc, DeleteWithoutRawOnlyForgetsTheArray) {
    void* raw = nullptr;
    std::uint32_t* array = AlignedNew_u32(4, 8, &raw);
    ASSERT_NE(array, nullptr);
    // With no raw pointer given, the call clears array and leaves the block allocated, so the free
    // below is needed to avoid a leak.
    AlignedDelete_u32(array, 4, nullptr);
    EXPECT_EQ(array, nullptr);
    std::free(raw); // still owned by the caller
}

// The vertex records are fixed float layouts the renderer reads as
// they are: each form must come out with its documented ones and zeros.
TEST(AlignedAlloc, VertexFormsHoldTheirDocumentedInitialFloats) {
    // ones lists the positions inside one record that must be 1.0f, and floats is the record's
    // length in floats. make and drop hide the record type behind float*, so one loop can check
    // the different forms.
    struct Case {
        const char* name;
        std::size_t floats;
        std::vector<int> ones;
        float* (*make)(void**);
        void (*drop)(float*, void**);
    };
    const Case cases[] = {
        {"Vertex", 16, {3, 7, 11, 15},
         [](void** raw) { return reinterpret_cast<float*>(AlignedNew_Vertex(4, 64, raw)); },
         [](float* a, void** raw) {
             // v is a copy of the pointer, so the delete clears the copy and the caller's f keeps
             // its old value; the loop below checks raw instead.
             auto* v = reinterpret_cast<Vertex*>(a);
             AlignedDelete_Vertex(v, 4, raw);
         }},
        {"Vertex_32", 8, {},
         [](void** raw) { return reinterpret_cast<float*>(AlignedNew_Vertex_32(4, 64, raw)); },
         [](float* a, void** raw) {
             auto* v = reinterpret_cast<Vertex_32*>(a);
             AlignedDelete_Vertex_32(v, 4, raw);
         }},
        {"Vertex_64", 16, {11, 15},
         [](void** raw) { return reinterpret_cast<float*>(AlignedNew_Vertex_64(4, 64, raw)); },
         [](float* a, void** raw) {
             auto* v = reinterpret_cast<Vertex_64*>(a);
             AlignedDelete_Vertex_64(v, 4, raw);
         }},
        {"Vertex_PhysXCloth", 16, {3, 12},
         [](void** raw) { return reinterpret_cast<float*>(AlignedNew_Vertex_PhysXCloth(4, 64, raw)); },
         [](float* a, void** raw) {
             auto* v = reinterpret_cast<Vertex_PhysXCloth*>(a);
             AlignedDelete_Vertex_PhysXCloth(v, 4, raw);
         }},
    };
    for (const Case& c : cases) {
        void* raw = nullptr;
        float* f = c.make(&raw);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_TRUE(is_aligned(f, 64)) << c.name;
        for (std::size_t record = 0; record < 4; ++record)
            for (std::size_t i = 0; i < c.floats; ++i) {
                const bool one = std::find(c.ones.begin(), c.ones.end(), static_cast<int>(i)) != c.ones.end();
                // Records lie back to back: float 3 of record 2 in a Vertex array is f[2 * 16 +
                // 3], that is f[35], and must be 1.
                EXPECT_EQ(f[record * c.floats + i], one ? 1.0f : 0.0f) << c.name << " float " << i;
            }
        c.drop(f, &raw);
        EXPECT_EQ(raw, nullptr) << c.name;
    }
}
