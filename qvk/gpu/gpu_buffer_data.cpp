/*
 * Keeps the record's own state: flags switched by name, a stack that saves and restores
 * buffer_type, and a block index that runs in a ring, all without calling the renderer.
 */
#include "qvk/gpu/gpu_buffer_data.h"

#include "qvk/core/id_generator.h"
#include "qvk/core/log_mgr.h"

#include <cstring>
#include <iterator>

namespace qvk {

GpuBufferData::GpuBufferData() : id(GenId()) {}

bool GpuBufferData::set_state(const char* names, bool value) {
    if (!names) return false;
    struct Flag {
        const char* name;
        bool GpuBufferData::*field;
    };
    static const Flag kFlags[] = {
        {"map_read", &GpuBufferData::map_read},
        {"map_write", &GpuBufferData::map_write},
        {"map_invalidate_range", &GpuBufferData::map_invalidate_range},
        {"map_invalidate_buffer", &GpuBufferData::map_invalidate_buffer},
        {"map_flush_explicit", &GpuBufferData::map_flush_explicit},
        {"map_unsynchronized", &GpuBufferData::map_unsynchronized},
        {"map_persistent", &GpuBufferData::map_persistent},
        {"map_coherent", &GpuBufferData::map_coherent},
        {"immutable_storage", &GpuBufferData::immutable_storage},
        {"dynamic_storage", &GpuBufferData::dynamic_storage},
        {"client_storage", &GpuBufferData::client_storage},
    };
    // Names are found as substrings, so the separator is free: "map_read map_write" and
    // "map_read|map_write" both switch two flags. Text that matches no name is ignored, and flags
    // not named keep their value.
    for (const Flag& flag : kFlags)
        if (std::strstr(names, flag.name)) this->*flag.field = value;
    return true;
}

void GpuBufferData::push_buffer_type() {
    type_stack_.push_back(buffer_type);
}

bool GpuBufferData::pop_buffer_type() {
    if (type_stack_.empty()) {
        LogMgr::get().tracef_warning("GpuBufferData %d: pop_buffer_type() without a pushed type.", id);
        return false;
    }
    buffer_type = type_stack_.back();
    type_stack_.pop_back();
    return true;
}

// highest_block_index is itself a valid index: with 2 the sequence is 0, 1, 2, 0, and with 0 it
// stays at 0.
void GpuBufferData::inc_block_index() {
    current_block_index = current_block_index < highest_block_index ? current_block_index + 1 : 0;
}

} // namespace qvk
