#pragma once
// A one-vertex point object on a vertex pool (interleaved, position in 3D).
#include "qvk/api.h"
#include "qvk/math/vec.h"
#include "qvk/scene/vertex_pool.h"

namespace qvk {

class QVK_API Point3D : public VertexPool {
public:
    Point3D();
    explicit Point3D(vec3 position);

    void set_position(vec3 p);
    void set_position(float x, float y, float z);
    void set_color(vec4 c);
    void set_color(float r, float g, float b, float a);
};

} // namespace qvk
