// A plug-in whose creation entry fails.
#include "qvk/core/plugin.h"

extern "C" __attribute__((visibility("default"))) qvk::Plugin* qvk_plugin_create() {
    return nullptr;
}
