#pragma once
// A recording renderer that also keeps what each geometry draw would put on
// screen: the primitive, the draw range and the positions and colours in it.
#include "common/recording_renderer.h"
#include "qvk/geometry/geometry_core.h"

#include <vector>

namespace qvk::test {

struct CapturedDraw {
    const GeometryCore* geometry = nullptr;
    PRIMITIVE_TYPE primitive = PRIMITIVE_TYPE_TRIANGLES;
    int first = 0;
    int count = 0;
    std::vector<vec4> positions;
    std::vector<vec4> colors;
};

class DrawCapture : public qvk::test::RecordingRenderer {
public:
    bool geometry_draw(GeometryCore* g) override {
        RecordingRendererBase::geometry_draw(g);
        CapturedDraw d{g, g->get_primitive_type(), g->get_first_vertex(), g->get_vertex_count(), {}, {}};
        for (int i = d.first; i < d.first + d.count && i < static_cast<int>(g->get_num_vertices()); ++i) {
            d.positions.push_back(g->get_position_4f(static_cast<std::uint64_t>(i)));
            d.colors.push_back(g->get_color(static_cast<std::uint64_t>(i)));
        }
        draws.push_back(d);
        return true;
    }
    std::vector<CapturedDraw> draws;
};

} // namespace qvk::test
