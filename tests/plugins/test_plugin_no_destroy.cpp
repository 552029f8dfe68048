// A plug-in without a destroy entry: the manager cannot delete its object.
// The object is a static of this shared object, so it goes away with the
// object's code when the last handle on the library is closed.
#include "qvk/core/plugin.h"

namespace {

int g_destroyed = 0;

class NoDestroyPlugin : public qvk::Plugin {
public:
    NoDestroyPlugin() {
        set_name("test_no_destroy");
        set_type(qvk::PLUGIN_TYPE_RENDERER);
    }
    ~NoDestroyPlugin() override { ++g_destroyed; }
};

NoDestroyPlugin g_plugin;

} // namespace

extern "C" __attribute__((visibility("default"))) qvk::Plugin* qvk_plugin_create() {
    return &g_plugin;
}

extern "C" __attribute__((visibility("default"))) int test_plugin_destroyed() {
    return g_destroyed;
}
