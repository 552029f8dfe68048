#pragma once
// The process-wide plug-in manager: the ordered list of plug-ins (holding one
// reference on each), the loader of plug-in shared objects and the unloader.
// The list has no lock of its own: the host's thread loads and unloads.
#include "qvk/api.h"
#include "qvk/core/plugin.h"

#include <memory>

namespace qvk {

class QVK_API PluginMgr {
public:
    static PluginMgr& get();

    PluginMgr(const PluginMgr&) = delete;
    PluginMgr& operator=(const PluginMgr&) = delete;

    int get_num_plugins() const;
    // Null when the index is not below get_num_plugins.
    Plugin* get_plugin_by_index(int index) const;
    // The first listed plug-in with that id, or null.
    Plugin* get_plugin(int id) const;
    int get_num_plugins_by_type(PLUGIN_TYPE type) const;
    // The n-th (from 0) listed plug-in of that kind, or null.
    Plugin* get_plugin_by_type(PLUGIN_TYPE type, int n) const;

    // Appends and adds one reference; no duplicate test.
    bool insert_plugin(Plugin* plugin);
    // -1 for null, 0 when not listed, 1 when taken out (one reference
    // dropped, nothing stopped or destroyed).
    int remove_plugin(Plugin* plugin);

    // Directory the next load looks in for a bare file name; null stores "".
    void set_current_plugin_dir(const char* dir);
    const char* get_current_plugin_dir() const;

    // The new plug-in's id, or -1. Without allow_duplicate a file already
    // loaded gives the listed plug-in's id.
    int load_plugin(const char* filename, bool allow_duplicate);
    // Takes the plug-in out of the list, stops and terminates it and drops the
    // list's reference; returns the remaining count, -1 when unknown.
    int unload_plugin(int id);
    int unload_plugin(Plugin* plugin);
    // Every listed plug-in as above, then an empty list; returns how many.
    int unload_all_plugins();
    int unload_plugins_by_type(PLUGIN_TYPE type);

private:
    PluginMgr();
    ~PluginMgr();
    struct Private;
    std::unique_ptr<Private> p_;
};

} // namespace qvk
