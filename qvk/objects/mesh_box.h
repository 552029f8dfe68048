#pragma once
// Boxes centred on the origin: MeshBox, whose six faces are grids of their
// own vertices (so each face takes its own texture coordinates and normal),
// and MeshBox8v, eight shared corners with normals pointing out of them.
#include "qvk/api.h"
#include "qvk/math/vec.h"
#include "qvk/scene/mesh.h"

namespace qvk {

class QVK_API MeshBox : public Mesh {
public:
    MeshBox();
    explicit MeshBox(VERTEX_FORMAT format);

    bool set_build_params(float width, float height, float depth, int segments_x, int segments_y,
                          int segments_z);
    bool build(Node* walk_node = nullptr) override;
    bool _bounding_volume_compute() override;
    // Moves the vertices of the last build to the new sizes, in place.
    bool update_size(float width, float height, float depth);
    // Multiplies the texture coordinates of each flagged face (+X, -X, +Y,
    // -Y, +Z, -Z) by its (u, v) factors; false when a pointer is null.
    bool update_vertices_uv_tiling(const int* flags, const vec2* factors);

    float width = 2.0f, height = 2.0f, depth = 2.0f;
    int segments_x = 2, segments_y = 2, segments_z = 2;

private:
    bool _build_box();
    void _build_vertices_list();
    void _update_vertices_position();
};

class QVK_API MeshBox8v : public Mesh {
public:
    MeshBox8v();
    explicit MeshBox8v(VERTEX_FORMAT format);

    bool set_build_params(float width, float height, float depth);
    bool build(Node* walk_node = nullptr) override;
    bool _bounding_volume_compute() override;
    bool update_params(float width, float height, float depth);

    float width = 2.0f, height = 2.0f, depth = 2.0f;

private:
    bool _build_box();
    void _update_vertices();
};

} // namespace qvk
