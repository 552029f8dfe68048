#pragma once
// Loader3D_OBJ_V2: OBJ files read through tinyobjloader: one mesh per shape, three vertices of their own per
// triangle.
#include <cstdint>

#include "qvk/scene/loader3d.h"

namespace qvk {

class QVK_API Loader3D_OBJ_V2 : public Loader3D {
public:
    Loader3D_OBJ_V2();
    ~Loader3D_OBJ_V2() override;
    Loader3D_OBJ_V2(const Loader3D_OBJ_V2&) = delete;
    Loader3D_OBJ_V2& operator=(const Loader3D_OBJ_V2&) = delete;

    bool initialize() override;
    bool terminate() override;

    bool load_from_file(Model* model, const char* filename) override;
    bool load_from_file_v2(Model* model, const char* filename, const char* options) override;
    bool load_scene_from_file(Scene* scene, const char* filename, const char* parts) override;
    bool is_extension_supported(const char* extension) override;
};

} // namespace qvk
