#pragma once
// The five platonic solids with shared corners, scaled from their corner
// tables as written (the tetrahedron's corners lie at radius x sqrt(3)).
#include "qvk/api.h"
#include "qvk/scene/mesh.h"

namespace qvk {

class QVK_API MeshPlatonicSolid : public Mesh {
public:
    MeshPlatonicSolid();
    explicit MeshPlatonicSolid(VERTEX_FORMAT format);

    // 4, 6, 8, 12 or 20 faces; any other count is taken as 4.
    bool set_build_params(int faces, float radius);
    bool build(Node* walk_node = nullptr) override;
    bool _bounding_volume_compute() override;

    float radius = 1.0f;
    int faces = 4;

private:
    bool _build_solid(int faces, float radius);
    void average_corner_normals();
};

} // namespace qvk
