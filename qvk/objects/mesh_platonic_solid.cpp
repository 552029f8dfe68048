// MeshPlatonicSolid.
#include "qvk/objects/mesh_platonic_solid.h"

#include "qvk/objects/mesh_generator_private.h"
#include "qvk/support/shapes/shapes.h"

namespace qvk {

MeshPlatonicSolid::MeshPlatonicSolid() {
    set_type(NODE_TYPE_MESH_PLATONIC_SOLID);
}

MeshPlatonicSolid::MeshPlatonicSolid(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_PLATONIC_SOLID);
}

bool MeshPlatonicSolid::set_build_params(int n, float r) {
    faces = (n == 4 || n == 6 || n == 8 || n == 12 || n == 20) ? n : 4;
    radius = r;
    update_build_state(true);
    return true;
}

bool MeshPlatonicSolid::build(Node*) {
    return generator::build(*this, "MeshPlatonicSolid", [this] { return _build_solid(faces, radius); });
}

bool MeshPlatonicSolid::_build_solid(int n, float r) {
    if (!generator::finite_sizes(*this, "MeshPlatonicSolid", {r})) return false;
    const shapes::SolidTable table = shapes::solid_table(n);
    if (!generator::allocate(*this, static_cast<std::uint64_t>(table.npoints),
                             static_cast<std::uint64_t>(table.ntriangles)))
        return false;
    MeshData& d = *get_mesh_data();
    {
        generator::VertexWriter out(d);
        for (int i = 0; i < table.npoints; ++i) {
            const float* p = table.points + 3 * i;
            out.set(static_cast<std::uint64_t>(i), vec3(p[0] * r, p[1] * r, p[2] * r), vec3(0.0f, 0.0f, 0.0f),
                    vec4(0.0f, 0.0f, 1.0f, 1.0f), generator::kWhite);
        }
        generator::FaceWriter faces_out(d);
        for (int f = 0; f < table.ntriangles; ++f) {
            const std::uint16_t* t = table.triangles + 3 * f;
            faces_out.set(static_cast<std::uint64_t>(f), t[0], t[1], t[2]);
        }
    }
    // A corner shared by several faces takes their mean normal, not the last one's.
    return compute_vertices_normal();
}

} // namespace qvk
