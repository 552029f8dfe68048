/*
 * Creates, switches and tears down the EGL-backed GL context kept in a GlWindowContext. Creation
 * opens a drawable, makes the driver's default context on it and, for requests above GL 2, walks
 * the version table for a context that meets the request. After a context is made it is made
 * current and its real version is read into the record. The destructor, deletion and failed
 * creation share one teardown, drop, which returns the record to a state where creation can run
 * again.
 */
#include "qvk/renderer_gl/gl_window_context.h"

#include "qvk/renderer_gl/gl_log.h"

#include <atomic>
#include <cstring>
#include <string>

namespace qvk {

namespace {

// Numbers start at 1, and the atomic counter keeps them distinct even when contexts are created on
// several threads.
int next_share_group() {
    static std::atomic<int> counter{0};
    return ++counter;
}

// Gives the row of an exact version match, or -1 when the table has no such row.
int version_index(int major, int minor) {
    int index = 0;
    for (const auto& version : GL_CONTEXT_VERSIONS) {
        if (version[0] == major && version[1] == minor) return index;
        ++index;
    }
    return -1;
}

platform::EglGlRequest versioned_request(const GlContextRequest& wanted, int major, int minor) {
    platform::EglGlRequest request;
    request.major = major;
    request.minor = minor;
    // Below 3.2 there are no profiles and the flags are not asked for either.
    if (major > 3 || (major == 3 && minor >= 2)) {
        // Version 4.0 gets here by its major number and 3.2 by its minor; a 3.1 request keeps the
        // EglGlRequest defaults for these fields.
        request.profile =
            wanted.core_profile ? platform::EGL_GL_PROFILE_CORE : platform::EGL_GL_PROFILE_COMPATIBILITY;
        request.debug = wanted.debug;
        request.forward_compatible = wanted.forward_compatible;
        request.robust_access = wanted.robust_access;
        request.no_error = wanted.no_error;
        request.release_behavior_none = wanted.release_behavior_none;
    }
    return request;
}

bool make_current_and_read(GlWindowContext& record) {
    // The version can only be read from a current context, so this has to come first.
    if (!platform::egl_context_make_current(record.context, true)) return false;
    return gl_get_version(&record.major, &record.minor);
}

// The fixed-function paths of a context that did not ask for core need the
// compatibility profile; a driver may answer a profile-less 3.1 with core.
bool satisfies(const GlContextRequest& wanted) {
    return wanted.core_profile || gl_is_compatibility_context();
}

// Expects record.context to hold the default context already, current and with its version read.
// Tries table rows from the requested one onward and stops at the first that is created, made
// current and has a suitable profile. False means that even the default context could not be had
// again.
bool walk_versions(GlWindowContext& record, const GlContextRequest& wanted, platform::EglContext* share) {
    const int start = version_index(wanted.major, wanted.minor);
    if (start < 0) return true; // unknown version: the default context stays
    const int count = static_cast<int>(sizeof(GL_CONTEXT_VERSIONS) / sizeof(GL_CONTEXT_VERSIONS[0]));
    for (int i = start; i < count; ++i) {
        const int major = GL_CONTEXT_VERSIONS[i][0];
        const int minor = GL_CONTEXT_VERSIONS[i][1];
        std::string why;
        if (!platform::egl_context_create_gl(record.context, versioned_request(wanted, major, minor), share,
                                             &why)) {
            gl_renderer_debug("OpenGL %d.%d context refused: %s", major, minor, why.c_str());
            continue;
        }
        // A context that was created but cannot be made current, or whose version cannot be read,
        // counts as a refusal too.
        if (!make_current_and_read(record)) continue;
        if (satisfies(wanted)) return true;
        gl_renderer_debug("OpenGL %d.%d context has no compatibility profile; trying the next version", major,
                          minor);
    }
    gl_renderer_warning(
        "no OpenGL context version from %d.%d down was given; using the driver's default context%s",
        wanted.major, wanted.minor, share ? " (shared)" : "");
    std::string why;
    // The default is asked for again because the loop may have left a context that was found
    // unsuitable, such as one without the compatibility profile.
    if (!platform::egl_context_create_gl(record.context, platform::EglGlRequest{}, share, &why)) {
        gl_renderer_error("the default OpenGL context was refused too: %s", why.c_str());
        return false;
    }
    // The profile is not tested again: at this point whatever the driver gives is accepted.
    return make_current_and_read(record);
}

void drop(GlWindowContext& record) {
    platform::egl_context_close(record.context);
    record.context = nullptr;
    record.reserved = nullptr;
    record.major = record.minor = 0;
    // Clearing the flag is enough to retire saved_context, because restoring tests the flag first.
    // share_group keeps its old number, so readers must check for a live context before comparing
    // it.
    record.has_saved_context = false;
    record.extensions.clear();
}

} // namespace

GlWindowContext::~GlWindowContext() {
    drop(*this);
}

int gl_msaa_samples_from_text(const char* text) {
    struct Mode {
        const char* text;
        int samples;
    };
    // The match is exact and case-sensitive: "4X MSAA" gives 4, while "4x msaa" and "16X MSAA"
    // fall through to 0, no multisampling.
    static constexpr Mode MODES[] = {{"Off", 0}, {"2X MSAA", 2}, {"4X MSAA", 4}, {"8X MSAA", 8}};
    if (text == nullptr) return 0;
    for (const Mode& mode : MODES)
        if (std::strcmp(mode.text, text) == 0) return mode.samples;
    return 0;
}

bool gl_window_context_create(GlWindowContext& record, const GlContextRequest& request,
                              const GlWindowContext* share) {
    // An open context is kept as it is, and the new request is not compared with it.
    if (record.context != nullptr) return true;
    platform::EglContext* share_context = share ? share->context : nullptr;
    if (share != nullptr && !platform::egl_context_has_gl(share_context)) {
        gl_renderer_warning("the render window to share with has no context; the new context shares nothing");
        // A partner without a GL context costs only the sharing; creation goes on, and the null
        // pointer also leads to a new share group below.
        share_context = nullptr;
    }

    platform::EglSurfaceRequest surface;
    surface.x11_window = request.native_window;
    surface.x11_display = request.x11_display;
    surface.width = request.width;
    surface.height = request.height;
    surface.samples = gl_msaa_samples_from_text(request.multisampling);
    std::string why;
    record.context = platform::egl_context_open(surface, &why);
    if (record.context == nullptr) {
        gl_renderer_error("cannot make the drawable of the render window: %s", why.c_str());
        return false;
    }
    // The default context first: it tells what the driver offers at most.
    if (!platform::egl_context_create_gl(record.context, platform::EglGlRequest{}, share_context, &why) ||
        !make_current_and_read(record)) {
        gl_renderer_error("cannot make an OpenGL context: %s", why.c_str());
        drop(record);
        return false;
    }
    // Both sides must be above major version 2: a 2.1 request keeps the default context, and so
    // does a 3.3 request when the driver's default is 2.1.
    if (request.major > 2 && record.major > 2 && !walk_versions(record, request, share_context)) {
        drop(record);
        return false;
    }
    // The partner's number is passed on, so a third window sharing with either of two sharing
    // windows lands in the same group.
    record.share_group = share_context != nullptr ? share->share_group : next_share_group();
    record.extensions.clear();
    record.extensions.init(platform::egl_context_display_extensions(record.context).c_str());
    return true;
}

bool gl_window_context_delete(GlWindowContext& record) {
    if (record.context == nullptr) return false;
    drop(record);
    return true;
}

bool gl_window_context_make_current(GlWindowContext& record, bool current) {
    // Releasing acts on whatever is current, not on this record's context in particular.
    if (!current) return platform::egl_context_make_current(nullptr, false);
    return platform::egl_context_make_current(record.context, true);
}

bool gl_window_context_swap_buffers(GlWindowContext& record) {
    return platform::egl_context_swap_buffers(record.context);
}

bool gl_window_context_set_vsync(GlWindowContext& record, bool on) {
    return platform::egl_context_set_swap_interval(record.context, on ? 1 : 0);
}

bool gl_window_context_get_vsync(const GlWindowContext& record, int* interval) {
    // The interval is written only on success; on false the caller's value is untouched.
    if (interval == nullptr || record.context == nullptr) return false;
    *interval = platform::egl_context_get_swap_interval(record.context);
    return true;
}

bool gl_window_context_share_lists(const GlWindowContext& a, const GlWindowContext& b) {
    // Equal group numbers are not enough, since a record keeps its number after its context is
    // dropped.
    if (!platform::egl_context_has_gl(a.context) || !platform::egl_context_has_gl(b.context)) return false;
    // This joins nothing: sharing is fixed when a context is created, and here it is only
    // reported.
    return a.share_group == b.share_group;
}

bool gl_window_context_save_current(GlWindowContext& record) {
    // There is a single slot, so a second save overwrites the first.
    record.saved_context = platform::egl_current_state_save();
    record.has_saved_context = true;
    return true;
}

bool gl_window_context_restore_saved(GlWindowContext& record) {
    // The flag stays set after a restore, so the same saved state can be restored again until the
    // next save or drop.
    if (!record.has_saved_context) return false;
    return platform::egl_current_state_restore(record.saved_context, record.context);
}

} // namespace qvk
