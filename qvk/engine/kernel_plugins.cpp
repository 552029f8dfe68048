// The kernel's plug-ins: the built-in codecs and loaders it creates, every
// listed plug-in at once, and plug-in shared objects along the search path.
#include "qvk/core/kernel.h"

#include "qvk/assets/image_codec_stb.h"
#include "qvk/assets/image_codec_tinyexr.h"
#include "qvk/core/kernel_private.h"
#include "qvk/core/log_mgr.h"
#include "qvk/core/plugin_mgr.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gpu/texture_mgr.h"
#include "qvk/loaders/loader3d_ccgltf.h"
#include "qvk/loaders/loader3d_lib3ds.h"
#include "qvk/loaders/loader3d_obj.h"
#include "qvk/loaders/loader3d_obj_v2.h"
#include "qvk/loaders/loader3d_stl.h"
#include "qvk/renderer_gl/renderer_opengl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace qvk {

namespace {

using CoreFactory = Plugin* (*)();

// Ties a slot to the function that fills it. Loading and unloading walk the same tables, so adding
// a built-in plug-in takes one new row.
struct CoreRow {
    CORE_PLUGIN slot;
    CoreFactory make; // null while the plug-in's class is not part of the library
};

// Each class gets its own plain function, whose address can stand in a constexpr table. Lack of
// memory comes back as null, not as an exception.
template <typename T> Plugin* make_core() {
    return new (std::nothrow) T();
}

// In creation order; unloading walks the same rows.
constexpr CoreRow CODEC_ROWS[] = {
    {CORE_PLUGIN_STB_CODEC, &make_core<ImageCodecStb>},
    {CORE_PLUGIN_EXR_CODEC, &make_core<ImageCodecTinyEXR>},
};

// Both OBJ loaders are created; load_model_from_file_obj later picks one of them by name.
constexpr CoreRow LOADER_ROWS[] = {
    {CORE_PLUGIN_LOADER_3DS, &make_core<Loader3D_Lib3ds>},
    {CORE_PLUGIN_LOADER_OBJ, &make_core<Loader3D_OBJ>},
    {CORE_PLUGIN_LOADER_OBJ_V2, &make_core<Loader3D_OBJ_V2>},
    {CORE_PLUGIN_LOADER_STL, &make_core<Loader3D_STL>},
    {CORE_PLUGIN_LOADER_GLTF, &make_core<Loader3D_CCGLTF>},
};

// Fills only the slots that are empty, so it can be called again: a second call passes over filled
// slots and retries the ones that could not be made.
template <std::size_t N>
void load_core_rows(Kernel& kernel, Plugin* (&slots)[CORE_PLUGIN_COUNT], const CoreRow (&rows)[N]) {
    for (const CoreRow& row : rows) {
        if (slots[row.slot] != nullptr || row.make == nullptr) continue;
        Plugin* plugin = row.make();
        // One plug-in that cannot be created does not stop the rest. Its slot stays empty, and
        // loads that go through the slot return null.
        if (plugin == nullptr) continue;
        // The order is insert, initialize, start. The slot is written last, once the plug-in has
        // been through all three.
        kernel.insert_core_plugin(plugin);
        plugin->initialize();
        plugin->start();
        slots[row.slot] = plugin;
    }
}

// The kernel gives up its plug-in here, but another holder (the host, the
// texture manager) may still use it: it is destroyed only when no reference
// is left, else by the last holder's release.
template <std::size_t N>
void unload_core_rows(Kernel& kernel, Plugin* (&slots)[CORE_PLUGIN_COUNT], const CoreRow (&rows)[N]) {
    for (const CoreRow& row : rows) {
        Plugin* plugin = slots[row.slot];
        if (plugin == nullptr) continue;
        // Emptied before the plug-in may be deleted below, so the slot does not dangle and
        // load_core_rows can fill it again.
        slots[row.slot] = nullptr;
        // Off the manager's list before it is stopped and terminated, so a walk over the listed
        // plug-ins no longer meets it.
        kernel.remove_core_plugin(plugin);
        plugin->stop();
        plugin->terminate();
        if (plugin->get_ref() == 0) delete plugin;
    }
}

} // namespace

// --- built-in plug-ins ------------------------------------------------------------

bool Kernel::load_core_image_codec_plugins() {
    load_core_rows(*this, p_->core, CODEC_ROWS);
    return true;
}

bool Kernel::load_core_loader3d_plugins() {
    load_core_rows(*this, p_->core, LOADER_ROWS);
    return true;
}

// Codecs come before loaders, and unload_core_plugins goes the other way round, so the codecs are
// present for as long as the loaders are.
bool Kernel::load_core_plugins() {
    load_core_image_codec_plugins();
    load_core_loader3d_plugins();
    return true;
}

bool Kernel::unload_core_image_codec_plugins() {
    unload_core_rows(*this, p_->core, CODEC_ROWS);
    return true;
}

bool Kernel::unload_core_loader3d_plugins() {
    unload_core_rows(*this, p_->core, LOADER_ROWS);
    return true;
}

bool Kernel::unload_core_plugins() {
    unload_core_loader3d_plugins();
    unload_core_image_codec_plugins();
    return true;
}

// With create true, each call makes and lists another renderer. It gets no slot in p_->core and is
// neither initialized nor started here, so unload_core_plugins does not reach it. With create
// false, nothing is made and the first listed core renderer is returned, or null.
Renderer* Kernel::load_core_opengl_renderer_plugin(bool create) {
    if (create) {
        Renderer* renderer = new (std::nothrow) RendererOpenGL();
        if (renderer) insert_core_plugin(renderer);
        return renderer;
    }
    PluginMgr& mgr = PluginMgr::get();
    for (int i = 0; i < mgr.get_num_plugins_by_type(PLUGIN_TYPE_RENDERER); ++i) {
        Plugin* plugin = mgr.get_plugin_by_type(PLUGIN_TYPE_RENDERER, i);
        // load_plugin clears this state, so a renderer that came from a shared object is passed
        // over. The cast relies on the renderer type under which the plug-in is listed.
        if (plugin->get_core_plugin_state()) return static_cast<Renderer*>(plugin);
    }
    return nullptr;
}

// The codecs are inserted and started first, so the texture manager registers with them already on
// the list.
bool Kernel::init_texture_mgr_core_image_plugins() {
    load_core_image_codec_plugins();
    TextureMgr::get()->register_all_image_codec_plugins();
    return true;
}

// The texture manager lets go first: a reference it still held would keep unload_core_rows from
// deleting the codec.
bool Kernel::finalize_texture_mgr_core_image_plugins() {
    TextureMgr::get()->unregister_all_image_codec_plugins();
    unload_core_image_codec_plugins();
    return true;
}

bool Kernel::insert_core_plugin(Plugin* plugin) {
    if (plugin == nullptr) return false;
    PluginMgr::get().insert_plugin(plugin);
    LogMgr::get().tracef_debug("Core plugin (%s::%d) inserted ok.", plugin->get_name(), plugin->get_id());
    return true;
}

// Takes the plug-in off the list without destroying it. It has to be alive after the removal, as
// the log line still reads its name and id.
bool Kernel::remove_core_plugin(Plugin* plugin) {
    if (plugin == nullptr) return false;
    PluginMgr::get().remove_plugin(plugin);
    LogMgr::get().tracef_debug("Core plugin (%s::%d) removed ok.", plugin->get_name(), plugin->get_id());
    return true;
}

// --- every listed plug-in -------------------------------------------------------------

namespace {

// Asks for the count on every pass, so a plug-in appended while the walk runs is visited as well.
template <typename Each> void for_each_listed(Each each) {
    PluginMgr& mgr = PluginMgr::get();
    for (int i = 0; i < mgr.get_num_plugins(); ++i)
        each(mgr.get_plugin_by_index(i));
}

} // namespace

bool Kernel::initialize_all_plugins() {
    for_each_listed([](Plugin* plugin) { plugin->initialize(); });
    return true;
}

bool Kernel::start_all_plugins() {
    for_each_listed([](Plugin* plugin) { plugin->start(); });
    return true;
}

bool Kernel::stop_all_plugins() {
    for_each_listed([](Plugin* plugin) {
        // A plug-in that does not allow stopping is left running here; unload_core_rows does not
        // ask and stops it regardless.
        if (plugin->stop_is_enabled()) plugin->stop();
    });
    return true;
}

bool Kernel::terminate_all_plugins() {
    for_each_listed([](Plugin* plugin) { plugin->terminate(); });
    return true;
}

bool Kernel::unload_all_plugins() {
    // The slots go first. Left filled, they would point at unloaded plug-ins, and load_core_rows
    // would take them for loaded ones.
    std::fill(std::begin(p_->core), std::end(p_->core), nullptr);
    PluginMgr::get().unload_all_plugins();
    return true;
}

// --- single plug-ins ---------------------------------------------------------------

Plugin* Kernel::get_plugin(int id) {
    return PluginMgr::get().get_plugin(id);
}

// Gives -1 for an id the manager does not know, otherwise the manager's own result. The pointer
// overload gives 0 for null.
int Kernel::unload_plugin(int id) {
    Plugin* plugin = PluginMgr::get().get_plugin(id);
    if (plugin == nullptr) return -1;
    // Forgotten first, so a later stop or start never reaches a destroyed plug-in.
    std::replace(std::begin(p_->core), std::end(p_->core), plugin, static_cast<Plugin*>(nullptr));
    return PluginMgr::get().unload_plugin(id);
}

int Kernel::unload_plugin(Plugin* plugin) {
    if (plugin == nullptr) return 0;
    // Reads the id through the pointer, so the plug-in must still exist when this is called.
    return unload_plugin(plugin->get_id());
}

Plugin* Kernel::load_plugin(const char* filename, bool allow_duplicate, bool use_search_path) {
    if (filename == nullptr) return nullptr;
    PluginMgr& mgr = PluginMgr::get();
    int id = -1;
    if (use_search_path) {
        // Each failed attempt is logged by the manager; the walk adds no line.
        for (const std::string& dir : p_->search_path) {
            // Set before each attempt and not put back, so after the walk the manager keeps the
            // last directory tried.
            mgr.set_current_plugin_dir(dir.c_str());
            // Directory and name are joined as they stand, so an entry needs its own separator at
            // the end: "plugins/" and "a.so" give "plugins/a.so", but "plugins" gives
            // "pluginsa.so".
            id = mgr.load_plugin((dir + filename).c_str(), allow_duplicate);
            // Only ids above 0 count as loaded. The first hit ends the walk, so earlier
            // directories win over later ones.
            if (id > 0) break;
        }
        if (id <= 0) return nullptr;
    } else {
        id = mgr.load_plugin(filename, allow_duplicate);
    }
    Plugin* plugin = mgr.get_plugin(id);
    if (plugin == nullptr) {
        LogMgr::get().tracef_debug("qvk::Kernel - Plugin (%s) not loaded.", filename);
        return nullptr;
    }
    // Marks the plug-in as not built in, which is what load_core_opengl_renderer_plugin(false)
    // looks at.
    plugin->set_core_plugin_state(false);
    return plugin;
}

// --- plug-in search path -------------------------------------------------------------

bool Kernel::plugin_search_path_add_dir(const char* dir) {
    if (dir == nullptr) return false;
    // Repeats are accepted. A directory added twice is tried twice, and
    // plugin_search_path_remove_dir takes out one entry per call.
    p_->search_path.emplace_back(dir);
    return true;
}

bool Kernel::plugin_search_path_remove_dir(const char* dir) {
    if (dir == nullptr) return false;
    auto it = std::find(p_->search_path.begin(), p_->search_path.end(), dir);
    if (it == p_->search_path.end()) return false;
    p_->search_path.erase(it);
    return true;
}

bool Kernel::plugin_search_path_get(char* buffer, std::size_t size) const {
    if (buffer == nullptr || size == 0) return false;
    std::string text;
    for (const std::string& dir : p_->search_path)
        text += dir + ";";
    // Keeps one byte for the terminator and cuts off the rest, still returning true: "a/" and "b/"
    // make the six characters "a/;b/;", of which a buffer of 5 gets "a/;b".
    const std::size_t count = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), count);
    // Terminated also when the caller's buffer was not zeroed.
    buffer[count] = '\0';
    return true;
}

bool Kernel::plugin_search_path_clear() {
    p_->search_path.clear();
    return true;
}

} // namespace qvk
