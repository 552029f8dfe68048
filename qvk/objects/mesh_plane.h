#pragma once
// A flat grid in the x-z plane (normal +y), turned by three Euler angles,
// with quad edges for drawing its cells as a wireframe.
#include "qvk/api.h"
#include "qvk/math/vec.h"
#include "qvk/scene/mesh.h"

namespace qvk {

class QVK_API MeshPlane : public Mesh {
public:
    MeshPlane();
    explicit MeshPlane(VERTEX_FORMAT format);

    bool set_build_params(float width, float height, int width_segments, int height_segments);
    // Angles in degrees about x, y and z.
    bool set_build_params_v2(float width, float height, int width_segments, int height_segments,
                             float angle_x, float angle_y, float angle_z);
    bool build(Node* walk_node = nullptr) override;
    bool _bounding_volume_compute() override;
    // Moves positions and normals of the last build to the new sizes, in place.
    bool update_size(float width, float height);
    float get_width() const { return width_; }
    float get_height() const { return height_; }
    int get_wsegs() const { return wsegs_; }
    int get_hsegs() const { return hsegs_; }

private:
    bool _build_plane(float width, float height, int width_segments, int height_segments);
    void _update_vertices_position();

    float width_ = 10.0f, height_ = 10.0f;
    int wsegs_ = 4, hsegs_ = 4;
    vec4 orientation_ = vec4(0.0f, 0.0f, 0.0f, 1.0f);
};

} // namespace qvk
