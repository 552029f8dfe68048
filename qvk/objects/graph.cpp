/*
 * Feeds curve vertices from two stores and draws them over two axes. Samples go into a ring, and a
 * draw spreads the newest of them evenly along the X axis; directly set values are kept unshifted
 * and written to the curve at once. Once a curve has samples, drawing rewrites its leading points
 * from the ring, over values set there. With the viewport enabled, vertices and axes are moved by
 * half its size, starting from the unshifted copies.
 */
#include "qvk/objects/graph.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/node_type.h"
#include "qvk/objects/line.h"
#include "qvk/objects/line_shapes.h"

#include <algorithm>
#include <exception>
#include <new>

namespace qvk {

Graph2d::Graph2d() : axis_(new Line()) {
    set_type(NODE_TYPE_GRAPH_2D);
    axis_->add_ref();
}

Graph2d::~Graph2d() {
    kill_all_curves(nullptr);
    axis_->release(nullptr);
}

bool Graph2d::_cleanup(Renderer* renderer) {
    kill_all_curves(renderer);
    // Unlike the curves, the axis line keeps its reference here, so axis_ stays valid for later
    // draws until the destructor releases it.
    axis_->_cleanup(renderer);
    return true;
}

void Graph2d::_render(Renderer* renderer) {
    draw_axis(renderer);
    draw_all_curves(renderer);
}

// --- curves ---------------------------------------------------------------------------------------

Curve* Graph2d::create_curve(std::uint64_t n) {
    auto* e = new (std::nothrow) Graph2dCurveEntry();
    if (!e) return nullptr;
    e->curve = new Curve();
    e->curve->add_ref();
    bool ok = e->curve->alloc(n);
    if (ok) {
        // A very large n makes the vectors throw bad_alloc or length_error; bad_alloc has to be
        // caught first because it derives from std::exception.
        try {
            e->values.assign(n, vec4(0.0f, 0.0f, 0.0f, 1.0f));
            e->history.resize(n);
        } catch (const std::bad_alloc& x) {
            LogMgr::get().tracef_error("std::bad_alloc exception caught - what: %s", x.what());
            ok = false;
        } catch (const std::exception& x) {
            LogMgr::get().tracef_error("std::exception exception caught - what: %s", x.what());
            ok = false;
        }
    }
    if (!ok) {
        free_entry(nullptr, e);
        return nullptr;
    }
    // A curve without samples draws all n points, since the sync leaves this count alone until the
    // first sample arrives.
    e->shown_points = n;
    curves_.push_back(e);
    return e->curve;
}

Curve* Graph2d::get_curve(std::uint64_t i) const {
    Graph2dCurveEntry* e = entry(i);
    return e ? e->curve : nullptr;
}

int Graph2d::add_curve_position(std::uint64_t i, vec4 sample) {
    Graph2dCurveEntry* e = entry(i);
    if (!e) return 0;
    // With 4 slots, sample 5 overwrites slot 1, where sample 1 was. num_samples keeps counting
    // past the capacity, which is how the sync finds the oldest sample still held.
    if (!e->history.empty()) e->history[e->num_samples % e->history.size()] = sample;
    ++e->num_samples;
    return 1;
}

// The x of 0 is not used: the sync derives x from the point's index.
int Graph2d::add_curve_scalar(std::uint64_t i, float v) { return add_curve_position(i, vec4(0.0f, v, 0.0f, 1.0f)); }

std::uint64_t Graph2d::sync_curve_scalars(std::uint64_t i) {
    Graph2dCurveEntry* e = entry(i);
    return e ? sync_curve_points(*e) : 0;
}

// The answer is as of the last sync: samples added since then are not counted, and 0 also answers
// a bad index.
std::uint64_t Graph2d::curve_get_diff_points(std::uint64_t i) const {
    Graph2dCurveEntry* e = entry(i);
    return e ? e->first_shown_sample : 0;
}

std::uint64_t Graph2d::get_curve_history_capacity(std::uint64_t i) const {
    Graph2dCurveEntry* e = entry(i);
    return e ? e->history.size() : 0;
}

// Copies the newest samples to the curve, oldest first. With 4 points, a ring of 4 and 6 samples,
// first_shown_sample is 2 and slots 2, 3, 0, 1 are read. With 2 samples, only points 0 and 1 are
// written.
std::uint64_t Graph2d::sync_curve_points(Graph2dCurveEntry& e) {
    const std::uint64_t h = e.num_samples;
    if (h == 0) return 0;
    const std::uint64_t g = e.curve->get_num_points();
    e.first_shown_sample = h > g ? h - g : 0;
    const std::uint64_t count = std::min(g, h);
    const float x0 = x_set_[0].x, x1 = x_set_[1].x, dy = x_set_[0].y;
    // Dividing by the point count leaves the last point one step before x1: 4 points from 0 to 100
    // land at 0, 25, 50 and 75, before the shift.
    const float step = (x1 - x0) / static_cast<float>(g);
    const float sx = viewport_enabled_ ? static_cast<float>(viewport_.width) * 0.5f : 0.0f;
    const float sy = viewport_enabled_ ? static_cast<float>(viewport_.height) * 0.5f : 0.0f;
    float x = x0;
    for (std::uint64_t j = 0; j < count; ++j, x += step) {
        const vec4& s = e.history[(e.first_shown_sample + j) % e.history.size()];
        e.curve->set_value(j, x - sx, s.y + dy - sy, s.z, s.w);
    }
    e.shown_points = count;
    return count;
}

// Shifts a copy, so values keep the caller's coordinates and a new viewport size does not add to
// the old shift. At width 800, x = 100 is written as -300.
bool Graph2d::write_value_point(Graph2dCurveEntry& e, std::uint64_t j) {
    vec4 v = e.values[j];
    if (viewport_enabled_) {
        v.x += static_cast<float>(-(viewport_.width / 2));
        v.y += static_cast<float>(-(viewport_.height / 2));
    }
    return e.curve->set_value(j, v);
}

bool Graph2d::set_curve_value(std::uint64_t i, std::uint64_t j, vec4 v) {
    Graph2dCurveEntry* e = entry(i);
    if (!e || j >= e->values.size()) return false;
    e->values[j] = v;
    return write_value_point(*e, j);
}

bool Graph2d::set_curve_value(std::uint64_t i, std::uint64_t j, float x, float y, float z, float w) {
    return set_curve_value(i, j, vec4(x, y, z, w));
}

bool Graph2d::set_curve_color(std::uint64_t i, float r, float g, float b, float a) {
    Graph2dCurveEntry* e = entry(i);
    if (!e) return false;
    e->curve->set_vertices_color(vec4(r, g, b, a), nullptr);
    return true;
}

void Graph2d::free_entry(Renderer* renderer, Graph2dCurveEntry* e) {
    if (e->curve) e->curve->release(renderer);
    delete e;
}

bool Graph2d::kill_curve(Renderer* renderer, Curve* curve) {
    if (!curve) return false;
    auto it = std::find_if(curves_.begin(), curves_.end(), [&](auto* e) { return e->curve == curve; });
    if (it == curves_.end()) return false;
    Graph2dCurveEntry* e = *it;
    // Curves after this one move down by one index, so indices that callers hold for them change.
    curves_.erase(it);
    free_entry(renderer, e);
    return true;
}

bool Graph2d::kill_all_curves(Renderer* renderer) {
    for (Graph2dCurveEntry* e : curves_) free_entry(renderer, e);
    curves_.clear();
    return true;
}

// --- viewport and axes -----------------------------------------------------------------------------

void Graph2d::set_viewport(int x, int y, int w, int h) {
    viewport_.set(x, y, w, h);
    if (!viewport_enabled_) return;
    for (Graph2dCurveEntry* e : curves_)
        for (std::uint64_t j = 0; j < e->values.size(); ++j) write_value_point(*e, j);
    set_x_axis_positions(x_set_[0], x_set_[1]);
    set_y_axis_positions(y_set_[0], y_set_[1]);
}

void Graph2d::shift_drawn(const vec4 set[2], vec4 drawn[2]) const {
    for (int k = 0; k < 2; ++k) {
        drawn[k] = set[k];
        if (!viewport_enabled_) continue;
        drawn[k].x += static_cast<float>(-(viewport_.width / 2));
        drawn[k].y += static_cast<float>(-(viewport_.height / 2));
    }
}

void Graph2d::set_x_axis_positions(vec4 start, vec4 end) {
    x_set_[0] = start, x_set_[1] = end;
    shift_drawn(x_set_, x_drawn_);
}

void Graph2d::set_y_axis_positions(vec4 start, vec4 end) {
    y_set_[0] = start, y_set_[1] = end;
    shift_drawn(y_set_, y_drawn_);
}

// --- drawing --------------------------------------------------------------------------------------

void Graph2d::draw_one_axis(Renderer* renderer, const vec4 drawn[2], const vec4 colors[2]) {
    axis_->set_start_position(drawn[0].x, drawn[0].y, drawn[0].z);
    axis_->set_end_position(drawn[1].x, drawn[1].y, drawn[1].z);
    axis_->set_start_color(colors[0]);
    axis_->set_end_color(colors[1]);
    axis_->render(renderer, nullptr);
}

void Graph2d::draw_axis(Renderer* renderer) {
    draw_one_axis(renderer, x_drawn_, x_colors_);
    draw_one_axis(renderer, y_drawn_, y_colors_);
}

bool Graph2d::draw_curve(Renderer* renderer, std::uint64_t i) {
    Graph2dCurveEntry* e = entry(i);
    if (!e) return false;
    // The sync must come before the draw range, since it updates shown_points; 3 samples in a
    // 10-point curve draw 3 points.
    sync_curve_points(*e);
    if (PolylineData* d = e->curve->get_polyline_data())
        d->set_vertex_draw_range(0, static_cast<int>(e->shown_points));
    e->curve->render(renderer, nullptr);
    return true;
}

bool Graph2d::draw_all_curves(Renderer* renderer) {
    for (std::uint64_t i = 0; i < curves_.size(); ++i) draw_curve(renderer, i);
    return true;
}

} // namespace qvk
