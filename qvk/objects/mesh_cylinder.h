#pragma once
// An open tube (no caps) along the x, y or z axis, centred on the origin.
#include "qvk/api.h"
#include "qvk/scene/mesh.h"

namespace qvk {

class QVK_API MeshCylinder : public Mesh {
public:
    MeshCylinder();
    explicit MeshCylinder(VERTEX_FORMAT format);

    // Axis type 0 is x, 1 is y, anything else z.
    bool set_build_params(int axis_type, float radius, float length, int length_segments,
                          int around_segments);
    bool build(Node* walk_node = nullptr) override;
    bool _bounding_volume_compute() override;

    float radius = 5.0f, length = 10.0f;
    int length_segments = 20, around_segments = 20, axis_type = 2;

private:
    bool _build_cylinder(int axis_type, float radius, float length, int length_segments, int around_segments);
};

} // namespace qvk
