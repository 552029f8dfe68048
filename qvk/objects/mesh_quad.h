#pragma once
// Flat four- and three-corner meshes facing +z: MeshQuad (centred, with its
// outline as quad edges), MeshQuadHud (the unit square for screen-space
// drawing) and MeshTriangle (three corners given by the host).
#include "qvk/api.h"
#include "qvk/math/vec.h"
#include "qvk/scene/mesh.h"

namespace qvk {

class QVK_API MeshQuad : public Mesh {
public:
    MeshQuad();
    explicit MeshQuad(VERTEX_FORMAT format);

    bool set_build_params(float width, float height);
    bool build(Node* walk_node = nullptr) override;
    bool _bounding_volume_compute() override;
    // Moves the four corners of the last build, in place.
    bool update_params(float width, float height);

    float width = 10.0f, height = 10.0f;

private:
    bool _build_quad(float width, float height);
};

class QVK_API MeshQuadHud : public Mesh {
public:
    MeshQuadHud();
    explicit MeshQuadHud(VERTEX_FORMAT format);

    bool build(Node* walk_node = nullptr) override;

    bool _bounding_volume_compute() override;

private:
    bool _build_quad_hud();
};

class QVK_API MeshTriangle : public Mesh {
public:
    MeshTriangle();
    explicit MeshTriangle(VERTEX_FORMAT format);

    // Only x, y and z of each corner are used.
    bool set_build_params(const vec4& a, const vec4& b, const vec4& c);
    bool build(Node* walk_node = nullptr) override;
    bool _bounding_volume_compute() override;

    vec4 corners[3] = {vec4(-1.0f, -1.0f, 0.0f, 1.0f), vec4(0.0f, 1.0f, 0.0f, 1.0f),
                       vec4(1.0f, -1.0f, 0.0f, 1.0f)};

private:
    bool _build_triangle(const vec4& a, const vec4& b, const vec4& c);
};

} // namespace qvk
