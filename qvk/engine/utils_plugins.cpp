// The bodies of utils/plugins.h that reach the kernel: they live here because
// only the composition root calls Kernel, while the header stays with the
// other script services.
#include "qvk/utils/plugins.h"

#include "qvk/core/kernel.h"
#include "qvk/platform/dynamic_library.h"

#include <string>

namespace qvk::utils {

void* load_plugin(const char* name) {
    if (name == nullptr) return nullptr;
    const std::string file = std::string(name) + "_x64" + platform::LIBRARY_SUFFIX;
    return Kernel::get().load_plugin(file.c_str(), true, true);
}

int unload_plugin(void* plugin) {
    return Kernel::get().unload_plugin(static_cast<Plugin*>(plugin));
}

} // namespace qvk::utils
