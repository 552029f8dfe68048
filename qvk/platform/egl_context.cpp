// EGL drawables and GL contexts.
//
// Displays are shared: EGL hands back one EGLDisplay per native display and a
// single eglTerminate would kill every context on it, so the layer counts its
// own users and terminates only when the last drawable is closed.
//
// Sections: context ids; errors; shared displays; framebuffer configs; drawable; GL context;
// current context.
#include "qvk/platform/egl_context.h"

#include "qvk/platform/x11_window.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qvk::platform {

// One drawable plus, at times, the GL context made on it. Not to be confused with EGLContext,
// EGL's own handle type, whose name differs only in letter case. The surface and config are fixed
// when the drawable is opened; the GL context can be destroyed and created again on top of them.
struct EglContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    // 0 marks an off-screen drawable, backed by a pbuffer.
    Window window = 0;
    // Starts as the requested size and is replaced by what EGL reports once the surface exists.
    int width = 0;
    int height = 0;
    // The count actually obtained, which may be lower than the one requested.
    int samples = 0;
    // Starts at 1, the interval EGL itself gives a new surface.
    int swap_interval = 1;
    // 0 while there is no GL context; real ids start at 1.
    uint64_t id = 0;
};

namespace {

// --- context ids --------------------------------------------------------------
// EGL reuses the handle of a destroyed context for the next one it makes, so
// per-context records are keyed by an id of ours instead. Contexts made here
// get theirs at creation; a context made by someone else (a host's) gets one
// the first time it is seen current. The generation changes whenever a
// handle's id does, which is all the per-thread shortcut has to watch.

struct ContextIds {
    // Guards by_handle and next. The generation is atomic so that the per-thread shortcut can
    // check it without taking the lock.
    std::mutex lock;
    std::unordered_map<EGLContext, uint64_t> by_handle;
    uint64_t next = 1;
    std::atomic<uint64_t> generation{0};
};

ContextIds& context_ids() {
    static ContextIds ids;
    return ids;
}

void context_id_assign(EglContext& ctx) {
    ContextIds& ids = context_ids();
    std::lock_guard<std::mutex> hold(ids.lock);
    ctx.id = ids.next++;
    // Replaces the id of a host's context seen under this handle: that
    // context is gone, since EGL gave its handle out again.
    ids.by_handle[ctx.context] = ctx.id;
    // Raised after the map is updated, so a thread that sees the new generation also finds the new
    // id when it looks the handle up.
    ids.generation.fetch_add(1, std::memory_order_release);
}

// Runs after eglDestroyContext, so another thread may already have been given the same handle and
// registered its own id for it. The entry is therefore erased only if it still holds this
// context's id.
void context_id_drop(const EglContext& ctx) {
    ContextIds& ids = context_ids();
    std::lock_guard<std::mutex> hold(ids.lock);
    const auto found = ids.by_handle.find(ctx.context);
    if (found != ids.by_handle.end() && found->second == ctx.id) ids.by_handle.erase(found);
    ids.generation.fetch_add(1, std::memory_order_release);
}

// Finds the id of a handle, giving out a fresh one on first sight. The generation stays put here:
// no thread can have a cached id for a handle that was not in the map under the current
// generation.
uint64_t context_id_of(EGLContext handle) {
    ContextIds& ids = context_ids();
    std::lock_guard<std::mutex> hold(ids.lock);
    const auto [entry, added] = ids.by_handle.try_emplace(handle, 0);
    if (added) entry->second = ids.next++;
    return entry->second;
}

// --- errors -------------------------------------------------------------------

const char* egl_error_name(EGLint code) {
    switch (code) {
    case EGL_SUCCESS:
        return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
        return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
        return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
        return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
        return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONTEXT:
        return "EGL_BAD_CONTEXT";
    case EGL_BAD_CONFIG:
        return "EGL_BAD_CONFIG";
    case EGL_BAD_CURRENT_SURFACE:
        return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY:
        return "EGL_BAD_DISPLAY";
    case EGL_BAD_SURFACE:
        return "EGL_BAD_SURFACE";
    case EGL_BAD_MATCH:
        return "EGL_BAD_MATCH";
    case EGL_BAD_PARAMETER:
        return "EGL_BAD_PARAMETER";
    case EGL_BAD_NATIVE_PIXMAP:
        return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW:
        return "EGL_BAD_NATIVE_WINDOW";
    case EGL_CONTEXT_LOST:
        return "EGL_CONTEXT_LOST";
    default:
        return "EGL_UNKNOWN_ERROR";
    }
}

// eglGetError reports on the calling thread's most recent EGL call and then resets itself, so the
// name appended belongs to the last EGL call made before this one. Pass false for with_egl_code
// when the failure did not come from EGL.
void set_error(std::string* error, const std::string& what, bool with_egl_code = true) {
    if (error == nullptr) return;
    *error = what;
    if (with_egl_code) {
        *error += " (";
        *error += egl_error_name(eglGetError());
        *error += ")";
    }
}

// Matches whole words in a space-separated list, as one extension name can be the start of
// another: "EGL_KHR_create_context" is not found in "EGL_KHR_create_context_no_error", because the
// match is followed by '_' rather than a space or the end.
bool has_word(const char* list, const char* word) {
    if (list == nullptr || word == nullptr) return false;
    const size_t n = std::strlen(word);
    for (const char* p = list; (p = std::strstr(p, word)) != nullptr; p += n) {
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[n] == '\0' || p[n] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

// --- shared displays ---------------------------------------------------------------

struct DisplayEntry {
    // One initialised display and the number of drawables using it. An entry exists only while
    // users is at least 1, so finding one means its display is still initialised.
    EGLDisplay display = EGL_NO_DISPLAY;
    void* native = nullptr; // X11 Display* or null for headless
    bool own_x11 = false;   // the layer opened `native` itself
    int users = 0;
};

// Guards the display list. It is also held while displays are initialised and terminated, so no
// thread can pick up an entry that another is tearing down. It is not recursive: code holding it
// must not call display_native, which takes it again.
std::mutex& displays_lock() {
    static std::mutex lock;
    return lock;
}

std::vector<DisplayEntry>& displays() {
    static std::vector<DisplayEntry> list;
    return list;
}

// Candidates in order of preference: Mesa's surfaceless platform, then the first EGL device, then
// the default display. EGL_NO_DISPLAY means this attempt has nothing to offer, and the caller
// moves on to the next number.
EGLDisplay headless_display_candidate(const char* client_extensions, int attempt) {
    switch (attempt) {
    case 0:
        if (has_word(client_extensions, "EGL_MESA_platform_surfaceless"))
            return eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        return EGL_NO_DISPLAY;
    case 1: {
        if (!has_word(client_extensions, "EGL_EXT_platform_device")) return EGL_NO_DISPLAY;
        // An extension function, so it is fetched at run time and may be null.
        auto query = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        EGLDeviceEXT device = nullptr;
        EGLint count = 0;
        if (query == nullptr || !query(1, &device, &count) || count < 1) return EGL_NO_DISPLAY;
        return eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
    }
    case 2:
        return eglGetDisplay(EGL_DEFAULT_DISPLAY);
    default:
        return EGL_NO_DISPLAY;
    }
}

// Initialises (or reuses) the display for `native`; null `native` with
// `want_x11` false is headless. Returns EGL_NO_DISPLAY on failure.
EGLDisplay display_acquire(void* native, bool want_x11, std::string* error) {
    std::lock_guard<std::mutex> guard(displays_lock());
    bool own_x11 = false;
    if (want_x11 && native == nullptr) {
        // Callers that name no X11 connection share the one the layer opened earlier, instead of
        // opening another each time.
        for (DisplayEntry& entry : displays()) {
            if (!entry.own_x11) continue;
            ++entry.users;
            return entry.display;
        }
        native = x11_display_open(nullptr);
        if (native == nullptr) {
            set_error(error, "cannot open the X11 display named by DISPLAY", false);
            return EGL_NO_DISPLAY;
        }
        own_x11 = true;
    }
    // Also covers headless use: its native is null, so the second headless drawable finds the
    // first one's entry here.
    for (DisplayEntry& entry : displays()) {
        if (entry.native == native) {
            ++entry.users;
            return entry.display;
        }
    }
    // Null when EGL does not support client extensions; has_word then answers false and only the
    // default display is left to try.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay display = EGL_NO_DISPLAY;
    if (want_x11) {
        display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, native, nullptr);
        if (display != EGL_NO_DISPLAY && !eglInitialize(display, nullptr, nullptr)) display = EGL_NO_DISPLAY;
    } else {
        // A display that exists but fails to initialise counts as a failed attempt, so the loop
        // goes on to the next candidate.
        for (int attempt = 0; attempt < 3 && display == EGL_NO_DISPLAY; ++attempt) {
            display = headless_display_candidate(client, attempt);
            if (display != EGL_NO_DISPLAY && !eglInitialize(display, nullptr, nullptr))
                display = EGL_NO_DISPLAY;
        }
    }
    if (display == EGL_NO_DISPLAY) {
        set_error(error, want_x11 ? "cannot initialise the EGL display of the X11 connection"
                                  : "cannot initialise a headless EGL display");
        // Only a connection opened in this call is closed; one passed in still belongs to the
        // caller.
        if (own_x11) x11_display_close(native);
        return EGL_NO_DISPLAY;
    }
    // The count starts at 1 for the caller, who gives it back through display_release.
    displays().push_back(DisplayEntry{display, native, own_x11, 1});
    return display;
}

// Gives back one use. With two drawables open, the first call only lowers the count from 2 to 1;
// the second terminates the display and removes the entry.
void display_release(EGLDisplay display) {
    std::lock_guard<std::mutex> guard(displays_lock());
    auto& list = displays();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->display != display) continue;
        if (--it->users > 0) return;
        // EGL goes first, as its display still works over the X11 connection that is closed next.
        eglTerminate(display);
        if (it->own_x11) x11_display_close(it->native);
        list.erase(it);
        return;
    }
}

// Yields the X11 connection behind a display, including one the layer opened itself, which the
// request does not know about. Null for headless or unlisted displays.
void* display_native(EGLDisplay display) {
    std::lock_guard<std::mutex> guard(displays_lock());
    for (const DisplayEntry& entry : displays())
        if (entry.display == display) return entry.native;
    return nullptr;
}

// --- framebuffer configs ---------------------------------------------------------

EGLint config_attrib(EGLDisplay display, EGLConfig config, EGLint attribute) {
    EGLint value = 0;
    eglGetConfigAttrib(display, config, attribute, &value);
    return value;
}

// Configs that have exactly `samples` samples and 8-bit colour channels,
// best first: a window wants the visual of the window, a pbuffer wants alpha.
std::vector<EGLConfig> configs_for(EGLDisplay display, bool window, int samples, EGLint visual) {
    const EGLint attribs[] = {EGL_SURFACE_TYPE,
                              window ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
                              EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_BIT,
                              EGL_RED_SIZE,
                              8,
                              EGL_GREEN_SIZE,
                              8,
                              EGL_BLUE_SIZE,
                              8,
                              EGL_DEPTH_SIZE,
                              24,
                              EGL_STENCIL_SIZE,
                              8,
                              EGL_SAMPLE_BUFFERS,
                              samples > 0 ? 1 : 0,
                              EGL_SAMPLES,
                              samples,
                              EGL_NONE};
    // Asked twice: first with no array to learn how many configs match, then to fetch them. The
    // second call writes the number it really returned, and the list is cut to that.
    EGLint count = 0;
    if (!eglChooseConfig(display, attribs, nullptr, 0, &count) || count <= 0) return {};
    std::vector<EGLConfig> all(static_cast<size_t>(count));
    if (!eglChooseConfig(display, attribs, all.data(), count, &count)) return {};
    all.resize(static_cast<size_t>(count));

    std::vector<std::pair<int, EGLConfig>> scored;
    for (EGLConfig config : all) {
        // eglChooseConfig treats sizes and sample counts as minimums, so a request for 4 samples
        // can also return configs with 8, and 8-bit colour can bring 10-bit. Only exact matches
        // are kept.
        if (config_attrib(display, config, EGL_SAMPLES) != samples) continue;
        if (config_attrib(display, config, EGL_RED_SIZE) != 8 ||
            config_attrib(display, config, EGL_GREEN_SIZE) != 8 ||
            config_attrib(display, config, EGL_BLUE_SIZE) != 8)
            continue;
        int score = 0;
        // The visual outweighs alpha for a window: a matching visual without alpha scores 4, alpha
        // without the visual 1, both together 5. Configs with another visual stay in the list as
        // later choices.
        if (window && visual != 0 && config_attrib(display, config, EGL_NATIVE_VISUAL_ID) == visual)
            score += 4;
        if (config_attrib(display, config, EGL_ALPHA_SIZE) == 8) score += window ? 1 : 2;
        scored.emplace_back(score, config);
    }
    // The stable sort keeps EGL's own order among configs of equal score.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<EGLConfig> result;
    for (const auto& item : scored)
        result.push_back(item.second);
    return result;
}

// Makes a window surface or a pbuffer for one config. EGL_NO_SURFACE is an ordinary outcome, which
// drawable_create answers by trying the next config.
EGLSurface surface_create(EglContext& ctx, EGLConfig config, bool window) {
    if (window) {
        // A visual mismatch or a window destroyed meanwhile comes back as an X
        // error, which Xlib's default handler answers by ending the process.
        void* native_display = display_native(ctx.display);
        // The X11 platform takes a pointer to the Window, not its value, hence a local whose
        // address can be passed.
        Window native = ctx.window;
        x11_error_trap_begin(native_display);
        EGLSurface surface = eglCreatePlatformWindowSurface(ctx.display, config, &native, nullptr);
        // The trap is ended first in the condition so that it ends even when no surface came back.
        // If an X error was caught, a surface that EGL did return is dropped as unusable.
        if (x11_error_trap_end(native_display) && surface != EGL_NO_SURFACE) {
            eglDestroySurface(ctx.display, surface);
            surface = EGL_NO_SURFACE;
        }
        return surface;
    }
    const EGLint attribs[] = {EGL_WIDTH, ctx.width, EGL_HEIGHT, ctx.height, EGL_NONE};
    return eglCreatePbufferSurface(ctx.display, config, attribs);
}

// Multisampled configs from the wanted count down to 2, then none.
std::vector<int> sample_walk(int wanted) {
    static const int counts[] = {32, 16, 8, 4, 2};
    std::vector<int> walk;
    for (int count : counts)
        if (count <= wanted) walk.push_back(count);
    // Having 0 at the end leaves a plain config as the last resort. A wish for 6 walks 4, 2, 0; a
    // wish for 1 or less gives just 0.
    walk.push_back(0);
    return walk;
}

// Tries each sample count from high to low and, within it, each config from best to worst, keeping
// the first that yields a surface. Fewer samples are thus accepted only when no config of a higher
// count works. ctx is changed only on success.
bool drawable_create(EglContext& ctx, int wanted_samples, EGLint visual, std::string* error) {
    const bool window = ctx.window != 0;
    for (int samples : sample_walk(wanted_samples)) {
        for (EGLConfig config : configs_for(ctx.display, window, samples, visual)) {
            EGLSurface surface = surface_create(ctx, config, window);
            if (surface == EGL_NO_SURFACE) continue;
            ctx.surface = surface;
            ctx.config = config;
            ctx.samples = samples;
            EGLint w = 0, h = 0;
            // A window's real size comes from EGL, since the request need not carry one; if the
            // query fails, the requested value stays.
            if (eglQuerySurface(ctx.display, surface, EGL_WIDTH, &w)) ctx.width = w;
            if (eglQuerySurface(ctx.display, surface, EGL_HEIGHT, &h)) ctx.height = h;
            return true;
        }
    }
    set_error(error,
              window ? "no EGL config gives a surface for the window" : "no EGL config gives a pbuffer");
    return false;
}

// Leaves the calling thread without a current context; contexts current on other threads are not
// affected.
bool release_current_on(EGLDisplay display) {
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
}

void push(std::vector<EGLint>& list, EGLint key, EGLint value) {
    list.push_back(key);
    list.push_back(value);
}

// Builds the key/value list for eglCreateContext, ended by EGL_NONE. A major version of 0 leaves
// version and profile out altogether, so EGL's defaults apply.
std::vector<EGLint> context_attribs(EGLDisplay display, const EglGlRequest& request) {
    std::vector<EGLint> list;
    if (request.major > 0) {
        push(list, EGL_CONTEXT_MAJOR_VERSION, request.major);
        push(list, EGL_CONTEXT_MINOR_VERSION, request.minor);
        // Profiles exist from OpenGL 3.2 on: 3.1 gets no profile mask, 3.2 and 4.0 do.
        const bool profiles = request.major > 3 || (request.major == 3 && request.minor >= 2);
        if (profiles && request.profile == EGL_GL_PROFILE_CORE)
            push(list, EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT);
        if (profiles && request.profile == EGL_GL_PROFILE_COMPATIBILITY)
            push(list, EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT);
    }
    if (request.debug) push(list, EGL_CONTEXT_OPENGL_DEBUG, EGL_TRUE);
    if (request.forward_compatible) push(list, EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE, EGL_TRUE);
    if (request.robust_access) push(list, EGL_CONTEXT_OPENGL_ROBUST_ACCESS, EGL_TRUE);
    // These two are optional display extensions: without them the context is
    // made without the attribute rather than refused.
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (request.no_error && has_word(extensions, "EGL_KHR_create_context_no_error"))
        push(list, EGL_CONTEXT_OPENGL_NO_ERROR_KHR, EGL_TRUE);
    if (has_word(extensions, "EGL_KHR_context_flush_control"))
        push(list, EGL_CONTEXT_RELEASE_BEHAVIOR_KHR,
             request.release_behavior_none ? EGL_CONTEXT_RELEASE_BEHAVIOR_NONE_KHR
                                           : EGL_CONTEXT_RELEASE_BEHAVIOR_FLUSH_KHR);
    list.push_back(EGL_NONE);
    return list;
}

} // namespace

// --- drawable -----------------------------------------------------------------

EglContext* egl_context_open(const EglSurfaceRequest& request, std::string* error) {
    const bool window = request.x11_window != 0;
    if (!window && (request.width <= 0 || request.height <= 0)) {
        set_error(error, "an off-screen drawable needs a positive size", false);
        return nullptr;
    }
    auto* ctx = new EglContext;
    ctx->window = static_cast<Window>(request.x11_window);
    ctx->width = request.width;
    ctx->height = request.height;
    ctx->display = display_acquire(request.x11_display, window, error);
    if (ctx->display == EGL_NO_DISPLAY) {
        // No display use has been counted yet, so there is only the struct to free.
        delete ctx;
        return nullptr;
    }
    EGLint visual = 0;
    if (window) {
        X11WindowInfo info;
        // The query runs on the connection listed for the display, because request.x11_display may
        // be null and the layer has then opened its own.
        if (!x11_window_query(display_native(ctx->display), request.x11_window, &info)) {
            set_error(error, "the X11 window does not exist", false);
            // Closing copes with a half-built drawable: the missing context and surface are
            // skipped, and the display use is given back.
            egl_context_close(ctx);
            return nullptr;
        }
        visual = static_cast<EGLint>(info.visual_id);
    }
    if (!drawable_create(*ctx, request.samples, visual, error)) {
        egl_context_close(ctx);
        return nullptr;
    }
    return ctx;
}

// Undoes the steps of opening in reverse: GL context, surface, display use, struct. The display
// has to come last of the EGL objects, as releasing it may terminate it.
void egl_context_close(EglContext* ctx) {
    if (ctx == nullptr) return;
    egl_context_destroy_gl(ctx);
    if (ctx->surface != EGL_NO_SURFACE) {
        // The drawable's own context has been released by now, but the surface may still be
        // current together with another context. EGL would then put off destroying it, so it is
        // released first.
        if (eglGetCurrentSurface(EGL_DRAW) == ctx->surface || eglGetCurrentSurface(EGL_READ) == ctx->surface)
            release_current_on(ctx->display);
        eglDestroySurface(ctx->display, ctx->surface);
    }
    if (ctx->display != EGL_NO_DISPLAY) display_release(ctx->display);
    delete ctx;
}

// --- GL context -------------------------------------------------------------------

bool egl_context_create_gl(EglContext* ctx, const EglGlRequest& request, EglContext* share,
                           std::string* error) {
    if (ctx == nullptr) {
        set_error(error, "no drawable", false);
        return false;
    }
    // The old context goes before any check, so a failure further down leaves the drawable without
    // a GL context. It also means that passing ctx itself as share is refused, since its context
    // is gone by the next line.
    egl_context_destroy_gl(ctx);
    if (share != nullptr && (share->context == EGL_NO_CONTEXT || share->display != ctx->display)) {
        set_error(error, "the context to share with is missing or lives on another display", false);
        return false;
    }
    // The bound API is per thread, and a host may have bound GLES meanwhile.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        set_error(error, "EGL has no desktop OpenGL");
        return false;
    }
    const std::vector<EGLint> attribs = context_attribs(ctx->display, request);
    ctx->context =
        eglCreateContext(ctx->display, ctx->config, share ? share->context : EGL_NO_CONTEXT, attribs.data());
    if (ctx->context == EGL_NO_CONTEXT) {
        set_error(error, "eglCreateContext refused the request");
        return false;
    }
    context_id_assign(*ctx);
    return true;
}

// Does nothing without a GL context, so repeated calls are harmless. The surface and display stay,
// ready for another egl_context_create_gl.
void egl_context_destroy_gl(EglContext* ctx) {
    if (ctx == nullptr || ctx->context == EGL_NO_CONTEXT) return;
    if (eglGetCurrentContext() == ctx->context) release_current_on(ctx->display);
    eglDestroyContext(ctx->display, ctx->context);
    // Must run before the two resets below, because it looks the entry up by handle and compares
    // the id.
    context_id_drop(*ctx);
    ctx->context = EGL_NO_CONTEXT;
    ctx->id = 0;
}

bool egl_context_has_gl(const EglContext* ctx) {
    return ctx != nullptr && ctx->context != EGL_NO_CONTEXT;
}

// With current false, ctx is ignored and may be null: whatever context the calling thread has is
// released. With current true, the drawable's surface serves for both drawing and reading.
bool egl_context_make_current(EglContext* ctx, bool current) {
    if (!current) {
        EGLDisplay display = eglGetCurrentDisplay();
        if (display == EGL_NO_DISPLAY) return true; // nothing was current
        return release_current_on(display);
    }
    if (ctx == nullptr || ctx->context == EGL_NO_CONTEXT) return false;
    return eglMakeCurrent(ctx->display, ctx->surface, ctx->surface, ctx->context) == EGL_TRUE;
}

// Answers for the calling thread only; a context current on another thread gives false.
bool egl_context_is_current(const EglContext* ctx) {
    return ctx != nullptr && ctx->context != EGL_NO_CONTEXT && eglGetCurrentContext() == ctx->context;
}

bool egl_context_swap_buffers(EglContext* ctx) {
    if (ctx == nullptr || ctx->surface == EGL_NO_SURFACE) return false;
    return eglSwapBuffers(ctx->display, ctx->surface) == EGL_TRUE;
}

bool egl_context_set_swap_interval(EglContext* ctx, int interval) {
    if (ctx == nullptr || ctx->context == EGL_NO_CONTEXT) return false;
    // eglSwapInterval acts on the calling thread's current surface.
    const EglCurrentState saved = egl_current_state_save();
    // Switches contexts only when needed, and then puts the caller's earlier state back whether or
    // not the interval was accepted.
    const bool was_current = egl_context_is_current(ctx);
    if (!was_current && !egl_context_make_current(ctx, true)) return false;
    const bool ok = eglSwapInterval(ctx->display, interval) == EGL_TRUE;
    if (!was_current) egl_current_state_restore(saved, ctx);
    // Remembered only on success, so the getter keeps reporting the last interval EGL accepted.
    if (ok) ctx->swap_interval = interval;
    return ok;
}

int egl_context_get_swap_interval(const EglContext* ctx) {
    return ctx ? ctx->swap_interval : 0;
}
int egl_context_samples(const EglContext* ctx) {
    return ctx ? ctx->samples : 0;
}
bool egl_context_is_window(const EglContext* ctx) {
    return ctx != nullptr && ctx->window != 0;
}
// Width and height are those found when the drawable was opened; nothing here refreshes them after
// a window resize. egl_current_read_surface_size asks EGL afresh.
int egl_context_width(const EglContext* ctx) {
    return ctx ? ctx->width : 0;
}
int egl_context_height(const EglContext* ctx) {
    return ctx ? ctx->height : 0;
}

std::string egl_context_display_extensions(const EglContext* ctx) {
    if (ctx == nullptr) return {};
    const char* text = eglQueryString(ctx->display, EGL_EXTENSIONS);
    return text ? text : "";
}

// --- current context ------------------------------------------------------------------

bool egl_has_current_context() {
    return eglGetCurrentContext() != EGL_NO_CONTEXT;
}

// Handles can be given out again after a context is destroyed; records that outlive a context
// should be keyed by egl_current_context_id.
void* egl_current_context_handle() {
    return eglGetCurrentContext();
}

// Id of the calling thread's current context, whoever made it, or 0 for none. Each thread
// remembers its last answer, so repeated calls on the same context skip the lock and the map until
// some id is assigned or dropped.
uint64_t egl_current_context_id() {
    const EGLContext now = eglGetCurrentContext();
    if (now == EGL_NO_CONTEXT) return 0;
    struct Seen {
        EGLContext handle = EGL_NO_CONTEXT;
        uint64_t generation = 0;
        uint64_t id = 0;
    };
    thread_local Seen seen;
    // Loaded before the lookup on purpose. If an id changes in between, the cached entry carries
    // the older generation and is looked up again next time; loading it afterwards could pair an
    // old id with the new generation.
    const uint64_t generation = context_ids().generation.load(std::memory_order_acquire);
    if (seen.handle == now && seen.generation == generation && seen.id != 0) return seen.id;
    seen = Seen{now, generation, context_id_of(now)};
    return seen.id;
}

uint64_t egl_context_id(const EglContext* ctx) {
    return ctx ? ctx->id : 0;
}

// Both outputs are written together or not at all. A context that is current without a read
// surface gives false.
bool egl_current_read_surface_size(int* width, int* height) {
    if (width == nullptr || height == nullptr) return false;
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface surface = eglGetCurrentSurface(EGL_READ);
    if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE) return false;
    EGLint w = 0;
    EGLint h = 0;
    if (eglQuerySurface(display, surface, EGL_WIDTH, &w) != EGL_TRUE ||
        eglQuerySurface(display, surface, EGL_HEIGHT, &h) != EGL_TRUE || w <= 0 || h <= 0)
        return false;
    *width = w;
    *height = h;
    return true;
}

// Captures the calling thread's display, both surfaces and context as plain handles. They are not
// kept alive, so they must still exist when the state is restored.
EglCurrentState egl_current_state_save() {
    EglCurrentState state;
    state.display = eglGetCurrentDisplay();
    state.draw = eglGetCurrentSurface(EGL_DRAW);
    state.read = eglGetCurrentSurface(EGL_READ);
    state.context = eglGetCurrentContext();
    return state;
}

// Puts a saved state back on the calling thread. If nothing was current at the time of saving,
// this means releasing whatever is current now, with the display taken from the thread or, failing
// that, from fallback.
bool egl_current_state_restore(const EglCurrentState& state, const EglContext* fallback) {
    if (state.context == EGL_NO_CONTEXT) {
        EGLDisplay display = eglGetCurrentDisplay();
        if (display == EGL_NO_DISPLAY && fallback != nullptr) display = fallback->display;
        if (display == EGL_NO_DISPLAY) return true; // nothing current, nothing to release
        return release_current_on(display);
    }
    return eglMakeCurrent(state.display, state.draw, state.read, state.context) == EGL_TRUE;
}

// A non-null result does not prove that the function is supported, as EGL may return a stub for an
// unknown name; check the version or extension as well.
void* egl_get_proc_address(const char* name) {
    if (name == nullptr || *name == '\0') return nullptr;
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

} // namespace qvk::platform
