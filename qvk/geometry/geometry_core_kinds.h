#pragma once
// The three kinds of geometry store: a mesh's (with its own copy of the
// allocation parameters), a vertex pool's and a polyline's.
#include "qvk/api.h"
#include "qvk/geometry/geometry_core.h"

namespace qvk {

class QVK_API MeshData : public GeometryCore {
public:
    MeshData() = default;
    virtual bool set_vertex_alloc_params(const MeshDataVertexAttribsAllocParams& params);
    virtual MeshDataVertexAttribsAllocParams& get_vertex_alloc_params();
    void set_vertex_alloc_params_num_vertices(uint64_t n) { params_.num_vertices = n; }
    void set_vertex_alloc_params_num_user_attribs(uint64_t n) { params_.num_user_attribs = n; }

private:
    MeshDataVertexAttribsAllocParams mesh_params_;
};

// Starts as a line strip; the pool switches to points when it allocates.
class QVK_API VertexPoolData : public GeometryCore {
public:
    VertexPoolData() { set_primitive_type(PRIMITIVE_TYPE_LINE_STRIP); }
};

class QVK_API PolylineData : public GeometryCore {
public:
    PolylineData() { set_primitive_type(PRIMITIVE_TYPE_LINE_STRIP); }
};

} // namespace qvk
