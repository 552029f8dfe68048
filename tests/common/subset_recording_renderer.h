#pragma once
// A recording renderer that also notes, at every geometry_draw, the subset
// the store is drawing (or none) and the diffuse colour of the material bound
// last through the fixed pipeline, so that tests can tell which material
// was bound around which face range.
#include "common/recording_renderer.h"
#include "qvk/geometry/geometry_core.h"

#include <cstdint>
#include <vector>

namespace qvk::test {

struct DrawSnapshot {
    bool subset = false;
    std::uint32_t first_face = 0;
    std::uint32_t last_face = 0;
    int material_id = 0;
    float bound_diffuse_r = -1.0f; // -1: no material colour bound yet
};

class SubsetRecordingRenderer : public RecordingRenderer {
public:
    bool geometry_draw(GeometryCore* geometry) override {
        RecordingRendererBase::geometry_draw(geometry);
        DrawSnapshot s;
        if (const MaterialSubset* subset = geometry ? geometry->get_current_subset() : nullptr) {
            s.subset = true;
            s.first_face = subset->first_face;
            s.last_face = subset->last_face;
            s.material_id = subset->material_id;
        }
        s.bound_diffuse_r = diffuse_r_;
        draws.push_back(s);
        return true;
    }
    bool fixed_pipeline_set_material(const float* ambient, const float* diffuse, const float* specular,
                                     float shininess) override {
        RecordingRendererBase::fixed_pipeline_set_material(ambient, diffuse, specular, shininess);
        diffuse_r_ = diffuse ? diffuse[0] : -1.0f;
        return true;
    }

    std::vector<DrawSnapshot> draws;

private:
    float diffuse_r_ = -1.0f;
};

} // namespace qvk::test
