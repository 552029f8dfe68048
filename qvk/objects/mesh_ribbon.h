#pragma once
// A flat band of a given thickness through a list of coloured points. The
// band lies across the cross vector's side: at each point it spans
// thickness / 2 either way along normalise(direction x cross vector), and
// at inner points along the mitre of the two segments.
#include "qvk/api.h"
#include "qvk/math/vec.h"
#include "qvk/scene/mesh.h"

#include <cstdint>
#include <vector>

namespace qvk {

class QVK_API MeshRibbon : public Mesh {
public:
    MeshRibbon();
    explicit MeshRibbon(VERTEX_FORMAT format);
    ~MeshRibbon() override;

    // Sets the build flag; answers the new point count.
    std::uint64_t add_point(const vec4& position, const vec4& color);
    bool clear_points_list();
    // The points and the geometry.
    bool clear_all();
    void set_thickness(float thickness) { thickness_ = thickness; }
    float get_thickness() const { return thickness_; }
    void set_cross_vector(const vec4& v) { cross_ = v; }
    vec4& get_cross_vector() { return cross_; }
    std::uint64_t get_num_points() const { return points_.size(); }

    bool build(Node* walk_node = nullptr) override;

    bool _bounding_volume_compute() override;
    // Builds now, whatever the build flag.
    bool build_ribbon();
    bool _cleanup(Renderer* renderer) override;

private:
    struct Point {
        vec4 position;
        vec4 color;
    };
    bool build_ribbon_v2();

    std::vector<Point> points_;
    float thickness_ = 2.0f;
    vec4 cross_ = vec4(0.0f, 1.0f, 0.0f, 0.0f);
};

} // namespace qvk
