#pragma once
// What the source files of Mesh share.
#include "qvk/core/vertex.h"
#include "qvk/geometry/geometry_core_kinds.h"
#include "qvk/scene/mesh.h"

#include <cstdint>
#include <vector>

namespace qvk {

struct Mesh::UserGeometry {
    std::vector<Vertex> vertices;
    std::vector<FaceU32> faces;
};

// The three indices of triangle f of a 16-bit or 32-bit store (16-bit widened);
// false for a plain index list or f out of range.
inline bool mesh_face_indices(const GeometryCore& d, std::uint64_t f, std::uint32_t out[3]) {
    if (f >= d.get_num_faces()) return false;
    if (const FaceU32* w = d.get_faces_u32()) {
        out[0] = w[f].a, out[1] = w[f].b, out[2] = w[f].c;
        return true;
    }
    if (const FaceU16* n = d.get_faces_u16()) {
        out[0] = n[f].a, out[1] = n[f].b, out[2] = n[f].c;
        return true;
    }
    return false;
}

// Moves the faces (indices, normals and material ids together) into the
// order `order` names: new face i is old face order[i].
void mesh_permute_faces(GeometryCore& d, const std::vector<std::uint32_t>& order);

} // namespace qvk
