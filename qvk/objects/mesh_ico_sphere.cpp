// MeshIcoSphere.
#include "qvk/objects/mesh_ico_sphere.h"

#include "qvk/objects/mesh_generator_private.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace qvk {

// Points on the unit sphere, triangle corners (copies of points) and
// triangles over the corners. Only positions are kept: every other
// attribute of a working record is the same constant.
struct MeshIcoSphere::Work {
    // Unit-length positions that the current index list refers to. During a subdivision level it
    // holds the previous level's corners, with the new midpoints appended after them.
    std::vector<vec3> points;
    // Three entries per triangle, never shared. They become the mesh vertices in this same order.
    std::vector<vec3> corners;
    // Indexes into corners. add_face appends both lists together, so triangle f is 3f, 3f + 1, 3f
    // + 2.
    std::vector<std::uint32_t> triangles;
};

namespace {

vec3 unit(vec3 v) {
    v.normalize();
    return v;
}

} // namespace

MeshIcoSphere::MeshIcoSphere() {
    set_type(NODE_TYPE_MESH_ICO_SPHERE);
    update_build_state(true);
}

MeshIcoSphere::MeshIcoSphere(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_ICO_SPHERE);
    update_build_state(true);
}

// Only stores the values. A negative level is kept as given, so the getter returns it, and is
// clamped to 0 when the mesh is built.
bool MeshIcoSphere::set_build_params(float radius, int level) {
    radius_ = radius, level_ = level;
    update_build_state(true);
    return true;
}

bool MeshIcoSphere::_build() {
    return generator::build(*this, "MeshIcoSphere", [this] { return _build_icosphere_v2(radius_, level_); });
}

std::uint32_t MeshIcoSphere::add_vertex(float x, float y, float z) {
    work_->points.push_back(unit(vec3(x, y, z)));
    return static_cast<std::uint32_t>(work_->points.size() - 1);
}

// Midpoints are not looked up or shared: two triangles with a common edge each append their own
// copy. The small constant keeps the division finite if the two points are opposite, and leaves
// the result slightly short of unit length, which write_store corrects.
std::uint32_t MeshIcoSphere::middle_point(std::uint32_t a, std::uint32_t b) {
    const vec3 m = (work_->points[a] + work_->points[b]) * 0.5f;
    const float k = 1.0f / (m.length() + 0.000001f);
    work_->points.push_back(m * k);
    return static_cast<std::uint32_t>(work_->points.size() - 1);
}

// first is taken before the insert, so it is the index of the first new corner.
void MeshIcoSphere::add_face(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const auto first = static_cast<std::uint32_t>(work_->corners.size());
    work_->corners.insert(work_->corners.end(), {work_->points[a], work_->points[b], work_->points[c]});
    work_->triangles.insert(work_->triangles.end(), {first, first + 1, first + 2});
}

bool MeshIcoSphere::subdivide(int level) {
    // The golden ratio, about 1.618. These corners have length about 1.902 until add_vertex scales
    // them to 1.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const float base[12][3] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                               {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    // kFaces names points by their row in base, so they must go into an empty list in this order.
    for (const auto& p : base)
        add_vertex(p[0], p[1], p[2]);
    static constexpr std::uint32_t kFaces[20][3] = {
        {0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (const auto& f : kFaces)
        add_face(f[0], f[1], f[2]);
    for (int l = 0; l < level; ++l) {
        // The indexes in triangles refer to corners, so the corners must become the points before
        // those indexes are used again. At level 1 the 60 corners become points, 60 midpoints join
        // them and 240 new corners result.
        work_->points.swap(work_->corners);
        work_->corners.clear();
        std::vector<std::uint32_t> old;
        old.swap(work_->triangles);
        // Exact sizes: three indexes become four triangles of three, so 60 entries turn into 240
        // in both lists.
        work_->triangles.reserve(old.size() * 4);
        work_->corners.reserve(old.size() * 4);
        for (std::size_t k = 0; k < old.size(); k += 3) {
            const std::uint32_t a = old[k], b = old[k + 1], c = old[k + 2];
            const std::uint32_t m1 = middle_point(a, b), m2 = middle_point(b, c), m3 = middle_point(c, a);
            // Three corner triangles and the middle one, all wound like their parent, so outward
            // faces stay outward.
            add_face(a, m1, m3);
            add_face(b, m2, m1);
            add_face(c, m3, m2);
            add_face(m1, m2, m3);
        }
    }
    return true;
}

// Counts are checked before the working lists grow, and the mesh is allocated only after
// subdivision has succeeded. Level 1 gives 80 triangles and 240 vertices.
bool MeshIcoSphere::_build_icosphere_v2(float radius, int level) {
    if (!generator::finite_sizes(*this, "MeshIcoSphere", {radius})) return false;
    free_mesh_data();
    if (level < 0) level = 0;
    std::uint64_t triangles = 20;
    // The bound ends the loop after at most 18 steps, since 20 * 4^18 exceeds 2^40, so a huge
    // level costs no time here and its count goes to vertices_fit.
    for (int l = 0; l < level && triangles <= (std::uint64_t(1) << 40); ++l)
        triangles = generator::mul(triangles, 4);
    const std::uint64_t vertices = generator::mul(triangles, 3);
    if (!generator::vertices_fit(*this, vertices)) return false;
    std::unique_ptr<Work> work(new (std::nothrow) Work());
    if (!work) return generator::refuse_vertices(*this, vertices);
    // The helpers reach the lists through this borrowed pointer. The local unique_ptr owns them,
    // so work_ is cleared again before returning.
    work_ = work.get();
    bool ok = false;
    // Growing the vectors can throw; running out of memory ends in the same refusal as a failed
    // allocation of Work.
    try {
        ok = subdivide(level);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        work_ = nullptr;
        return generator::refuse_vertices(*this, vertices);
    }
    ok = generator::allocate(*this, vertices, triangles);
    if (ok) {
        // seam_and_poles reads back the coordinates and normals that write_store puts in, so the
        // order matters.
        write_store(radius);
        seam_and_poles();
    }
    work_ = nullptr;
    return ok;
}

void MeshIcoSphere::write_store(float radius) {
    MeshData& d = *get_mesh_data();
    generator::VertexWriter out(d);
    for (std::uint64_t k = 0; k < work_->corners.size(); ++k) {
        const vec3 n = unit(work_->corners[k]);
        // The angle around y gives u and the height gives v: normal (1, 0, 0) maps to (0.5, 0.5),
        // and y = 1 maps to v = 0.
        const vec4 uv(std::atan2(n.z, n.x) / generator::kTwoPi + 0.5f, 0.5f - std::asin(n.y) / generator::kPi,
                      0.0f, 1.0f);
        out.set(k, n * radius, n, uv, generator::kWhite);
    }
    generator::FaceWriter faces(d);
    for (std::uint64_t i = 0; i < work_->triangles.size() / 3; ++i)
        faces.set(i, work_->triangles[3 * i], work_->triangles[3 * i + 1], work_->triangles[3 * i + 2]);
}

// A triangle across the u = 0 / 1 seam runs past 1 instead of wrapping back
// across the whole texture; a pole corner, where u means nothing, takes the
// mean u of its triangle's other corners.
void MeshIcoSphere::seam_and_poles() {
    MeshData& d = *get_mesh_data();
    generator::VertexWriter out(d);
    for (std::uint64_t f = 0; f < d.get_num_faces(); ++f) {
        const std::uint64_t c[3] = {3 * f, 3 * f + 1, 3 * f + 2};
        vec4 t[3] = {out.get_uv(c[0]), out.get_uv(c[1]), out.get_uv(c[2])};
        // Twice the signed area in texture space, positive for a triangle that does not wrap.
        // Corners (0.95, 0.4), (0.05, 0.4), (0.95, 0.5) give -0.09; raising 0.05 to 1.05 makes it
        // 0.01.
        const float area = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
        if (area < 0.0f)
            for (vec4& uv : t)
                if (uv.x < 0.25f) uv.x += 1.0f;
        // Poles come after the seam shift so that the mean uses shifted values: 0.95 and 1.05 give
        // 1.0, where 0.95 and 0.05 would give 0.5.
        for (float pole : {1.0f, -1.0f}) {
            for (int k = 0; k < 3; ++k) {
                if (out.get_normal(c[k]).y != pole) continue;
                t[k].x = (t[(k + 1) % 3].x + t[(k + 2) % 3].x) / 2;
            }
        }
        for (int k = 0; k < 3; ++k)
            out.uv(c[k], vec4(t[k].x, t[k].y, 0.0f, 1.0f));
    }
}

bool MeshIcoSphere::_bounding_volume_compute() {
    return generator::bounding_volume(*this);
}

} // namespace qvk
