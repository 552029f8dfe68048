#pragma once
// A ring torus around the y axis that reaches out to its outer radius. It
// builds inside the ordinary build traversal, so its children build after it.
#include "qvk/api.h"
#include "qvk/scene/mesh.h"

namespace qvk {

class QVK_API MeshTorus : public Mesh {
public:
    MeshTorus();
    explicit MeshTorus(VERTEX_FORMAT format);

    // The tube's centre circle has radius outer_radius - tube_radius.
    bool set_build_params(float outer_radius, float tube_radius, int slices);
    float get_radius() const { return radius_; }
    float get_tube_radius() const { return tube_radius_; }
    int get_slices() const { return slices_; }
    bool _build() override;
    bool _bounding_volume_compute() override;

private:
    bool _build_torus(float outer_radius, float tube_radius, int slices);

    float radius_ = 5.0f, tube_radius_ = 2.0f;
    int slices_ = 20;
};

} // namespace qvk
