// A stand-in for the Vulkan renderer plug-in: the OpenGL renderer's table
// under the API kind the build gives (TEST_RENDERER_API), two GPUs, and
// counters of initialize, terminate, gpu_init, gpu_cleanup and destruction
// that a test reads through its own handle on this shared object.
#include "qvk/renderer_gl/renderer_opengl.h"

#ifndef TEST_RENDERER_API
#error "TEST_RENDERER_API gives the API kind"
#endif

namespace {

int g_initialize = 0;
int g_terminate = 0;
int g_gpu_init = 0;
int g_gpu_cleanup = 0;
int g_destroyed = 0;
int g_gpus[2];

class TestRenderer : public qvk::RendererOpenGL {
public:
    TestRenderer() {
        set_name("test_vulkan2");
        set_type(qvk::PLUGIN_TYPE_RENDERER);
        set_api_type(static_cast<qvk::QVK_API3D>(TEST_RENDERER_API));
    }
    ~TestRenderer() override { ++g_destroyed; }

    // The plug-in's own start and end only: no GL context is made here.
    bool initialize() override {
        ++g_initialize;
        return Plugin::initialize();
    }
    bool terminate() override {
        ++g_terminate;
        return Plugin::terminate();
    }
    std::uint64_t gpu_get_count() override { return 2; }
    qvk::RendererGpu* gpu_get_by_index(std::uint64_t index) override {
        return index < 2 ? reinterpret_cast<qvk::RendererGpu*>(&g_gpus[index]) : nullptr;
    }
    bool gpu_init(qvk::RendererGpu* gpu, int) override {
        if (gpu) ++g_gpu_init;
        return true;
    }
    bool gpu_cleanup(qvk::RendererGpu* gpu, int) override {
        if (gpu) ++g_gpu_cleanup;
        return true;
    }
};

} // namespace

#define TEST_COUNTER(name, value)                                                                            \
    extern "C" __attribute__((visibility("default"))) int name() {                                           \
        return value;                                                                                        \
    }
TEST_COUNTER(test_renderer_initialize_calls, g_initialize)
TEST_COUNTER(test_renderer_terminate_calls, g_terminate)
TEST_COUNTER(test_renderer_gpu_init_calls, g_gpu_init)
TEST_COUNTER(test_renderer_gpu_cleanup_calls, g_gpu_cleanup)
TEST_COUNTER(test_renderer_destroyed, g_destroyed)

extern "C" __attribute__((visibility("default"))) qvk::Plugin* qvk_plugin_create() {
    return new TestRenderer();
}

extern "C" __attribute__((visibility("default"))) void qvk_plugin_destroy(qvk::Plugin* plugin) {
    delete plugin;
}
