#pragma once
// A toothed spur gear around the z axis with flat front and back faces and
// a bore. The geometry is assembled in working lists the gear owns and then
// copied into the store.
#include "qvk/api.h"
#include "qvk/core/vertex.h"
#include "qvk/math/vec.h"
#include "qvk/scene/mesh.h"

#include <cstdint>
#include <vector>

namespace qvk {

class QVK_API MeshGear : public Mesh {
public:
    MeshGear();
    explicit MeshGear(VERTEX_FORMAT format);

    bool set_build_params(float inner_radius, float outer_radius, float tooth_depth, int teeth, float width);
    bool build(Node* walk_node = nullptr) override;
    bool _bounding_volume_compute() override;

    float inner_radius = 1.0f, outer_radius = 4.0f, tooth_depth = 0.7f;
    int teeth = 20;
    float width = 1.0f;

private:
    bool _generate();
    bool add_tooth(int i);
    std::uint32_t _new_vertex(float x, float y, float z, const vec3& normal);
    void _new_face(int a, int b, int c);

    std::vector<Vertex> vertices_;
    std::vector<std::uint32_t> indices_;
};

} // namespace qvk
