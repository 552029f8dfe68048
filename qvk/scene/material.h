#pragma once
// How an object's surface is drawn: four lighting values, textures bound on
// consecutive units from a unit offset, an optional GPU program that receives
// the colours as uniforms, texture file names queued by model loaders for
// loading later, and the descriptor-set entries a Vulkan renderer binds in
// place of texture units.
//
// Ownership: the material holds one reference on its GPU program and one on
// each entry of its texture list (the same texture may be listed twice, with
// two references). _cleanup releases them all.
//
// Queued texture names come from model files, so they are outside input: a
// name that is absolute or climbs out with ".." is refused when queued, and
// can never make a load leave the prefix (the model's directory).
#include "qvk/api.h"
#include "qvk/core/resource.h"
#include "qvk/math/vec.h"
#include "qvk/assets/pixel_format.h"

#include <cstdint>
#include <memory>

namespace qvk {

class GpuProgram;
class Renderer;
class Texture;

class QVK_API Material : public Resource {
public:
    Material();
    ~Material() override;
    // A copy would share the textures and the program without holding their
    // references; two materials cannot own one private block.
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Releases the program and the textures, clears the queued names.
    bool _cleanup(Renderer* renderer) override;

    // --- colours and values
    void set_ambient(const vec4& c);
    void set_ambient(float r, float g, float b, float a);
    void set_diffuse(const vec4& c);
    void set_diffuse(float r, float g, float b, float a);
    void set_specular(const vec4& c);
    void set_specular(float r, float g, float b, float a);
    vec4& get_ambient();
    vec4& get_diffuse();
    vec4& get_specular();
    void set_shininess(float value);
    float get_shininess() const;
    // Read by models to sort meshes into opaque and transparent ones.
    void set_opacity(float value);
    float get_opacity() const;
    void set_use_fixed_material_colors_state(bool enabled);
    bool get_use_fixed_material_colors_state() const;
    // bind sends the colour uniforms only while this is on (off by default).
    void gpu_program_apply_material_colors(bool enabled);
    void set_texture_unit_offset(std::uint64_t offset);

    // --- GPU program (null clears it)
    void set_gpu_program(GpuProgram* program);
    GpuProgram* get_gpu_program() const;

    // --- textures
    void add_texture(Texture* texture);
    std::uint64_t get_num_textures() const;
    // First texture with that node id.
    Texture* get_texture(int id) const;
    Texture* get_texture_by_index(std::uint64_t index) const;
    // Releases and unlists the first texture with that id.
    bool remove_texture(int id);
    bool remove_all_textures();
    // The last bool of the load operations is accepted and not used. Without a
    // renderer the GPU upload is left to the caller.
    Texture* load_texture(Renderer* renderer, const char* filename, PIXEL_FORMAT format, bool unused);
    Texture* load_texture_from_memory(Renderer* renderer, unsigned char* data, std::uint64_t size,
                                      PIXEL_FORMAT format, bool unused);

    // --- binding: OpenGL binds program, colours and textures; Vulkan the
    // descriptor set; other API kinds nothing
    void bind(Renderer* renderer);
    void bind_gpu_program(Renderer* renderer);
    void bind_textures(Renderer* renderer);
    void fixed_pipeline_bind_colors(Renderer* renderer);
    void unbind(Renderer* renderer);
    void unbind_gpu_program(Renderer* renderer);
    void unbind_textures(Renderer* renderer);

    // --- deferred texture loading
    // False for a null or empty name and for one that would leave the prefix.
    bool async_loading_add_texture_filename(const char* filename);
    std::uint64_t async_loading_get_num_texture_filenames() const;
    const char* async_loading_get_texture_filename(std::uint64_t index) const;
    bool async_loading_clear_texture_filenames_list();
    // Counter := number of queued names, returned.
    std::uint64_t async_loading_texture_reset_counter();
    // Loads prefix + name i (no separator inserted; a null prefix is none); on
    // failure tries prefix + the name's bare file part once more.
    bool async_loading_process_texture_filename(Renderer* renderer, std::uint64_t index, const char* prefix,
                                                PIXEL_FORMAT format, bool unused);
    // Processes the next name the counter points at. A name that fails is
    // passed over (false is returned), so one missing file cannot hold up the
    // names after it. `remaining` (may be null) always receives the counter.
    bool async_loading_process_next_texture(Renderer* renderer, const char* prefix, PIXEL_FORMAT format,
                                            bool unused, std::uint64_t* remaining);
    // Loads every name in order, empties the list, returns how many loaded.
    std::uint64_t async_loading_process_all_texture_filenames(Renderer* renderer, const char* prefix,
                                                              PIXEL_FORMAT format, bool unused);
    // The same with the images taken out of a zip file (entry = prefix + name,
    // letters in either case), or out of a zip archive held in memory, which is
    // only read. An entry that is missing or does not decode is passed over.
    std::uint64_t async_loading_process_all_texture_filenames_v2(Renderer* renderer, const char* zip_filename,
                                                                 const char* prefix, PIXEL_FORMAT format,
                                                                 bool unused);
    std::uint64_t async_loading_process_all_texture_filenames_v3(Renderer* renderer,
                                                                 const unsigned char* zip_bytes,
                                                                 std::uint64_t zip_size, const char* prefix,
                                                                 PIXEL_FORMAT format, bool unused);

    // --- Vulkan descriptor set
    void vk_descriptor_set_add_all_textures(Renderer* renderer, int set_id, std::uint64_t first_binding,
                                            int kind, int sampler_index);
    bool vk_descriptor_set_add_texture(Renderer* renderer, int set_id, std::uint64_t texture_index,
                                       std::uint64_t binding, int kind, int sampler_index,
                                       std::uint64_t* handle);
    void vk_descriptor_set_update_all_textures(Renderer* renderer);
    void vk_descriptor_set_bind(Renderer* renderer);
    void vk_descriptor_set_copy_to(Material* other);
    void vk_descriptorset_set_id(int set_id);
    void vk_descriptorset_add_resource_index(std::uint64_t handle);
    void vk_descriptorset_add_binding_point(std::uint64_t binding);

private:
    struct Private;
    std::unique_ptr<Private> p_;

    bool load_one_texture(Renderer* renderer, std::uint64_t index, const char* path, PIXEL_FORMAT format);
    Texture* adopt_loaded_texture(Renderer* renderer, Texture* texture, PIXEL_FORMAT format);
};

} // namespace qvk
