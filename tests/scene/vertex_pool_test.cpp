// Vertex pools: set-up, bulk loads (clamped, by array dimension, through a
// mapping), GPU-buffer transfers byte for byte, and the render road.
#include "qvk/scene/vertex_pool.h"

#include "qvk/gpu/gpu_buffer.h"

#include "common/host_buffer_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace qvk;
using qvk::test::HostBufferRenderer;

namespace {

// Pools are reference counted, so they are given up through release() and not deleted. No renderer
// is passed: GPU buffers that a test allocated have to be freed through its renderer before the
// pool goes.
struct PoolDeleter {
    void operator()(VertexPool* p) const { p->release(nullptr); }
};
using PoolPtr = std::unique_ptr<VertexPool, PoolDeleter>;

// Uses EXPECT and not ASSERT, because a fatal GoogleTest assertion can only be used in a function
// returning void.
PoolPtr make_pool(std::uint64_t n, bool separate, int dim = 4) {
    PoolPtr p(new VertexPool());
    EXPECT_TRUE(p->init_pool(n, separate, dim));
    return p;
}

// Every element has a different value, base + index, so a wrong stride or offset shows up in the
// numbers.
std::vector<float> ramp(std::size_t n, float base) {
    std::vector<float> v(n);
    for (std::size_t k = 0; k < n; ++k)
        v[k] = base + float(k);
    return v;
}

} // namespace

TEST(VertexPool, SetUpLayouts) {
    PoolPtr fresh(new VertexPool());
    EXPECT_EQ(fresh->get_type(), NODE_TYPE_VERTEX_POOL);
    EXPECT_EQ(fresh->get_vertex_pool_data()->get_primitive_type(), PRIMITIVE_TYPE_LINE_STRIP);

    // init_pool() switches the primitive type from the line strip of a fresh pool to points.
    PoolPtr points = make_pool(1000, false);
    EXPECT_EQ(points->get_vertex_pool_data()->get_primitive_type(), PRIMITIVE_TYPE_POINTS);
    EXPECT_EQ(points->get_pool_size(), 1000u);
    EXPECT_NE(points->get_pool_ptr(), nullptr);
    EXPECT_EQ(points->get_position_ptr(), nullptr);

    // The two layouts exclude each other: an interleaved pool has only the pool pointer and a
    // separate one only the per-attribute arrays.
    PoolPtr separate = make_pool(10, true, 3);
    EXPECT_EQ(separate->get_pool_ptr(), nullptr);
    EXPECT_NE(separate->get_position_ptr(), nullptr);
    EXPECT_EQ(separate->get_vertex_pool_data()->get_vertex_attrib_array(0)->get_element_dim(), 3);
    test::RecordingRenderer r;
    EXPECT_EQ(separate->map_vertex_buffer(&r), nullptr);
    EXPECT_TRUE(r.calls().empty()) << "nothing mapped for separate arrays";

    separate->set_vertex_normal(2, vec3(1, 2, 3));
    // A normal given as three components reads back with w = 0.
    EXPECT_TRUE(separate->get_vertex_normal(2).is_equal(1, 2, 3, 0));
    separate->set_vertex_position(1, vec4(4, 5, 6, 1));
    // The positions are stored as three floats here, so the w of 1 is supplied on reading.
    EXPECT_TRUE(separate->get_vertex_position(1).is_equal(4, 5, 6, 1));
}

// The source is read with the array's own dimension, whatever the loader's name says. At dimension
// 4 vertex 1 starts at float 4 (value 5); at dimension 3 the triples are packed and it starts at
// float 3 (value 4). Dimension 2 is refused.
TEST(VertexPool, BulkLoadsAreClampedAndFollowTheArrayDimension) {
    struct Case {
        const char* name;
        bool separate;
        int dim;
        bool colour;
        bool doubles;
        bool ok;
    };
    const Case cases[] = {
        {"interleaved positions", false, 4, false, false, true},
        {"interleaved colours from doubles", false, 4, true, true, true},
        {"separate vec4 positions", true, 4, false, false, true},
        {"separate packed triples", true, 3, false, true, true},
        {"separate pairs", true, 2, false, false, false},
        {"separate colours", true, 4, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoolPtr pool = make_pool(4, c.separate, c.dim);
        const std::vector<float> f = ramp(10 * 4, 1.0f); // ten vertices' worth for a pool of four
        const std::vector<double> d(f.begin(), f.end());
        // The loaders take non-const pointers, so they get copies and the expected values in f
        // stay untouched.
        std::vector<double> dv = d;
        std::vector<float> fv = f;
        const bool ok = c.colour ? (c.doubles ? pool->vertices_color_from_vec4d_buffer(nullptr, dv.data(), 10)
                                              : pool->vertices_color_from_vec4_buffer(nullptr, fv.data(), 10))
                                 : (c.doubles ? pool->vertices_position_from_vec4d_buffer(nullptr, dv.data(), 10)
                                              : pool->vertices_position_from_vec4_buffer(nullptr, fv.data(), 10));
        ASSERT_EQ(ok, c.ok);
        if (!ok) continue;
        // Floats per vertex in the source, which is also the step between vertices in the expected
        // values.
        const int per = c.dim;
        // Only the pool's four vertices exist, although ten were offered. x, y and z are compared
        // because dimensions 3 and 4 share them.
        for (std::uint64_t i = 0; i < 4; ++i) {
            const vec4 got = c.colour ? pool->get_vertex_color(i) : pool->get_vertex_position(i);
            EXPECT_EQ(got.x, f[i * per]) << i;
            EXPECT_EQ(got.y, f[i * per + 1]) << i;
            EXPECT_EQ(got.z, f[i * per + 2]) << i;
        }
    }
    PoolPtr pool = make_pool(4, false);
    EXPECT_FALSE(pool->vertices_position_from_vec4_buffer(nullptr, nullptr, 4));
}

TEST(VertexPool, MappedWritesSurviveTheNextUpdate) {
    HostBufferRenderer r;
    PoolPtr pool = make_pool(3, false);
    VertexPoolData* d = pool->get_vertex_pool_data();
    ASSERT_TRUE(r.geometry_alloc_buffers(nullptr, d));
    d->update_interleaved_vertex_array_set_state(false); // as after an upload
    Vertex* mapped = pool->map_vertex_buffer(&r);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(r.last("gpu_buffer_map")->text(1), "GL_WRITE_ONLY");
    EXPECT_EQ(pool->get_mapped_vertex_buffer(), mapped);
    std::vector<float> values = ramp(12, 10.0f);
    ASSERT_TRUE(pool->vertices_position_from_vec4_buffer(&r, values.data(), 3));
    EXPECT_FALSE(d->is_update_interleaved_vertex_array_needed()) << "the CPU copy must not overwrite the mapping";
    // Vertex 2 starts at float 8 of the ramp, so its x is 10 + 8 = 18. The load went to the
    // mapping, and the CPU copy below still reads 0.
    EXPECT_EQ(mapped[2].position.x, 18.0f);
    EXPECT_EQ(pool->get_pool_ptr()[2].position.x, 0.0f);
    // Drops the calls recorded so far, so the list below holds only what unmapping does.
    r.clear_calls();
    EXPECT_TRUE(pool->unmap_vertex_buffer(&r));
    EXPECT_EQ(r.names("gpu_buffer_"), (std::vector<std::string>{"gpu_buffer_unmap", "gpu_buffer_unbind"}));
    EXPECT_EQ(pool->get_mapped_vertex_buffer(), nullptr);
    float x;
    // Reads the x of vertex 2 straight from the buffer's bytes, which relies on position.x being
    // the first member of Vertex.
    std::memcpy(&x, r.bytes(d->vb()).data() + 2 * sizeof(Vertex), 4);
    EXPECT_EQ(x, 18.0f);

    ASSERT_NE(pool->map_vertex_buffer_v2(&r), nullptr);
    EXPECT_EQ(r.last("gpu_buffer_map")->text(1), "GL_READ_WRITE");
    pool->unmap_vertex_buffer(&r);
    // Unmapped, the CPU copy takes the load and is marked.
    ASSERT_TRUE(pool->vertices_position_from_vec4_buffer(&r, values.data(), 3));
    EXPECT_TRUE(d->is_update_interleaved_vertex_array_needed());
    // Has to happen here, while the renderer is at hand, since the pool's deleter passes none.
    r.geometry_free_buffers(d);
}

TEST(VertexPool, GpuBufferTransfersCheckMapAndSize) {
    HostBufferRenderer r;
    PoolPtr pool = make_pool(2, false);
    for (std::uint64_t i = 0; i < 2; ++i)
        pool->set_vertex_position(i, vec4(1.0f + i, 2, 3, 1));
    GpuBuffer exact, small;
    // Two vertices of 64 bytes need 128, so this buffer fits exactly and the other is 28 bytes
    // short.
    ASSERT_EQ(exact.alloc(&r, GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER, BUFFER_OBJECT_USAGE_DYNAMIC_DRAW, 128, nullptr), 1);
    ASSERT_EQ(small.alloc(&r, GPU_BUFFER_TYPE_VERTEX_BUFFER, BUFFER_OBJECT_USAGE_DYNAMIC_DRAW, 100, nullptr), 1);
    ASSERT_TRUE(pool->vertices_to_gpu_buffer(&r, &exact));
    EXPECT_EQ(std::memcmp(r.bytes(exact.get_data()).data(), pool->get_pool_ptr(), 128), 0);
    // A transfer has to unmap the buffer again, both after success and after a refusal for size.
    EXPECT_FALSE(exact.get_data()->mapped_ptr);

    EXPECT_FALSE(pool->vertices_to_gpu_buffer(&r, &small)) << "100 bytes for 128";
    EXPECT_FALSE(pool->vertices_from_gpu_buffer(&r, &small));
    EXPECT_FALSE(small.get_data()->mapped_ptr) << "unmapped after a refusal";
    EXPECT_FALSE(pool->vertices_from_gpu_buffer(nullptr, &exact)) << "no renderer: no map";
    EXPECT_FALSE(pool->vertices_from_gpu_buffer(&r, nullptr));

    std::vector<std::uint8_t>& bytes = r.bytes(exact.get_data());
    const float nine = 9.0f;
    // Changes only the x of the second vertex in the buffer, so the 9 read back from the pool must
    // have come from there.
    std::memcpy(bytes.data() + sizeof(Vertex), &nine, 4);
    ASSERT_TRUE(pool->vertices_from_gpu_buffer(&r, &exact));
    EXPECT_EQ(pool->get_vertex_position(1).x, 9.0f);

    PoolPtr separate = make_pool(2, true);
    // Transfers copy the interleaved array as one block, so a pool with separate arrays is refused
    // even though the buffer is large enough.
    EXPECT_FALSE(separate->vertices_to_gpu_buffer(&r, &exact));
    for (GpuBuffer* b : {&exact, &small})
        EXPECT_TRUE(b->free(&r));
}

TEST(VertexPool, RenderRoadAndCleanup) {
    test::RecordingRenderer r;
    PoolPtr pool = make_pool(5, false);
    r.clear_calls();
    // The first draw allocates the buffers and uploads the vertices by itself, so no set-up call
    // is needed after init_pool().
    pool->render_geometry(&r);
    EXPECT_EQ(r.names("geometry_"), (std::vector<std::string>{"geometry_alloc_buffers", "geometry_update_buffers",
                                                              "geometry_bind", "geometry_draw", "geometry_unbind"}));
    VertexPoolData* d = pool->get_vertex_pool_data();
    EXPECT_FALSE(d->get_use_generic_vertex_attribs_state());
    EXPECT_TRUE(d->use_gl2_built_in_vertex_attribs_get_state());
    EXPECT_EQ(pool->get_num_vertices(), 5u);
    // Frees the GPU buffers once, through the renderer it is given, and leaves an empty pool that
    // the deleter can then release without one.
    EXPECT_TRUE(pool->_cleanup(&r));
    EXPECT_EQ(r.count("geometry_free_buffers"), 1u);
    EXPECT_EQ(pool->get_pool_size(), 0u);
}
