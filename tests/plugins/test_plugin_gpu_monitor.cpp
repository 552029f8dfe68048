// A GPU-monitor plug-in: every operation answers a default but those that
// report two adapters, fill their records and name themselves, so a test can
// see calls land in the right slots.
#include "qvk/services/gpu_monitor.h"

#include <cstring>
#include <type_traits>

// Inside qvk: the operation rows name the records unqualified.
namespace qvk {
namespace {

template <typename T> T answer() {
    if constexpr (!std::is_void_v<T>) return T{};
}

class DefaultGpuMonitor : public GpuMonitor {
public:
#define QVK_PLUGIN_OP(position, result, name, parameters)                                                    \
    result name parameters override {                                                                        \
        return answer<result>();                                                                             \
    }
#include "qvk/services/gpu_monitor_operations.h"
#undef QVK_PLUGIN_OP
};

class TestGpuMonitor final : public DefaultGpuMonitor {
public:
    TestGpuMonitor() { set_name("test_gpu_monitor"); }

    int get_num_gpus() override { return 2; }
    GPU* get_gpu(int index) override { return index >= 0 && index < 2 ? &gpus_[index] : nullptr; }
    bool init_gpu(GPU* gpu) override {
        std::strcpy(gpu->name, gpu == &gpus_[0] ? "adapter zero" : "adapter one");
        return true;
    }
    // Each update reads a temperature 10 degrees lower; the library keeps the range.
    bool read_temperatures(GPU* gpu) override {
        next_reading_ -= 10.0f;
        gpu->temperatures[0].current = next_reading_;
        gpu->temperatures[0].update_min_max();
        return true;
    }
    const char* get_api_name() override { return "test api"; }
    bool stop_test(GPU* gpu) override { return gpu != nullptr; }

private:
    GPU gpus_[2];
    float next_reading_ = 70.0f;
};

} // namespace
} // namespace qvk

extern "C" __attribute__((visibility("default"))) qvk::Plugin* qvk_plugin_create() {
    return new qvk::TestGpuMonitor();
}

extern "C" __attribute__((visibility("default"))) void qvk_plugin_destroy(qvk::Plugin* plugin) {
    delete plugin;
}
