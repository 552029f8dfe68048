#pragma once
// The base of every 3D model loader plug-in (plug-in kind 5): it fills a
// Model with meshes and materials from a file or from memory, or loads parts
// of a scene. The kernel sets the model directory (put in front of every file
// name), the resource directory and the scale factor before each try.
//
// The six virtual operations follow Plugin's nine in this order for good:
// loaders built on their own are called through these slots.
#include "qvk/api.h"
#include "qvk/core/plugin.h"

#include <cstdint>
#include <string>

namespace qvk {

class Model;
class Scene;

class QVK_API Loader3D : public Plugin {
public:
    Loader3D();
    ~Loader3D() override;

    virtual bool load_from_file(Model* model, const char* filename) = 0;
    virtual bool load_from_file_v2(Model* model, const char* filename, const char* options) = 0;
    virtual bool load_from_memory_v2(Model* model, const unsigned char* data, std::uint64_t size,
                                     const char* options);
    // `zip_filename` and the zip archive bytes say where a buffer the model
    // refers to can be found.
    virtual bool load_from_memory_v3(Model* model, const unsigned char* data, std::uint64_t size,
                                     const char* zip_filename, const unsigned char* zip_data,
                                     std::uint64_t zip_size, const char* options);
    // `parts` names what to load: "material", "mesh", "camera".
    virtual bool load_scene_from_file(Scene* scene, const char* filename, const char* parts) = 0;
    // The extension with its leading dot.
    virtual bool is_extension_supported(const char* extension);

    const char* get_loader_name() const { return loader_name_.c_str(); }
    const char* get_loader_description() const { return loader_description_.c_str(); }
    const char* get_model_dir() const { return model_dir_.c_str(); }
    const char* get_resource_dir() const { return resource_dir_.c_str(); }
    float get_scale_factor() const { return scale_factor_; }
    // Null keeps the previous value.
    void set_model_dir(const char* dir);
    void set_resource_dir(const char* dir);
    void set_scale_factor(float scale) { scale_factor_ = scale; }

protected:
    void set_loader_name(const char* name);
    void set_loader_description(const char* description);

private:
    std::string loader_name_;
    std::string loader_description_;
    std::string model_dir_;
    std::string resource_dir_;
    float scale_factor_ = 1.0f;
};

} // namespace qvk
