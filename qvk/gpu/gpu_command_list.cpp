/*
 * Gives each default-constructed record a generated id and a name built from it, such as
 * GpuCommandList_7.
 */
#include "qvk/gpu/gpu_command_list.h"

#include "qvk/core/id_generator.h"

#include <cstdio>

namespace qvk {

GpuCommandList::GpuCommandList() : id(GenId()) {
    std::snprintf(name, sizeof(name), "GpuCommandList_%d", id);
}

GpuPipelineStateData::GpuPipelineStateData() : id(GenId()) {
    std::snprintf(name, sizeof(name), "GpuPipelineStateData_%d", id);
}

} // namespace qvk
