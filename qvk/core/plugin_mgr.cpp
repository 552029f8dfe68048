/*
 * Loads shared objects, makes a plug-in from each and keeps the plug-ins in one list for the
 * process. A load opens the library, calls its creation entry, stores the library handle in the
 * plug-in and inserts it, which takes the list's reference. Unloading takes the entry off the
 * list, then stops, terminates and releases the plug-in; the last release destroys it and closes
 * its library. Lookups scan in insertion order, and the pointers they return carry no reference of
 * their own.
 */
#include "qvk/core/plugin_mgr.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/singleton.h"
#include "qvk/platform/dynamic_library.h"
#include "qvk/platform/process_paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace qvk {

struct PluginMgr::Private {
    std::vector<Plugin*> plugins;
    std::string current_dir;
};

namespace {

std::atomic<PluginMgr*> g_instance{nullptr};

// A null handle means that no candidate opened; error then belongs to the last one tried.
struct Opened {
    void* handle = nullptr;
    int error = 0;
    std::string why;
};

// A name with a directory part loads as given. A bare name is looked for the
// way the host expects of its plug-in folder: next to the executable, then in
// the current plug-in directory, then along the system's own search.
Opened open_library(const std::string& filename, const std::string& plugin_dir) {
    Opened opened;
    std::vector<std::string> candidates;
    if (filename.find('/') == std::string::npos) {
        // Directories are joined by plain concatenation, so the plug-in directory must end in '/':
        // "/p/" and "a.so" give "/p/a.so", while "/p" would give "/pa.so".
        candidates.push_back(platform::executable_dir() + filename);
        if (!plugin_dir.empty()) candidates.push_back(plugin_dir + filename);
    }
    candidates.push_back(filename);
    for (const std::string& candidate : candidates) {
        // Cleared so that a value left by earlier calls is not reported as this candidate's error.
        errno = 0;
        opened.handle = platform::library_open(candidate.c_str(), &opened.why);
        opened.error = errno;
        if (opened.handle) return opened;
    }
    return opened;
}

// Name and id are copied first: the plug-in may be gone once released.
void log_unloaded(const std::string& name, int id, int remaining) {
    if (remaining == 0) {
        LogMgr::get().tracef_debug("[Plugin manager] plugin %s (%d) unloaded.", name.c_str(), id);
    } else {
        LogMgr::get().tracef_debug("[Plugin manager] plugin %s (%d) not unloaded: still referenced (%d).",
                                   name.c_str(), id, remaining);
    }
}

// The order matters: stop and terminate need a live object, and release may destroy it and close
// its library. Both run even when others still hold references, so a result above 0 means a
// plug-in that is stopped but alive.
int stop_and_release(Plugin* plugin) {
    const std::string name = plugin->get_name();
    const int id = plugin->get_id();
    plugin->stop();
    plugin->terminate();
    const int remaining = plugin->release();
    log_unloaded(name, id, remaining);
    return remaining;
}

} // namespace

PluginMgr::PluginMgr() : p_(std::make_unique<Private>()) {}
PluginMgr::~PluginMgr() = default;

PluginMgr& PluginMgr::get() {
    return *singleton_get(g_instance, [] { return new PluginMgr(); });
}

// --- lookups ------------------------------------------------------------------

int PluginMgr::get_num_plugins() const {
    return static_cast<int>(p_->plugins.size());
}

Plugin* PluginMgr::get_plugin_by_index(int index) const {
    if (index < 0 || index >= get_num_plugins()) return nullptr;
    return p_->plugins[static_cast<std::size_t>(index)];
}

Plugin* PluginMgr::get_plugin(int id) const {
    for (Plugin* plugin : p_->plugins) {
        if (plugin->get_id() == id) return plugin;
    }
    return nullptr;
}

int PluginMgr::get_num_plugins_by_type(PLUGIN_TYPE type) const {
    return static_cast<int>(
        std::count_if(p_->plugins.begin(), p_->plugins.end(),
                      [type](const Plugin* plugin) { return plugin->get_type() == type; }));
}

Plugin* PluginMgr::get_plugin_by_type(PLUGIN_TYPE type, int n) const {
    if (n < 0) return nullptr;
    for (Plugin* plugin : p_->plugins) {
        if (plugin->get_type() != type) continue;
        // n counts down over the matches only: in a list of types 1, 3, 1, asking for type 1 with
        // n = 1 passes the first entry and returns the third.
        if (n-- == 0) return plugin;
    }
    return nullptr;
}

// --- list ---------------------------------------------------------------------

bool PluginMgr::insert_plugin(Plugin* plugin) {
    if (plugin == nullptr) return false;
    plugin->add_ref();
    p_->plugins.push_back(plugin);
    return true;
}

int PluginMgr::remove_plugin(Plugin* plugin) {
    if (plugin == nullptr) return -1;
    const int id = plugin->get_id();
    auto it = std::find_if(p_->plugins.begin(), p_->plugins.end(),
                           [id](const Plugin* listed) { return listed->get_id() == id; });
    if (it == p_->plugins.end()) return 0;
    // The listed entry holds the reference, which matters when another object
    // carries the same id.
    (*it)->dec_ref();
    p_->plugins.erase(it);
    return 1;
}

void PluginMgr::set_current_plugin_dir(const char* dir) {
    p_->current_dir = dir ? dir : "";
}

const char* PluginMgr::get_current_plugin_dir() const {
    // The pointer leads into the manager's own string, so it must not be kept across a call to
    // set_current_plugin_dir.
    return p_->current_dir.c_str();
}

// --- shared objects -------------------------------------------------------------

int PluginMgr::load_plugin(const char* filename, bool allow_duplicate) {
    if (filename == nullptr) return -1;
    if (!allow_duplicate) {
        // Built-ins carry no file name: an empty name must not pass for one of them.
        for (Plugin* plugin : p_->plugins) {
            if (*plugin->get_full_filename() == '\0') continue;
            // The stored name was cut at PLUGIN_PATH_MAX_CHARS, so the comparison stops there as
            // well. It compares text, not files: "a.so" and "./a.so" count as different.
            if (std::strncmp(plugin->get_full_filename(), filename, PLUGIN_PATH_MAX_CHARS) == 0)
                return plugin->get_id();
        }
    }

    Opened opened = open_library(filename, p_->current_dir);
    if (opened.handle == nullptr) {
        LogMgr::get().tracef_debug("[Plugin manager] unable to load the plugin: %s - error: %d", filename,
                                   opened.error);
        LogMgr::get().tracef_debug("[Plugin manager] %s", opened.why.c_str());
        return -1;
    }

    auto create =
        reinterpret_cast<PluginCreateFn>(platform::library_symbol(opened.handle, PLUGIN_ENTRY_CREATE));
    if (create == nullptr) {
        LogMgr::get().tracef_error("[Plugin manager] unable to call the creation function of plugin: %s",
                                   filename);
        // No plug-in holds the handle yet, so the failure paths have to close it themselves.
        platform::library_close(opened.handle);
        return -1;
    }
    Plugin* plugin = create();
    if (plugin == nullptr) {
        LogMgr::get().tracef_error("[Plugin manager] plugin creation failed for plugin: %s", filename);
        platform::library_close(opened.handle);
        return -1;
    }

    plugin->set_plugin_directory(p_->current_dir.c_str());
    plugin->set_core_plugin_state(false);
    // From here the plug-in carries the library, and its final release closes it. insert_plugin
    // then raises a fresh count of 0 to 1, and that one reference is what unload_plugin drops.
    plugin->set_dynlib_handle(opened.handle);
    insert_plugin(plugin);
    plugin->set_full_filename(filename);
    LogMgr::get().tracef_debug("[Plugin manager] plugin (%s::%d) loaded ok. Plugin filename: %s",
                               plugin->get_name(), plugin->get_id(), filename);
    return plugin->get_id();
}

int PluginMgr::unload_plugin(int id) {
    Plugin* plugin = get_plugin(id);
    if (plugin == nullptr) return -1;
    return unload_plugin(plugin);
}

int PluginMgr::unload_plugin(Plugin* plugin) {
    if (plugin == nullptr) return -1;
    auto it = std::find(p_->plugins.begin(), p_->plugins.end(), plugin);
    // Taken out before stop runs, so a lookup made from inside stop no longer meets this entry.
    // Only the first match goes: a plug-in inserted twice keeps its other entry and that entry's
    // reference.
    if (it != p_->plugins.end()) p_->plugins.erase(it);
    return stop_and_release(plugin);
}

int PluginMgr::unload_all_plugins() {
    // Released from a copy: a plug-in's stop or destructor may look the list up.
    std::vector<Plugin*> plugins;
    plugins.swap(p_->plugins);
    for (Plugin* plugin : plugins)
        stop_and_release(plugin);
    return static_cast<int>(plugins.size());
}

int PluginMgr::unload_plugins_by_type(PLUGIN_TYPE type) {
    std::vector<Plugin*> matching;
    // Collected first because unload_plugin erases from the list, which would invalidate the
    // iterators of a loop over it. The result counts the plug-ins handled, including those that
    // other references keep alive.
    std::copy_if(p_->plugins.begin(), p_->plugins.end(), std::back_inserter(matching),
                 [type](const Plugin* plugin) { return plugin->get_type() == type; });
    for (Plugin* plugin : matching)
        unload_plugin(plugin);
    return static_cast<int>(matching.size());
}

} // namespace qvk
