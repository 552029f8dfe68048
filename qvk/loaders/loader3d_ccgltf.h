/*
 * Offers glTF loading through the Loader3D interface, where load_from_file and load_from_memory_v2
 * are short forms of the calls that do the work. The class adds no fields, so the state of a load
 * lives only in that call.
 */
#pragma once
// Loader3D_CCGLTF: glTF 2.0 (JSON or, with the option "cgltf_file_type_glb", binary) from files or memory, on
// our own reader.
#include <cstdint>

#include "qvk/scene/loader3d.h"

namespace qvk {

class QVK_API Loader3D_CCGLTF : public Loader3D {
public:
    Loader3D_CCGLTF();
    ~Loader3D_CCGLTF() override;
    Loader3D_CCGLTF(const Loader3D_CCGLTF&) = delete;
    Loader3D_CCGLTF& operator=(const Loader3D_CCGLTF&) = delete;

    bool initialize() override;
    bool terminate() override;

    bool load_from_file(Model* model, const char* filename) override;
    bool load_from_file_v2(Model* model, const char* filename, const char* options) override;
    bool load_from_memory_v2(Model* model, const unsigned char* data, std::uint64_t size,
                             const char* options) override;
    // For a load without an archive, pass null for both zip pointers and 0 for `zip_size`.
    bool load_from_memory_v3(Model* model, const unsigned char* data, std::uint64_t size,
                             const char* zip_filename, const unsigned char* zip_data, std::uint64_t zip_size,
                             const char* options) override;
    bool load_scene_from_file(Scene* scene, const char* filename, const char* parts) override;
};

} // namespace qvk
