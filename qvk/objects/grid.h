#pragma once
// A ground grid in the XZ plane: inner lines, a border, an X and a Z axis,
// each drawn by moving one shared line. The line is held by a reference of
// the grid, not as a scene child, so the last line is not drawn twice.
#include "qvk/api.h"
#include "qvk/math/vec.h"
#include "qvk/scene/object.h"

namespace qvk {

class Line;
class Renderer;

class QVK_API Grid : public Object {
public:
    Grid();
    ~Grid() override;
    bool _cleanup(Renderer* renderer) override;
    void _render(Renderer* renderer) override;

    void set_size(float x, float z) { size_[0] = x, size_[1] = z; }
    // Below 1 along an axis: no inner lines along it.
    void set_num_subdiv(int x, int z) { subdiv_[0] = x, subdiv_[1] = z; }
    void set_display_lines_options(bool main_lines, bool lines) { main_lines_ = main_lines, lines_ = lines; }
    void set_lines_color(float r, float g, float b, float a) { lines_color_ = vec4(r, g, b, a); }
    void set_main_lines_color(float r, float g, float b, float a) { main_color_ = vec4(r, g, b, a); }
    void set_main_x_axis_color(float r, float g, float b, float a) { x_axis_color_ = vec4(r, g, b, a); }
    void set_main_z_axis_color(float r, float g, float b, float a) { z_axis_color_ = vec4(r, g, b, a); }
    Line* get_line() const { return line_; }

private:
    void draw_line(Renderer* renderer, vec3 a, vec3 b, const vec4& color);
    void draw_inner_lines(Renderer* renderer, int axis);

    float size_[2] = {10.0f, 10.0f};
    int subdiv_[2] = {10, 10};
    bool main_lines_ = true;
    bool lines_ = true;
    vec4 lines_color_ = vec4(0.7f, 0.7f, 0.7f, 1.0f);
    vec4 main_color_ = vec4(1.0f, 1.0f, 0.0f, 1.0f);
    vec4 x_axis_color_ = vec4(1.0f, 0.0f, 0.0f, 1.0f);
    vec4 z_axis_color_ = vec4(0.0f, 0.0f, 1.0f, 1.0f);
    Line* line_ = nullptr;
};

} // namespace qvk
