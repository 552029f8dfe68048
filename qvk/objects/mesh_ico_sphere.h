#pragma once
// A sphere made by subdividing an icosahedron, one vertex per triangle
// corner so that each triangle carries its own texture coordinates (the
// seam and the poles get coordinates of their own triangle). It builds
// inside the ordinary build traversal, so its children build after it.
#include "qvk/api.h"
#include "qvk/scene/mesh.h"

#include <cstdint>

namespace qvk {

class QVK_API MeshIcoSphere : public Mesh {
public:
    MeshIcoSphere();
    explicit MeshIcoSphere(VERTEX_FORMAT format);

    // Each level multiplies the triangles by four; 0 or less is the icosahedron.
    bool set_build_params(float radius, int recursion_level);
    float get_radius() const { return radius_; }
    int get_recursion_level() const { return level_; }
    bool _build() override;
    bool _bounding_volume_compute() override;

private:
    struct Work;
    bool _build_icosphere_v2(float radius, int level);
    bool subdivide(int level);
    void write_store(float radius);
    void seam_and_poles();
    std::uint32_t add_vertex(float x, float y, float z);
    std::uint32_t middle_point(std::uint32_t a, std::uint32_t b);
    void add_face(std::uint32_t a, std::uint32_t b, std::uint32_t c);

    float radius_ = 4.0f;
    int level_ = 1;
    Work* work_ = nullptr;
};

} // namespace qvk
