#pragma once
// A single line segment between a start and an end, the stored ends kept
// beside the two vertices so that the factor setters always measure from
// the positions last set.
#include "qvk/api.h"
#include "qvk/math/vec.h"
#include "qvk/objects/polyline.h"

namespace qvk {

class QVK_API Line : public Polyline {
public:
    Line();
    Line(vec3 start, vec3 end);

    void set_start_position(vec3 p);
    void set_start_position(float x, float y, float z);
    void set_end_position(vec3 p);
    void set_end_position(float x, float y, float z);
    void set_start_color(vec4 c);
    void set_start_color(float r, float g, float b, float a);
    void set_end_color(vec4 c);
    void set_end_color(float r, float g, float b, float a);
    void set_start_factor(float f);
    void set_end_factor(float f);
    vec3 get_start_position() const { return start_; }
    vec3 get_end_position() const { return end_; }

private:
    vec3 start_;
    vec3 end_;
};

} // namespace qvk
