#pragma once
// Services for the host's scripts: model loads forwarded to the kernel,
// per-vertex lighting, the shadow-map texture matrix, and the start and end
// of the Vulkan renderer plug-in. The renderer plug-in is found along the
// kernel's plug-in search path only; one is held process-wide from a
// successful vk_init to vk_cleanup.
#include "qvk/api.h"
#include "qvk/math/mat4.h"
#include "qvk/math/vec.h"

#include <cstdint>

namespace qvk {

class GpuProgramData;
class Light;
class Material;
class Model;
class Object;
class Renderer;
struct MeshDataVertexAttribsAllocParams;

namespace aux {

// The Kernel operations of the same names on Kernel::get().
QVK_API Model* load_model_from_file(const MeshDataVertexAttribsAllocParams& params, const char* filename,
                                    const char* model_dir, const char* resource_dir, float scale);
QVK_API Model* load_model_from_file_fbx(const MeshDataVertexAttribsAllocParams& params, const char* filename,
                                        const char* model_dir, const char* resource_dir);
QVK_API Model* load_model_from_file_lib3ds(const MeshDataVertexAttribsAllocParams& params,
                                           const char* filename, const char* model_dir,
                                           const char* resource_dir);
QVK_API Model* load_model_from_file_obj(const MeshDataVertexAttribsAllocParams& params, const char* filename,
                                        const char* model_dir, const char* resource_dir);
QVK_API bool compute_object_vertex_color(Object* object, std::uint64_t vertex_index, vec4* out,
                                         Material* material, Light* light, bool clamp);
QVK_API bool compute_object_vertex_color_v2(Object* object, const mat4& transform, std::uint64_t vertex_index,
                                            vec4* out, Material* material, Light* light,
                                            const vec4& light_position, bool clamp);

// T = B x projection x view, with B taking x and y from -1 .. 1 to 0 .. 1.
// z is left as the projection gives it: right for a depth range of 0 .. 1
// (Vulkan-style projections); with -1 .. 1 depth the shader maps z itself.
// With `third`, T x inverse(third), so positions in that space (a camera's
// view space) map back to world space first. T goes to the program's uniform
// `name` ("QVK_TextureMatrix" when null) and to `out`, each when given.
QVK_API void shadow_mapping_compute_texture_matrix(const mat4& projection, const mat4& view,
                                                   const mat4* third, GpuProgramData* program,
                                                   const char* name, mat4* out);

// Loads "plugin_qvk_vulkan2_x64.so" along the search path; true when a
// Vulkan renderer is held (at once when one is already). Options:
// "gpu_features_info_disabled", "gpu_features_info_enabled", and the
// renderer's own. False leaves nothing held and nothing loaded.
QVK_API bool vk_init(const char* options);
// GPUs cleaned up, the plug-in terminated and unloaded; true.
QVK_API bool vk_cleanup();
QVK_API Renderer* vk_get_renderer();
// Starts without the GPU feature report.
QVK_API Renderer* vk_get_renderer2();

} // namespace aux

} // namespace qvk
