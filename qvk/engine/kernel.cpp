/*
 * Runs the life of the process-wide kernel: start brings up platform data, plug-ins, resource
 * managers and the database layer in a fixed order, and stop takes them down. A started flag makes
 * repeated calls to either one harmless. The remaining methods create textures from render
 * targets, keep the application directory and the OBJ loader name, and answer platform queries
 * from one shared system record.
 */
#include "qvk/core/kernel.h"

#include "qvk/core/kernel_private.h"
#include "qvk/core/log_mgr.h"
#include "qvk/core/singleton.h"
#include "qvk/gpu/gpu_program_mgr.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr.h"
#include "qvk/platform/system_info.h"
#include "qvk/scene/material_mgr.h"
#include "qvk/services/sqlite3db.h"
#include "qvk/utils/files.h"

#include <atomic>

namespace qvk {

namespace {

std::atomic<Kernel*> g_instance{nullptr};

const char* const DISPLAY_NAME = "Torvix Core";

} // namespace

// Constructor and destructor are defined here because the owning pointer needs the complete
// Private type to create and delete it.
Kernel::Kernel() : p_(std::make_unique<Private>()) {}
Kernel::~Kernel() = default;

Kernel& Kernel::get() {
    return *singleton_get(g_instance, [] { return new Kernel(); });
}

// --- start and stop -----------------------------------------------------------
// Each step is one call, in this order.

bool Kernel::start() {
    if (started_) return true;
    // The record is filled first because some platform getters read it without filling it
    // themselves.
    init_platform_information();
    app_directory_init();
    // Codec plug-ins are loaded before the texture manager starts, so they are present when it
    // registers them below.
    load_core_image_codec_plugins();
    load_core_loader3d_plugins();
    GpuProgramMgr::get().start(nullptr);
    MaterialMgr::get()->start(nullptr);
    TextureMgr::get()->start(nullptr);
    TextureMgr::get()->register_all_image_codec_plugins();
    sqlite3db::initialize();
    LogMgr::get().tracef("%s %d.%d.%d.%d (codename: %s) initialization ok.", DISPLAY_NAME,
                         get_version_major(), get_version_minor(), get_version_patch(), get_version_build(),
                         get_codename());
    // Set after the last step, so a started kernel is one that has run through the whole sequence.
    started_ = true;
    return true;
}

bool Kernel::stop() {
    if (!started_) return true;
    // The saver thread ends first, so no queued screenshot is written through
    // a codec that goes next.
    TextureMgr::get()->stop_save_image_thread();
    // Registrations are removed while the codec plug-ins are still loaded; unloading first would
    // leave the texture manager referring to plug-ins that are gone.
    TextureMgr::get()->unregister_all_image_codec_plugins();
    unload_core_image_codec_plugins();
    MaterialMgr::get()->stop(nullptr);
    TextureMgr::get()->stop(nullptr);
    GpuProgramMgr::get().stop(nullptr);
    sqlite3db::terminate();
    unload_core_loader3d_plugins();
    plugin_search_path_clear();
    // This needs a log manager that is still running, so the caller must stop the kernel before
    // the log manager.
    LogMgr::get().tracef("%s stopped ok.", DISPLAY_NAME);
    started_ = false;
    return true;
}

// --- textures from render targets ----------------------------------------------------

Texture* Kernel::create_color_texture_from_render_target(GpuRenderTarget* target, std::uint64_t attachment) {
    // A null target is refused before a texture is created, so a refused call leaves no unused
    // texture with the manager.
    if (target == nullptr) return nullptr;
    Texture* texture = TextureMgr::get()->create_texture();
    texture->init_color_texture_from_render_target(target, attachment);
    return texture;
}

Texture* Kernel::create_depth_texture_from_render_target(GpuRenderTarget* target) {
    if (target == nullptr) return nullptr;
    Texture* texture = TextureMgr::get()->create_texture();
    texture->init_depth_texture_from_render_target(target);
    return texture;
}

// --- application directory ------------------------------------------------------

bool Kernel::app_directory_set(const char* dir) {
    // Null is refused and keeps the old directory. An empty string is accepted, but
    // app_directory_init then treats the directory as not set.
    if (dir == nullptr) return false;
    p_->app_directory = dir;
    return true;
}

const char* Kernel::app_directory_get() const {
    // The pointer refers to the kernel's stored text, so use it before the directory is set again.
    return p_->app_directory.c_str();
}

bool Kernel::app_directory_init() {
    // A directory set before start wins; the lookup runs only while none is stored.
    if (!p_->app_directory.empty()) return true;
    const char* dir = utils::get_app_directory();
    // A failed lookup leaves the stored directory empty, so a later call can try again.
    if (dir == nullptr || *dir == '\0') return false;
    p_->app_directory = dir;
    return true;
}

void Kernel::set_current_3d_obj_loader_name(const char* name) {
    // Null keeps the current loader name.
    if (name) p_->obj_loader_name = name;
}

const char* Kernel::get_current_3d_obj_loader_name() const {
    return p_->obj_loader_name.c_str();
}

// --- platform information -----------------------------------------------------------

namespace {

// Gives access to the record without filling it; callers that may run before start must call
// system_info_init first.
const platform::SystemInfo& info() {
    return platform::system_info_get();
}

} // namespace

bool Kernel::init_platform_information() {
    return platform::system_info_init();
}
const char* Kernel::get_platform_name() const {
    return info().platform_name.c_str();
}
int Kernel::get_platform_bitness() const {
    // Taken from the pointer size of this build, not from the system record: 8 bytes give 64.
    return static_cast<int>(sizeof(void*) * 8);
}

// The OS getters read the record after making sure it is filled.
const char* Kernel::get_os_name() const {
    platform::system_info_init();
    return info().os_name.c_str();
}
int Kernel::get_os_version_major() const {
    platform::system_info_init();
    return info().os_version_major;
}
int Kernel::get_os_version_minor() const {
    platform::system_info_init();
    return info().os_version_minor;
}
int Kernel::get_os_version_build() const {
    platform::system_info_init();
    return info().os_version_build;
}

const char* Kernel::get_linux_machine() const {
    return info().machine.c_str();
}
const char* Kernel::get_linux_release() const {
    return info().release.c_str();
}
const char* Kernel::get_linux_sysname() const {
    return info().sysname.c_str();
}
const char* Kernel::get_linux_version() const {
    return info().version.c_str();
}
const char* Kernel::get_osx_codename() const {
    return "";
}
const char* Kernel::get_osx_kern_osrelease() const {
    return "";
}

void Kernel::get_osx_version(int* major, int* minor, int* build) const {
    // Any of the pointers may be null. The numbers come from the general OS getters, which fill
    // the record first, so this also works before start.
    if (major) *major = get_os_version_major();
    if (minor) *minor = get_os_version_minor();
    if (build) *build = get_os_version_build();
}

} // namespace qvk
