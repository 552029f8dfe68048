/*
 * Draws a ground grid by moving one line object through the segments and rendering it at each
 * stop. The line is created on the first render and dropped by _cleanup, so a later render makes a
 * new one. Inner lines go first, then the border and the two centre axes.
 */
#include "qvk/objects/grid.h"

#include "qvk/core/node_type.h"
#include "qvk/objects/line.h"

namespace qvk {

Grid::Grid() { set_type(NODE_TYPE_GRID); }

Grid::~Grid() {
    if (line_) line_->release(nullptr);
}

bool Grid::_cleanup(Renderer* renderer) {
    if (line_) {
        line_->release(renderer);
        line_ = nullptr;
    }
    return Object::_cleanup(renderer);
}

void Grid::draw_line(Renderer* renderer, vec3 a, vec3 b, const vec4& color) {
    // line_ must exist by now: _render creates it before it draws anything.
    line_->set_start_position(a);
    line_->set_end_position(b);
    line_->set_start_color(color);
    line_->set_end_color(color);
    line_->render(renderer, nullptr);
}

// axis 0: lines parallel to Z spread along X; axis 1: parallel to X spread along Z.
void Grid::draw_inner_lines(Renderer* renderer, int axis) {
    const int n = subdiv_[axis];
    if (n < 1) return;
    const float hx = size_[0] * 0.5f, hz = size_[1] * 0.5f;
    const float d = size_[axis] / static_cast<float>(n);
    const float h = axis == 0 ? hx : hz;
    // With the main lines on, the border and the centre axis are theirs.
    const int first = main_lines_ ? 1 : 0;
    // With n = 10 and size 10 the step is 1. Main lines on, k runs from 1 to 9 without 5, giving 8
    // lines from -4 to 4; off, it runs from 0 to 10, giving 11 lines from -5 to 5.
    const int last = main_lines_ ? n - 1 : n;
    for (int k = first; k <= last; ++k) {
        // An odd n puts no line on the centre, so nothing is skipped.
        if (main_lines_ && 2 * k == n) continue;
        const float c = -h + static_cast<float>(k) * d;
        if (axis == 0)
            draw_line(renderer, vec3(c, 0.0f, -hz), vec3(c, 0.0f, hz), lines_color_);
        else
            draw_line(renderer, vec3(-hx, 0.0f, c), vec3(hx, 0.0f, c), lines_color_);
    }
}

void Grid::_render(Renderer* renderer) {
    if (!line_) {
        line_ = new Line();
        line_->add_ref();
    }
    if (lines_) {
        draw_inner_lines(renderer, 0);
        draw_inner_lines(renderer, 1);
    }
    if (!main_lines_) return;
    const float hx = size_[0] * 0.5f, hz = size_[1] * 0.5f;
    draw_line(renderer, vec3(-hx, 0, -hz), vec3(-hx, 0, hz), main_color_);
    draw_line(renderer, vec3(hx, 0, -hz), vec3(hx, 0, hz), main_color_);
    draw_line(renderer, vec3(-hx, 0, -hz), vec3(hx, 0, -hz), main_color_);
    draw_line(renderer, vec3(-hx, 0, hz), vec3(hx, 0, hz), main_color_);
    draw_line(renderer, vec3(-hx, 0, 0), vec3(hx, 0, 0), x_axis_color_);
    draw_line(renderer, vec3(0, 0, -hz), vec3(0, 0, hz), z_axis_color_);
}

} // namespace qvk
