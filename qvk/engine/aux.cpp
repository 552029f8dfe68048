/*
 * Gives scripts free functions over the kernel, builds the shadow-map texture matrix, and manages
 * one process-wide Vulkan renderer plug-in. The renderer goes through load, type check, options,
 * initialize and per-GPU init, and vk_cleanup takes it down in the opposite direction. The global
 * pointer is the state that vk_init, vk_cleanup and the getters share: non-null means a renderer
 * is held. It has no lock, so these calls belong on one thread.
 */
#include "qvk/engine/aux.h"

#include "qvk/core/kernel.h"
#include "qvk/core/log_mgr.h"
#include "qvk/gpu/gpu_program_data.h"
#include "qvk/gpu/renderer.h"
#include "qvk/gpu/shader_interface_names.h"

#include <cstring>

namespace qvk::aux {

// --- kernel forwards -------------------------------------------------------------------------------

Model* load_model_from_file(const MeshDataVertexAttribsAllocParams& params, const char* filename,
                            const char* model_dir, const char* resource_dir, float scale) {
    return Kernel::get().load_model_from_file(params, filename, model_dir, resource_dir, scale);
}

Model* load_model_from_file_fbx(const MeshDataVertexAttribsAllocParams& params, const char* filename,
                                const char* model_dir, const char* resource_dir) {
    return Kernel::get().load_model_from_file_fbx(params, filename, model_dir, resource_dir);
}

Model* load_model_from_file_lib3ds(const MeshDataVertexAttribsAllocParams& params, const char* filename,
                                   const char* model_dir, const char* resource_dir) {
    return Kernel::get().load_model_from_file_lib3ds(params, filename, model_dir, resource_dir);
}

Model* load_model_from_file_obj(const MeshDataVertexAttribsAllocParams& params, const char* filename,
                                const char* model_dir, const char* resource_dir) {
    return Kernel::get().load_model_from_file_obj(params, filename, model_dir, resource_dir);
}

bool compute_object_vertex_color(Object* object, std::uint64_t vertex_index, vec4* out, Material* material,
                                 Light* light, bool clamp) {
    return Kernel::get().compute_object_vertex_color(object, vertex_index, out, material, light, clamp);
}

bool compute_object_vertex_color_v2(Object* object, const mat4& transform, std::uint64_t vertex_index,
                                    vec4* out, Material* material, Light* light, const vec4& light_position,
                                    bool clamp) {
    return Kernel::get().compute_object_vertex_color_v2(object, transform, vertex_index, out, material, light,
                                                        light_position, clamp);
}

// --- shadow mapping --------------------------------------------------------------------------------

void shadow_mapping_compute_texture_matrix(const mat4& projection, const mat4& view, const mat4* third,
                                           GpuProgramData* program, const char* name, mat4* out) {
    // The values are listed column by column, so the last four are the translation. An x of -1
    // gives -0.5 + 0.5 = 0 and an x of 1 gives 1. Before the perspective divide the offset is
    // multiplied by w, so the mapping holds after the divide.
    const mat4 bias(0.5f, 0.0f, 0.0f, 0.0f, //
                    0.0f, 0.5f, 0.0f, 0.0f, //
                    0.0f, 0.0f, 1.0f, 0.0f, //
                    0.5f, 0.5f, 0.0f, 1.0f);
    mat4 t = bias * projection * view;
    if (third) {
        // inverse() works in place, so it runs on a copy and the caller's matrix keeps its value.
        mat4 inverse = *third;
        inverse.inverse();
        t = t * inverse;
    }
    if (program) program->set_uniform_4x4f(name ? name : SHADER_DEFAULT_TEXTURE_MATRIX_NAME, t.m);
    if (out) *out = t;
}

// --- Vulkan renderer plug-in -----------------------------------------------------------------------

namespace {

constexpr const char* VK_PLUGIN_FILENAME = "plugin_qvk_vulkan2_x64.so";

// The host's thread starts and ends the Vulkan renderer; nothing else touches it.
Renderer* g_vk_renderer = nullptr;

// The count is read once before the loop, so the callback must not change the number of GPUs.
template <class Each> void for_each_gpu(Renderer* renderer, Each each) {
    const std::uint64_t count = renderer->gpu_get_count();
    for (std::uint64_t i = 0; i < count; ++i)
        each(renderer->gpu_get_by_index(i));
}

// Names are found as substrings, so they can sit anywhere among the renderer's own options. With
// both names present, the feature report ends up on because it is tested last, while the detailed
// init report stays off.
void apply_info_options(Renderer* renderer, const char* options) {
    if (options == nullptr) return;
    if (std::strstr(options, "gpu_features_info_disabled")) {
        renderer->enable_gpu_features_info(false);
        renderer->enable_init_detailed_info(false);
    }
    if (std::strstr(options, "gpu_features_info_enabled")) renderer->enable_gpu_features_info(true);
}

} // namespace

// While a renderer is held, the call returns at once and its options are ignored; new options need
// a vk_cleanup first.
bool vk_init(const char* options) {
    if (g_vk_renderer) return true;
    Plugin* plugin = Kernel::get().load_plugin(VK_PLUGIN_FILENAME, true, true);
    if (plugin == nullptr) return false;
    // The reported type is tested before the cast, and a null from either check takes the same
    // path out.
    auto* renderer = plugin->get_type() == PLUGIN_TYPE_RENDERER ? dynamic_cast<Renderer*>(plugin) : nullptr;
    if (renderer == nullptr) {
        // Loaded here for nobody else: a plug-in of another kind goes again.
        LogMgr::get().tracef_error("*** %s is not a renderer plug-in.", VK_PLUGIN_FILENAME);
        Kernel::get().unload_plugin(plugin);
        return false;
    }
    // Stored before the remaining checks because vk_cleanup works on this pointer; the failure
    // paths below rely on it to release the plug-in.
    g_vk_renderer = renderer;
    // The report switches are set before initialize, so they are already in place while it runs.
    apply_info_options(renderer, options);
    if (renderer->get_api_type() != QVK_API3D_VULKAN) {
        LogMgr::get().tracef_error("*** %s is not a Vulkan renderer.", VK_PLUGIN_FILENAME);
        vk_cleanup();
        return false;
    }
    if (options) renderer->set_options(options);
    if (!renderer->initialize()) {
        vk_cleanup();
        return false;
    }
    for_each_gpu(renderer, [&](RendererGpu* gpu) { renderer->gpu_init(gpu, 0); });
    return true;
}

// GPUs are cleaned up while the renderer is still running, and unloading comes last because it
// ends the object the earlier steps call. The local pointer is still needed for the unload after
// the global is cleared. With nothing held, the call does nothing and succeeds.
bool vk_cleanup() {
    Renderer* renderer = g_vk_renderer;
    if (renderer == nullptr) return true;
    for_each_gpu(renderer, [&](RendererGpu* gpu) { renderer->gpu_cleanup(gpu, 0); });
    renderer->terminate();
    g_vk_renderer = nullptr;
    Kernel::get().unload_plugin(renderer);
    return true;
}

// Starts the renderer on first use and gives null when that start fails; a later call then tries
// again.
Renderer* vk_get_renderer() {
    vk_init(nullptr);
    return g_vk_renderer;
}

// The option counts only if this call does the starting; a renderer already held is returned with
// its settings unchanged.
Renderer* vk_get_renderer2() {
    vk_init("gpu_features_info_disabled");
    return g_vk_renderer;
}

} // namespace qvk::aux
