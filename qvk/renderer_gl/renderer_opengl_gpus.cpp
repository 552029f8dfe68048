// RendererOpenGL: the GPU records through which callers name a GPU. Each
// record's renderer-side data is its name, a text owned here.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "qvk/gpu/renderer_gpu.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qvk {

namespace {

// Only records found in `gpus` are ever passed here, so the data pointer is
// always a text this file made (or null).
void gpu_name_free(RendererGpu* gpu) {
    delete[] static_cast<char*>(gpu->getrdata());
    gpu->setrdata(nullptr);
}

} // namespace

bool RendererOpenGL::gpu_listed(const RendererGpu* gpu) const {
    return gpu != nullptr &&
           std::find(context_.gpus.begin(), context_.gpus.end(), gpu) != context_.gpus.end();
}

RendererGpu* RendererOpenGL::gpu_create() {
    auto* gpu = new RendererGpu();
    context_.gpus.push_back(gpu);
    gpu_set_current(gpu);
    return gpu;
}

bool RendererOpenGL::gpu_kill(RendererGpu* gpu) {
    if (!gpu_listed(gpu)) return false;
    context_.gpus.erase(std::find(context_.gpus.begin(), context_.gpus.end(), gpu));
    gpu_name_free(gpu);
    if (context_.current_gpu == gpu) context_.current_gpu = nullptr;
    delete gpu;
    return true;
}

bool RendererOpenGL::gpu_killall() {
    for (RendererGpu* gpu : context_.gpus) {
        gpu_name_free(gpu);
        if (context_.current_gpu == gpu) context_.current_gpu = nullptr;
        delete gpu;
    }
    context_.gpus.clear();
    return true;
}

bool RendererOpenGL::gpu_init(RendererGpu* gpu, int) {
    // An unlisted record's data is not ours to free or overwrite.
    if (!gpu_listed(gpu)) return false;
    const char* name = get_renderer_string(gpu);
    if (name == nullptr) return false;
    const size_t length = std::strlen(name);
    auto text = std::make_unique<char[]>(length + 1);
    std::memcpy(text.get(), name, length + 1);
    gpu_name_free(gpu);
    gpu->setrdata(text.release());
    return true;
}

bool RendererOpenGL::gpu_set_current(RendererGpu* gpu) {
    context_.current_gpu = gpu;
    return true;
}

RendererGpu* RendererOpenGL::gpu_get_current() {
    return context_.current_gpu;
}

RendererGpu* RendererOpenGL::gpu_get(int id) {
    for (RendererGpu* gpu : context_.gpus)
        if (gpu->getid() == id) return gpu;
    return nullptr;
}

uint64_t RendererOpenGL::gpu_get_count() {
    return context_.gpus.size();
}

RendererGpu* RendererOpenGL::gpu_get_by_index(uint64_t index) {
    return index < context_.gpus.size() ? context_.gpus[index] : nullptr;
}

const char* RendererOpenGL::gpu_get_name(RendererGpu* gpu) {
    // Never read an unlisted record's data as a name: it may be anything.
    if (!gpu_listed(gpu)) return nullptr;
    return static_cast<const char*>(gpu->getrdata());
}

} // namespace qvk
