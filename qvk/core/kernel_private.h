#pragma once
// The kernel's private record, shared by the kernel's source files.
#include "qvk/core/kernel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvk {

// The built-in plug-ins the kernel creates, in the order they enter the
// plug-in manager: that order decides which loader tries a model first.
enum CORE_PLUGIN : std::int32_t {
    CORE_PLUGIN_STB_CODEC,
    CORE_PLUGIN_EXR_CODEC,
    CORE_PLUGIN_LOADER_3DS,
    CORE_PLUGIN_LOADER_OBJ,
    CORE_PLUGIN_LOADER_OBJ_V2,
    CORE_PLUGIN_LOADER_STL,
    CORE_PLUGIN_LOADER_GLTF,
    CORE_PLUGIN_COUNT,
};

struct Kernel::Private {
    // Non-null exactly while the kernel considers that plug-in alive.
    Plugin* core[CORE_PLUGIN_COUNT] = {};
    std::vector<std::string> search_path;
    std::string app_directory;
    std::string obj_loader_name = "ObjLoaderV1";
};

} // namespace qvk
