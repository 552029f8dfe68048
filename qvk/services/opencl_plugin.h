#pragma once
// OpenCLPlugin: the interface of compute plug-ins, 12 operations after
// Plugin's, and one 64-bit member for the plug-in's own use.
// Nothing in the library creates or calls these: a plug-in shared object
// derives from the interface and the host drives it. A plug-in must be built
// with the same C++ ABI (g++'s Itanium ABI) as the library.
#include "qvk/api.h"
#include "qvk/core/plugin.h"

#include <cstdint>

namespace qvk {

class QVK_API OpenCLPlugin : public Plugin {
public:
    OpenCLPlugin();
    ~OpenCLPlugin() override;

#define QVK_PLUGIN_OP(position, result, name, parameters) virtual result name parameters = 0;
#include "qvk/services/opencl_plugin_operations.h"
#undef QVK_PLUGIN_OP

    // The plug-in's own handle (a context, a queue); 0 until it sets one.
    std::uint64_t handle = 0;
};

} // namespace qvk
