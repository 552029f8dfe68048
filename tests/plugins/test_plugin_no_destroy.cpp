// A plug-in without a destroy entry: the manager deletes its object through
// the virtual destructor. It counts constructions and destructions so a test
// that keeps its own handle on this object can see each happen exactly once.
#include "qvk/core/plugin.h"

namespace {

int g_constructed = 0;
int g_destroyed = 0;

class NoDestroyPlugin : public qvk::Plugin {
public:
    NoDestroyPlugin() {
        set_name("test_no_destroy");
        set_type(qvk::PLUGIN_TYPE_RENDERER);
        ++g_constructed;
    }
    ~NoDestroyPlugin() override { ++g_destroyed; }
};

} // namespace

extern "C" __attribute__((visibility("default"))) qvk::Plugin* qvk_plugin_create() {
    return new NoDestroyPlugin();
}

extern "C" __attribute__((visibility("default"))) int test_plugin_constructed() {
    return g_constructed;
}

extern "C" __attribute__((visibility("default"))) int test_plugin_destroyed() {
    return g_destroyed;
}
