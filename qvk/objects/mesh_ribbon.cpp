// MeshRibbon.
#include "qvk/objects/mesh_ribbon.h"

#include "qvk/objects/mesh_generator_private.h"

#include <algorithm>

namespace qvk {

namespace {

// Turns a list of coloured points into a flat band with two vertices per point and two triangles
// per segment. Points gather through add_point, and build_ribbon_v2 reads them together with the
// thickness and cross vector, reached either through build or directly from build_ribbon. It first
// works out a direction, side and normal for each segment, then places the vertex pairs, bending
// them at inner points so that neighbouring segments share an edge.
vec3 xyz(const vec4& v) {
    return vec3(v.x, v.y, v.z);
}

vec3 unit(vec3 v) {
    v.normalize();
    return v;
}

// A mitre longer than this many half thicknesses is cut short: at a sharp
// turn the exact one runs off towards infinity.
constexpr float kMaxMitre = 4.0f;

} // namespace

MeshRibbon::MeshRibbon() {
    set_type(NODE_TYPE_MESH_RIBBON);
    update_build_state(true);
}

MeshRibbon::MeshRibbon(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_RIBBON);
    update_build_state(true);
}

MeshRibbon::~MeshRibbon() {
    clear_points_list();
    Mesh::_cleanup(nullptr);
}

std::uint64_t MeshRibbon::add_point(const vec4& position, const vec4& color) {
    points_.push_back({position, color});
    update_build_state(true);
    return points_.size();
}

// Leaves geometry already built and the build flag as they are; clear_all also frees the geometry.
bool MeshRibbon::clear_points_list() {
    points_.clear();
    return true;
}

bool MeshRibbon::clear_all() {
    clear_points_list();
    if (get_mesh_data()) free_mesh_data();
    return true;
}

bool MeshRibbon::build(Node*) {
    return generator::build(*this, "MeshRibbon", [this] { return build_ribbon_v2(); });
}

bool MeshRibbon::build_ribbon() {
    return generator::store(*this, "MeshRibbon") && build_ribbon_v2();
}

// The points go too, so they must be added again before another build.
bool MeshRibbon::_cleanup(Renderer* renderer) {
    clear_points_list();
    return Mesh::_cleanup(renderer);
}

bool MeshRibbon::build_ribbon_v2() {
    const std::uint64_t n = points_.size();
    // One point has no direction, so at least one segment is needed.
    if (n < 2) return false;
    if (!generator::finite_sizes(*this, "MeshRibbon", {thickness_, cross_.x, cross_.y, cross_.z}))
        return false;
    for (const Point& p : points_)
        if (!generator::finite_sizes(*this, "MeshRibbon", {p.position.x, p.position.y, p.position.z}))
            return false;
    if (!generator::allocate(*this, 2 * n, 2 * n - 2)) return false;
    MeshData& d = *get_mesh_data();
    const float half = thickness_ / 2;
    const vec3 x = xyz(cross_);
    // Per segment s (between points s - 1 and s): direction, unit side and the band's normal.
    std::vector<vec3> dir(n), side(n), normal(n);
    // Entry 0 of each array stays unused. A segment along +x with the default cross vector +y gets
    // side +z and normal +y.
    for (std::uint64_t s = 1; s < n; ++s) {
        dir[s] = unit(xyz(points_[s].position) - xyz(points_[s - 1].position));
        side[s] = unit(dir[s].cross(x));
        normal[s] = unit(side[s].cross(dir[s]));
    }
    generator::VertexWriter out(d);
    generator::FaceWriter faces(d);
    for (std::uint64_t k = 0; k < n; ++k) {
        const vec3 p = xyz(points_[k].position);
        vec3 offset, nn;
        if (k == 0 || k == n - 1) {
            // An end point has only one segment: 1 for the first point, n - 1 for the last.
            const std::uint64_t s = k == 0 ? 1 : k;
            offset = side[s] * half, nn = normal[s];
        } else {
            const vec3 m = unit(dir[k] + dir[k + 1]);
            const vec3 u = unit(m.cross(x));
            const float c = u.dot(side[k]);
            // Dividing by the cosine between the mitre and the segment's side keeps the band's
            // width through the turn. A right-angle turn in the band's plane has c = 0.707 and
            // length 1.414 * half; below c = 0.25 the cap of 4 * half takes over.
            const float length = c == 0.0f ? half : std::min(half / c, kMaxMitre * half);
            offset = u * length, nn = unit(normal[k] + normal[k + 1]);
        }
        out.set(2 * k, p - offset, nn, vec4(0.0f, 0.0f, 0.0f, 1.0f), points_[k].color);
        out.set(2 * k + 1, p + offset, nn, vec4(0.0f, 1.0f, 0.0f, 1.0f), points_[k].color);
    }
    // A list of two triangles per segment, both facing the normal's side.
    for (std::uint64_t s = 1; s < n; ++s) {
        const auto a = static_cast<std::uint32_t>(2 * s);
        // For s = 1 the triangles are 0, 1, 2 and 2, 1, 3; even indices lie on the minus side, odd
        // ones on the plus side.
        faces.set(2 * s - 2, a - 2, a - 1, a);
        faces.set(2 * s - 1, a, a - 1, a + 1);
    }
    return true;
}

bool MeshRibbon::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

} // namespace qvk
