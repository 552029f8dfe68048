/*
 * Keeps a two-vertex line in which vertex 0 is the start and vertex 1 the end, and stores both
 * ends apart from the vertices so that the line can be drawn shortened.
 */
#include "qvk/objects/line.h"

#include "qvk/core/node_type.h"

namespace qvk {

Line::Line() : Line(vec3(-1.0f, 0.0f, 0.0f), vec3(1.0f, 0.0f, 0.0f)) {}

Line::Line(vec3 start, vec3 end) : start_(start), end_(end) {
    set_type(NODE_TYPE_LINE);
    initialize(2, LINE_RENDER_MODE_LINES);
    set_vertex_position(0, start_);
    set_vertex_position(1, end_);
    set_vertices_color(vec4(1.0f, 1.0f, 1.0f, 1.0f), nullptr);
}

void Line::set_start_position(vec3 p) {
    start_ = p;
    set_vertex_position(0, p);
}
void Line::set_start_position(float x, float y, float z) { set_start_position(vec3(x, y, z)); }
void Line::set_end_position(vec3 p) {
    end_ = p;
    set_vertex_position(1, p);
}
void Line::set_end_position(float x, float y, float z) { set_end_position(vec3(x, y, z)); }
void Line::set_start_color(vec4 c) { set_vertex_color(0, c); }
void Line::set_start_color(float r, float g, float b, float a) { set_start_color(vec4(r, g, b, a)); }
void Line::set_end_color(vec4 c) { set_vertex_color(1, c); }
void Line::set_end_color(float r, float g, float b, float a) { set_end_color(vec4(r, g, b, a)); }

void Line::set_start_factor(float f) {
    const vec3 d = end_ - start_;
    set_vertex_position(0, start_ + d * f);
}

// Works backwards from the end: on the same line, 0.25 puts vertex 1 at 0.5.
void Line::set_end_factor(float f) {
    const vec3 d = end_ - start_;
    set_vertex_position(1, end_ - d * f);
}

} // namespace qvk
