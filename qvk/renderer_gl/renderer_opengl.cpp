// RendererOpenGL: construction, the plug-in lifecycle, default render states,
// the renderer's own log operations and its own operations after the
// interface's.
#include "qvk/renderer_gl/renderer_opengl.h"

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/render_window.h"
#include "qvk/gpu/renderer_gpu.h"
#include "qvk/platform/egl_context.h"
#include "qvk/geometry/geometry_core.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdarg>
#include <cstdio>

namespace qvk {

namespace {

constexpr const char* AUTHOR = "Torvix Core developers";

// glDisable takes one capability per call, so the list lets a group of related states be switched
// off in one statement.
void render_states_disable(std::initializer_list<GLenum> states) {
    for (GLenum state : states)
        glDisable(state);
}

} // namespace

RendererOpenGL::RendererOpenGL() {
    // The entry-point table starts out empty: constructing the renderer needs no GL context, and
    // the pointers are only loaded in start().
    gl_functions.reset();
    // Allocated before any renderer_tracef_* call can happen, because those format straight into
    // this buffer without testing it for null.
    logs_.message_buffer = std::make_unique<char[]>(logs_.message_buffer_size);
    set_name("OpenGL");
    set_description("OpenGL renderer (OpenGL 2, 3.x and 4.x supported).");
    set_author(AUTHOR);
    set_version(0, 1, 0);
    char build[128];
    std::snprintf(build, sizeof(build), "BUILD_DATE: [%s] - BUILD_TIME: [%s]", __DATE__, __TIME__);
    set_build_info(build);
    set_type(PLUGIN_TYPE_RENDERER);
    set_api_name("OpenGL");
    set_api_type(QVK_API3D_OPENGL);
}

// Runs the same two cleanups as terminate(), in the same order, so a renderer destroyed without
// terminate() still drops its windows and then its GPU records.
RendererOpenGL::~RendererOpenGL() {
    render_window_killall();
    gpu_killall();
    state_.render_target_stack.clear();
}

// --- plug-in life -------------------------------------------------------------------

bool RendererOpenGL::initialize() {
    // Two flags move together here and in terminate(): the private one is what terminate() tests,
    // the other is inherited from the base class.
    life_.initialized = true;
    initialized_ = true;
    return true;
}

bool RendererOpenGL::terminate() {
    // Terminating a renderer that was never initialized, or terminating twice, counts as success
    // and touches nothing.
    if (!life_.initialized) return true;
    render_window_killall();
    gpu_killall();
    life_.initialized = false;
    initialized_ = false;
    return true;
}

// The flag has to be stored before start(), which hands it to the table loader. On a renderer
// already started the new value has no effect until a stop() and another start().
bool RendererOpenGL::start_v2(bool log_pointers) {
    life_.log_function_pointers = log_pointers;
    return start();
}

// Needs a current GL context on the calling thread. The order matters: version, GPU record,
// extension answers, entry points, limits, then default states, each later step relying on earlier
// ones. If loading the entry points fails it returns false with the started flags down, so it can
// be called again once a context exists.
bool RendererOpenGL::start() {
    if (life_.started) return true;
    update_thread();
    // Read first because the subroutine fallback, the vertex array test and the patch default
    // below all compare against the major version.
    get_version(&limits_.gl_major_version, &limits_.gl_minor_version);
    if (const char* version = gl_get_string(GL_VERSION)) tracef_debug("start() - GL_VERSION: %s", version);
    if (gl_get_string(GL_RENDERER) != nullptr) {
        // One record per GPU: a start after a stop names again the one made before.
        RendererGpu* gpu = context_.gpus.empty() ? gpu_create() : context_.gpus.front();
        // A GPU selected earlier stays selected; only an empty selection falls back to the first
        // record.
        if (context_.current_gpu == nullptr) gpu_set_current(gpu);
        gpu->setindex(0);
        gpu_init(gpu, 0);
    }

    // Back to "not asked" on every start, so answers from an earlier context are not carried over
    // to this one.
    limits_.s3tc_support = -1;
    limits_.rgtc_support = -1;
    limits_.shader_subroutines_support = false;
    if (RenderWindow* window = get_current_render_window()) {
        limits_.shader_subroutines_support = find_extension(window, "GL_ARB_shader_subroutine");
        limits_.s3tc_support = find_extension(window, "GL_EXT_texture_compression_s3tc") ? 1 : 0;
        limits_.rgtc_support = find_extension(window, "GL_EXT_texture_compression_rgtc") ? 1 : 0;
    } else {
        // With no window there is no extension list to search, so the version decides: shader
        // subroutines are core from 4.0, giving true for 4.0 and false for 3.3. The two
        // compression answers stay -1 and are worked out when first asked for.
        limits_.shader_subroutines_support = limits_.gl_major_version >= 4;
    }

    // Without a current context there is nothing to start on: the table stays
    // empty and start reports it.
    life_.started = gl_functions.load(life_.log_function_pointers);
    started_ = life_.started;
    if (!life_.started) return false;
    // Both the version and the pointers must agree: a 2.1 context gets false even if the driver
    // hands out the two entry points.
    limits_.vao_support = limits_.gl_major_version >= 3 && gl_functions.glBindVertexArray != nullptr &&
                          gl_functions.glGenVertexArrays != nullptr;
    // Comes before the default states, which ask for several limits by name.
    gl_limits_register();
    set_default_render_states();

    // The count and the indexed version strings can only be queried from GL 4.3 on. The count
    // starts at 0, so a query that writes nothing skips the loop.
    if (find_option("opengl_list_shading_language_versions") && gl_is_version_supported(4, 3) &&
        gl_functions.glGetStringi != nullptr) {
        int count = 0;
        gl_get_integer_1i(GL_NUM_SHADING_LANGUAGE_VERSIONS, &count);
        tracef("GL_NUM_SHADING_LANGUAGE_VERSIONS: %d", count);
        for (int i = 0; i < count; ++i) {
            const auto* text = reinterpret_cast<const char*>(
                gl_functions.glGetStringi(GL_SHADING_LANGUAGE_VERSION, static_cast<GLuint>(i)));
            if (text != nullptr) tracef("GL_SHADING_LANGUAGE_VERSION %d: %s", i, text);
        }
    }
    return life_.started;
}

bool RendererOpenGL::stop() {
    if (!life_.started) return true;
    // Done while the entry-point table is still filled; emptying it first would leave the cleanup
    // without its GL functions. The GPU records are kept for the next start().
    gpu_render_target_killall(nullptr);
    gl_limits_clear();
    gl_functions.reset();
    context_.swap_buffers_fn = nullptr;
    life_.started = false;
    started_ = false;
    return true;
}

bool RendererOpenGL::gl_limits_register() {
    limits_.gl_limits.register_all();
    return true;
}

bool RendererOpenGL::set_default_render_states() {
    state_.current_rasterizer_state.init();
    // Must precede the setters below, or it would wipe what they have just recorded.
    state_cache.reset();
    glDisable(GL_MULTISAMPLE);

    // Culling is off, but the culled face and the winding are still set, so enabling it later
    // drops back faces of counter-clockwise geometry.
    state_cache.cull_face_set(false);
    glCullFace(GL_BACK);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glFrontFace(GL_CCW);
    glPolygonOffset(0.0f, 0.0f);
    render_states_disable({GL_POLYGON_OFFSET_POINT, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_FILL});

    state_cache.scissor_test_set(false);
    state_cache.depth_test_set(true);
    // The argument is the renderer's own number for the comparison, not the GL enum, whose value
    // is 0x0201.
    state_cache.depth_func_set(1); // GL_LESS
    state_cache.depth_mask_set(true);
    glDisable(GL_STENCIL_TEST);
    state_cache.blend_set(false);
    // Takes effect once blending is enabled: source and destination are added, so 0.25 drawn over
    // 0.5 gives 0.75.
    state_cache.blend_factors_set(1, 1); // GL_ONE, GL_ONE

    int max_texture_size = 0;
    int texture_units = 1;
    // A failed query may leave the variable in any state, so the fallback is assigned again: size
    // 0 here, one texture unit below.
    if (!get_limit_4i("GL_MAX_TEXTURE_SIZE", &max_texture_size, nullptr, nullptr, nullptr))
        max_texture_size = 0;
    if (!get_limit_4i("GL_MAX_TEXTURE_IMAGE_UNITS", &texture_units, nullptr, nullptr, nullptr))
        texture_units = 1;
    state_cache.alloc_texture_units(static_cast<uint64_t>(max_texture_size),
                                    static_cast<uint64_t>(texture_units));

    glEnable(GL_DITHER);
    state_cache.program_use(0, nullptr);

    get_limit_4i("GL_MAX_VERTEX_ATTRIBS", &limits_.max_vertex_attribs, nullptr, nullptr, nullptr);
    // Tessellation is core from 4.0. Three vertices per patch is also GL's initial value; setting
    // it again undoes a set_patch_vertices() made before a restart on the same context.
    if (limits_.gl_major_version >= 4 && gl_functions.glPatchParameteri != nullptr)
        gl_functions.glPatchParameteri(GL_PATCH_VERTICES, 3);
    return true;
}

// Counts above the driver's maximum are lowered with a warning and still succeed: with a maximum
// of 32, asking for 40 sends 32 and returns true. False means only that the entry point is not
// loaded.
bool RendererOpenGL::set_patch_vertices(int count) {
    if (gl_functions.glPatchParameteri == nullptr) return false;
    int maximum = 0;
    gl_get_integer_1i(GL_MAX_PATCH_VERTICES, &maximum);
    if (count > maximum) {
        tracef_warning("GL_PATCH_VERTICES value (%d) set to GL_MAX_PATCH_VERTICES (%d)", count, maximum);
        count = maximum;
    }
    gl_functions.glPatchParameteri(GL_PATCH_VERTICES, count);
    return true;
}

// --- operations of other graphics APIs ------------------------------------------------
// GL binds textures one by one and frees its objects itself, so there is nothing
// to do and nothing failed. A shader module of the other API and the upload of
// the third API kind are never asked of GL by the engine's own objects (a
// GpuProgram loads SPIR-V for GL through glShaderBinary, a Texture uploads
// through texture_upload), so a host that asks anyway is told nothing failed.

bool RendererOpenGL::gpu_cleanup(RendererGpu*, int) {
    return true;
}

bool RendererOpenGL::descriptorset_update_texture(int, uint64_t, TextureData*, uint64_t, uint64_t, int) {
    return true;
}

bool RendererOpenGL::descriptorset_update(int) {
    return true;
}

bool RendererOpenGL::descriptorset_bind(int) {
    return true;
}

bool RendererOpenGL::gpu_program_spirv_shader_module_load_from_memory(RendererGpu*, GpuProgramData*,
                                                                      GPU_SHADER_TYPE, const unsigned char*,
                                                                      uint64_t, const char*) {
    return true;
}

bool RendererOpenGL::texture_upload_v2(RendererGpu*, TextureData*, uint64_t, bool) {
    return true;
}

// --- the renderer's own operations ------------------------------------------------------

bool RendererOpenGL::geometry_bind_ib(GeometryCore* geometry) {
    if (geometry == nullptr) return false;
    // The index buffer binding belongs to the bound vertex array object, so the geometry's own one
    // should be bound first. A geometry without an index buffer leaves the previous binding in
    // place and still answers true.
    if (geometry->get_ibo() != 0 && gl_functions.glBindBuffer != nullptr)
        gl_functions.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, geometry->get_ibo());
    return true;
}

bool RendererOpenGL::geometry_unbind_ib(bool unbind) {
    if (!unbind) return false;
    // Binding 0 while a vertex array object is bound removes the index buffer from that object.
    if (gl_functions.glBindBuffer != nullptr) gl_functions.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return true;
}

unsigned RendererOpenGL::texture_get_bound_2d_id_v2(int unit) {
    return texture_get_bound_2d_id(unit);
}

// --- log operations ----------------------------------------------------------------------

#define QVK_GL_RENDERER_TRACE(function, sink)                                                                \
    void RendererOpenGL::function(const char* format, ...) {                                                 \
        if (format == nullptr) return;                                                                       \
        va_list args;                                                                                        \
        va_start(args, format);                                                                              \
        std::vsnprintf(logs_.message_buffer.get(), logs_.message_buffer_size, format, args);                 \
        va_end(args);                                                                                        \
        LogMgr::get().sink("%s renderer - %s", get_api_name(), logs_.message_buffer.get());                  \
    }
// The three functions share one buffer, so each message overwrites the last. Text is cut at 16383
// characters plus the terminator, and it is passed on as a %s argument, so a percent sign in it is
// not interpreted again.
QVK_GL_RENDERER_TRACE(renderer_tracef_debug, tracef_debug)
QVK_GL_RENDERER_TRACE(renderer_tracef_warning, tracef_warning)
QVK_GL_RENDERER_TRACE(renderer_tracef_error, tracef_error)
#undef QVK_GL_RENDERER_TRACE

// --- shared entry points ----------------------------------------------------------------------

bool gl_share_functions(Renderer* renderer) {
    // The cast gives null both for a null renderer and for one of another type, so one test covers
    // both.
    auto* gl = dynamic_cast<RendererOpenGL*>(renderer);
    if (gl == nullptr) return false;
    // Useful only between start() and stop(), since the table is empty outside that span.
    return gl_share_functions_from_table(&gl->gl_functions);
}

} // namespace qvk
