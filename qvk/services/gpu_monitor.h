#pragma once
// GpuMonitor: the interface of GPU-monitor plug-ins, which fill the GPU
// records (gpu_monitor_records.h), 75 operations after Plugin's.
// Nothing in the library creates or calls these: a plug-in shared object
// derives from the interface and the host drives it. A plug-in must be built
// with the same C++ ABI (g++'s Itanium ABI) as the library.
#include "qvk/api.h"
#include "qvk/core/plugin.h"
#include "qvk/services/gpu_monitor_records.h"

#include <cstdint>

namespace qvk {

class QVK_API GpuMonitor : public Plugin {
public:
    GpuMonitor();
    ~GpuMonitor() override;

#define QVK_PLUGIN_OP(position, result, name, parameters) virtual result name parameters = 0;
#include "qvk/services/gpu_monitor_operations.h"
#undef QVK_PLUGIN_OP
};

} // namespace qvk
