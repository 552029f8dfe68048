/*
 * Keeps a plug-in's record behind one private pointer, sends its traces to the log under its name
 * and ends its life by reference count. The setters fill the record, and the text getters return
 * pointers into it that last no longer than the plug-in. In this base class initialize, start,
 * stop and terminate only move two flags, apart from one trace of the description. The count
 * starts at 0; release drops one and, when none is left, destroys the object and then closes the
 * shared object whose handle was stored.
 */
#include "qvk/core/plugin.h"

#include "qvk/core/id_generator.h"
#include "qvk/core/log_mgr.h"
#include "qvk/platform/dynamic_library.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qvk {

// Each text array is one longer than its limit and starts zeroed; copy_field never writes text to
// the last byte, so the getters return terminated text.
struct Plugin::Private {
    int id = GenId();
    char name[PLUGIN_NAME_MAX_CHARS + 1] = {};
    char full_filename[PLUGIN_PATH_MAX_CHARS + 1] = {};
    char plugin_directory[PLUGIN_PATH_MAX_CHARS + 1] = {};
    char filename[PLUGIN_NAME_MAX_CHARS + 1] = {};
    char description[PLUGIN_DESCRIPTION_MAX_CHARS + 1] = {};
    char author[PLUGIN_NAME_MAX_CHARS + 1] = {};
    char build_info[PLUGIN_NAME_MAX_CHARS + 1] = {};
    int version_major = 0;
    int version_minor = 0;
    int version_patch = 0;
    PLUGIN_TYPE type = static_cast<PLUGIN_TYPE>(0);
    bool core = false;
    int ref = 0;
    Thread thread;
    bool stop_enabled = true;
    void* dynlib = nullptr;
};

namespace {

// The field is zeroed first so that a shorter text leaves no tail of the old one.
template <std::size_t N> void copy_field(char (&field)[N], const char* text) {
    if (text == nullptr) return;
    // At most N - 1 characters are read, so a longer text is cut: a name of 200 characters fills
    // 127 of the 128 bytes and the last stays zero.
    const std::size_t length = strnlen(text, N - 1);
    std::memset(field, 0, N);
    std::memcpy(field, text, length);
}

using LogMgrTrace = void (LogMgr::*)(const char*, ...);

void plugin_trace(const char* name, LogMgrTrace trace, const char* format, va_list args) {
    if (format == nullptr) return;
    char message[PLUGIN_TRACE_MAX_CHARS + 1];
    // The message is formatted here and then goes to the log as a %s argument, so a percent sign
    // in the result is not read as a format again.
    std::vsnprintf(message, sizeof(message), format, args);
    (LogMgr::get().*trace)("[%s] %s", name, message);
}

} // namespace

Plugin::Plugin() : p_(new Private) {}

Plugin::~Plugin() {
    delete p_;
}

// --- trace operations -------------------------------------------------------

void Plugin::tracef(const char* format, ...) {
    va_list args;
    va_start(args, format);
    plugin_trace(p_->name, &LogMgr::tracef, format, args);
    va_end(args);
}

void Plugin::tracef_warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    plugin_trace(p_->name, &LogMgr::tracef_warning, format, args);
    va_end(args);
}

void Plugin::tracef_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    plugin_trace(p_->name, &LogMgr::tracef_error, format, args);
    va_end(args);
}

void Plugin::tracef_debug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    plugin_trace(p_->name, &LogMgr::tracef_debug, format, args);
    va_end(args);
}

// --- life -------------------------------------------------------------------

bool Plugin::initialize() {
    if (initialized_) return true;
    // tracef is virtual, so a subclass's override receives this text. Once terminate has cleared
    // the flag, the next initialize traces the description again.
    tracef("%s", p_->description);
    initialized_ = true;
    return true;
}

bool Plugin::terminate() {
    initialized_ = false;
    return true;
}

bool Plugin::start() {
    started_ = true;
    return true;
}

bool Plugin::stop() {
    started_ = false;
    return true;
}

// --- identity and description -----------------------------------------------

int Plugin::get_id() const {
    return p_->id;
}

const char* Plugin::get_name() const {
    return p_->name;
}
const char* Plugin::get_description() const {
    return p_->description;
}
const char* Plugin::get_author() const {
    return p_->author;
}
const char* Plugin::get_build_info() const {
    return p_->build_info;
}
const char* Plugin::get_filename() const {
    return p_->filename;
}
const char* Plugin::get_full_filename() const {
    return p_->full_filename;
}
const char* Plugin::get_plugin_directory() const {
    return p_->plugin_directory;
}

void Plugin::set_name(const char* text) {
    copy_field(p_->name, text);
}
void Plugin::set_description(const char* text) {
    copy_field(p_->description, text);
}
void Plugin::set_author(const char* text) {
    copy_field(p_->author, text);
}
void Plugin::set_build_info(const char* text) {
    copy_field(p_->build_info, text);
}
void Plugin::set_filename(const char* text) {
    copy_field(p_->filename, text);
}
void Plugin::set_full_filename(const char* text) {
    copy_field(p_->full_filename, text);
}
void Plugin::set_plugin_directory(const char* text) {
    copy_field(p_->plugin_directory, text);
}

PLUGIN_TYPE Plugin::get_type() const {
    return p_->type;
}
void Plugin::set_type(PLUGIN_TYPE type) {
    p_->type = type;
}

void Plugin::set_version(int major, int minor, int patch) {
    p_->version_major = major;
    p_->version_minor = minor;
    p_->version_patch = patch;
}
int Plugin::get_version_major() const {
    return p_->version_major;
}
int Plugin::get_version_minor() const {
    return p_->version_minor;
}
int Plugin::get_version_patch() const {
    return p_->version_patch;
}

bool Plugin::get_core_plugin_state() const {
    return p_->core;
}
void Plugin::set_core_plugin_state(bool core) {
    p_->core = core;
}
void* Plugin::get_dynlib_handle() const {
    return p_->dynlib;
}
void Plugin::set_dynlib_handle(void* handle) {
    // A non-null handle changes how release ends the plug-in: it then looks for the destroy entry
    // and closes the library. The destructor alone leaves the handle open.
    p_->dynlib = handle;
}
void Plugin::stop_enable(bool enabled) {
    p_->stop_enabled = enabled;
}
bool Plugin::stop_is_enabled() const {
    return p_->stop_enabled;
}

// --- references -------------------------------------------------------------

int Plugin::get_ref() const {
    return p_->ref;
}

int Plugin::add_ref() {
    return ++p_->ref;
}

int Plugin::dec_ref() {
    if (p_->ref > 0) --p_->ref;
    return p_->ref;
}

// With a count of 2 this returns 1 and does nothing more; with 1, or with 0 for a plug-in never
// referenced, it destroys. Without a destroy entry it ends in delete this, so the plug-in must
// have been made with new.
int Plugin::release() {
    if (dec_ref() > 0) return p_->ref;
    // Copied out because the destructor frees the record that holds the handle.
    void* dynlib = p_->dynlib;
    if (dynlib == nullptr) {
        delete this;
        return 0;
    }
    // The object's code lives in the shared object, so it is destroyed before
    // the library goes: by the shared object's own entry when it has one,
    // otherwise through the virtual destructor (the library and its plug-ins
    // share one C++ runtime and heap).
    auto destroy = reinterpret_cast<PluginDestroyFn>(platform::library_symbol(dynlib, PLUGIN_ENTRY_DESTROY));
    if (destroy)
        destroy(this);
    else
        delete this;
    platform::library_close(dynlib);
    return 0;
}

// --- owner thread -----------------------------------------------------------

const Thread& Plugin::get_thread() const {
    return p_->thread;
}
Thread* Plugin::get_thread_ptr() {
    return &p_->thread;
}
void Plugin::update_thread() {
    p_->thread.update();
}
bool Plugin::check_thread() const {
    // Compares a Thread built at this moment with the stored one, which update_thread brings up to
    // date.
    return Thread().is_equal(p_->thread);
}

// --- per-instance entries ---------------------------------------------------

void* Plugin::create_instance() {
    // The entry is looked up on every call and is optional: without it the result is null. The
    // instance is neither listed nor counted here, so the caller has to keep it and hand it to
    // kill_instance.
    auto create = reinterpret_cast<PluginCreateInstanceFn>(
        platform::library_symbol(p_->dynlib, PLUGIN_ENTRY_CREATE_INSTANCE));
    return create ? create() : nullptr;
}

bool Plugin::kill_instance(void* instance) {
    auto destroy = reinterpret_cast<PluginDestroyInstanceFn>(
        platform::library_symbol(p_->dynlib, PLUGIN_ENTRY_DESTROY_INSTANCE));
    // Any non-zero answer from the entry counts as success; a library without the entry gives
    // false and the instance is left as it was.
    return destroy ? destroy(instance) != 0 : false;
}

} // namespace qvk
