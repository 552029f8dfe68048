#pragma once
// A ray: an origin point and a direction. Nothing here normalises the
// direction; distances along the ray are in units of its length.
#include "qvk/api.h"
#include "qvk/math/vec.h"

namespace qvk {

struct QVK_API Ray {
    vec4 origin;
    vec4 direction;

    constexpr Ray() = default;
    constexpr Ray(const vec4& o, const vec4& d) : origin(o), direction(d) {}
};

} // namespace qvk
