#pragma once
// Flat round meshes in the x-z plane, facing +y: MeshDisc, a ring of
// separate slices that each map the whole texture, and MeshEllipse, a
// filled ellipse or a sector of one, in rings around a centre vertex.
#include "qvk/api.h"
#include "qvk/scene/mesh.h"

namespace qvk {

class QVK_API MeshDisc : public Mesh {
public:
    MeshDisc();
    explicit MeshDisc(VERTEX_FORMAT format);

    // The inner edge lies at radius - ring_width.
    bool set_build_params(float radius, float ring_width, int slices);
    bool build(Node* walk_node = nullptr) override;
    bool _bounding_volume_compute() override;

    float radius = 10.0f, ring_width = 5.0f;
    int slices = 20;

private:
    bool _build_disc(float radius, float ring_width, int slices);
};

class QVK_API MeshEllipse : public Mesh {
public:
    MeshEllipse();
    explicit MeshEllipse(VERTEX_FORMAT format);

    // Sweep in degrees, from +x towards +z.
    bool set_build_params(float radius_x, float radius_z, int segments, int rings, float sweep);
    bool build(Node* walk_node = nullptr) override;
    bool _bounding_volume_compute() override;

    float radius_x = 4.0f, radius_z = 4.0f;
    int segments = 10, rings = 2;
    float sweep = 360.0f;

private:
    bool _build_ellipse(float radius_x, float radius_z, int segments, int rings, float sweep);
};

} // namespace qvk
