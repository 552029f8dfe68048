#pragma once
// FreeTypeGLPluginInterface: the interface of text-drawing plug-ins, 20
// operations after Plugin's. The plug-in also implements the four lifecycle
// operations itself: Plugin's are not taken.
// Nothing in the library creates or calls these: a plug-in shared object
// derives from the interface and the host drives it. A plug-in must be built
// with the same C++ ABI (g++'s Itanium ABI) as the library.
#include "qvk/api.h"
#include "qvk/core/plugin.h"

#include <cstdint>

namespace qvk {

class QVK_API FreeTypeGLPluginInterface : public Plugin {
public:
    FreeTypeGLPluginInterface();
    ~FreeTypeGLPluginInterface() override;

    // Same slots as Plugin's; the plug-in must give its own.
    bool initialize() override = 0;
    bool terminate() override = 0;
    bool start() override = 0;
    bool stop() override = 0;

#define QVK_PLUGIN_OP(position, result, name, parameters) virtual result name parameters = 0;
#include "qvk/services/freetype_gl_plugin_operations.h"
#undef QVK_PLUGIN_OP
};

} // namespace qvk
