#pragma once
// One GPU known to a renderer. Renderers create, list and free these records.

#include "qvk/api.h"

#include <cstdint>

namespace qvk {

class QVK_API RendererGpu {
public:
    RendererGpu();
    virtual ~RendererGpu();
    RendererGpu(const RendererGpu&) = default;
    RendererGpu& operator=(const RendererGpu&) = default;

    int getid() const { return id_; }
    std::uint64_t getindex() const { return index_; }
    void setindex(std::uint64_t index) { index_ = index; }
    // Renderer-side data (the OpenGL renderer keeps the GPU's name text here);
    // the renderer that set it frees it.
    void* getrdata() const { return rdata_; }
    void setrdata(void* rdata) { rdata_ = rdata; }

private:
    int id_;
    std::uint64_t index_ = 0;
    void* rdata_ = nullptr;
};

} // namespace qvk
