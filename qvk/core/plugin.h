#pragma once
// The base of every plug-in: identity, description, version, kind, a reference
// count, the shared object it came from and the thread that made it.
//
// The nine virtual operations below keep their order for good: renderer,
// codec, loader and external plug-ins built on their own are called through
// these vtable slots, and a subclass's own operations follow them.
#include "qvk/api.h"
#include "qvk/core/thread.h"

#include <cstddef>
#include <cstdint>

namespace qvk {

enum PLUGIN_TYPE : std::int32_t {
    PLUGIN_TYPE_RENDERER = 1,
    PLUGIN_TYPE_IMAGE_CODEC = 3,
    PLUGIN_TYPE_LOADER3D = 5,
};

// Longest texts of the fixed fields, in characters (each field holds one more).
inline constexpr std::size_t PLUGIN_NAME_MAX_CHARS = 127;
inline constexpr std::size_t PLUGIN_DESCRIPTION_MAX_CHARS = 255;
inline constexpr std::size_t PLUGIN_PATH_MAX_CHARS = 1023;
// Longest message of the plug-in trace operations, before the "[name] " prefix.
inline constexpr std::size_t PLUGIN_TRACE_MAX_CHARS = 4095;

// Entry points a plug-in shared object exports (undecorated names).
inline constexpr const char* PLUGIN_ENTRY_CREATE = "qvk_plugin_create";
inline constexpr const char* PLUGIN_ENTRY_DESTROY = "qvk_plugin_destroy";
inline constexpr const char* PLUGIN_ENTRY_CREATE_INSTANCE = "QVK_create_plugin";
inline constexpr const char* PLUGIN_ENTRY_DESTROY_INSTANCE = "QVK_destroy_plugin";

class Plugin;
using PluginCreateFn = Plugin* (*)();
using PluginDestroyFn = void (*)(Plugin*);
using PluginCreateInstanceFn = void* (*)();
using PluginDestroyInstanceFn = int (*)(void*);

class QVK_API Plugin {
public:
    Plugin();
    virtual ~Plugin();
    // The private record and the shared object belong to one plug-in: a copy
    // would free them twice.
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // "[name] message", the message cut at 4095 characters.
    virtual void tracef(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void tracef_warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void tracef_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void tracef_debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The first call traces the description.
    virtual bool initialize();
    virtual bool terminate();
    virtual bool start();
    virtual bool stop();

    int get_id() const;
    int getid() const { return get_id(); }

    const char* get_name() const;
    const char* get_description() const;
    const char* get_author() const;
    const char* get_build_info() const;
    const char* get_filename() const;
    const char* get_full_filename() const;
    const char* get_plugin_directory() const;
    // Truncating copies; null leaves the field as it is.
    void set_name(const char* text);
    void set_description(const char* text);
    void set_author(const char* text);
    void set_build_info(const char* text);
    void set_filename(const char* text);
    void set_full_filename(const char* text);
    void set_plugin_directory(const char* text);

    PLUGIN_TYPE get_type() const;
    void set_type(PLUGIN_TYPE type);
    void set_version(int major, int minor, int patch);
    int get_version_major() const;
    int get_version_minor() const;
    int get_version_patch() const;

    bool get_core_plugin_state() const;
    void set_core_plugin_state(bool core);
    void* get_dynlib_handle() const;
    void set_dynlib_handle(void* handle);
    void stop_enable(bool enabled);
    bool stop_is_enabled() const;

    bool is_initialized() const { return initialized_; }
    bool is_started() const { return started_; }

    int get_ref() const;
    int add_ref();
    // Never below 0 and never destroys.
    int dec_ref();
    // Drops one reference; the last one destroys the plug-in (through the
    // shared object's destroy entry when it exports one, else delete). Returns the
    // remaining count; the plug-in must not be touched after a 0.
    int release();

    const Thread& get_thread() const;
    Thread* get_thread_ptr();
    void update_thread();
    bool check_thread() const;

    // Further instances through the shared object's per-instance entries.
    void* create_instance();
    bool kill_instance(void* instance);

protected:
    // Subclasses set and clear these in their own initialize/start overrides.
    bool initialized_ = false;
    bool started_ = false;

private:
    struct Private;
    Private* p_;
};

} // namespace qvk
