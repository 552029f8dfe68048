#pragma once
// A tube swept along a (p, q) torus knot, its radius waving along the knot,
// drawn as one triangle strip. It builds inside the ordinary build
// traversal, so its children build after it.
#include "qvk/api.h"
#include "qvk/scene/mesh.h"

namespace qvk {

class QVK_API MeshPQTorus : public Mesh {
public:
    MeshPQTorus();
    explicit MeshPQTorus(VERTEX_FORMAT format);

    bool set_build_params(int knot_segments, int tube_segments, float knot_scale, float tube_radius,
                          float wave_frequency, float wave_phase, float wave_amplitude, float repeat_around,
                          float repeat_along, float q, float p);
    bool _build() override;
    bool _bounding_volume_compute() override;

    int knot_segments = 256, tube_segments = 16;
    float knot_scale, tube_radius = 0.2f;
    float wave_frequency = 12.0f, wave_phase = 6.0f, wave_amplitude = 0.5f;
    float repeat_around = 4.0f, repeat_along = 64.0f;
    float q = 2.0f, p = 5.0f;

private:
    bool _build_pqtorus();
};

} // namespace qvk
