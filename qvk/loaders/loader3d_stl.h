#pragma once
// Loader3D_STL: Binary STL files: one mesh of plain triangles (no index list), the file's z-up axes turned to
// y up.
#include <cstdint>

#include "qvk/scene/loader3d.h"

namespace qvk {

class QVK_API Loader3D_STL : public Loader3D {
public:
    Loader3D_STL();
    ~Loader3D_STL() override;
    Loader3D_STL(const Loader3D_STL&) = delete;
    Loader3D_STL& operator=(const Loader3D_STL&) = delete;

    bool initialize() override;
    bool terminate() override;

    bool load_from_file(Model* model, const char* filename) override;
    bool load_from_file_v2(Model* model, const char* filename, const char* options) override;
    bool load_scene_from_file(Scene* scene, const char* filename, const char* parts) override;
};

} // namespace qvk
