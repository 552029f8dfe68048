#pragma once
// Floor: renderer_gl, above scene. The OpenGL implementation of Renderer, its
// entry-point table and state mirror.
// The OpenGL renderer plug-in: the implementation of the renderer interface
// over OpenGL on EGL. Built so far: the plug-in lifecycle, the entry-point
// table, render windows and their contexts, extension lists, GL information,
// limits and errors, render states, clears, read-back, matrices, the
// rasterizer state and GPU programs. Every other operation still answers from
// RendererGlPending (false, 0 or null).
#include "qvk/api.h"
#include "qvk/gpu/renderer_rasterizer_state.h"
#include "qvk/renderer_gl/gl_function_table.h"
#include "qvk/renderer_gl/gl_info.h"
#include "qvk/renderer_gl/gl_limits.h"
#include "qvk/renderer_gl/gl_state_cache.h"
#include "qvk/renderer_gl/renderer_gl_pending.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace qvk {

class GeometryCore;
class GpuProgramData;
class GpuRenderTarget;
class RenderWindow;
class RendererGpu;

class QVK_API RendererOpenGL : public RendererGlPending {
public:
    RendererOpenGL();
    ~RendererOpenGL() override;
    RendererOpenGL(const RendererOpenGL&) = delete;
    RendererOpenGL& operator=(const RendererOpenGL&) = delete;

    // --- plug-in life
    bool initialize() override;
    bool terminate() override;
    bool start() override;
    bool stop() override;
    bool start_v2(bool log_function_pointers) override;
    bool set_default_render_states() override;
    bool set_patch_vertices(int count) override;

    // --- operations of other graphics APIs that GL has nothing to do for
    bool gpu_cleanup(RendererGpu* gpu, int option) override;
    bool descriptorset_update_texture(int set, uint64_t handle, TextureData* texture, uint64_t sampler,
                                      uint64_t binding, int flags) override;
    bool descriptorset_update(int set) override;
    bool descriptorset_bind(int set) override;

    // --- render windows
    RenderWindow* render_window_create() override;
    bool render_window_kill(RenderWindow* window) override;
    bool render_window_killall() override;
    bool render_window_delete_context(RenderWindow* window) override;
    bool render_window_create_context(RenderWindow* window, const RenderWindowData* data,
                                      RenderWindow* share_with) override;
    bool render_window_make_current(RenderWindow* window, bool current) override;
    bool render_window_set_vsync(RenderWindow* window, bool enabled) override;
    bool render_window_get_vsync(RenderWindow* window, int* interval) override;
    bool render_window_swap_buffers(RenderWindow* window) override;
    bool render_window_swap_layer_buffers(RenderWindow* window) override;
    bool render_window_mark_context_created(RenderWindow* window) override;
    bool render_window_share_lists(RenderWindow* a, RenderWindow* b) override;
    bool render_window_delay_before_swap(RenderWindow* window, float seconds) override;
    bool render_window_save_current_context(RenderWindow* window) override;
    bool render_window_restore_saved_context(RenderWindow* window) override;
    void* render_window_get_context_data(RenderWindow* window) override;

    // --- extension lists (those of the current render window's context)
    bool init_extensions_list(RenderWindow* window) override;
    bool clear_extensions_lists() override;
    uint64_t get_num_extensions() override;
    uint64_t get_num_gl_extensions() override;
    uint64_t get_num_wgl_extensions() override;
    uint64_t get_num_extensions_other() override;
    const char* get_extension_item(uint64_t index) override;
    bool find_extension(RenderWindow* window, const char* name) override;
    uint64_t get_num_extensions_list2() override;
    const char* get_extension_item_list2(RendererGpu* gpu, uint64_t index) override;
    uint64_t get_num_extensions_list3() override;
    const char* get_extension_item_list3(RendererGpu* gpu, uint64_t index) override;

    // --- information, limits and errors
    bool set_debug_output_callback(RendererDebugOutputCallback callback, void* user_data) override;
    int check_error(bool log, const char* label) override;
    const char* get_error_name(int code) override;
    const char* get_renderer_string(RendererGpu* gpu) override;
    const char* get_vendor_string() override;
    const char* get_shading_language_version_string() override;
    const char* get_extensions_string() override;
    const char* get_version_string() override;
    bool is_opengl_es() override;
    bool get_version(int* major, int* minor) override;
    bool is_version_supported(int major, int minor) override;
    int get_version_major() override;
    int get_version_minor() override;
    bool is_extension_supported(const char* name) override;
    bool get_render_state_1i(const char* state_name, int* out) override;
    int get_max_texture_units() override;
    int get_max_texture_size() override;
    unsigned texture_get_bound_2d_id(int unit) override;
    unsigned get_current_gpu_program_id() override;
    bool is_instancing_supported() override;
    float get_max_texture_anisotropy() override;
    uint64_t get_num_limits() override;
    const char* get_limit_name(uint64_t index) override;
    bool is_limit_registered(const char* name) override;
    bool get_limit_4i(const char* name, int* out0, int* out1, int* out2, int* out3) override;
    bool get_integer_1i(unsigned api_enum, int* out) override;
    bool get_integer_4i(unsigned api_enum, int* out0, int* out1, int* out2, int* out3) override;
    bool get_integer_indexed_1i(unsigned api_enum, unsigned index, int* out) override;
    int get_gpu_memory_dedicated_nvx() override;
    int get_gpu_memory_total_available_nvx() override;
    int get_gpu_memory_current_available_nvx() override;
    int get_gpu_memory_usage_nvx() override;
    int get_amd_gpu_count() override;
    int get_amd_gpu_memory_size(int gpu_index) override;
    int get_num_program_binary_formats() override;
    int get_gpu_memory_usage_ati() override;
    int get_texture_free_memory_ati() override;
    int get_vbo_free_memory_ati() override;
    int get_renderbuffer_free_memory_ati() override;
    bool get_shader_thread_group_info_nv(int* warp_size, int* warps_per_multiprocessor,
                                         int* multiprocessor_count) override;
    bool get_renderer_info_1i(int code, int* out) override;
    char* get_renderer_info_string(int code, char* buffer, uint64_t buffer_size) override;

    // --- clears and read-back
    bool clear_color_buffer(const vec4& color) override;
    bool clear_color_buffer_4f(float r, float g, float b, float a) override;
    bool clear_depth_buffer(float depth) override;
    bool clear_stencil_buffer(int stencil) override;
    bool clear_color_depth_buffers(const vec4& color, float depth) override;
    bool clear_color_depth_buffers_4f(float r, float g, float b, float a, float depth) override;
    bool clear_color_depth_stencil_buffers_4f(float r, float g, float b, float a, float depth,
                                              int stencil) override;
    unsigned read_pixels_get_buffer_size(unsigned* bytes, int* width, int* height) override;
    // Reads the viewport into `dst`, which must hold the byte count that
    // read_pixels_get_buffer_size last answered: a viewport that has grown
    // since is refused.
    bool read_pixels_rgba_u8(void* dst) override;
    // `dst` must hold width x height x 4 bytes; rectangles outside the surface
    // read from are refused when its size is known.
    bool read_pixels_rgba_u8_rect(void* dst, int x, int y, int width, int height) override;

    // --- matrices, viewport and scissor
    bool set_projection_matrix(const mat4& matrix, bool load_fixed_pipeline) override;
    const float* get_projection_matrix() override;
    bool set_view_matrix(const mat4& matrix, bool load_fixed_pipeline) override;
    const float* get_view_matrix() override;
    bool set_viewport(RendererGpu* gpu, int x, int y, int width, int height) override;
    bool get_viewport(RendererGpu* gpu, int* x, int* y, int* width, int* height) override;
    const int* get_viewport_ptr() override;
    bool set_scissor(RendererGpu* gpu, int x, int y, int width, int height) override;
    bool set_scissor_test_state(bool enabled) override;
    bool set_viewport_and_scissor(RendererGpu* gpu, int x, int y, int width, int height) override;

    // --- colour mask, depth and blending
    bool set_color_mask_state(bool enabled) override;
    bool set_color_mask(bool r, bool g, bool b, bool a) override;
    bool set_clip_control(int origin, int depth_mode) override;
    bool set_depth_range(float z_near, float z_far) override;
    bool set_clear_depth(float depth) override;
    bool set_depth_bounds(float zmin, float zmax) override;
    bool set_depth_bounds_test_state(bool enabled) override;
    bool set_depth_test_state(bool enabled) override;
    bool set_depth_mask_state(bool enabled) override;
    bool set_depth_func(int func) override;
    bool set_blending_state(bool enabled) override;
    bool set_blending_factors(int source, int destination) override;
    bool set_blending_equation(int equation) override;
    bool set_blending_color(const vec4& color) override;

    // --- rasterizer state (recorded, then applied in one step)
    bool rasterizer_state_set_cull_face_state(bool enabled) override;
    bool rasterizer_state_set_cull_face(int face) override;
    bool rasterizer_state_set_front_face(bool counter_clockwise) override;
    bool rasterizer_state_set_polygon_mode(int face, int mode) override;
    bool rasterizer_state_set_polygon_offset_state(bool enabled) override;
    bool rasterizer_state_set_polygon_offset(float factor, float units) override;
    bool rasterizer_state_apply() override;

    // --- whole-state operations
    bool finish() override;
    bool flush() override;
    bool push_states() override;
    bool pop_states() override;
    void enable_render_state(const char* state_name) override;
    void disable_render_state(const char* state_name) override;

    // --- lines, polygon offset, vendor states and GL2 test draws
    bool set_line_width(float width) override;
    bool set_line_stipple(int factor, int pattern) override;
    bool set_polygon_offset(float factor, float units) override;
    bool set_polygon_offset_fill_state(bool enabled) override;
    bool get_subpixel_precision_bias_bits_nv(int* x_bits, int* y_bits, int* max_bits) override;
    bool set_subpixel_precision_bias_nv(unsigned x_bits, unsigned y_bits) override;
    bool render_line_gl2(const vec4& p0, const vec4& c0, const vec4& p1, const vec4& c1) override;
    void render_triangle_gl2(const vec4& p0, const vec4& c0, const vec4& p1, const vec4& c1, const vec4& p2,
                             const vec4& c2) override;
    bool render_test_triangle_gl2() override;

    // --- GPU programs: objects, stages, linking, binding and attributes
    bool gpu_program_create(GpuProgramData* program) override;
    bool gpu_program_unload(GpuProgramData* program) override;
    bool gpu_program_relink(GpuProgramData* program) override;
    bool gpu_program_shader_load_from_memory(GpuProgramData* program, GPU_SHADER_TYPE type,
                                             const char* source, uint64_t size) override;
    bool gpu_program_shader_load_from_memory_v2(GpuProgramData* program, GPU_SHADER_TYPE type,
                                                const char* source, uint64_t size,
                                                const char* entry_name) override;
    bool gpu_program_gl_spirv_shader_load_from_memory(GpuProgramData* program, GPU_SHADER_TYPE type,
                                                      const void* code, uint64_t size) override;
    bool gpu_program_shader_update_from_memory(GpuProgramData* program, GPU_SHADER_TYPE type,
                                               const char* source, uint64_t size) override;
    bool gpu_program_shader_compile_check(GPU_SHADER_TYPE type, const char* source, char* log,
                                          int log_size) override;
    bool gpu_program_link(GpuProgramData* program) override;
    bool gpu_program_validate(GpuProgramData* program) override;
    // Both texts stay valid until the next read of the same kind.
    const char* gpu_program_get_info_log(GpuProgramData* program) override;
    const char* gpu_program_get_shader_info_log(GpuProgramData* program, GPU_SHADER_TYPE type) override;
    bool gpu_program_bind(GpuProgramData* program) override;
    bool gpu_program_bind_v2(GpuProgramData* program) override;
    bool gpu_program_unbind(GpuProgramData* program) override;
    bool gpu_program_unbind_v2(GpuProgramData* program) override;
    GpuProgramData* gpu_program_get_current() override;
    bool gpu_program_bind_by_id(unsigned id) override;
    unsigned gpu_program_get_current_id() override;
    int gpu_program_get_vertex_attrib_location(GpuProgramData* program, const char* name) override;
    bool gpu_program_bind_vertex_attrib_location(GpuProgramData* program, const char* name,
                                                 unsigned index) override;
    bool gpu_program_bind_default_vertex_attribs(GpuProgramData* program) override;
    bool gpu_program_bind_instancing_vertex_attribs(GpuProgramData* program) override;
    bool set_max_shader_compiler_threads(unsigned count) override;
    bool gpu_program_run_compute(GpuProgramData* program, unsigned x, unsigned y, unsigned z) override;
    bool gpu_program_run_compute_group_size(GpuProgramData* program, unsigned groups_x, unsigned groups_y,
                                            unsigned groups_z, unsigned size_x, unsigned size_y,
                                            unsigned size_z) override;

    // --- GPU programs: uniforms, deferred records and blocks
    // The by-name setters send to the program in use (they do not bind it) and
    // answer whether a value was sent: false for a name the program does not
    // use, a null or empty array, or a missing entry point.
    int gpu_program_get_uniform_location(GpuProgramData* program, const char* name) override;
    bool gpu_program_optimize_uniforms(GpuProgramData* program) override;
    bool gpu_program_bind_uniforms(GpuProgramData* program) override;
    bool gpu_program_set_uniform_1i(GpuProgramData* program, const char* name, int v0) override;
    bool gpu_program_set_uniform_2i(GpuProgramData* program, const char* name, int v0, int v1) override;
    bool gpu_program_set_uniform_3i(GpuProgramData* program, const char* name, int v0, int v1,
                                    int v2) override;
    bool gpu_program_set_uniform_4i(GpuProgramData* program, const char* name, int v0, int v1, int v2,
                                    int v3) override;
    bool gpu_program_set_uniform_1iv(GpuProgramData* program, const char* name, const int* values,
                                     int count) override;
    bool gpu_program_set_uniform_2iv(GpuProgramData* program, const char* name, const int* values,
                                     int count) override;
    bool gpu_program_set_uniform_3iv(GpuProgramData* program, const char* name, const int* values,
                                     int count) override;
    bool gpu_program_set_uniform_4iv(GpuProgramData* program, const char* name, const int* values,
                                     int count) override;
    bool gpu_program_set_uniform_1ui(GpuProgramData* program, const char* name, unsigned v0) override;
    bool gpu_program_set_uniform_2ui(GpuProgramData* program, const char* name, unsigned v0,
                                     unsigned v1) override;
    bool gpu_program_set_uniform_3ui(GpuProgramData* program, const char* name, unsigned v0, unsigned v1,
                                     unsigned v2) override;
    bool gpu_program_set_uniform_4ui(GpuProgramData* program, const char* name, unsigned v0, unsigned v1,
                                     unsigned v2, unsigned v3) override;
    bool gpu_program_set_uniform_1f(GpuProgramData* program, const char* name, float v0) override;
    bool gpu_program_set_uniform_2f(GpuProgramData* program, const char* name, float v0, float v1) override;
    bool gpu_program_set_uniform_3f(GpuProgramData* program, const char* name, float v0, float v1,
                                    float v2) override;
    bool gpu_program_set_uniform_4f(GpuProgramData* program, const char* name, float v0, float v1, float v2,
                                    float v3) override;
    bool gpu_program_set_uniform_1fv(GpuProgramData* program, const char* name, const float* values,
                                     int count) override;
    bool gpu_program_set_uniform_2fv(GpuProgramData* program, const char* name, const float* values,
                                     int count) override;
    bool gpu_program_set_uniform_3fv(GpuProgramData* program, const char* name, const float* values,
                                     int count) override;
    bool gpu_program_set_uniform_4fv(GpuProgramData* program, const char* name, const float* values,
                                     int count) override;
    bool gpu_program_set_uniform_1d(GpuProgramData* program, const char* name, double v0) override;
    bool gpu_program_set_uniform_2d(GpuProgramData* program, const char* name, double v0, double v1) override;
    bool gpu_program_set_uniform_3d(GpuProgramData* program, const char* name, double v0, double v1,
                                    double v2) override;
    bool gpu_program_set_uniform_4d(GpuProgramData* program, const char* name, double v0, double v1,
                                    double v2, double v3) override;
    bool gpu_program_set_uniform_1dv(GpuProgramData* program, const char* name, const double* values,
                                     int count) override;
    bool gpu_program_set_uniform_2dv(GpuProgramData* program, const char* name, const double* values,
                                     int count) override;
    bool gpu_program_set_uniform_3dv(GpuProgramData* program, const char* name, const double* values,
                                     int count) override;
    bool gpu_program_set_uniform_4dv(GpuProgramData* program, const char* name, const double* values,
                                     int count) override;
    bool gpu_program_set_uniform_3x3fv(GpuProgramData* program, const char* name, const float* matrices,
                                       int count) override;
    bool gpu_program_set_uniform_4x4fv(GpuProgramData* program, const char* name, const float* matrices,
                                       int count) override;
    bool gpu_program_set_uniform_1ui64(GpuProgramData* program, const char* name, uint64_t handle) override;
    bool gpu_program_set_uniform_1ui64v(GpuProgramData* program, const char* name, const uint64_t* handles,
                                        int count) override;
    // By location: a negative location is refused, since GL takes only -1
    // silently and reports the others as errors.
    bool gpu_program_set_uniform_1i_by_location(int location, int v0) override;
    bool gpu_program_set_uniform_2i_by_location(int location, int v0, int v1) override;
    bool gpu_program_set_uniform_3i_by_location(int location, int v0, int v1, int v2) override;
    bool gpu_program_set_uniform_4i_by_location(int location, int v0, int v1, int v2, int v3) override;
    bool gpu_program_set_uniform_1f_by_location(int location, float v0) override;
    bool gpu_program_set_uniform_2f_by_location(int location, float v0, float v1) override;
    bool gpu_program_set_uniform_3f_by_location(int location, float v0, float v1, float v2) override;
    bool gpu_program_set_uniform_4f_by_location(int location, float v0, float v1, float v2,
                                                float v3) override;
    bool gpu_program_set_uniform_4fv_by_location(int location, const float* values, int count) override;
    bool gpu_program_set_uniform_3x3fv_by_location(int location, const float* values, int count) override;
    bool gpu_program_set_uniform_4x4fv_by_location(int location, const float* values, int count) override;
    bool gpu_program_set_uniform_1ui64_by_location(int location, uint64_t handle) override;
    bool gpu_program_set_uniform_1ui64v_by_location(int location, int count,
                                                    const uint64_t* handles) override;
    int gpu_program_get_uniform_block_index(GpuProgramData* program, const char* name) override;
    int gpu_program_get_uniform_block_size(GpuProgramData* program, const char* block_name,
                                           int block_index) override;
    bool gpu_program_set_uniform_block_binding(GpuProgramData* program, int block_index,
                                               unsigned binding_point) override;
    // Every name must be a uniform of the program: an unknown one gets -1 in
    // the arrays given and makes the answer false.
    bool gpu_program_get_uniform_size_and_offset(GpuProgramData* program, const char** names, int count,
                                                 int* sizes, int* offsets) override;
    bool gpu_program_get_uniform_array_stride(GpuProgramData* program, const char** names, int count,
                                              int* strides) override;
    int gpu_program_get_shader_storage_block_index(GpuProgramData* program, const char* name) override;
    bool gpu_program_set_shader_storage_block_binding(GpuProgramData* program, int block_index,
                                                      unsigned binding_point) override;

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
    GlLimit* gl_limit_find(const char* name) { return gl_limits.find(name); }
    GlLimit* gl_limit_add(const char* name, unsigned gl_enum) { return gl_limits.add(name, gl_enum); }
    bool gl_limits_register();
    bool gl_limits_clear() { return gl_limits.clear(); }

    // --- members (names shared by every family of the renderer)
    GlFunctionTable gl_functions;
    GlStateCache state_cache;
    Renderer_Rasterizer_State current_rasterizer_state;
    Renderer_Rasterizer_State pending_rasterizer_state;
    RendererGpu* current_gpu = nullptr;
    std::vector<RendererGpu*> gpus;
    // Names of the context made last, for renderers without a current window.
    GlExtensionList extensions;
    uint64_t num_gl_extensions = 0;
    uint64_t num_wgl_extensions = 0;
    uint64_t num_other_extensions = 0;
    std::vector<std::string> extensions_list2;
    std::vector<std::string> extensions_list3;
    int32_t renderer_info_ints[10] = {};
    char renderer_info_strings[6][128] = {};
    GlLimitRegistry gl_limits;
    std::vector<RenderWindow*> render_windows;
    int32_t gl_major_version = 0;
    int32_t gl_minor_version = 0;
    bool initialized = false;
    bool started = false;
    bool log_function_pointers = false;
    std::unique_ptr<char[]> shader_info_log;
    int32_t shader_info_log_capacity = 0;
    std::unique_ptr<char[]> program_info_log;
    uint32_t program_info_log_capacity = 0;
    int32_t s3tc_support = -1;
    bool shader_subroutines_support = false;
    int32_t rgtc_support = -1;
    bool vao_support = false;
    int32_t max_vertex_attribs = 0;
    std::unique_ptr<char[]> message_buffer;
    uint64_t message_buffer_size = 16384;
    int32_t viewport_cache[4] = {};
    std::deque<GpuRenderTarget*> render_target_stack;
    int32_t buffer_usage_overrides[7] = {};
    void* swap_buffers_fn = nullptr;
    bool gui_backend_flags[4] = {};

private:
    // False, with a warning naming the operation, when the calling thread has
    // no current GL context.
    bool gl_context_required(const char* operation);
    // Switches one named render state (by its row in the name table) and
    // keeps the mirror of the states that have one.
    void render_state_switch(size_t row, bool enabled);
    // Width and height of the surface that read-back reads from, when known.
    bool read_surface_size(int* width, int* height);
    bool read_pixels_into(void* dst, int x, int y, int width, int height);

    // Byte count last answered by read_pixels_get_buffer_size: the bound of a
    // whole-viewport read.
    uint64_t read_pixels_bound_ = 0;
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
    // The location GL gives `name`, or -1 without asking when the program
    // object has no successful link.
    int program_uniform_location_query(GpuProgramData* program, const char* name);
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
};

// Copies the renderer's shared entry points for the GUI and vector-drawing
// back-ends (once per process). False for null or a renderer that is not the
// OpenGL one.
QVK_API bool gl_share_functions(Renderer* renderer);

} // namespace qvk
