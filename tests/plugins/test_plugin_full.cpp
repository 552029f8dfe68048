// A plug-in with every entry point. It counts its constructions, destructions
// and instances so a test that keeps its own handle on this object can see
// what the manager did.
#include "qvk/core/plugin.h"

namespace {

int g_constructed = 0;
int g_destroyed = 0;
// Counted apart from g_destroyed, so a test can tell an object deleted through the entry from one
// deleted directly.
int g_destroy_entry_calls = 0;
int g_live_instances = 0;

class FullPlugin : public qvk::Plugin {
public:
    FullPlugin() {
        set_name("test_full");
        set_description("test plug-in with every entry point");
        set_author("qvk tests");
        set_build_info("test build");
        set_type(qvk::PLUGIN_TYPE_LOADER3D);
        set_version(1, 2, 3);
        ++g_constructed;
    }
    ~FullPlugin() override { ++g_destroyed; }
};

// Callers see this as an untyped pointer, so the destroy entry must cast back to this same type.
struct Instance {
    int value = 42;
};

} // namespace

extern "C" __attribute__((visibility("default"))) qvk::Plugin* qvk_plugin_create() {
    return new FullPlugin();
}

// The call is counted before the delete, so a null plug-in raises this counter but not
// g_destroyed.
extern "C" __attribute__((visibility("default"))) void qvk_plugin_destroy(qvk::Plugin* plugin) {
    ++g_destroy_entry_calls;
    delete plugin;
}

// Instances are separate from the plug-in object and leave its construction count alone.
extern "C" __attribute__((visibility("default"))) void* QVK_create_plugin() {
    ++g_live_instances;
    return new Instance();
}

extern "C" __attribute__((visibility("default"))) int QVK_destroy_plugin(void* instance) {
    // Null answers 0 and leaves the live count as it was, so the count drops just for real
    // instances.
    if (instance == nullptr) return 0;
    delete static_cast<Instance*>(instance);
    --g_live_instances;
    return 1;
}

// C linkage keeps the names of these readers unmangled, so a test can look them up by plain name.
extern "C" __attribute__((visibility("default"))) int test_plugin_constructed() {
    return g_constructed;
}
extern "C" __attribute__((visibility("default"))) int test_plugin_destroyed() {
    return g_destroyed;
}
extern "C" __attribute__((visibility("default"))) int test_plugin_destroy_entry_calls() {
    return g_destroy_entry_calls;
}
extern "C" __attribute__((visibility("default"))) int test_plugin_live_instances() {
    return g_live_instances;
}
