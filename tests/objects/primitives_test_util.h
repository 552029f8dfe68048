#pragma once
// Reading a primitive's geometry back as plain triangles, for the checks
// that every primitive must pass.
#include "qvk/scene/mesh.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qvk::test {

struct Geometry {
    std::vector<vec3> positions;
    std::vector<vec3> normals;
    std::vector<std::array<std::uint32_t, 3>> triangles; // strips expanded, repeated-index ones dropped
    int index_width = 0;
    bool strip = false;
};

// The four classes that build inside the traversal answer through _build.
inline bool build(Mesh& m) {
    switch (m.get_type()) {
    case NODE_TYPE_MESH_SPHERE:
    case NODE_TYPE_MESH_ICO_SPHERE:
    case NODE_TYPE_MESH_TORUS:
    case NODE_TYPE_MESH_PQ_TORUS:
        return m._build();
    default:
        return m.build();
    }
}

inline Geometry read_geometry(Mesh& mesh) {
    Geometry g;
    MeshData* d = mesh.get_mesh_data();
    if (!d) return g;
    for (std::uint64_t i = 0; i < d->get_num_vertices(); ++i) {
        g.positions.push_back(d->get_position(i));
        g.normals.push_back(d->get_normal_vec3(i));
    }
    g.index_width = d->get_face_type();
    if (const std::uint32_t* raw = d->get_raw_indices()) {
        g.strip = true;
        for (std::uint64_t k = 2; k < d->get_num_faces(); ++k) {
            std::array<std::uint32_t, 3> t = {raw[k - 2], raw[k - 1], raw[k]};
            if (k % 2 == 1) std::swap(t[0], t[1]);
            if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
            g.triangles.push_back(t);
        }
        return g;
    }
    for (std::uint64_t f = 0; f < d->get_num_faces(); ++f) {
        std::uint32_t a = 0, b = 0, c = 0;
        mesh.get_face_indexes(f, &a, &b, &c);
        g.triangles.push_back({a, b, c});
    }
    return g;
}

} // namespace qvk::test
