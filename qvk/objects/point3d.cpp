/*
 * Allocates a one-vertex pool at construction; every setter then writes to vertex 0 of it.
 */
#include "qvk/objects/point3d.h"

#include "qvk/core/node_type.h"

namespace qvk {

Point3D::Point3D() : Point3D(vec3(0.0f, 0.0f, 0.0f)) {}

Point3D::Point3D(vec3 position) {
    set_type(NODE_TYPE_POINT_3D);
    // The pool must exist before the setters below write its vertex.
    init_pool(1, false, 3);
    set_position(position);
    set_color(1.0f, 1.0f, 1.0f, 1.0f);
}

// w is fixed at 1, so (2, 3, 4) is passed on as (2, 3, 4, 1).
void Point3D::set_position(vec3 p) { set_vertex_position(0, p.x, p.y, p.z, 1.0f); }
void Point3D::set_position(float x, float y, float z) { set_vertex_position(0, x, y, z, 1.0f); }
void Point3D::set_color(vec4 c) { set_vertex_color(0, c); }
void Point3D::set_color(float r, float g, float b, float a) { set_vertex_color(0, r, g, b, a); }

} // namespace qvk
