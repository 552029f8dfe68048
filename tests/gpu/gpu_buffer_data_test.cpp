// The GPU buffer record: flag names, defaults, the type stack and the block ring.
#include "common/log_capture.h"
#include "qvk/gpu/gpu_buffer_data.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qvk;

namespace {

// The expected lists in these tests depend on this order: map_write is at index 1,
// map_invalidate_buffer at 3, map_coherent at 7 and dynamic_storage at 9.
std::vector<bool> flags(const GpuBufferData& b) {
    return {b.map_read,           b.map_write,          b.map_invalidate_range, b.map_invalidate_buffer,
            b.map_flush_explicit, b.map_unsynchronized, b.map_persistent,       b.map_coherent,
            b.immutable_storage,  b.dynamic_storage,    b.client_storage};
}

} // namespace

TEST(GpuBufferData, NewRecordHasItsDefaults) {
    GpuBufferData b;
    EXPECT_EQ(flags(b),
              (std::vector<bool>{false, true, false, true, false, false, false, false, false, true, false}));
    EXPECT_EQ(b.buffer_type, GPU_BUFFER_TYPE_UNIFORM_BUFFER);
    EXPECT_EQ(b.usage, BUFFER_OBJECT_USAGE_STATIC_READ);
    EXPECT_EQ(b.binding_index, -1);
    EXPECT_EQ(b.uniform_block_index, -1);
    EXPECT_FALSE(b.is_allocated());
    EXPECT_NE(GpuBufferData().getid(), b.getid());
}

TEST(GpuBufferData, SetStateSetsTheFlagsNamedAnywhereInTheText) {
    GpuBufferData b;
    // The flags are searched for inside the text, so the leading words and the bar do no harm.
    // Indices 0 and 7 turn on and the defaults at 1, 3 and 9 stay.
    EXPECT_TRUE(b.set_state("GL_MAP_READ: map_read | map_coherent", true));
    EXPECT_EQ(flags(b),
              (std::vector<bool>{true, true, false, true, false, false, false, true, false, true, false}));
    const std::vector<bool> before = flags(b);
    // An empty text names no flag and still succeeds, while null is reported as a failure; neither
    // changes a flag.
    EXPECT_TRUE(b.set_state("", true));
    EXPECT_FALSE(b.set_state(nullptr, true));
    EXPECT_EQ(flags(b), before);
    EXPECT_TRUE(b.set_state("dynamic_storage map_write", false));
    EXPECT_FALSE(b.dynamic_storage);
    EXPECT_FALSE(b.map_write);
}

TEST(GpuBufferData, TypeStackRestoresAndAnEmptyPopChangesNothing) {
    GpuBufferData b;
    b.buffer_type = GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER;
    b.push_buffer_type();
    b.buffer_type = GPU_BUFFER_TYPE_VERTEX_BUFFER;
    // Copied after the push, so the copy holds one saved type of its own and can still restore it
    // once the original's stack is empty.
    GpuBufferData copy = b; // its own stack
    EXPECT_TRUE(b.pop_buffer_type());
    EXPECT_EQ(b.buffer_type, GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER);
    qvk::test::LogCapture log;
    // Nothing is left to pop: the call fails, logs one line and keeps the current type.
    EXPECT_FALSE(b.pop_buffer_type());
    EXPECT_EQ(b.buffer_type, GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(copy.get_buffer_type_stack_size(), 1u) << "the original's pop must not reach the copy";
    EXPECT_TRUE(copy.pop_buffer_type());
    EXPECT_EQ(copy.buffer_type, GPU_BUFFER_TYPE_SHADER_STORAGE_BUFFER);
}

TEST(GpuBufferData, BlockRingWrapsAfterTheHighestIndex) {
    GpuBufferData b;
    // This is the last valid index, not a count, so the ring has three blocks: 0, 1 and 2.
    b.highest_block_index = 2;
    b.block_size = 256;
    std::vector<std::uint64_t> indices, offsets;
    for (int i = 0; i < 4; ++i) {
        // The index advances before it is read, so the first value seen is 1. The offset is index
        // * block_size, for example 2 * 256 = 512, and returns to 0 with the wrap.
        b.inc_block_index();
        indices.push_back(b.get_current_block_index());
        offsets.push_back(b.get_block_offset_in_bytes());
    }
    EXPECT_EQ(indices, (std::vector<std::uint64_t>{1, 2, 0, 1}));
    EXPECT_EQ(offsets, (std::vector<std::uint64_t>{256, 512, 0, 256}));
}
