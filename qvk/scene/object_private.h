#pragma once
// The private record of Object, shared by its source files.
#include "qvk/math/bounding_volume.h"
#include "qvk/math/mat4.h"
#include "qvk/math/vec.h"
#include "qvk/scene/object.h"
#include "qvk/scene/tripod.h"

#include <cstdint>
#include <vector>

namespace qvk {

struct Object::Private {
    // What every draw reads comes first: the tripod, the update mode, the
    // materials and the absolute transform it computes.
    Tripod tripod;
    std::int32_t update_mode = 0;
    // Set when mode 3 or 4 is chosen: the next read bakes the ancestors into
    // the tripod, once.
    bool bake_pending = false;
    bool display_tripod = false;
    std::vector<Material*> materials;
    mat4 absolute_transform;
    bool build = true;
    mat4 projection;
    mat4 view;
    vec4 absolute_position{0.0f, 0.0f, 0.0f, 1.0f};
    GpuProgram* gpu_program = nullptr;
    vec4 tripod_size{2.0f, 2.0f, 2.0f, 1.0f};
    bool use_fixed_mvp = false;
    std::uint64_t textures_left = 0;
    std::uint64_t materials_left = 0;
    BoundingVolume bounding_volume;
    bool bounding_volume_dirty = true;
};

} // namespace qvk
