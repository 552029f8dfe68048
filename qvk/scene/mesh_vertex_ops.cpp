// Mesh: operations that change the geometry in place on the CPU side of the
// store (moves, normals, bounds, blending, host-built geometry, face order
// for the vertex cache). Changes reach the GPU through the store's change
// flags at the next draw.
#include "qvk/core/log_mgr.h"
#include "qvk/scene/mesh.h"
#include "qvk/scene/mesh_private.h"
#include "qvk/geometry/vertex_cache_optimizer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace qvk {

namespace {

// Zero stays zero rather than becoming NaN.
vec3 normalized(const vec3& v) {
    const float l = v.length();
    return l > 0.0f ? vec3(v.x / l, v.y / l, v.z / l) : vec3(0.0f, 0.0f, 0.0f);
}

// For a=(0,0,0), b=(1,0,0), c=(0,1,0) the cross product of (-1,1,0) and (-1,0,0) is (0,0,1), so a
// counter-clockwise face points at the viewer. A face with two equal corners has no area and gets
// the zero vector.
vec3 face_normal(const vec3& a, const vec3& b, const vec3& c) {
    return normalized((c - b).cross(a - b));
}

vec3 xyz(const vec4& v) {
    return vec3(v.x, v.y, v.z);
}

// x, y and z of a position; the store's w stays.
void set_position_xyz(GeometryCore& d, std::uint64_t i, const vec3& p) {
    const vec4 old = d.get_position_4f(i);
    d.set_position(i, vec4(p.x, p.y, p.z, old.w));
}

} // namespace

// --- moves and colours -------------------------------------------------------------------------------------

void Mesh::translate_vertices_position(vec4 t, Node*) {
    // Without a store only this mesh's own vertices are skipped; the call to Object below still
    // reaches the children.
    if (MeshData* d = store("translate_vertices_position")) {
        const vec3 delta(t.x, t.y, t.z);
        for (std::uint64_t i = 0; i < d->get_num_vertices(); ++i)
            set_position_xyz(*d, i, d->get_position(i) + delta);
    }
    // The walk starts at this mesh, whatever node the caller passed, so each child is moved once
    // and then handles its own children.
    Object::translate_vertices_position(t, this);
}

void Mesh::translate_vertices_position(vec3 t, Node* walk_node) {
    // The w of 1 only fills the vec4; the move reads x, y and z.
    translate_vertices_position(vec4(t.x, t.y, t.z, 1.0f), walk_node);
}

// Scales about the origin of the vertex coordinates, one factor per axis. Only positions are
// written, so the stored normals keep their values.
void Mesh::scale_vertices_position(vec4 s, Node*) {
    if (MeshData* d = store("scale_vertices_position")) {
        const vec3 factor(s.x, s.y, s.z);
        for (std::uint64_t i = 0; i < d->get_num_vertices(); ++i)
            set_position_xyz(*d, i, d->get_position(i) * factor);
    }
    Object::scale_vertices_position(s, this);
}

// Turns positions about the origin of the vertex coordinates; like the scale, it leaves the stored
// normals as they are.
void Mesh::rotate_vertices_position(quat q, Node*) {
    if (MeshData* d = store("rotate_vertices_position")) {
        for (std::uint64_t i = 0; i < d->get_num_vertices(); ++i)
            set_position_xyz(*d, i, q * d->get_position(i));
    }
    Object::rotate_vertices_position(q, this);
}

void Mesh::rotate_vertices_position(float x, float y, float z, Node* walk_node) {
    // Converted once here, so every vertex and child is turned by the same quaternion.
    quat q;
    q.from_euler(x, y, z);
    rotate_vertices_position(q, walk_node);
}

void Mesh::set_vertices_color(vec4 color, Node*) {
    MeshData* d = store("set_vertices_color");
    // Testing d in the loop condition ends the loop before its first pass when there is no store.
    for (std::uint64_t i = 0; d && i < d->get_num_vertices(); ++i)
        d->set_color(i, color);
}

// Reversing the corner order turns the winding round: face (4,5,6) becomes (6,5,4), and
// face_normal would then give the opposite direction. Stored normals are not touched;
// flip_vertex_normals does that part.
void Mesh::flip_faces(Node*) {
    if (faces_usable("flip_faces")) {
        // Read without a null test, so faces_usable has to come first.
        MeshData* d = data_;
        for (std::uint64_t f = 0; f < d->get_num_faces(); ++f) {
            std::uint32_t v[3];
            if (mesh_face_indices(*d, f, v)) d->set_face_indices(f, v[2], v[1], v[0]);
        }
        // Marks the face list as changed; without it the GPU would go on drawing the old winding.
        d->ib_update_faces_list_set_state(true);
    }
    Object::flip_faces(this);
}

void Mesh::flip_vertex_normals(Node*) {
    if (MeshData* d = store("flip_vertex_normals")) {
        for (std::uint64_t i = 0; i < d->get_num_vertices(); ++i) {
            const vec3 n = d->get_normal_vec3(i);
            d->set_normal(i, vec3(-n.x, -n.y, -n.z));
        }
    }
    Object::flip_vertex_normals(this);
}

// --- normals
// --------------------------------------------------------------------------------------------------

bool Mesh::compute_faces_normal(Node*) {
    // Gives each face's corners that face's own normal, for flat shading. Raw index mode, an empty
    // store and a vertex count that cannot form triangles return false before the children are
    // visited.
    MeshData* d = store("compute_faces_normal");
    if (!d || d->is_raw_index_mode()) return false;
    const std::uint64_t nv = d->get_num_vertices();
    if (nv == 0) return false;
    // Vertices without faces are taken as a plain triangle list, three in a row per face: 6
    // vertices give (0,1,2) and (3,4,5), while 7 are refused. The faces made here stay in the mesh
    // afterwards.
    if (d->get_num_faces() == 0) {
        if (nv % 3 != 0 || !alloc_face_data(nv / 3, false)) return false;
        for (std::uint64_t f = 0; f < nv / 3; ++f)
            d->set_face_indices(f, static_cast<std::uint32_t>(3 * f), static_cast<std::uint32_t>(3 * f + 1),
                                static_cast<std::uint32_t>(3 * f + 2));
        d->ib_update_faces_list_set_state(true);
    }
    // May be null, so the per-face copy is optional while the vertex normals are still written.
    vec4* normals = d->get_face_normals();
    for (std::uint64_t f = 0; f < d->get_num_faces(); ++f) {
        std::uint32_t v[3];
        mesh_face_indices(*d, f, v);
        // An index past the end is pulled back to the last vertex, so the position reads and
        // normal writes stay in range: with 4 vertices, index 9 becomes 3. The face list itself
        // keeps its value.
        for (std::uint32_t& k : v)
            k = static_cast<std::uint32_t>(std::min<std::uint64_t>(k, nv - 1));
        const vec3 n = face_normal(d->get_position(v[0]), d->get_position(v[1]), d->get_position(v[2]));
        if (normals) normals[f] = vec4(n.x, n.y, n.z, 0.0f);
        // A vertex shared by several faces keeps the normal of the last one, so flat shading on
        // every face needs unshared corners.
        for (std::uint32_t k : v)
            d->set_normal(k, n);
    }
    return Object::compute_faces_normal(this);
}

// Smooth normals: each vertex gets the mean direction of the faces that use it. Face normals have
// unit length before they are added, so a large face weighs no more than a small one.
bool Mesh::compute_vertices_normal(Node*) {
    MeshData* d = store("compute_vertices_normal");
    if (!d || d->is_raw_index_mode() || d->get_num_vertices() == 0 || d->get_num_faces() == 0) return false;
    const std::uint64_t nv = d->get_num_vertices();
    // Held outside the store so the old vertex normals never mix into the new sums.
    std::vector<vec3> sums(nv, vec3(0.0f, 0.0f, 0.0f));
    std::vector<std::uint32_t> counts(nv, 0);
    vec4* normals = d->get_face_normals();
    for (std::uint64_t f = 0; f < d->get_num_faces(); ++f) {
        std::uint32_t v[3];
        mesh_face_indices(*d, f, v);
        for (std::uint32_t& k : v)
            k = static_cast<std::uint32_t>(std::min<std::uint64_t>(k, nv - 1));
        const vec3 n = face_normal(d->get_position(v[0]), d->get_position(v[1]), d->get_position(v[2]));
        if (normals) normals[f] = vec4(n.x, n.y, n.z, 0.0f);
        // Corners on faces with normals (0,0,1) and (1,0,0) sum to (1,0,1); dividing by 2 and
        // normalizing gives about (0.71,0,0.71). A face without area adds nothing to the
        // direction.
        for (std::uint32_t k : v)
            sums[k] += n, ++counts[k];
    }
    for (std::uint64_t i = 0; i < nv; ++i) {
        // A vertex no face uses keeps its old normal, and the division below never sees a zero
        // count.
        if (counts[i] == 0) continue;
        const float c = static_cast<float>(counts[i]);
        d->set_normal(i, normalized(vec3(sums[i].x / c, sums[i].y / c, sums[i].z / c)));
    }
    return Object::compute_vertices_normal(this);
}

namespace {

// Vertices bucketed by a grid of cells twice as wide as the tolerance, so
// that the vertices within reach of one lie in its 27 neighbouring cells even
// where the float difference rounds below the tolerance.
class PositionGrid {
public:
    // A zero or negative tolerance would give an unusable cell width, so the width falls back to
    // 1. Exactly equal positions are still found with tolerance 0.
    explicit PositionGrid(float tolerance) : cell_(tolerance > 0.0f ? 2.0 * tolerance : 1.0) {}

    void add(std::uint32_t i, const vec3& p) { cells_[key(cell_of(p))].push_back(i); }

    // Calls f with candidates only: the vertex at p itself, vertices beyond the tolerance and
    // repeats can all turn up, so the caller must test each one.
    template <class F> void for_each_near(const vec3& p, F&& f) const {
        const Cell c = cell_of(p);
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                for (long long dz = -1; dz <= 1; ++dz) {
                    auto it = cells_.find(key({c.x + dx, c.y + dy, c.z + dz}));
                    if (it == cells_.end()) continue;
                    for (std::uint32_t j : it->second)
                        f(j);
                }
    }

private:
    struct Cell {
        long long x, y, z;
    };
    // Floor rather than a plain cast, which rounds toward zero: -0.5 and 0.5 would both land in
    // cell 0 and make it twice as wide.
    static long long coordinate(double v) {
        // Far coordinates share the outermost cells: still correct, as every
        // candidate is checked.
        constexpr double kLimit = 4.0e18;
        // Written as a negated test so that NaN, which fails every comparison, lands here too
        // instead of in an undefined cast. The limit also leaves room for the step of one cell
        // either way in for_each_near.
        if (!(v > -kLimit)) return static_cast<long long>(-kLimit);
        if (!(v < kLimit)) return static_cast<long long>(kLimit);
        return static_cast<long long>(std::floor(v));
    }
    Cell cell_of(const vec3& p) const {
        // A double, so the division is done in double and adds no float rounding to the choice of
        // cell.
        const double s = cell_;
        return {coordinate(p.x / s), coordinate(p.y / s), coordinate(p.z / s)};
    }
    // The casts to unsigned make the products wrap, where signed overflow would be undefined.
    static unsigned long long key(const Cell& c) {
        // Distinct cells may share a key; that only adds candidates.
        return static_cast<unsigned long long>(c.x) * 73856093ull ^
               static_cast<unsigned long long>(c.y) * 19349663ull ^
               static_cast<unsigned long long>(c.z) * 83492791ull;
    }

    double cell_;
    std::unordered_map<unsigned long long, std::vector<std::uint32_t>> cells_;
};

} // namespace

// Smooths across seams by giving vertices at nearly the same place one common normal, even when no
// face index joins them. It starts from the normals already stored, so those must have been
// computed before.
bool Mesh::average_vertices_normal(float tolerance, Node*) {
    MeshData* d = store("average_vertices_normal");
    if (!d || d->get_num_vertices() == 0 || d->get_num_faces() == 0) return false;
    // Indices are 32 bits wide in the grid and the groups, so vertices beyond that range are left
    // out.
    const std::uint32_t nv =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(d->get_num_vertices(), 0xFFFFFFFFu));
    std::vector<vec3> positions(nv);
    PositionGrid grid(tolerance);
    for (std::uint32_t i = 0; i < nv; ++i) {
        positions[i] = d->get_position(i);
        grid.add(i, positions[i]);
    }
    // A vertex that has joined a group is finished: it neither starts nor joins another, so no
    // averaged normal is fed into a later average.
    std::vector<bool> done(nv, false);
    std::vector<std::uint32_t> group;
    for (std::uint32_t i = 0; i < nv; ++i) {
        if (done[i]) continue;
        const vec3 p = positions[i];
        group.clear();
        // Nearness is measured from vertex i, not along a chain. With tolerance 0.1 and x at 0,
        // 0.08 and 0.16, the first takes the second, and the third stays alone although it is
        // within 0.1 of the second. The result therefore depends on vertex order.
        grid.for_each_near(p, [&](std::uint32_t j) {
            // Earlier vertices need no second look: the distance test is symmetric, so an
            // unfinished one within reach would already have taken i into its group.
            if (j <= i || done[j]) return;
            const vec3 q = positions[j];
            if (std::fabs(q.x - p.x) <= tolerance && std::fabs(q.y - p.y) <= tolerance &&
                std::fabs(q.z - p.z) <= tolerance)
                group.push_back(j);
        });
        // A vertex with no partner keeps its normal exactly, without being normalized again.
        if (group.empty()) continue;
        // Summed in index order, as a plain scan over the later vertices would;
        // two cells sharing a bucket list their vertices twice.
        std::sort(group.begin(), group.end());
        // Unique only removes neighbours, so it needs the sort above; a repeat left in would count
        // its normal twice.
        group.erase(std::unique(group.begin(), group.end()), group.end());
        vec3 sum = d->get_normal_vec3(i);
        for (std::uint32_t j : group)
            sum += d->get_normal_vec3(j);
        // The group leaves out vertex i, hence the one added.
        const float c = static_cast<float>(group.size() + 1);
        const vec3 n = normalized(vec3(sum.x / c, sum.y / c, sum.z / c));
        d->set_normal(i, n);
        done[i] = true;
        for (std::uint32_t j : group)
            d->set_normal(j, n), done[j] = true;
    }
    return Object::average_vertices_normal(tolerance, this);
}

// --- bounding volume
// -------------------------------------------------------------------------------------------

bool Mesh::_bounding_volume_compute() {
    // Returns before touching the volume, so an empty mesh keeps what the caller left there, such
    // as the reset state from Object::_build.
    if (!data_ || data_->get_num_vertices() == 0) return false;
    const std::uint64_t n = data_->get_num_vertices();
    // Starts from the first vertex rather than from zero, which would stretch the box of a distant
    // mesh back to the origin.
    vec3 lo = data_->get_position(0), hi = lo;
    for (std::uint64_t i = 1; i < n; ++i) {
        const vec3 p = data_->get_position(i);
        lo = vec3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = vec3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    // The radius needs a second pass because the centre is known only once the box is complete.
    // With x running from 2 to 6 alone, the centre is 4 and the radius 2.
    const vec3 centre = lo + (hi - lo) * vec3(0.5f, 0.5f, 0.5f);
    float radius = 0.0f;
    for (std::uint64_t i = 0; i < n; ++i)
        radius = std::max(radius, (data_->get_position(i) - centre).length());
    // Points into the Object part of this mesh, so Object::bounding_volume_compute finds these
    // values when it merges the children in.
    BoundingVolume* bv = bounding_volume_get_ptr();
    bv->set_sphere_radius(radius);
    bv->set_aabb_min(vec4(lo.x, lo.y, lo.z, 1.0f));
    bv->set_aabb_max(vec4(hi.x, hi.y, hi.z, 1.0f));
    return true;
}

bool Mesh::_update_bounding_sphere() {
    return _bounding_volume_compute();
}

// --- blending
// -------------------------------------------------------------------------------------------------

bool Mesh::do_linear_tweening(Mesh* a, Mesh* b, float t) {
    // Vertices are paired by index, so a and b must have equal counts; both also need a store,
    // since it is read directly below.
    if (!a || !b || !a->data_ || !b->data_ || a->get_num_vertices() != b->get_num_vertices()) return false;
    MeshData* d = store("do_linear_tweening");
    if (!d) return false;
    // Normally needed on the first call only; later frames find the count already equal and just
    // overwrite positions and normals.
    if (get_num_vertices() != a->get_num_vertices()) copy_geometry(a);
    // A failed copy leaves this mesh with another count: blending would read
    // past the ends of a and b.
    if (get_num_vertices() != a->get_num_vertices()) {
        LogMgr::get().tracef_warning("Mesh %s: do_linear_tweening() - %lu vertices here, %lu in the inputs.",
                                     get_name(), static_cast<unsigned long>(get_num_vertices()),
                                     static_cast<unsigned long>(a->get_num_vertices()));
        return false;
    }
    // A t outside the range gives a or b itself instead of shooting past it: 1.5 acts as 1.
    t = std::clamp(t, 0.0f, 1.0f);
    const float s = 1.0f - t;
    const vec3 ws(s, s, s), wt(t, t, t);
    for (std::uint64_t i = 0; i < get_num_vertices(); ++i) {
        // With x at 2 in a and 6 in b, t = 0.25 gives 2 * 0.75 + 6 * 0.25 = 3.
        set_position_xyz(*d, i, a->data_->get_position(i) * ws + b->data_->get_position(i) * wt);
        // A mix of two unit normals is shorter than one, so it is stretched back; opposite normals
        // at t = 0.5 cancel and stay zero.
        d->set_normal(i, normalized(a->data_->get_normal_vec3(i) * ws + b->data_->get_normal_vec3(i) * wt));
    }
    return true;
}

// --- user geometry
// ---------------------------------------------------------------------------------------------

std::uint64_t Mesh::user_geometry_add_vertex(const vec4& position) {
    // The list is made on first use by either add call and lives until a successful build or
    // user_geometry_cleanup.
    if (!user_geometry_) user_geometry_ = new UserGeometry();
    Vertex v;
    v.position = position;
    // Defaults for members the caller never sets: no texture offset, a zero normal and opaque
    // white.
    v.uv0 = vec4(0, 0, 0, 1);
    v.normal = vec4(0, 0, 0, 1);
    v.color = vec4(1, 1, 1, 1);
    user_geometry_->vertices.push_back(v);
    update_build_state(true);
    // The index to use in faces and in the setters; it stays valid until the list is cleaned up,
    // as vertices are only appended.
    return user_geometry_->vertices.size() - 1;
}

// Accepts any indices, even of vertices still to be added; _user_geometry_build checks them once
// the list is complete.
bool Mesh::user_geometry_add_face32(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (!user_geometry_) user_geometry_ = new UserGeometry();
    user_geometry_->faces.push_back({a, b, c});
    update_build_state(true);
    return true;
}

bool Mesh::user_geometry_set_member(std::uint64_t i, int member, const vec4& v) {
    if (!user_geometry_ || i >= user_geometry_->vertices.size()) return false;
    Vertex& x = user_geometry_->vertices[i];
    // The order here is what the numbers 0 to 3 in the four setters below mean. The number is not
    // range-checked, so a new member needs both places changed together.
    vec4* members[] = {&x.position, &x.uv0, &x.normal, &x.color};
    *members[member] = v;
    update_build_state(true);
    return true;
}

bool Mesh::user_geometry_set_vertex_position(std::uint64_t i, const vec4& v) {
    return user_geometry_set_member(i, 0, v);
}
bool Mesh::user_geometry_set_vertex_uv0(std::uint64_t i, const vec4& v) {
    return user_geometry_set_member(i, 1, v);
}
bool Mesh::user_geometry_set_vertex_normal(std::uint64_t i, const vec4& v) {
    return user_geometry_set_member(i, 2, v);
}
bool Mesh::user_geometry_set_vertex_color(std::uint64_t i, const vec4& v) {
    return user_geometry_set_member(i, 3, v);
}

bool Mesh::user_geometry_cleanup() {
    if (!user_geometry_) return false;
    delete user_geometry_;
    user_geometry_ = nullptr;
    return true;
}

// Turns the collected vertices and faces into the mesh's own data, replacing what it held. The
// collected list goes only after success, so it is still there when a build is refused or an
// allocation fails.
bool Mesh::_user_geometry_build() {
    if (!user_geometry_) return false;
    MeshData* d = store("_user_geometry_build");
    if (!d) return false;
    const UserGeometry& g = *user_geometry_;
    // Checked before anything is freed: a refused build keeps the mesh.
    if (g.vertices.empty() || g.faces.empty()) return false;
    // With 3 vertices the highest index allowed is 2, so a face (0,1,3) refuses the whole build.
    for (std::size_t f = 0; f < g.faces.size(); ++f) {
        const FaceU32& face = g.faces[f];
        if (face.a < g.vertices.size() && face.b < g.vertices.size() && face.c < g.vertices.size()) continue;
        LogMgr::get().tracef_error(
            "Mesh %s: _user_geometry_build() - refused: face %lu names a vertex beyond "
            "the %lu added.",
            get_name(), static_cast<unsigned long>(f), static_cast<unsigned long>(g.vertices.size()));
        return false;
    }
    free_mesh_data();
    // Has to be set before alloc_vertex_data, which is given no count of its own.
    set_vertex_alloc_params_num_vertices(g.vertices.size());
    if (!alloc_vertex_data() || !alloc_face_data(g.faces.size(), false)) return false;
    for (std::uint64_t i = 0; i < g.vertices.size(); ++i) {
        const Vertex& v = g.vertices[i];
        d->set_position(i, xyz(v.position));
        d->set_normal(i, xyz(v.normal));
        d->set_color(i, v.color);
        d->set_uv0(i, v.uv0);
    }
    for (std::uint64_t f = 0; f < g.faces.size(); ++f)
        d->set_face_indices(f, g.faces[f].a, g.faces[f].b, g.faces[f].c);
    d->ib_update_faces_list_set_state(true);
    // Must stay last: g refers to the list that is deleted here.
    user_geometry_cleanup();
    return true;
}

// --- face order
// --------------------------------------------------------------------------------------------------

void Mesh::optimize_faces(int cache_size) {
    MeshData* d = store("optimize_faces");
    if (!d || d->get_num_faces() == 0 || !faces_usable("optimize_faces")) return;
    // Only the low 16 bits count: 65560 becomes 24, and -1 becomes 65535 before the cap below is
    // applied.
    std::uint32_t cache = static_cast<std::uint32_t>(cache_size) & 0xFFFF;
    if (cache > VERTEX_CACHE_MAX_SIZE) cache = VERTEX_CACHE_MAX_SIZE;
    const std::uint64_t faces = d->get_num_faces();
    // Flat triples: face f fills entries 3f to 3f + 2, so face 2 sits at 6, 7 and 8.
    std::vector<std::uint32_t> corners(3 * faces);
    for (std::uint64_t f = 0; f < faces; ++f)
        mesh_face_indices(*d, f, &corners[3 * f]);
    std::vector<std::uint32_t> order(faces);
    // The order is worked out on copies, so a failure leaves the mesh's faces as they were.
    if (!vertex_cache_triangle_order(corners.data(), corners.size(), d->get_num_vertices(), cache,
                                     order.data()))
        return;
    // Ids and normals follow their faces, and the new order must reach the GPU.
    mesh_permute_faces(*d, order);
}

} // namespace qvk
