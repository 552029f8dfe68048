#pragma once
// The OpenGL renderer plug-in: the implementation of the renderer interface
// over OpenGL on EGL.
//
// Its operations are declared from the one table of the interface,
// qvk/gpu/renderer_operations.h: a row written QVK_RENDERER_OP_GL is built
// here, every other PURE row answers "not done" (false, 0 or null) from
// renderer_opengl_pending.cpp. The bodies, one file per family:
//   renderer_opengl.cpp           plug-in life, default states, operations of
//                                 other graphics APIs that GL has nothing to do for
//   renderer_opengl_windows.cpp   render windows, contexts, extension lists
//   renderer_opengl_info.cpp      GL information, limits, errors, state reads
//   renderer_opengl_readback.cpp  clears and read-back
//   renderer_opengl_matrices.cpp  matrices, viewport, scissor, test draws
//   renderer_opengl_states.cpp    depth, blending, named states, rasterizer
//                                 state, lines, whole-state operations
//   renderer_opengl_programs.cpp  GPU program objects, stages, binding
//   renderer_opengl_uniforms.cpp  uniforms, deferred records, blocks
//   renderer_opengl_queries.cpp   query objects, the GPU timer, bindless
//                                 handles, mesh tasks, waiting for the GPU
//   renderer_opengl_gpus.cpp      GPU records
//   renderer_opengl_fixed_function.cpp  lights, materials, matrix stacks
//   renderer_opengl_shadows.cpp   shadow-map passes
//   renderer_opengl_gui.cpp       the GUI back-end
//   renderer_opengl_bitmap_fonts.cpp  bitmap fonts on display lists
#include "qvk/api.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gpu/renderer_rasterizer_state.h"
#include "qvk/renderer_gl/gl_function_table.h"
#include "qvk/renderer_gl/gl_info.h"
#include "qvk/renderer_gl/gl_limits.h"
#include "qvk/renderer_gl/gl_state_cache.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct ImDrawList;

namespace qvk {

class GeometryCore;
class GpuProgramData;
class GpuRenderTarget;
class RenderWindow;
class RendererGpu;

class QVK_API RendererOpenGL : public Renderer {
public:
    RendererOpenGL();
    ~RendererOpenGL() override;
    RendererOpenGL(const RendererOpenGL&) = delete;
    RendererOpenGL& operator=(const RendererOpenGL&) = delete;

    // --- plug-in life (the operations of Plugin)
    bool initialize() override;
    bool terminate() override;
    bool start() override;
    bool stop() override;

    // --- the renderer interface, from its table
#define QVK_RENDERER_OP_GL(position, result, name, body, ...)                                                \
    result name(QVK_RENDERER_PARAMS(__VA_ARGS__)) override;
#define QVK_GL_PENDING(result, name, ...) result name(QVK_RENDERER_TYPES(__VA_ARGS__)) override;
#define QVK_RENDERER_OP(position, result, name, body, ...)                                                   \
    QVK_RENDERER_IF_PURE_##body(QVK_GL_PENDING, result, name __VA_OPT__(, ) __VA_ARGS__)
#include "qvk/gpu/renderer_operations.h"
#undef QVK_RENDERER_OP
#undef QVK_RENDERER_OP_GL
#undef QVK_GL_PENDING

    // GL shader type of a stage (GPU_SHADER_TYPE); stages past the table are
    // made as fragment shaders.
    static unsigned gl_shader_type(int stage);

    // --- the renderer's own operations, after the interface's
    virtual bool geometry_bind_ib(GeometryCore* geometry);
    virtual bool geometry_unbind_ib(bool unbind);
    virtual unsigned texture_get_bound_2d_id_v2(int unit);

    // "OpenGL renderer - text" at debug, warning and error level.
    void renderer_tracef_debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void renderer_tracef_warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void renderer_tracef_error(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Internal operations that other families of the renderer use.
    GlLimit* gl_limit_find(const char* name) {
        return limits_.gl_limits.find(name);
    }
    GlLimit* gl_limit_add(const char* name, unsigned gl_enum) {
        return limits_.gl_limits.add(name, gl_enum);
    }
    bool gl_limits_register();
    bool gl_limits_clear() {
        return limits_.gl_limits.clear();
    }
    int gl_max_vertex_attribs() const {
        return limits_.max_vertex_attribs;
    }
    // Whether S3TC and RGTC compressed formats can be made; asked of the
    // extension lists the first time (renderer_opengl_textures.cpp).
    bool texture_s3tc_supported();
    bool texture_rgtc_supported();

    // --- the two owners every family and its helpers share: the entry-point
    // table (gl_function_table.h) and the record of the GL state, written
    // only through its doors (gl_state_cache.h)
    GlFunctionTable gl_functions;
    GlStateCache state_cache{gl_functions};

private:
    friend struct RendererOpenGLTestAccess;

    // --- what the context offers
    struct Limits {
        int32_t gl_major_version = 0;
        int32_t gl_minor_version = 0;
        int32_t max_vertex_attribs = 0;
        // -1 until asked, then 0 or 1.
        int32_t s3tc_support = -1;
        int32_t rgtc_support = -1;
        bool shader_subroutines_support = false;
        bool vao_support = false;
        GlLimitRegistry gl_limits;
        int32_t renderer_info_ints[10] = {};
        char renderer_info_strings[6][128] = {};
    };
    // --- extension names of the context made last, for renderers without a
    // current window
    struct Extensions {
        GlExtensionList made_last;
        uint64_t num_gl = 0;
        uint64_t num_wgl = 0;
        uint64_t num_other = 0;
        std::vector<std::string> list2;
        std::vector<std::string> list3;
    };
    // --- the renderer's own state beside the GL record
    struct State {
        Renderer_Rasterizer_State current_rasterizer_state;
        Renderer_Rasterizer_State pending_rasterizer_state;
        int32_t viewport_cache[4] = {};
        std::deque<GpuRenderTarget*> render_target_stack;
        int32_t buffer_usage_overrides[7] = {};
    };
    // --- objects kept per GPU and per window context
    struct ContextObjects {
        RendererGpu* current_gpu = nullptr;
        std::vector<RendererGpu*> gpus;
        std::vector<RenderWindow*> render_windows;
        void* swap_buffers_fn = nullptr;
    };
    // --- plug-in life
    struct Life {
        bool initialized = false;
        bool started = false;
        bool log_function_pointers = false;
    };
    // --- text buffers of the logs
    struct Logs {
        std::unique_ptr<char[]> shader_info_log;
        int32_t shader_info_log_capacity = 0;
        std::unique_ptr<char[]> program_info_log;
        uint32_t program_info_log_capacity = 0;
        std::unique_ptr<char[]> message_buffer;
        uint64_t message_buffer_size = 16384;
    };
    Limits limits_;
    Extensions extensions_;
    State state_;
    ContextObjects context_;
    Life life_;
    Logs logs_;

    // False, with a warning naming the operation, when the calling thread has
    // no current GL context.
    bool gl_context_required(const char* operation);
    // What read-back reads from: a surface or render target of known size,
    // a framebuffer object the renderer did not make, or nothing at all.
    enum READ_SURFACE { READ_SURFACE_KNOWN, READ_SURFACE_UNTRACKED, READ_SURFACE_NONE };
    READ_SURFACE read_surface_size(int* width, int* height);
    // The checks every read makes (rectangle, size, surface), then the read.
    bool read_pixels_checked(const char* operation, void* dst, int x, int y, int width, int height);
    bool read_pixels_into(void* dst, int x, int y, int width, int height);
    // One entry per push_states not yet popped: the active texture unit whose
    // texture matrix was pushed.
    std::vector<int> state_pushes_;

    // --- GPU programs (renderer_opengl_programs.cpp, renderer_opengl_uniforms.cpp)
    // A compiled shader of `gl_type`, or 0; either way the compile log is
    // stored in the record's `stage` slot.
    unsigned program_shader_compile(unsigned gl_type, const char* source, uint64_t size,
                                    GpuProgramData* program, int stage);
    const char* program_shader_log_read(unsigned shader);
    const char* program_log_read(unsigned program);
    void program_builtin_attribs_check(GpuProgramData* program);
    void program_generic_attribs_bind(GpuProgramData* program);
    void program_make_current(GpuProgramData* program);
    // What a fresh GL program object needs done again at its first bind.
    static void program_pending_work_reset(GpuProgramData* program);
    void program_subroutines_send(GpuProgramData* program);
    // One GL_UNIFORM_* property of each named uniform into `out` (-1 for an
    // unknown name); false when a name is unknown.
    bool program_uniforms_query(GpuProgramData* program, const char** names, int count, unsigned pname,
                                int* out);

    // The names that describe the context in use: the current render
    // window's, else those of the context made last.
    const GlExtensionList& active_extensions();
    void sync_extension_counters();
    void destroy_window(RenderWindow* window);

    // --- queries and GPU records (renderer_opengl_queries.cpp, renderer_opengl_gpus.cpp)
    bool query_functions_loaded() const;
    // The GL target of a query-target name, or 0 (logged) when the name is
    // null, unknown or not countable on this context.
    unsigned query_target_checked(const char* operation, const char* target_name);
    bool query_target_active(unsigned target);
    bool gpu_listed(const RendererGpu* gpu) const;

    // --- fixed function and shadow maps (renderer_opengl_fixed_function.cpp, _shadows.cpp)
    bool fixed_light_checked(const char* operation, int light);
    bool fixed_light_set(const char* operation, int light, unsigned parameter, const float* values);
    // Whether the context has the fixed-function calls that core profiles
    // drop (display lists, GL_DEPTH_TEXTURE_MODE, glPushAttrib).
    bool compatibility_context() const;
    void shadow_cull_by_mode(int mode);
    bool shadow_unit_valid(int unit);
    bool shadow_unit_bind(int unit, unsigned texture);
    bool shadow_compare_mode_switch(GpuRenderTarget* target, int unit, bool compare);

    // --- bitmap fonts (renderer_opengl_bitmap_fonts.cpp)
    bool bitmap_font_usable(const char* operation, const FontData* font, const char* text, int length);
    void bitmap_font_states_set();
    bool bitmap_font_batch_open_ = false;

    // --- GUI back-end (renderer_opengl_gui.cpp)
    unsigned gui_shader_compile(unsigned type, const char* source);
    bool gui_program_build();
    void gui_render_state_set(ImDrawData* data, int fb_width, int fb_height);
    void gui_vertices_point(const ImDrawList* list, unsigned vertex_offset);

    // Records what code outside the state doors (the GUI back-end) left in GL.
    void after_foreign_gl(const GlForeignChanges& changes);

public:
    // bias x light projection x light view x inverse(current view): eye space
    // to the light's depth-map coordinates.
    mat4 shadow_texture_matrix(const mat4& light_projection, const mat4& light_view) const;
};

// Copies the renderer's shared entry points for the GUI and vector-drawing
// back-ends (once per process). False for null or a renderer that is not the
// OpenGL one.
QVK_API bool gl_share_functions(Renderer* renderer);

} // namespace qvk
