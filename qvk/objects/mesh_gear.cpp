// MeshGear.
#include "qvk/objects/mesh_gear.h"

#include "qvk/objects/mesh_generator_private.h"

#include <cmath>
#include <new>

namespace qvk {

namespace {

// One group of a tooth's vertices: radius (0 bore, 1 root, 2 tip), angle in
// quarter-tooth steps and side (+1 front, -1 back) of each vertex, and its
// two or four triangles, numbered within the tooth.
struct Corner {
    int radius, step, side;
};

// Selects how add_tooth computes the normals of a group; positions do not depend on it.
enum class Facing { Front, Back, Rising, Top, Falling, Root, Bore };

// Groups repeat corners that lie at the same place, because a vertex carries one normal and the
// faces meeting there need different ones.
struct Group {
    int count;
    Corner corners[6];
    Facing facing;
    // Numbers count from the tooth's first vertex, not the group's, so adding or reordering groups
    // means renumbering those that follow.
    int triangles[4][3];
    int ntriangles;
};

// clang-format off
constexpr Group kTooth[] = {
    {6, {{0, 0, 1}, {1, 0, 1}, {0, 0, 1}, {1, 3, 1}, {0, 4, 1}, {1, 4, 1}}, Facing::Front,
     {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {3, 5, 4}}, 4},
    {4, {{1, 0, 1}, {2, 1, 1}, {1, 3, 1}, {2, 2, 1}}, Facing::Front, {{6, 7, 8}, {7, 9, 8}}, 2},
    {6, {{1, 0, -1}, {0, 0, -1}, {1, 3, -1}, {0, 0, -1}, {1, 4, -1}, {0, 4, -1}}, Facing::Back,
     {{10, 11, 12}, {11, 13, 12}, {12, 13, 14}, {13, 15, 14}}, 4},
    {4, {{1, 3, -1}, {2, 2, -1}, {1, 0, -1}, {2, 1, -1}}, Facing::Back, {{16, 17, 18}, {17, 19, 18}}, 2},
    {4, {{1, 0, 1}, {1, 0, -1}, {2, 1, 1}, {2, 1, -1}}, Facing::Rising, {{20, 21, 22}, {21, 23, 22}}, 2},
    {4, {{2, 1, 1}, {2, 1, -1}, {2, 2, 1}, {2, 2, -1}}, Facing::Top, {{24, 25, 26}, {25, 27, 26}}, 2},
    {4, {{2, 2, 1}, {2, 2, -1}, {1, 3, 1}, {1, 3, -1}}, Facing::Falling, {{28, 29, 30}, {29, 31, 30}}, 2},
    {4, {{1, 3, 1}, {1, 3, -1}, {1, 4, 1}, {1, 4, -1}}, Facing::Root, {{32, 33, 34}, {33, 35, 34}}, 2},
    {4, {{0, 0, -1}, {0, 0, 1}, {0, 4, -1}, {0, 4, 1}}, Facing::Bore, {{36, 37, 38}, {37, 39, 38}}, 2},
};
// clang-format on

constexpr int kToothVertices = 40;
// The sums of the count and ntriangles columns of kTooth; they size the reservations in _generate
// and must change with the table.
constexpr int kToothTriangles = 22;

// The outward side of the edge from a to b in the x-y plane, unit length.
vec3 edge_normal(const vec3& a, const vec3& b) {
    // The edge direction turned clockwise by a quarter, which points away from the axis when a to
    // b runs counterclockwise: (1, 0) to (0, 1) gives (1, 1) before scaling.
    vec3 n(b.y - a.y, a.x - b.x, 0.0f);
    n.normalize();
    return n;
}

} // namespace

MeshGear::MeshGear() {
    set_type(NODE_TYPE_MESH_GEAR);
    update_build_state(true);
}

MeshGear::MeshGear(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_GEAR);
    update_build_state(true);
}

bool MeshGear::set_build_params(float inner, float outer, float depth, int n, float w) {
    inner_radius = inner, outer_radius = outer, tooth_depth = depth, teeth = n, width = w;
    update_build_state(true);
    return true;
}

bool MeshGear::build(Node*) {
    return generator::build(*this, "MeshGear", [this] { return _generate(); });
}

std::uint32_t MeshGear::_new_vertex(float x, float y, float z, const vec3& n) {
    // The texture coordinates are only a filler here; _generate derives the real ones from the
    // position while copying.
    vertices_.push_back(
        {vec4(x, y, z, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(n.x, n.y, n.z, 0.0f), generator::kWhite});
    return static_cast<std::uint32_t>(vertices_.size() - 1);
}

void MeshGear::_new_face(int a, int b, int c) {
    indices_.insert(indices_.end(), {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                                     static_cast<std::uint32_t>(c)});
}

// Appends one tooth and the gap after it, a full pitch of the gear, to the working lists. The
// profile rises over step 0 to 1, stays at the tip to 2, falls to 3 and follows the root to 4.
bool MeshGear::add_tooth(int i) {
    // Indexed by Corner::radius. The tooth depth is split evenly about outer_radius: the defaults
    // give 1, 3.65 and 4.35.
    const float radii[3] = {inner_radius, outer_radius - tooth_depth / 2, outer_radius + tooth_depth / 2};
    const float a = static_cast<float>(i) * 2.0f * generator::kPi / static_cast<float>(teeth);
    // A quarter of the pitch. With 20 teeth the pitch is 18 degrees and a step 4.5, so step 4 of
    // one tooth falls on step 0 of the next.
    const float da = (generator::kTwoPi / static_cast<float>(teeth)) / 4.0f;
    const auto point = [&](const Corner& c) {
        const float f = a + static_cast<float>(c.step) * da;
        return vec3(radii[c.radius] * std::cos(f), radii[c.radius] * std::sin(f),
                    static_cast<float>(c.side) * width / 2);
    };
    // Fits an int, since vertices_fit has already limited the vertex count in _generate.
    const int first = static_cast<int>(vertices_.size());
    for (const Group& g : kTooth) {
        // Corners 0 and 1 of a flank differ only in side, so the edge in the x-y plane runs from
        // corner 0 to corner 2.
        const vec3 p0 = point(g.corners[0]), p2 = point(g.corners[2]);
        for (int k = 0; k < g.count; ++k) {
            vec3 n;
            switch (g.facing) {
            case Facing::Front:
                n = vec3(0.0f, 0.0f, 1.0f);
                break;
            case Facing::Back:
                n = vec3(0.0f, 0.0f, -1.0f);
                break;
            case Facing::Rising:
            case Facing::Falling:
                n = edge_normal(p0, p2);
                break;
            case Facing::Top:
            case Facing::Root:
                // One radial direction, taken at the tooth's start angle, serves all four vertices
                // of the facet.
                n = vec3(std::cos(a), std::sin(a), 0.0f);
                break;
            case Facing::Bore: {
                // Taken at each vertex's own angle and pointing to the axis, so the bore shades as
                // a smooth cylinder across teeth.
                const float f = a + static_cast<float>(g.corners[k].step) * da;
                n = vec3(-std::cos(f), -std::sin(f), 0.0f);
                break;
            }
            }
            const vec3 p = point(g.corners[k]);
            _new_vertex(p.x, p.y, p.z, n);
        }
        for (int t = 0; t < g.ntriangles; ++t)
            _new_face(first + g.triangles[t][0], first + g.triangles[t][1], first + g.triangles[t][2]);
    }
    return true;
}

bool MeshGear::_generate() {
    if (!generator::finite_sizes(*this, "MeshGear", {inner_radius, outer_radius, tooth_depth, width}))
        return false;
    // Zero or negative teeth count as 0; the loop below then never runs, and add_tooth never
    // divides by that number.
    const std::uint64_t nv = generator::mul(generator::count(teeth), kToothVertices);
    // Checked before the lists are reserved, so an impossible size costs no working memory.
    if (!generator::vertices_fit(*this, nv)) return false;
    vertices_.clear(), indices_.clear();
    try {
        // Exact sizes: 40 vertices and 66 indices a tooth, so the lists do not grow while the
        // teeth are added.
        vertices_.reserve(nv);
        indices_.reserve(generator::mul(generator::count(teeth), 3 * kToothTriangles));
        for (int i = 0; i < teeth; ++i)
            add_tooth(i);
    } catch (const std::bad_alloc&) {
        vertices_.clear(), indices_.clear();
        // Running out of working memory is reported as an ordinary failed build, with the store
        // emptied, instead of an exception leaving build().
        return generator::refuse_vertices(*this, nv);
    }
    const bool ok = generator::allocate(*this, vertices_.size(), indices_.size() / 3);
    if (ok) {
        // The tip radius, the farthest the outline reaches. The texture square spans -r2 to r2 in
        // x and y, so the axis maps to (0.5, 0.5) and x = r2 to u = 1.
        const float r2 = outer_radius + tooth_depth / 2;
        MeshData& d = *get_mesh_data();
        // Both writers end with this block, so their destructors have finished the arrays before
        // generator::build goes on to the bounding volume.
        generator::VertexWriter out(d);
        for (std::uint64_t i = 0; i < vertices_.size(); ++i) {
            const Vertex& v = vertices_[i];
            out.set(
                i, vec3(v.position.x, v.position.y, v.position.z), vec3(v.normal.x, v.normal.y, v.normal.z),
                vec4((v.position.x + r2) / (2 * r2), (v.position.y + r2) / (2 * r2), 0.0f, 1.0f), v.color);
        }
        generator::FaceWriter faces(d);
        for (std::uint64_t f = 0; f < indices_.size() / 3; ++f)
            faces.set(f, indices_[3 * f], indices_[3 * f + 1], indices_[3 * f + 2]);
    }
    // Emptied either way, so a failed build leaves nothing for the next one.
    vertices_.clear(), indices_.clear();
    return ok;
}

bool MeshGear::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

} // namespace qvk
