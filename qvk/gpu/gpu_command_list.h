#pragma once
// Records of explicit-API renderers. The library only constructs, copies and
// numbers them; their fields belong to those renderers.

#include "qvk/api.h"

#include <cstdint>

namespace qvk {

class QVK_API GpuCommandList {
public:
    GpuCommandList();
    ~GpuCommandList() = default;
    GpuCommandList(const GpuCommandList&) = default;
    GpuCommandList& operator=(const GpuCommandList&) = default;

    int getid() const { return id; }

    char name[128] = {};
    std::uint32_t value = 0;
    std::uint64_t handle0 = 0;
    std::uint64_t handle1 = 0;
    int id = 0;
};

class QVK_API GpuPipelineStateData {
public:
    GpuPipelineStateData();
    ~GpuPipelineStateData() = default;
    GpuPipelineStateData(const GpuPipelineStateData&) = default;
    GpuPipelineStateData& operator=(const GpuPipelineStateData&) = default;

    int getid() const { return id; }

    int id = 0;
    char name[128] = {};
    // Pipeline settings of those renderers, in their order, at their defaults.
    std::uint32_t u32_0 = 0;
    std::uint8_t u8_0 = 0;
    std::uint32_t u32_1 = 1;
    std::uint32_t u32_2 = 1;
    std::uint32_t u32_3 = 2;
    std::uint8_t u8_1 = 0;
    std::uint32_t u32_4 = 1;
    std::uint8_t u8_2 = 1;
    float f32_0 = 1.0f;
    std::uint32_t u32_5 = 0;
    std::uint32_t u32_6 = 0;
    std::uint32_t u32_7 = 0;
    std::uint8_t u8_3[5] = {};
    std::uint32_t u32_8 = 1;
    std::uint8_t u8_4 = 0;
    std::uint32_t u32_9 = 1;
    std::uint8_t u8_5 = 0;
    float f32_1 = 0.25f;
    std::uint8_t u8_6 = 1;
    std::uint64_t u64_0 = 0;
    std::uint64_t u64_1 = 0;
};

} // namespace qvk
