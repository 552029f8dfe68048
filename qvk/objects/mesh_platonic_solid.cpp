// MeshPlatonicSolid.
#include "qvk/objects/mesh_platonic_solid.h"

#include "qvk/objects/mesh_generator_private.h"
#include "qvk/support/shapes/shapes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qvk {

// Builds one of five regular solids from a fixed table of points and triangles, scaled by a
// radius. set_build_params chooses the solid and raises the build flag, which the constructors
// leave alone. _build_solid writes the points with zero normals and then the triangles, computes
// face normals from them, and ends with average_corner_normals, which replaces the zeros. Each of
// these steps reads what the one before it stored, so their order is fixed.
MeshPlatonicSolid::MeshPlatonicSolid() {
    set_type(NODE_TYPE_MESH_PLATONIC_SOLID);
}

MeshPlatonicSolid::MeshPlatonicSolid(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_PLATONIC_SOLID);
}

// An unsupported face count does not fail: 5, for instance, selects the tetrahedron and the call
// still returns true.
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
        // Named apart from the member faces, which holds the face count of the solid.
        generator::FaceWriter faces_out(d);
        for (int f = 0; f < table.ntriangles; ++f) {
            const std::uint16_t* t = table.triangles + 3 * f;
            faces_out.set(static_cast<std::uint64_t>(f), t[0], t[1], t[2]);
        }
    }
    if (!compute_faces_normal()) return false;
    average_corner_normals();
    return true;
}

// A corner shared by several faces takes their mean normal, not the last
// triangle's; each triangle counts by its angle at the corner, so a face cut
// into two triangles weighs no more than one left whole.
void MeshPlatonicSolid::average_corner_normals() {
    MeshData& d = *get_mesh_data();
    const std::uint64_t nv = d.get_num_vertices();
    std::vector<vec3> sums(nv, vec3(0.0f, 0.0f, 0.0f));
    for (std::uint64_t f = 0; f < d.get_num_faces(); ++f) {
        std::uint32_t v[3] = {0, 0, 0};
        get_face_indexes(f, &v[0], &v[1], &v[2]);
        const vec4 n = get_face_normal(f);
        for (int k = 0; k < 3; ++k) {
            // The two edges leaving corner k; the modulo wraps round, so corner 2 uses corners 0
            // and 1.
            vec3 a = d.get_position(v[(k + 1) % 3]) - d.get_position(v[k]);
            vec3 b = d.get_position(v[(k + 2) % 3]) - d.get_position(v[k]);
            a.normalize(), b.normalize();
            // Rounding can push the dot product of two unit vectors just past 1, where acos gives
            // NaN, hence the clamp. A square cut by a diagonal adds 45 + 45 degrees at two corners
            // and 90 at the others, so it weighs 90 at each.
            const float angle = std::acos(std::clamp(a.dot(b), -1.0f, 1.0f));
            if (v[k] < nv) sums[v[k]] += vec3(n.x, n.y, n.z) * angle;
        }
    }
    generator::VertexWriter out(d);
    for (std::uint64_t i = 0; i < nv; ++i) {
        // Only the direction of the sum matters, so it is not divided by the total angle. At a
        // cube corner three equal perpendicular contributions give about 0.577 on each axis.
        sums[i].normalize();
        out.normal(i, sums[i]);
    }
}

bool MeshPlatonicSolid::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

} // namespace qvk
