#pragma once
// Loader3D_Lib3ds: 3DS files through lib3ds (after our chunk check): materials, meshes and, for scene loads,
// cameras; z-up axes turned to y up.
#include <cstdint>

#include "qvk/scene/loader3d.h"

namespace qvk {

class QVK_API Loader3D_Lib3ds : public Loader3D {
public:
    Loader3D_Lib3ds();
    ~Loader3D_Lib3ds() override;
    Loader3D_Lib3ds(const Loader3D_Lib3ds&) = delete;
    Loader3D_Lib3ds& operator=(const Loader3D_Lib3ds&) = delete;

    bool initialize() override;
    bool terminate() override;

    bool load_from_file(Model* model, const char* filename) override;
    bool load_from_file_v2(Model* model, const char* filename, const char* options) override;
    bool load_scene_from_file(Scene* scene, const char* filename, const char* parts) override;
    bool is_extension_supported(const char* extension) override;
};

} // namespace qvk
