#pragma once
// Loader3D_OBJ: OBJ files and their MTL libraries through our own reader: one mesh per group, three vertices
// of their own per triangle.
#include <cstdint>

#include "qvk/scene/loader3d.h"

namespace qvk {

class QVK_API Loader3D_OBJ : public Loader3D {
public:
    Loader3D_OBJ();
    ~Loader3D_OBJ() override;
    Loader3D_OBJ(const Loader3D_OBJ&) = delete;
    Loader3D_OBJ& operator=(const Loader3D_OBJ&) = delete;

    bool initialize() override;
    bool terminate() override;

    bool load_from_file(Model* model, const char* filename) override;
    bool load_from_file_v2(Model* model, const char* filename, const char* options) override;
    bool load_scene_from_file(Scene* scene, const char* filename, const char* parts) override;
    bool is_extension_supported(const char* extension) override;
};

} // namespace qvk
