// GPU buffers and bare vertex buffers on a renderer that keeps buffers in
// host memory: flags, the block ring, the typed accessors inside and outside
// the mapped range, transfers, and the renderer calls of each operation.
#include "qvk/gpu/gpu_buffer.h"
#include "qvk/geometry/vertex_buffer.h"

#include "common/host_buffer_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qvk;
using qvk::test::HostBufferRenderer;

namespace {

// The order here must match the order in flags() below: the test sets name i and expects only
// position i to turn true, so a flag added to one list has to be added at the same place in the
// other.
const char* const kFlagNames[] = {"map_read",        "map_write",          "map_invalidate_range",
                                  "map_invalidate_buffer", "map_flush_explicit", "map_unsynchronized",
                                  "map_persistent",  "map_coherent",       "immutable_storage",
                                  "dynamic_storage", "client_storage"};

// Flattens the flag fields into one vector so that a single comparison also catches a flag that
// changed when it should not have.
std::vector<bool> flags(const GpuBufferData& d) {
    return {d.map_read,       d.map_write,          d.map_invalidate_range, d.map_invalidate_buffer,
            d.map_flush_explicit, d.map_unsynchronized, d.map_persistent,  d.map_coherent,
            d.immutable_storage,  d.dynamic_storage,    d.client_storage};
}

// Copies the four bytes out because a byte offset into the store need not be aligned for a float.
// There is no range check, so offset + 4 must not exceed the size of the vector.
float float_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    float f;
    std::memcpy(&f, bytes.data() + offset, 4);
    return f;
}

} // namespace

TEST(GpuBuffer, NewRecordAndSetStateTexts) {
    GpuBuffer buffer;
    EXPECT_EQ(buffer.get_type(), NODE_TYPE_GPU_BUFFER);
    EXPECT_TRUE(buffer.is_type_of(NODE_TYPE_RESOURCE));
    GpuBufferData& d = *buffer.get_data();
    // The three true entries, at positions 1, 3 and 9, are map_write, map_invalidate_buffer and
    // dynamic_storage.
    const std::vector<bool> initial{false, true, false, true, false, false, false, false, false, true, false};
    EXPECT_EQ(flags(d), initial);
    EXPECT_EQ(d.buffer_type, GPU_BUFFER_TYPE_UNIFORM_BUFFER);
    EXPECT_EQ(d.usage, BUFFER_OBJECT_USAGE_STATIC_READ);
    EXPECT_EQ(d.binding_index, -1);
    EXPECT_EQ(d.uniform_block_index, -1);

    EXPECT_FALSE(buffer.set_state(nullptr, true));
    EXPECT_TRUE(buffer.set_state("", true));
    EXPECT_EQ(flags(d), initial);
    ASSERT_TRUE(buffer.set_state("map_coherent | map_read", true));
    std::vector<bool> expected = initial;
    // Positions 0 and 7 are map_read and map_coherent. The rest must stay as they were, since
    // set_state changes just the flags named in the text and does not reset the others.
    expected[0] = expected[7] = true;
    EXPECT_EQ(flags(d), expected);
    // Every name alone sets exactly its own flag.
    for (std::size_t i = 0; i < std::size(kFlagNames); ++i) {
        GpuBufferData fresh;
        // A new record starts with three flags on, so each name is switched off first. This also
        // shows that set_state with false clears a flag.
        for (const char* n : kFlagNames)
            fresh.set_state(n, false);
        fresh.set_state(kFlagNames[i], true);
        std::vector<bool> one(std::size(kFlagNames), false);
        one[i] = true;
        EXPECT_EQ(flags(fresh), one) << kFlagNames[i];
    }
}

TEST(GpuBuffer, BlockRingAndTypeStack) {
    GpuBufferData d;
    // This is the highest index, not a count: 2 gives a ring of three blocks, 0 to 2.
    d.highest_block_index = 2;
    d.block_size = 256;
    std::vector<std::uint64_t> indices, offsets;
    for (int i = 0; i < 4; ++i) {
        // The index is advanced before it is read, so the first value recorded is 1. The third
        // step goes past 2 and wraps to 0, and the offset is index times block size, for example 2
        // * 256 = 512.
        d.inc_block_index();
        indices.push_back(d.get_current_block_index());
        offsets.push_back(d.get_block_offset_in_bytes());
    }
    EXPECT_EQ(indices, (std::vector<std::uint64_t>{1, 2, 0, 1}));
    EXPECT_EQ(offsets, (std::vector<std::uint64_t>{256, 512, 0, 256}));

    d.buffer_type = GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER;
    // Push saves the current type without changing it. The assignment that follows stands for
    // temporary use as another type, which pop undoes.
    d.push_buffer_type();
    d.buffer_type = GPU_BUFFER_TYPE_VERTEX_BUFFER;
    EXPECT_TRUE(d.pop_buffer_type());
    EXPECT_EQ(d.buffer_type, GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER);
}

TEST(GpuBuffer, AccessorsWriteOnlyInsideTheMappedRange) {
    HostBufferRenderer r;
    GpuBuffer buffer;
    ASSERT_EQ(buffer.alloc(&r, GPU_BUFFER_TYPE_VERTEX_BUFFER, BUFFER_OBJECT_USAGE_DYNAMIC_DRAW, 128, nullptr), 1);
    // Allocation alone is not enough for the typed accessors: they work on mapped memory and
    // return false when there is none.
    EXPECT_FALSE(buffer.set_value_4f(&r, 0, 1, 2, 3, 4)) << "not mapped yet";
    float x = -1;
    EXPECT_FALSE(buffer.get_value_1f(&r, 0, &x));

    ASSERT_NE(buffer.map(&r, "GL_WRITE_ONLY"), nullptr);
    EXPECT_EQ(buffer.get_mapped_length(), 128u);
    EXPECT_TRUE(buffer.set_value_4f(&r, 16, 1, 2, 3, 4));
    // A mat4 takes 64 bytes, so offset 64 ends exactly at 128, the last place where it fits.
    EXPECT_TRUE(buffer.set_value_mat4(&r, 64, mat4(2.0f)));
    EXPECT_FALSE(buffer.set_value_mat4(&r, 65, mat4(2.0f))) << "one byte past the end";
    // The offset is 2^64 - 3, and adding the 8 bytes of the value wraps to 5. A check that only
    // compared offset + size with 128 would let this through.
    EXPECT_FALSE(buffer.set_value_ui64(&r, ~0ull - 2, 7)) << "an offset that wraps";
    buffer.unmap(&r);
    EXPECT_FALSE(buffer.set_value_1f(&r, 0, 1.0f)) << "unmapped again";
    // Held by reference and read again after the second mapping, so it has to show the renderer's
    // current bytes and must not be used after the buffer is freed.
    const std::vector<std::uint8_t>& bytes = r.bytes(buffer.get_data());
    EXPECT_EQ(float_at(bytes, 16), 1.0f);
    EXPECT_EQ(float_at(bytes, 28), 4.0f);
    EXPECT_EQ(float_at(bytes, 64), 2.0f);
    // mat4(2.0f) has 2 on its diagonal. The first element is at 64 and the last, the sixteenth, at
    // 64 + 15 * 4 = 124, so both ends of the matrix are checked.
    EXPECT_EQ(float_at(bytes, 124), 2.0f);

    // A range map shows bytes 32..63 from offset 0.
    ASSERT_NE(buffer.map_range(&r, 32, 32, "GL_MAP_WRITE_BIT"), nullptr);
    // Three floats from 20 end at 32, exactly the mapped length. A fourth would end at 36,
    // although the buffer itself has room for it.
    EXPECT_TRUE(buffer.set_value_3f(&r, 20, 5, 6, 7));
    EXPECT_FALSE(buffer.set_value_4f(&r, 20, 5, 6, 7, 8)) << "past the 32 mapped bytes";
    float a = 0, b = 0, c = 0;
    // A null output skips that component, and the ones after it are still read from their own
    // places.
    EXPECT_TRUE(buffer.get_value_3f(&r, 20, &a, nullptr, &c));
    EXPECT_EQ(a, 5.0f);
    EXPECT_EQ(c, 7.0f);
    // Here the null is the only output, so nothing could be delivered and the call fails although
    // the offset is in range.
    EXPECT_FALSE(buffer.get_value_1ui(&r, 0, nullptr));
    EXPECT_FALSE(buffer.set_value_4x4f(&r, 0, nullptr));
    buffer.unmap(&r);
    // Offsets in a range map count from its start: 32 + 20 = 52 for the first float and 32 + 28 =
    // 60 for the third.
    EXPECT_EQ(float_at(bytes, 52), 5.0f);
    EXPECT_EQ(float_at(bytes, 60), 7.0f);
    (void)b;
    EXPECT_TRUE(buffer.free(&r));
}

TEST(GpuBuffer, FreeWithoutARendererOnlySucceedsWithNothingToFree) {
    HostBufferRenderer r;
    GpuBuffer buffer;
    EXPECT_TRUE(buffer.free(nullptr)) << "nothing allocated";
    ASSERT_EQ(buffer.alloc(&r, GPU_BUFFER_TYPE_VERTEX_BUFFER, BUFFER_OBJECT_USAGE_STATIC_DRAW, 64, nullptr), 1);
    EXPECT_FALSE(buffer.free(nullptr)) << "the GPU memory would be lost";
    // The refused free leaves the buffer allocated, which is why the next call, given a renderer,
    // can still release it.
    EXPECT_EQ(r.live_buffers(), 1u);
    EXPECT_TRUE(buffer.free(&r));
    EXPECT_EQ(r.live_buffers(), 0u);
    EXPECT_FALSE(buffer.get_data()->is_allocated());
}

TEST(GpuBuffer, TransfersCountersAndCallOrder) {
    HostBufferRenderer r;
    GpuBuffer src, dst;
    std::uint8_t init[64];
    for (int i = 0; i < 64; ++i)
        init[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(src.alloc(&r, GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER, BUFFER_OBJECT_USAGE_STATIC_DRAW, 64, init), 1);
    EXPECT_EQ(src.get_data()->size, 256u) << "raised to the offset alignment";
    ASSERT_EQ(dst.alloc(&r, GPU_BUFFER_TYPE_VERTEX_BUFFER, BUFFER_OBJECT_USAGE_STATIC_DRAW, 32, nullptr), 1);
    // Reads from byte 8 of src and writes from byte 4 of dst. Since each source byte equals its
    // own index, out[4] must be 8 and out[19] must be 23.
    src.copy(&r, &dst, 8, 4, 16);
    std::uint8_t out[32] = {};
    dst.sub_data_read(&r, 0, 32, out);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[4 + i], 8 + i);
    EXPECT_EQ(out[0], 0);
    src.copy(&r, nullptr, 0, 0, 4); // nothing to copy into

    GpuBuffer counters;
    ASSERT_EQ(counters.alloc(&r, GPU_BUFFER_TYPE_ATOMIC_COUNTER_BUFFER, BUFFER_OBJECT_USAGE_DYNAMIC_DRAW, 16,
                             nullptr),
              1);
    // Counters are four bytes each, so counter 2 covers bytes 8 to 11 and 16 bytes hold counters 0
    // to 3. The test does not map the buffer first.
    EXPECT_TRUE(counters.atomic_counter_set_value(&r, 2, 77));
    std::uint32_t v = 0;
    EXPECT_TRUE(counters.atomic_counter_get_value(&r, 2, &v));
    EXPECT_EQ(v, 77u);
    EXPECT_FALSE(counters.atomic_counter_get_value(&r, 2, nullptr));
    EXPECT_FALSE(counters.atomic_counter_set_value(&r, 4, 1)) << "counter 4 lies past 16 bytes";

    // Drops the calls made by the allocations and transfers, so that the exact list below holds
    // only the binding calls.
    r.clear_calls();
    dst.bind(&r);
    dst.bind_range(&r, 3, 0, 16);
    dst.unbind(&r);
    EXPECT_EQ(r.names("gpu_buffer_"),
              (std::vector<std::string>{"gpu_buffer_bind_vertex_array", "gpu_buffer_bind",
                                        "gpu_buffer_bind_vertex_array", "gpu_buffer_bind_range",
                                        "gpu_buffer_unbind", "gpu_buffer_unbind_vertex_array"}));
    // The index given to bind_range is stored in the record and survives the unbind.
    EXPECT_EQ(dst.get_data()->binding_index, 3);
    EXPECT_EQ(dst.get_renderer_id(), r.get_id());
    for (GpuBuffer* b : {&src, &dst, &counters})
        EXPECT_TRUE(b->_cleanup(&r));
    EXPECT_EQ(r.live_buffers(), 0u);
}

// --- bare vertex buffers ----------------------------------------------------------------------------

TEST(VertexBuffer, LayoutsAndDrawModes) {
    HostBufferRenderer r;
    VertexBuffer vb;
    ASSERT_TRUE(vb.alloc(&r, 1024, 2));
    vb.set_vertex_attrib_data(0, 5, 1, 3, 28, 12);
    // Two attributes were allocated, so index 2 is the first invalid one.
    vb.set_vertex_attrib_data(2, 9, 1, 3, 0, 0); // out of range: ignored
    vb.set_vertex_attrib_instancing_divisor(1, 4);
    const VertexAttrib* a = vb.get_vertex_attrib(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->location, 5);
    EXPECT_EQ(a->type, 1);
    EXPECT_EQ(a->components, 3);
    EXPECT_EQ(a->stride, 28);
    EXPECT_EQ(a->offset, 12);
    EXPECT_EQ(vb.get_vertex_attrib(1)->instancing_divisor, 4);
    EXPECT_EQ(vb.get_vertex_attrib(2), nullptr);

    r.clear_calls();
    vb.bind(&r);
    const auto* enable = r.last("vertex_buffer_enable_attribs");
    ASSERT_NE(enable, nullptr);
    // The pointer is compared, not the contents: the renderer receives the vertex buffer's own
    // attribute array, together with its length of 2.
    EXPECT_EQ(enable->ptr(0), static_cast<const void*>(vb.get_vertex_attrib(0)));
    EXPECT_EQ(enable->integer(1), 2);

    struct Case {
        // Cast to the line or the triangle enum depending on the flag below, so the same number
        // can mean different draws: 0 is draw_lines in one and draw_triangles in the other.
        int mode;
        bool lines;
        const char* draws; // null: nothing
    };
    const Case cases[] = {{0, true, "draw_lines"},      {1, true, "draw_line_strip"},
                          {2, true, "draw_line_loop"},  {3, true, nullptr},
                          {0, false, "draw_triangles"}, {1, false, "draw_triangle_strip"},
                          {9, false, "draw_triangle_fan"}, {2, false, nullptr}};
    for (const Case& c : cases) {
        r.clear_calls();
        if (c.lines)
            vb.draw_lines(&r, 6, 3, static_cast<LINE_RENDER_MODE>(c.mode));
        else
            vb.draw_triangles(&r, 6, 3, static_cast<PRIMITIVE_TYPE>(c.mode));
        const std::vector<std::string> names = r.names("draw_");
        if (!c.draws) {
            EXPECT_TRUE(names.empty()) << c.mode;
            // An unknown mode must reach no draw call, so there are no arguments to check.
            continue;
        }
        ASSERT_EQ(names, std::vector<std::string>{c.draws});
        EXPECT_EQ(r.last(c.draws)->integer(0), 6);
        EXPECT_EQ(r.last(c.draws)->integer(1), 3);
    }
    EXPECT_TRUE(vb.free(&r));
    EXPECT_EQ(r.live_buffers(), 0u);
}

TEST(VertexBuffer, FailedAllocKeepsNothingAndLaterCallsAreRefused) {
    test::RecordingRenderer r;
    r.set_answer("gpu_buffer_alloc", false);
    VertexBuffer vb;
    EXPECT_FALSE(vb.alloc(&r, 64, 1));
    EXPECT_FALSE(vb.is_allocated());
    EXPECT_EQ(vb.get_num_vertex_attribs(), 0u);
    // Removes the failed allocation from the record, so the empty list expected at the end covers
    // just the calls made after it.
    r.clear_calls();
    vb.bind(&r);
    vb.draw_points(&r, 3, 0);
    vb.unbind(&r);
    EXPECT_EQ(vb.map(&r, "GL_WRITE_ONLY"), nullptr);
    vb.set_value_4f(&r, 0, 1, 2, 3, 4);
    EXPECT_TRUE(r.calls().empty());
    EXPECT_TRUE(vb.free(&r));
}
