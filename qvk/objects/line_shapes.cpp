/*
 * Lays out wire shapes as polyline vertices, by one rule for all but the curve: a parameter setter
 * stores values and raises a build flag, and the next build clears it, frees the old polyline
 * data, initializes a new vertex count and writes positions and colour. The update calls leave the
 * flag alone and rewrite vertices that a build has already made. The sphere has no vertices of its
 * own; it holds one circle by reference and turns it between three draws. The curve takes no part
 * in the flag and keeps its own array of points, copied to the vertices one by one.
 */
#include "qvk/objects/line_shapes.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/node_type.h"
#include "qvk/math/bounding_volume.h"

#include <cmath>
#include <exception>
#include <new>

namespace qvk {

namespace {
// Type 0 lies in XZ, 1 in XY and 2 in YZ; any other type collapses to the origin. With type 0 and
// r = 10, angle 0 gives (10, 0, 0) and a quarter turn gives about (0, 0, 10).
vec3 plane_point(int type, float r, float a) {
    const float c = r * std::cos(a), s = r * std::sin(a);
    switch (type) {
    case 0: return vec3(c, 0.0f, s);
    case 1: return vec3(c, s, 0.0f);
    case 2: return vec3(0.0f, c, s);
    default: return vec3(0.0f, 0.0f, 0.0f);
    }
}

// The step in radians, for example 90 degrees or about 1.5708 for four segments. A count of zero
// would give infinity, so the build methods raise the count to 3 first.
float segment_angle(std::uint64_t s) { return (360.0f / static_cast<float>(s)) * kShapeDegToRad; }
} // namespace

// --- Curve ----------------------------------------------------------------------------------------

Curve::Curve() { set_type(NODE_TYPE_CURVE); }
Curve::~Curve() { delete[] points_; }

bool Curve::_cleanup(Renderer* renderer) {
    // This is the member free(), not the C library function. The points go along with the
    // vertices, so the curve needs another alloc() before it takes values again.
    free();
    return Polyline::_cleanup(renderer);
}

// The old points are dropped before the new ones are requested, so earlier values are lost whether
// or not the allocation succeeds.
bool Curve::alloc(std::uint64_t n) {
    delete[] points_;
    points_ = nullptr;
    num_points_ = 0;
    try {
        // A count too large to address throws std::bad_array_new_length, which derives from
        // bad_alloc and so reaches the first handler. A count of zero gives an empty array in
        // which no index passes the bounds checks.
        points_ = new vec4[n];
    } catch (const std::bad_alloc& e) {
        LogMgr::get().tracef_error("std::bad_alloc exception caught - what: %s", e.what());
        return false;
    } catch (const std::exception& e) {
        LogMgr::get().tracef_error("std::exception exception caught - what: %s", e.what());
        return false;
    } catch (...) {
        LogMgr::get().tracef_error("unknown exception caught");
        return false;
    }
    // Set only once the array exists, so a failed allocation leaves a count of 0 and the accessors
    // refuse each index.
    num_points_ = n;
    for (std::uint64_t i = 0; i < n; ++i) points_[i] = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    return initialize(n, LINE_RENDER_MODE_LINE_STRIP);
}

bool Curve::free() {
    delete[] points_;
    points_ = nullptr;
    num_points_ = 0;
    return true;
}

bool Curve::set_value(std::uint64_t i, vec3 v) { return set_value(i, v.x, v.y, v.z, 1.0f); }
bool Curve::set_value(std::uint64_t i, vec4 v) { return set_value(i, v.x, v.y, v.z, v.w); }
// A null pointer gives false; otherwise four floats must be readable at p.
bool Curve::set_value(std::uint64_t i, const float* p) { return p && set_value(i, p[0], p[1], p[2], p[3]); }
bool Curve::set_value(std::uint64_t i, float x, float y, float z, float w) {
    if (!points_ || i >= num_points_) return false;
    // The point is stored before the vertex is written, and the result reports only the vertex
    // write.
    points_[i] = vec4(x, y, z, w);
    return set_vertex_position(i, x, y, z, w);
}

vec3 Curve::get_value_vec3(std::uint64_t i) const {
    // An index out of range reads as the origin, which a caller can't tell from a real point
    // there.
    if (!points_ || i >= num_points_) return vec3(0.0f, 0.0f, 0.0f);
    return vec3(points_[i].x, points_[i].y, points_[i].z);
}
vec4 Curve::get_value_vec4(std::uint64_t i) const {
    return points_ && i < num_points_ ? points_[i] : vec4(0.0f, 0.0f, 0.0f, 1.0f);
}
// Writing through this pointer changes the stored point but not the drawn vertex; only set_value
// updates both. The pointer dies with the next alloc() or free().
vec4* Curve::get_value_vec4_ptr(std::uint64_t i) const { return points_ && i < num_points_ ? &points_[i] : nullptr; }
float* Curve::get_value_xyzw_ptr(std::uint64_t i) const {
    vec4* p = get_value_vec4_ptr(i);
    return p ? &p->x : nullptr;
}

// --- build protocol --------------------------------------------------------------------------------

bool LineShape::build(Node*) {
    if (!build_flag_) return true;
    // Cleared before the work starts, so a build that returns false is not repeated until a setter
    // raises the flag again.
    build_flag_ = false;
    return _build();
}

// --- Circle ---------------------------------------------------------------------------------------

Circle::Circle() { set_type(NODE_TYPE_CIRCLE); }

void Circle::set_params(int type, float radius, std::uint64_t segments, float r, float g, float b, float a) {
    plane_type_ = type, radius_ = radius, segments_ = segments, color_ = vec4(r, g, b, a);
    build_flag_ = true;
}

bool Circle::_build() {
    // The corrected count is written back, so get_num_segments() reports 3 after such a build.
    if (segments_ < 3) segments_ = 3;
    free_polyline_data();
    // The line loop joins the last vertex to the first, so n segments need n vertices, not n + 1.
    if (!initialize(segments_, LINE_RENDER_MODE_LINE_LOOP)) return false;
    place_vertices();
    shape_colorize(color_);
    return true;
}

void Circle::place_vertices() {
    // The count comes from the vertices present but the step from segments_, so the two agree only
    // when a build has followed the last set_params. With 10 segments the step is 36 degrees and
    // vertex 5 lies opposite vertex 0.
    const std::uint64_t n = get_num_vertices();
    const float b = segment_angle(segments_);
    for (std::uint64_t i = 0; i < n; ++i)
        set_vertex_position(i, plane_point(plane_type_, radius_, static_cast<float>(i) * b));
}

void Circle::update_radius(float r) {
    radius_ = r;
    place_vertices();
}

void Circle::update_color(float r, float g, float b, float a) {
    color_ = vec4(r, g, b, a);
    shape_colorize(color_);
}

// --- Box ------------------------------------------------------------------------------------------

Box::Box() { set_type(NODE_TYPE_BOX); }

// The inherited build() would clear the flag before calling _build(), which would then see nothing
// to do and leave the box without vertices.
bool Box::build(Node*) { return _build(); }

bool Box::_build() {
    if (!build_flag_) return true;
    build_flag_ = false;
    free_polyline_data();
    // Twelve edges with two ends each; this mode draws each pair of vertices as a separate line.
    if (!initialize(24, LINE_RENDER_MODE_LINES)) return false;
    lay_out(vec3(0.0f, 0.0f, 0.0f));
    shape_colorize(color_);
    return true;
}

void Box::set_build_params(float x, float y, float z, float r, float g, float b, float a) {
    size_ = vec3(x, y, z), color_ = vec4(r, g, b, a);
    build_flag_ = true;
}

void Box::lay_out(const vec3& c) {
    // The signs scale half sizes, so a size of (10, 4, 2) around the origin puts vertex 0 at (-5,
    // -2, 1).
    const vec3 h = size_ * 0.5f;
    // Corner signs per vertex (x, y, z): bottom square, verticals, top square.
    static constexpr signed char kCorners[24][3] = {
        {-1, -1, 1}, {-1, -1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, -1}, {1, -1, 1},
        {1, -1, 1},  {-1, -1, 1},  {-1, -1, 1},  {-1, 1, 1},  {-1, -1, -1}, {-1, 1, -1},
        {1, -1, -1}, {1, 1, -1},   {1, -1, 1},   {1, 1, 1},   {-1, 1, 1},  {-1, 1, -1},
        {-1, 1, -1}, {1, 1, -1},   {1, 1, -1},   {1, 1, 1},   {1, 1, 1},   {-1, 1, 1}};
    for (std::uint64_t i = 0; i < 24; ++i)
        set_vertex_position(i, vec3(c.x + kCorners[i][0] * h.x, c.y + kCorners[i][1] * h.y,
                                    c.z + kCorners[i][2] * h.z));
}

// Centres the box on the origin again, even if update_size_from_bv had moved it.
void Box::update_size(float x, float y, float z) {
    size_ = vec3(x, y, z);
    lay_out(vec3(0.0f, 0.0f, 0.0f));
}

void Box::update_size_from_bv(const BoundingVolume& bv) {
    const vec4& s = bv.get_absolute_aabb_size();
    const vec4& c = bv.get_absolute_center();
    size_ = vec3(s.x, s.y, s.z);
    // The centre goes into the vertices, not into the node's position, and is not kept: only the
    // size survives a later rebuild.
    lay_out(vec3(c.x, c.y, c.z));
}

void Box::update_color(float r, float g, float b, float a) {
    color_ = vec4(r, g, b, a);
    shape_colorize(color_);
}

// --- Bone -----------------------------------------------------------------------------------------

Bone::Bone() { set_type(NODE_TYPE_BONE); }

void Bone::set_build_params(float joint_radius, std::uint64_t segments, float length, float r, float g,
                            float b, float a) {
    joint_radius_ = joint_radius, segments_ = segments, length_ = length, color_ = vec4(r, g, b, a);
    build_flag_ = true;
}

bool Bone::_build() {
    if (segments_ < 3) segments_ = 3;
    const std::uint64_t s = segments_;
    free_polyline_data();
    // Three rings of s separate lines take 6 * s vertices; a body adds four base edges and four
    // edges to the tip, 16 more. Ten segments with a body give 76.
    if (!initialize(length_ != 0.0f ? 6 * s + 16 : 6 * s, LINE_RENDER_MODE_LINES)) return false;
    const float b = segment_angle(s);
    const float r = joint_radius_;
    // Rings in the XZ, YZ and XY planes, each as s pairs of neighbouring points.
    static constexpr int kRingPlanes[3] = {0, 2, 1};
    for (std::uint64_t ring = 0; ring < 3; ++ring)
        for (std::uint64_t k = 0; k < s; ++k) {
            // Each ring fills 2 * s vertices, so with s = 10 the third line of the second ring
            // starts at 20 + 4 = 24.
            const std::uint64_t v = ring * 2 * s + 2 * k;
            set_vertex_position(v, plane_point(kRingPlanes[ring], r, static_cast<float>(k) * b));
            // For the last k the angle is a full turn, which closes the ring.
            set_vertex_position(v + 1, plane_point(kRingPlanes[ring], r, static_cast<float>(k + 1) * b));
        }
    if (length_ > 0.0f) {
        // Half the side of the base square, three quarters of the joint radius. With radius 2 and
        // length 10 the square spans -1.5 to 1.5 at y = 2 and the tip is at y = 12.
        const float q = r * 1.5f * 0.5f;
        const vec3 apex(0.0f, r + length_, 0.0f);
        const vec3 c[4] = {vec3(-q, r, q), vec3(-q, r, -q), vec3(q, r, -q), vec3(q, r, q)};
        const std::uint64_t base = 6 * s;
        for (std::uint64_t e = 0; e < 4; ++e) {
            set_vertex_position(base + 2 * e, c[e]);
            // The modulo brings the fourth edge back to the first corner.
            set_vertex_position(base + 2 * e + 1, c[(e + 1) % 4]);
            set_vertex_position(base + 8 + 2 * e, c[e]);
            set_vertex_position(base + 8 + 2 * e + 1, apex);
        }
    }
    shape_colorize(color_);
    return true;
}

bool Bone::update_bone_length(float length) {
    // A bone built without length has no vertices for a body, so there is no tip to move.
    if (length_ == 0.0f) return false;
    length_ = length;
    const std::uint64_t s = segments_ < 3 ? 3 : segments_;
    const vec3 apex(0.0f, joint_radius_ + length, 0.0f);
    // These are the second ends of the four edges to the tip, base + 8 + 2 * e + 1 in _build().
    // With 10 segments they are vertices 69, 71, 73 and 75; the base square depends only on the
    // radius and stays.
    for (std::uint64_t k : {9u, 11u, 13u, 15u}) set_vertex_position(6 * s + k, apex);
    return true;
}

void Bone::update_color(float r, float g, float b, float a) {
    color_ = vec4(r, g, b, a);
    shape_colorize(color_);
}

// --- Pyramid --------------------------------------------------------------------------------------

Pyramid::Pyramid() { set_type(NODE_TYPE_PYRAMID); }

void Pyramid::set_params(float base, float height, float r, float g, float b, float a) {
    set_params_v2(base, height, 0.0f, r, g, b, a);
}

void Pyramid::set_params_v2(float base, float height, float base_level, float r, float g, float b, float a) {
    base_ = base, height_ = height, base_level_ = base_level, color_ = vec4(r, g, b, a);
    build_flag_ = true;
}

bool Pyramid::_build() {
    free_polyline_data();
    if (!initialize(16, LINE_RENDER_MODE_LINE_LOOP)) return false;
    // Places all 16 vertices, so the build and later height changes share one layout.
    update_length(height_);
    shape_colorize(color_);
    return true;
}

bool Pyramid::update_length(float height) {
    height_ = height;
    const float h = base_ * 0.5f, y = base_level_;
    // The height counts from the base level: level 1 and height 10 put the tip at y = 11.
    const vec3 apex(0.0f, y + height, 0.0f);
    const vec3 nn(-h, y, h), nf(-h, y, -h), pf(h, y, -h), pn(h, y, h);
    // Neighbours in this list, including the step from last to first, are either the same corner
    // or the two ends of a real edge. That is why a line loop draws no stray lines here; a new
    // order must keep this.
    const vec3 layout[16] = {nn, nf, nf, pf, pf, pn, pn, nn, nn, apex, nf, apex, pf, apex, pn, apex};
    for (std::uint64_t i = 0; i < 16; ++i) set_vertex_position(i, layout[i]);
    return true;
}

// --- Sphere ---------------------------------------------------------------------------------------

Sphere::Sphere() { set_type(NODE_TYPE_SPHERE); }

Sphere::~Sphere() {
    // No renderer is at hand in a destructor. After _cleanup() the pointer is null, so the
    // reference is not given back twice.
    if (child_) child_->release(nullptr);
}

bool Sphere::build(Node*) {
    if (!build_flag_) return true;
    build_flag_ = false;
    return _build();
}

bool Sphere::_build() {
    // The circle and its one reference are kept across rebuilds; set_params raises the circle's
    // own flag so that its build does run.
    if (!child_) {
        child_ = new Circle();
        child_->add_ref();
    }
    child_->set_params(0, radius_, segments_, color_.x, color_.y, color_.z, color_.w);
    return child_->build(nullptr);
}

void Sphere::_render(Renderer* renderer) {
    if (!child_) return;
    // The circle is built in XZ; a quarter turn about x stands it in XY and one about z in YZ. The
    // order must match rgb_colors_, which gives each plane the colour of the axis across it, green
    // for y first.
    static constexpr float kOrientations[3][3] = {{0, 0, 0}, {90, 0, 0}, {0, 0, 90}};
    for (int pass = 0; pass < 3; ++pass) {
        if (rgb_) {
            const vec4& c = rgb_colors_[pass];
            child_->update_color(c.x, c.y, c.z, c.w);
        }
        child_->set_orientation_euler_xyz(kOrientations[pass][0], kOrientations[pass][1],
                                          kOrientations[pass][2]);
        child_->render(renderer, nullptr);
    }
}

bool Sphere::_cleanup(Renderer* renderer) {
    if (child_) {
        child_->release(renderer);
        child_ = nullptr;
    }
    // With the circle gone, the raised flag makes the next build create a new one. Pointers from
    // get_circle() must not be used past this point.
    build_flag_ = true;
    return Object::_cleanup(renderer);
}

void Sphere::set_params(float radius, std::uint64_t segments, float r, float g, float b, float a) {
    radius_ = radius, segments_ = segments, color_ = vec4(r, g, b, a);
    build_flag_ = true;
}

void Sphere::update_radius(float r) {
    radius_ = r;
    // Before the first build only the stored radius changes, and _build() hands it to the circle.
    if (child_) child_->update_radius(r);
}

void Sphere::update_color(float r, float g, float b, float a) {
    color_ = vec4(r, g, b, a);
    if (child_) child_->update_color(r, g, b, a);
}

} // namespace qvk
