// The face optimiser's exact output order on meshes big enough to walk every
// path (the cache filling up and cutting, vertices running out of triangles,
// the fallback scan, repeated corners): a change in data layout or in how the
// candidates are searched must leave every choice and every tie as it was.
// The fingerprints were taken from the straightforward implementation.
#include "qvk/geometry/vertex_cache_optimizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

using namespace qvk;

namespace {

struct Case {
    const char* name;
    std::uint32_t cache;
    std::uint64_t fingerprint;
};

std::vector<std::uint32_t> grid(std::uint32_t n, unsigned shuffle_seed) {
    std::vector<std::array<std::uint32_t, 3>> tris;
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            const std::uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            tris.push_back({a, b, c});
            tris.push_back({b, d, c});
        }
    if (shuffle_seed != 0) {
        std::mt19937 rng(shuffle_seed);
        std::shuffle(tris.begin(), tris.end(), rng);
    }
    std::vector<std::uint32_t> idx;
    for (const auto& t : tris)
        idx.insert(idx.end(), t.begin(), t.end());
    return idx;
}

// Near-neighbour triangles over a ring of vertices, a tenth with a repeated corner.
std::vector<std::uint32_t> ring(std::uint32_t vertices, std::uint32_t triangles) {
    std::mt19937 rng(17);
    std::vector<std::uint32_t> idx;
    for (std::uint32_t t = 0; t < triangles; ++t) {
        const std::uint32_t a = static_cast<std::uint32_t>(rng() % vertices);
        std::uint32_t b = (a + 1 + static_cast<std::uint32_t>(rng() % 5)) % vertices;
        const std::uint32_t c = (a + 2 + static_cast<std::uint32_t>(rng() % 7)) % vertices;
        if (rng() % 10 == 0) b = a;
        idx.insert(idx.end(), {a, b, c});
    }
    return idx;
}

std::uint64_t fingerprint(const std::vector<std::uint32_t>& values) {
    std::uint64_t h = 1469598103934665603ull; // FNV-1a over whole values
    for (std::uint32_t v : values)
        h = (h ^ v) * 1099511628211ull;
    return h;
}

} // namespace

TEST(VertexCacheOptimizerOrder, EveryChoiceAndTieStaysAsPinned) {
    struct Mesh {
        const char* name;
        std::vector<std::uint32_t> idx;
        std::uint32_t vertices;
    };
    const Mesh meshes[] = {{"in-order grid", grid(120, 0), 121 * 121},
                           {"shuffled grid", grid(120, 5), 121 * 121},
                           {"ring", ring(2000, 9000), 2000}};
    const Case cases[] = {
        {"in-order grid", 0, 0x10cd973ada65478full},  {"in-order grid", 3, 0x0e52729f07ab8cb5ull},
        {"in-order grid", 4, 0x2e96ac73ea235857ull},  {"in-order grid", 16, 0xaefdce6e208ab379ull},
        {"in-order grid", 32, 0xc3b627e623b4c773ull}, {"in-order grid", 64, 0x48ed53222c481461ull},
        {"shuffled grid", 0, 0x22fe3b9681813e8dull},  {"shuffled grid", 3, 0x268353e9f4e184e5ull},
        {"shuffled grid", 4, 0x2e96ac73ea235857ull},  {"shuffled grid", 16, 0x7d86417b498b518bull},
        {"shuffled grid", 32, 0xc3b627e623b4c773ull}, {"shuffled grid", 64, 0x48ed53222c481461ull},
        {"ring", 0, 0x1467da93ff1f268cull},           {"ring", 3, 0x615a2ea76582384eull},
        {"ring", 4, 0x6b0b94a0b7c5d2daull},           {"ring", 16, 0x78ae2c90316ce51cull},
        {"ring", 32, 0xea54eead68d198b6ull},          {"ring", 64, 0x90e425df2160c720ull},
    };
    for (const Case& c : cases) {
        const Mesh* mesh = nullptr;
        for (const Mesh& m : meshes)
            if (std::string_view(m.name) == c.name) mesh = &m;
        ASSERT_NE(mesh, nullptr) << c.name;
        std::vector<std::uint32_t> out(mesh->idx.size());
        ASSERT_TRUE(
            optimize_faces_u32(mesh->idx.data(), mesh->idx.size(), mesh->vertices, 0, out.data(), c.cache));
        EXPECT_EQ(fingerprint(out), c.fingerprint) << c.name << ", cache " << c.cache;
    }
}
