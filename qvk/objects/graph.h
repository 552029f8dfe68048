#pragma once
// A 2D plot of sample curves over an X and a Y axis, optionally shifted so
// that the graph's origin sits at the centre of a viewport of known size.
//
// Each curve keeps the newest samples in a ring of its point count: a curve
// shows no more than that, and a graph fed every frame must not grow.
#include "qvk/api.h"
#include "qvk/math/vec.h"
#include "qvk/scene/object.h"
#include "qvk/scene/viewport.h"

#include <cstdint>
#include <vector>

namespace qvk {

class Curve;
class Line;
class Renderer;

struct Graph2dCurveEntry {
    std::uint64_t first_shown_sample = 0;
    std::uint64_t shown_points = 0;
    Curve* curve = nullptr;
    std::vector<vec4> values;
    // The newest samples; sample s lives at history[s % history.size()].
    std::vector<vec4> history;
    std::uint64_t num_samples = 0;
};

class QVK_API Graph2d : public Object {
public:
    Graph2d();
    ~Graph2d() override;
    bool _cleanup(Renderer* renderer) override;
    void _render(Renderer* renderer) override;

    Curve* create_curve(std::uint64_t n);
    Curve* get_curve(std::uint64_t i) const;
    std::uint64_t get_num_curves() const { return curves_.size(); }
    int add_curve_position(std::uint64_t i, vec4 sample);
    int add_curve_scalar(std::uint64_t i, float v);
    std::uint64_t sync_curve_scalars(std::uint64_t i);
    std::uint64_t curve_get_diff_points(std::uint64_t i) const;
    // Samples held for curve i (at most its point count).
    std::uint64_t get_curve_history_capacity(std::uint64_t i) const;
    bool set_curve_value(std::uint64_t i, std::uint64_t j, vec4 v);
    bool set_curve_value(std::uint64_t i, std::uint64_t j, float x, float y, float z, float w);
    bool set_curve_color(std::uint64_t i, float r, float g, float b, float a);
    bool kill_curve(Renderer* renderer, Curve* curve);
    bool kill_all_curves(Renderer* renderer);

    void set_viewport(int x, int y, int w, int h);
    const Viewport& get_viewport() const { return viewport_; }
    void enable_viewport(bool enabled) { viewport_enabled_ = enabled; }
    bool is_viewport_enabled() const { return viewport_enabled_; }
    void set_x_axis_positions(vec4 start, vec4 end);
    void set_y_axis_positions(vec4 start, vec4 end);
    void set_x_axis_color(vec4 start, vec4 end) { x_colors_[0] = start, x_colors_[1] = end; }
    void set_y_axis_color(vec4 start, vec4 end) { y_colors_[0] = start, y_colors_[1] = end; }
    vec4 get_x_axis_drawn(int end) const { return x_drawn_[end ? 1 : 0]; }
    vec4 get_y_axis_drawn(int end) const { return y_drawn_[end ? 1 : 0]; }
    Line* get_axis_line() const { return axis_; }

    void draw_axis(Renderer* renderer);
    bool draw_curve(Renderer* renderer, std::uint64_t i);
    bool draw_all_curves(Renderer* renderer);

private:
    Graph2dCurveEntry* entry(std::uint64_t i) const { return i < curves_.size() ? curves_[i] : nullptr; }
    std::uint64_t sync_curve_points(Graph2dCurveEntry& e);
    bool write_value_point(Graph2dCurveEntry& e, std::uint64_t j);
    void shift_drawn(const vec4 set[2], vec4 drawn[2]) const;
    void free_entry(Renderer* renderer, Graph2dCurveEntry* e);
    void draw_one_axis(Renderer* renderer, const vec4 drawn[2], const vec4 colors[2]);

    std::vector<Graph2dCurveEntry*> curves_;
    Line* axis_;
    Viewport viewport_;
    bool viewport_enabled_ = true;
    vec4 x_drawn_[2] = {vec4(0, 0, 0, 1), vec4(100, 0, 0, 1)};
    vec4 x_colors_[2] = {vec4(1, 1, 1, 1), vec4(1, 1, 1, 1)};
    vec4 y_drawn_[2] = {vec4(0, 0, 0, 1), vec4(0, 100, 0, 1)};
    vec4 y_colors_[2] = {vec4(1, 1, 1, 1), vec4(1, 1, 1, 1)};
    vec4 x_set_[2] = {vec4(0, 0, 0, 1), vec4(0, 0, 0, 1)};
    vec4 y_set_[2] = {vec4(0, 0, 0, 1), vec4(0, 0, 0, 1)};
};

} // namespace qvk
