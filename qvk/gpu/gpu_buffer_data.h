#pragma once
// The plain record of one GPU buffer that the renderer reads and writes: API
// names, size, type, usage, mapping state, storage and mapping flags, binding
// indices, a ring of equal blocks and a stack of saved buffer types. Every
// geometry store owns one for its vertex buffer.
#include "qvk/api.h"
#include "qvk/gpu/renderer_enums.h"

#include <cstdint>
#include <vector>

namespace qvk {

class QVK_API GpuBufferData {
public:
    GpuBufferData();
    // A copy gets its own type stack: two records sharing one would free it
    // twice and see each other's pushes.
    GpuBufferData(const GpuBufferData& other) = default;
    GpuBufferData& operator=(const GpuBufferData& other) = default;
    ~GpuBufferData() = default;

    // Sets every named flag that occurs anywhere in the text; false for null.
    bool set_state(const char* names, bool value);
    bool is_allocated() const { return buffer_name != 0; }

    void push_buffer_type();
    // False (and nothing changes) when nothing was pushed.
    bool pop_buffer_type();
    std::uint64_t get_buffer_type_stack_size() const { return type_stack_.size(); }

    std::uint64_t get_current_block_index() const { return current_block_index; }
    void inc_block_index();
    std::uint64_t get_block_offset_in_bytes() const { return current_block_index * block_size; }
    int getid() const { return id; }

    std::uint32_t size = 0;
    GPU_BUFFER_TYPE buffer_type = GPU_BUFFER_TYPE_UNIFORM_BUFFER;
    std::int32_t renderer_id = 0;
    bool bound = false;
    void* mapped_ptr = nullptr;
    std::uint32_t vao_name = 0;
    std::uint32_t buffer_name = 0;
    BUFFER_OBJECT_USAGE usage = BUFFER_OBJECT_USAGE_STATIC_READ;
    std::int32_t binding_index = -1;
    std::int32_t uniform_block_index = -1;
    std::int32_t offset_alignment = 0;
    bool immutable_storage = false;
    bool dynamic_storage = true;
    bool client_storage = false;
    bool map_read = false;
    bool map_write = true;
    bool map_invalidate_range = false;
    bool map_invalidate_buffer = true;
    bool map_flush_explicit = false;
    bool map_unsynchronized = false;
    bool map_persistent = false;
    bool map_coherent = false;
    std::uint64_t highest_block_index = 0;
    std::uint64_t block_size = 0;
    std::uint64_t current_block_index = 0;
    std::int32_t id;

private:
    std::vector<GPU_BUFFER_TYPE> type_stack_;
};

} // namespace qvk
