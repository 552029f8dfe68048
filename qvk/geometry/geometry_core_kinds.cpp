/*
 * Keeps a mesh's own copy of its allocation parameters: setting updates both copies, reading
 * refreshes it from params_.
 */
#include "qvk/geometry/geometry_core_kinds.h"

namespace qvk {

bool MeshData::set_vertex_alloc_params(const MeshDataVertexAttribsAllocParams& params) {
    mesh_params_ = params;
    return set_alloc_params(params);
}

MeshDataVertexAttribsAllocParams& MeshData::get_vertex_alloc_params() {
    mesh_params_ = params_;
    return mesh_params_;
}

} // namespace qvk
