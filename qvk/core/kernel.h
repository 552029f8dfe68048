#pragma once
// Kernel's class lives in core and names the managers by forward declaration;
// only qvk/engine/ calls its members, and its bodies that touch the
// subsystems are there (scripts/check_floors.py holds the floor table).
// The engine singleton: start and stop, the built-in plug-ins, plug-in shared
// objects found along a search path, the application directory and the
// platform information. It runs no thread; the host calls it from one thread
// at a time.
#include "qvk/api.h"
#include "qvk/core/plugin.h"
#include "qvk/math/mat4.h"
#include "qvk/math/vec.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qvk {

class GpuRenderTarget;
class Light;
class Loader3D;
class Material;
class Model;
class Object;
class Renderer;
class Scene;
class Texture;
struct MeshDataVertexAttribsAllocParams;

class QVK_API Kernel {
public:
    static Kernel& get();

    // The kernel owns its built-in plug-ins; a copy would free them twice.
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    // A second start without a stop does nothing; a stop without a start too.
    bool start();
    bool stop();
    bool is_started() const { return started_; }

    // --- built-in plug-ins
    bool load_core_image_codec_plugins();
    bool load_core_loader3d_plugins();
    bool load_core_plugins();
    bool unload_core_image_codec_plugins();
    bool unload_core_loader3d_plugins();
    bool unload_core_plugins();
    bool insert_core_plugin(Plugin* plugin);
    bool remove_core_plugin(Plugin* plugin);
    // True: a new OpenGL renderer, listed but neither initialised nor started
    // (the host does both and keeps it); null when it cannot be made. False:
    // the first listed renderer whose core flag the host has set, or null.
    Renderer* load_core_opengl_renderer_plugin(bool create);
    Renderer* get_null_renderer() { return nullptr; }
    // The built-in codecs, then every listed codec registered with the texture manager.
    bool init_texture_mgr_core_image_plugins();
    // The texture manager's codecs unregistered, then the built-in codecs unloaded.
    bool finalize_texture_mgr_core_image_plugins();
    // Stored only; nothing in the library reads it.
    void core_plugin_set_loading_state_stb(bool state) { stb_loading_state_ = state; }

    // --- every listed plug-in, in list order
    bool initialize_all_plugins();
    bool start_all_plugins();
    bool stop_all_plugins();
    bool terminate_all_plugins();
    bool unload_all_plugins();

    // --- single plug-ins
    Plugin* get_plugin(int id);
    // The remaining reference count; -1 for an unknown id, 0 for null.
    int unload_plugin(int id);
    int unload_plugin(Plugin* plugin);
    // Neither initialised nor started; null when no shared object gave a plug-in.
    Plugin* load_plugin(const char* filename, bool allow_duplicate, bool use_search_path);

    // --- plug-in search path: directories kept as given, tried in order
    bool plugin_search_path_add_dir(const char* dir);
    bool plugin_search_path_remove_dir(const char* dir);
    // Every directory followed by ";", cut to size - 1 characters, always terminated.
    bool plugin_search_path_get(char* buffer, std::size_t size) const;
    bool plugin_search_path_clear();

    // --- textures over a render target's attachments; null for a null target
    Texture* create_color_texture_from_render_target(GpuRenderTarget* target, std::uint64_t attachment);
    Texture* create_depth_texture_from_render_target(GpuRenderTarget* target);

    // --- application directory (ends with "/")
    bool app_directory_set(const char* dir);
    const char* app_directory_get() const;
    bool app_directory_init();

    void set_current_3d_obj_loader_name(const char* name);
    const char* get_current_3d_obj_loader_name() const;

    // --- models through the 3D loader plug-ins
    // Each answers a new Model, or null. Every try gets a fresh model carrying
    // `params`, after the loader received the scale (where the form takes one)
    // and the two directories (null keeps the loader's previous one); a model
    // no loader filled is released with whatever the loader attached to it.
    // By name: only the first loader of that name (over 127 characters) tries.
    Model* load_model_from_file(const MeshDataVertexAttribsAllocParams& params, const char* filename,
                                const char* model_dir, const char* resource_dir, float scale);
    Model* load_model_from_file_v2(const char* loader_name, const MeshDataVertexAttribsAllocParams& params,
                                   const char* filename, const char* model_dir, const char* resource_dir,
                                   const char* options, float scale);
    // The entry of a zip archive, handed to the loader in memory.
    Model* load_model_from_file_v3(const char* loader_name, const MeshDataVertexAttribsAllocParams& params,
                                   const char* zip_filename, const char* entry_name, const char* model_dir,
                                   const char* resource_dir, const char* options, float scale);
    Model* load_model_from_memory_v1(const char* loader_name, const MeshDataVertexAttribsAllocParams& params,
                                     const unsigned char* data, std::uint64_t size, const char* model_dir,
                                     const char* resource_dir, const char* options, float scale);
    // The second buffer is what the first refers to by `second_name`.
    Model* load_model_from_memory_v2(const char* loader_name, const MeshDataVertexAttribsAllocParams& params,
                                     const unsigned char* data, std::uint64_t size, const char* model_dir,
                                     const char* resource_dir, const char* options,
                                     const unsigned char* second_data, std::uint64_t second_size,
                                     const char* second_name, float scale);
    Model* load_model_from_file_assimp(const MeshDataVertexAttribsAllocParams& params, const char* filename,
                                       const char* model_dir, const char* resource_dir);
    Model* load_model_from_file_assimp_v2(const MeshDataVertexAttribsAllocParams& params,
                                          const char* filename, const char* model_dir,
                                          const char* resource_dir, const char* options);
    Model* load_model_from_file_assimp_v3(const MeshDataVertexAttribsAllocParams& params,
                                          const char* zip_filename, const char* entry_name,
                                          const char* model_dir, const char* resource_dir,
                                          const char* options);
    Model* load_model_from_memory_assimp_v1(const MeshDataVertexAttribsAllocParams& params,
                                            const unsigned char* data, std::uint64_t size,
                                            const char* model_dir, const char* resource_dir,
                                            const char* options);
    Model* load_model_from_file_fbx(const MeshDataVertexAttribsAllocParams& params, const char* filename,
                                    const char* model_dir, const char* resource_dir);
    Model* load_model_from_file_fbx_v2(const MeshDataVertexAttribsAllocParams& params, const char* filename,
                                       const char* model_dir, const char* resource_dir, const char* options);
    // The built-in loaders: null while the kernel has none of that kind.
    Model* load_model_from_file_gltf(const MeshDataVertexAttribsAllocParams& params, const char* filename,
                                     const char* model_dir, const char* resource_dir, const char* options,
                                     float scale);
    Model* load_model_from_file_gltf_v2(const MeshDataVertexAttribsAllocParams& params,
                                        const char* zip_filename, const char* entry_name,
                                        const char* model_dir, const char* resource_dir, const char* options,
                                        float scale);
    Model* load_model_from_memory_gltf_v1(const MeshDataVertexAttribsAllocParams& params,
                                          const unsigned char* data, std::uint64_t size,
                                          const char* model_dir, const char* resource_dir,
                                          const char* options, const unsigned char* second_data,
                                          std::uint64_t second_size, const char* second_name, float scale);
    Model* load_model_from_file_lib3ds(const MeshDataVertexAttribsAllocParams& params, const char* filename,
                                       const char* model_dir, const char* resource_dir);
    Model* load_model_from_file_stl(const MeshDataVertexAttribsAllocParams& params, const char* filename,
                                    const char* model_dir, const char* resource_dir);
    // The built-in OBJ loader whose name is the current OBJ loader name.
    Model* load_model_from_file_obj(const MeshDataVertexAttribsAllocParams& params, const char* filename,
                                    const char* model_dir, const char* resource_dir);

    // --- scenes through a loader ("material + mesh + camera")
    bool load_scene_from_file_fbx_v1(Scene* scene, const char* filename, const char* model_dir,
                                     const char* resource_dir);
    bool load_scene_from_file_lib3ds_v1(Scene* scene, const char* filename, const char* model_dir,
                                        const char* resource_dir);
    // The extension with its leading dot.
    bool loader3d_is_extension_supported(const char* loader_name, const char* extension);

    // --- per-vertex lighting
    // out = (md x ld x f + c x ma x la) x k per component, from the vertex's
    // position, normal and colour in world space, the light's colours and
    // radius and the material's ambient and diffuse (white without them).
    // f is the facing term, never below 0; k the fall-off, 0 at and beyond
    // the radius and for a radius of 0 or less. False for a null object or
    // output, or a vertex the object does not have.
    bool compute_object_vertex_color(Object* object, std::uint64_t vertex_index, vec4* out,
                                     Material* material, Light* light, bool clamp);
    // The same with the object's transform and the light's position given.
    bool compute_object_vertex_color_v2(Object* object, const mat4& transform, std::uint64_t vertex_index,
                                        vec4* out, Material* material, Light* light,
                                        const vec4& light_position, bool clamp);

    // --- platform information and version
    bool init_platform_information();
    const char* get_platform_name() const;
    int get_platform_bitness() const;
    const char* get_os_name() const;
    int get_os_version_major() const;
    int get_os_version_minor() const;
    int get_os_version_build() const;
    const char* get_linux_machine() const;
    const char* get_linux_release() const;
    const char* get_linux_sysname() const;
    const char* get_linux_version() const;
    const char* get_osx_codename() const;
    const char* get_osx_kern_osrelease() const;
    void get_osx_version(int* major, int* minor, int* build) const;

    static int get_version_major() { return 0; }
    static int get_version_minor() { return 62; }
    static int get_version_patch() { return 1; }
    static int get_version_build() { return 0; }
    static const char* get_codename() { return "Tessel"; }

private:
    Kernel();
    ~Kernel();

    struct Private;
    std::unique_ptr<Private> p_;
    bool started_ = false;
    bool stb_loading_state_ = true;
};

} // namespace qvk
