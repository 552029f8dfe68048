#pragma once
// A latitude-longitude sphere around the origin, poles on the z axis. It
// builds inside the ordinary build traversal, so its children build after it.
#include "qvk/api.h"
#include "qvk/scene/mesh.h"

namespace qvk {

class QVK_API MeshSphere : public Mesh {
public:
    MeshSphere();
    explicit MeshSphere(VERTEX_FORMAT format);

    bool set_build_params(float radius, int slices, int stacks);
    float get_radius() const { return radius_; }
    int get_slices() const { return slices_; }
    int get_stacks() const { return stacks_; }
    bool _build() override;
    bool _bounding_volume_compute() override;

private:
    bool _build_sphere(float radius, int slices, int stacks);

    float radius_ = 4.0f;
    int slices_ = 20, stacks_ = 20;
};

} // namespace qvk
