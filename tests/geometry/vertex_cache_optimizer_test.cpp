// The vertex-cache face optimiser: its small cases exactly, the permutation
// it must be on grids and random meshes, its refusals, the cache misses it
// saves by meshoptimizer's own measure, and Mesh::optimize_faces.
#include "common/log_capture.h"
#include "qvk/scene/mesh.h"
#include "qvk/geometry/vertex_cache_optimizer.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

using namespace qvk;

namespace {

using Tri = std::array<std::uint32_t, 3>;

// An n x n grid of quads, two triangles each, in row order.
std::vector<std::uint32_t> grid(std::uint32_t n) {
    std::vector<std::uint32_t> idx;
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            // A row holds n + 1 vertices, so the quad below starts n + 1 later. With n = 2, x = 1,
            // y = 1 this gives a = 4, b = 5, c = 7, d = 8, and the triangles (4, 5, 7) and (5, 8,
            // 7), which share the edge 5-7 and wind the same way.
            const std::uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            idx.insert(idx.end(), {a, b, c, b, d, c});
        }
    return idx;
}

// Moves whole triangles and leaves the corners inside each one alone, so the result still compares
// equal to its source through triangles(). The list is taken by value, so the caller's copy keeps
// its order.
std::vector<std::uint32_t> shuffled_triangles(std::vector<std::uint32_t> idx, unsigned seed) {
    std::vector<Tri> tris(idx.size() / 3);
    for (std::size_t t = 0; t < tris.size(); ++t)
        tris[t] = {idx[3 * t], idx[3 * t + 1], idx[3 * t + 2]};
    std::mt19937 rng(seed);
    std::shuffle(tris.begin(), tris.end(), rng);
    for (std::size_t t = 0; t < tris.size(); ++t)
        std::copy(tris[t].begin(), tris[t].end(), idx.begin() + static_cast<std::ptrdiff_t>(3 * t));
    return idx;
}

// Corner order is part of the key, so (0, 1, 2) and (1, 2, 0) count as different triangles, and a
// multiset also notices a duplicate that was lost or added.
std::multiset<Tri> triangles(const std::vector<std::uint32_t>& idx) {
    std::multiset<Tri> s;
    // Adding 2 to t, rather than subtracting from the unsigned size, keeps an empty list from
    // wrapping around.
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3)
        s.insert({idx[t], idx[t + 1], idx[t + 2]});
    return s;
}

std::vector<std::uint32_t> optimized(const std::vector<std::uint32_t>& idx, std::uint64_t vertices,
                                     std::uint32_t cache) {
    // The filler is no index of these meshes, so an output slot that was left unwritten shows up
    // in the caller's comparison.
    std::vector<std::uint32_t> out(idx.size(), 0xDEADBEEF);
    EXPECT_TRUE(optimize_faces_u32(idx.data(), idx.size(), vertices, 0, out.data(), cache));
    return out;
}

// The average number of vertex cache misses per triangle: 3 when nothing is ever reused, and lower
// is better. The two zeros leave meshoptimizer's warp and primitive group limits out of the
// simulation.
float acmr(const std::vector<std::uint32_t>& idx, std::size_t vertices, unsigned cache) {
    return meshopt_analyzeVertexCache(idx.data(), idx.size(), vertices, cache, 0, 0).acmr;
}

} // namespace

TEST(VertexCacheOptimizer, SmallCasesComeOutExactly) {
    std::uint32_t none = 7;
    EXPECT_TRUE(optimize_faces_u32(&none, 0, 0, 0, &none, 32));
    EXPECT_EQ(none, 7u) << "an index count of 0 writes nothing";

    // Ten vertices are declared but only three are used; vertices without a triangle must not
    // disturb the result.
    EXPECT_EQ(optimized({4, 2, 9}, 10, 32), (std::vector<std::uint32_t>{4, 2, 9}));
    // Two triangles sharing an edge score the same at the start.
    EXPECT_EQ(optimized({0, 1, 2, 2, 1, 3}, 4, 32), (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    // The same pair the other way round also stays put, so a tie goes to the triangle that comes
    // first in the input, not to the one with lower indices.
    EXPECT_EQ(optimized({2, 1, 3, 0, 1, 2}, 4, 32), (std::vector<std::uint32_t>{2, 1, 3, 0, 1, 2}));
    // The base index is taken off before the vertices are looked up.
    std::vector<std::uint32_t> based = {100, 101, 102, 102, 101, 103}, out(6);
    // With a base of 100 and 4 vertices, the indices 100 to 103 are looked up as 0 to 3, yet the
    // output carries the original values.
    EXPECT_TRUE(optimize_faces_u32(based.data(), 6, 4, 100, out.data(), 16));
    EXPECT_EQ(out, based);
}

TEST(VertexCacheOptimizer, ScoresComeFromTheirTables) {
    // The share for triangles still waiting is 2 / sqrt(count): 2.0 for one triangle, and 0.2 for
    // the hundred used below.
    const float v1 = 2.0f;
    // A vertex with no triangle left scores -1 even at the front of the cache.
    EXPECT_EQ(vertex_cache_score(0, 0, 32), -1.0f);
    EXPECT_FLOAT_EQ(vertex_cache_score(1, 0, 0), v1) << "cache size 0: no cache term";
    EXPECT_FLOAT_EQ(vertex_cache_score(1, 0xFFFF, 32), v1);
    EXPECT_FLOAT_EQ(vertex_cache_score(100, 0xFFFF, 32), 0.2f);
    // The three corners of the triangle just emitted get one flat bonus, whatever their order
    // among themselves.
    for (std::uint32_t p = 0; p < 3; ++p)
        EXPECT_FLOAT_EQ(vertex_cache_score(1, p, 32) - v1, 0.75f) << p;
    EXPECT_FLOAT_EQ(vertex_cache_score(1, 3, 32) - v1, 1.0f);
    // From position 3 on, the bonus is (1 - (p - 3) / (size - 3))^1.5. At p = 31 of 32 that is
    // (1/29)^1.5, about 0.0064, so the last slot still counts for a little.
    EXPECT_NEAR(vertex_cache_score(1, 31, 32) - v1, std::pow(1.0 - 28.0 / 29.0, 1.5), 1e-6);
    EXPECT_FLOAT_EQ(vertex_cache_score(1, 32, 32), v1) << "beyond the cache";
}

TEST(VertexCacheOptimizer, OutputIsAPermutationWithCornerOrderKept) {
    std::mt19937 rng(7);
    // Each mesh is paired with its vertex count: a grid of 30 quads a side has 31 x 31 vertices.
    std::vector<std::pair<std::vector<std::uint32_t>, std::uint32_t>> meshes = {
        {grid(30), 31 * 31}, {shuffled_triangles(grid(40), 3), 41 * 41}};
    // Random triangles over few vertices, repeated corners and duplicates included.
    std::vector<std::uint32_t> random;
    std::uniform_int_distribution<std::uint32_t> pick(0, 199);
    for (int i = 0; i < 3000; ++i)
        random.push_back(pick(rng));
    // Three degenerate triangles: a corner repeated next to itself, all corners equal, and first
    // equal to last. A vertex met twice in one triangle must not upset the count of its remaining
    // triangles.
    random.insert(random.end(), {5, 5, 6, 7, 7, 7, 5, 6, 5});
    meshes.push_back({random, 200});
    for (const auto& [idx, vertices] : meshes)
        for (std::uint32_t cache : {0u, 3u, 16u, 32u, 64u}) {
            // The sizes cover no cache at all, a cache that holds just the last triangle, and the
            // largest accepted value, 64.
            const std::vector<std::uint32_t> out = optimized(idx, vertices, cache);
            EXPECT_EQ(triangles(out), triangles(idx)) << "cache " << cache;
        }
}

TEST(VertexCacheOptimizer, SixteenAndThirtyTwoBitFormsAgree) {
    const std::vector<std::uint32_t> idx = shuffled_triangles(grid(50), 11);
    // The highest index is 51 * 51 - 1 = 2600, so narrowing to 16 bits loses nothing.
    const std::vector<std::uint16_t> narrow(idx.begin(), idx.end());
    std::vector<std::uint16_t> out16(idx.size());
    ASSERT_TRUE(optimize_faces_u16(narrow.data(), narrow.size(), 51 * 51, 0, out16.data(), 32));
    const std::vector<std::uint32_t> out32 = optimized(idx, 51 * 51, 32);
    EXPECT_TRUE(std::equal(out16.begin(), out16.end(), out32.begin()));
}

TEST(VertexCacheOptimizer, CacheMissesDropByMeshoptimizersMeasure) {
    const std::uint32_t n = 60, vertices = (n + 1) * (n + 1);
    // Shuffling destroys the locality of the row order, which leaves the optimiser plenty to gain.
    const std::vector<std::uint32_t> input = shuffled_triangles(grid(n), 5);
    // Optimised for a cache of 32, measured on caches of 16 and 32.
    const std::vector<std::uint32_t> out = optimized(input, vertices, 32);
    for (unsigned cache : {16u, 32u}) {
        // The 7200 triangles use 3721 vertices, each of which must be loaded at least once, so no
        // order can get below about 0.52 misses per triangle.
        const float before = acmr(input, vertices, cache), after = acmr(out, vertices, cache);
        std::vector<std::uint32_t> reference(input.size());
        meshopt_optimizeVertexCache(reference.data(), input.data(), input.size(), vertices);
        EXPECT_LT(after, before * 0.5f) << "cache " << cache;
        // The result may miss up to 15 percent more often than meshoptimizer's own order, so this
        // bounds quality without demanding the same order.
        EXPECT_LT(after, acmr(reference, vertices, cache) * 1.15f) << "cache " << cache;
    }
}

TEST(VertexCacheOptimizer, BadInputIsRefusedWithALine) {
    const std::uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
    std::uint32_t out[6] = {};
    const std::uint16_t idx16[3] = {0, 1, 2};
    std::uint16_t out16[3] = {};
    qvk::test::LogCapture log;
    EXPECT_FALSE(optimize_faces_u32(idx, 6, 3, 0, out, 16)) << "vertex 3 of 3";
    EXPECT_FALSE(optimize_faces_u32(idx, 5, 4, 0, out, 16)) << "not whole triangles";
    EXPECT_FALSE(optimize_faces_u32(idx, 6, 4, 0, out, 65)) << "cache above 64";
    EXPECT_FALSE(optimize_faces_u16(idx16, 3, 3, 0, out16, 1000));
    EXPECT_FALSE(optimize_faces_u32(nullptr, 6, 4, 0, out, 16));
    // Five refused calls, one log line each.
    EXPECT_EQ(log.lines().size(), 5u);
    EXPECT_EQ(out[0], 0u);
    // The last source index is 3, so a zero here shows that the refusal came before any output was
    // written.
    EXPECT_EQ(out[5], 0u);
}

TEST(MeshOptimizeFaces, FacesMoveWithTheirIdsAndNormalsAndTheIndexDataIsMarked) {
    const std::vector<std::uint32_t> idx = shuffled_triangles(grid(8), 2);
    const std::uint64_t faces = idx.size() / 3;
    for (bool wide : {false, true}) {
        Mesh* m = new Mesh();
        // An 8 x 8 grid of quads has 9 x 9 = 81 vertices.
        m->set_vertex_alloc_params_num_vertices(81);
        ASSERT_TRUE(m->alloc_vertex_data());
        ASSERT_TRUE(m->alloc_face_data(faces, wide));
        for (std::uint64_t f = 0; f < faces; ++f) {
            m->set_face_indexes(f, idx[3 * f], idx[3 * f + 1], idx[3 * f + 2]);
            // The material id and the normal's x both carry the face's original number, so each
            // face can be traced back after the reorder.
            m->set_face_material(static_cast<int>(f), f);
            m->get_data()->get_face_normals()[f] = vec4(static_cast<float>(f), 0, 0, 0);
        }
        // The mark is cleared first, so that finding it set afterwards can only be the work of
        // optimize_faces.
        m->get_data()->ib_update_faces_list_set_state(false);
        // 100000 is 0x186A0; its low 16 bits are 0x86A0 = 34464, which is then limited to 64.
        m->optimize_faces(100000); // low 16 bits above 64: 64
        EXPECT_TRUE(m->get_data()->is_ib_update_faces_list_needed());
        std::vector<std::uint32_t> now;
        for (std::uint64_t f = 0; f < faces; ++f) {
            std::uint32_t a, b, c;
            m->get_face_indexes(f, &a, &b, &c);
            now.insert(now.end(), {a, b, c});
            const int old = m->get_data()->get_face_material_ids()[f];
            EXPECT_EQ(m->get_face_normal(f).x, static_cast<float>(old));
            EXPECT_EQ(a, idx[3 * static_cast<std::size_t>(old)]) << "face " << f << " came from " << old;
        }
        EXPECT_EQ(triangles(now), triangles(idx));
        // Without this check, an optimiser that did nothing would pass all the others.
        EXPECT_NE(now, idx);
        m->release(nullptr);
    }
    Mesh* empty = new Mesh();
    empty->optimize_faces(0); // no faces: nothing
    empty->release(nullptr);
}
