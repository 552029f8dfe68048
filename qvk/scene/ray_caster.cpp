/*
 * Turns a viewport pixel into a world ray and finds the triangle of a mesh that the ray meets. A
 * cast rejects by bounding sphere, moves the ray into object space when the transform can be
 * inverted, and picks a scan by index width and position layout. The scans share one set of
 * acceptance rules, so the packed and scalar loops agree on the face and distance. The result goes
 * into the caller's record, whose first_hit_only flag is also an input. Projection back to pixels
 * is a separate path that uses only matrices and a viewport.
 */
#include "qvk/scene/ray_caster.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/vertex.h"
#include "qvk/math/math.h"
#include "qvk/scene/camera.h"
#include "qvk/geometry/geometry_core_kinds.h"
#include "qvk/scene/mesh.h"
#include "qvk/scene/viewport.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

namespace qvk {

namespace {

// The inverse of an affine transform, or false when the matrix is singular or
// projective: then distances along the mapped ray would not be those along
// the world ray.
bool invert_affine(const mat4& a, mat4& out) {
    const float* m = a.m;
    // In column-major storage these four are the bottom row, which is 0 0 0 1 for an affine
    // matrix. The comparison is exact: a row that is slightly off sends the cast down the
    // world-space path.
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f) return false;
    // Column-major: element (row r, column c) at m[c * 4 + r].
    const float a00 = m[0], a10 = m[1], a20 = m[2];
    const float a01 = m[4], a11 = m[5], a21 = m[6];
    const float a02 = m[8], a12 = m[9], a22 = m[10];
    // These are the cofactors already transposed, so cRC divided by the determinant is row R,
    // column C of the inverse.
    const float c00 = a11 * a22 - a12 * a21, c01 = a02 * a21 - a01 * a22, c02 = a01 * a12 - a02 * a11;
    const float c10 = a12 * a20 - a10 * a22, c11 = a00 * a22 - a02 * a20, c12 = a02 * a10 - a00 * a12;
    const float c20 = a10 * a21 - a11 * a20, c21 = a01 * a20 - a00 * a21, c22 = a00 * a11 - a01 * a10;
    // Expands along the first row. For a scale of (2, 3, 4), c00 is 12 and det is 24, so r00
    // becomes 12 / 24 = 0.5.
    const float det = a00 * c00 + a01 * c10 + a02 * c20;
    if (det == 0.0f || !std::isfinite(det)) return false;
    const float k = 1.0f / det;
    const float r00 = c00 * k, r01 = c01 * k, r02 = c02 * k;
    const float r10 = c10 * k, r11 = c11 * k, r12 = c12 * k;
    const float r20 = c20 * k, r21 = c21 * k, r22 = c22 * k;
    const float tx = m[12], ty = m[13], tz = m[14];
    // Arguments go column by column. The last column is minus the inverted 3x3 part times the
    // translation: scale 2 with translation 10 gives -(0.5 * 10) = -5.
    out = mat4(r00, r10, r20, 0.0f, r01, r11, r21, 0.0f, r02, r12, r22, 0.0f,
               -(r00 * tx + r01 * ty + r02 * tz), -(r10 * tx + r11 * ty + r12 * tz),
               -(r20 * tx + r21 * ty + r22 * tz), 1.0f);
    // A tiny determinant can make 1 / det overflow. By then out has been written, so a caller must
    // not use it after false.
    for (float v : out.m)
        if (!std::isfinite(v)) return false;
    return true;
}

// The crossing of the ray with triangle (p0, p1, p2), edges and corners
// included: the same t as Math::ray_triangle_intersection up to rounding.
// The barycentric tests run on numerators scaled by the determinant's sign,
// so only triangles the ray crosses pay for a division.
// Forced inline: a call per face costs more than the test itself.
[[gnu::always_inline]] inline bool ray_triangle(const vec4& o, const vec4& d, const vec4& p0, const vec4& p1, const vec4& p2,
                         float& t) {
    // Edges and the ray origin are taken relative to p0, and p is the cross product d x e2. For
    // the triangle (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25, 0.25, 1) along (0, 0, -1), det
    // is 1, u and v are 0.25 and t is 1.
    const float e1x = p1.x - p0.x, e1y = p1.y - p0.y, e1z = p1.z - p0.z;
    const float e2x = p2.x - p0.x, e2y = p2.y - p0.y, e2z = p2.z - p0.z;
    const float px = d.y * e2z - d.z * e2y, py = d.z * e2x - d.x * e2z, pz = d.x * e2y - d.y * e2x;
    // Zero when the ray runs parallel to the triangle's plane or the triangle has no area.
    const float det = e1x * px + e1y * py + e1z * pz;
    const float tx = o.x - p0.x, ty = o.y - p0.y, tz = o.z - p0.z;
    const float u = tx * px + ty * py + tz * pz;
    // Negated forms reject NaN as well; a determinant of 0 passes neither branch.
    if (det > 0.0f) {
        if (!(u >= 0.0f && u <= det)) return false;
    } else if (det < 0.0f) {
        // The other winding flips the sign of det, u and v together, so triangles are hit from
        // both sides. Swapping p1 and p2 in the example gives det -1 and u -0.25, which lies
        // between -1 and 0.
        if (!(u <= 0.0f && u >= det)) return false;
    } else {
        return false;
    }
    const float qx = ty * e1z - tz * e1y, qy = tz * e1x - tx * e1z, qz = tx * e1y - ty * e1x;
    const float v = d.x * qx + d.y * qy + d.z * qz;
    // u + v against det tests the third edge; the upper bound on v alone follows from it.
    if (det > 0.0f ? !(v >= 0.0f && u + v <= det) : !(v <= 0.0f && u + v >= det)) return false;
    // t may be zero or negative for a triangle at or behind the origin; the callers reject that.
    t = (e2x * qx + e2y * qy + e2z * qz) / det;
    return std::isfinite(t);
}

// Forces w to 1 so that a matrix applies its translation whatever w was stored.
vec4 point(const vec4& p) {
    return vec4(p.x, p.y, p.z, 1.0f);
}

// face means something only when hit is true, since 0 is also a valid face. A crossing at kNoHit
// or farther does not replace best and so is not recorded.
struct ScanResult {
    float best = RayCaster::kNoHit;
    std::uint64_t face = 0;
    bool hit = false;
};

// The linear scan, one instance per face width and position layout so the
// loop carries no per-face dispatch. Faces naming a vertex past the store's
// count are skipped.
template <bool kWorld, typename Face, typename Positions>
ScanResult scan_in(const Face* faces, std::uint64_t face_count, std::uint64_t vertex_count, Positions position,
                   const vec4& origin, const vec4& direction, const mat4* world, bool first_hit_only) {
    // Local copies stay in registers across the loop.
    const vec4 o = origin, d = direction;
    ScanResult r;
    for (std::uint64_t i = 0; i < face_count; ++i) {
        const std::uint32_t i0 = faces[i].a, i1 = faces[i].b, i2 = faces[i].c;
        // Tested before any position is read. With 3 vertices, index 2 passes and index 3 skips
        // the face.
        if (std::max(std::max(i0, i1), i2) >= vertex_count) continue;
        vec4 p0 = position(i0), p1 = position(i1), p2 = position(i2);
        // World-space variant: the corners are moved instead of the ray, three matrix products per
        // face.
        if constexpr (kWorld) p0 = *world * point(p0), p1 = *world * point(p1), p2 = *world * point(p2);
        float t;
        if (!ray_triangle(o, d, p0, p1, p2, t) || !(t > 0.0f)) continue;
        // Strictly less, so the lower face index wins a tie: faces 3 and 7 both at distance 2
        // report face 3.
        if (t < r.best) r.best = t, r.face = i, r.hit = true;
        // First means first in face order, which need not be the nearest.
        if (first_hit_only) break;
    }
    return r;
}

template <typename Face, typename Positions>
ScanResult scan(const Face* faces, std::uint64_t face_count, std::uint64_t vertex_count, Positions position,
                const vec4& origin, const vec4& direction, const mat4* world, bool first_hit_only) {
    // Turns the null test on world into a template argument once, ahead of the loop.
    if (world)
        return scan_in<true>(faces, face_count, vertex_count, position, origin, direction, world, first_hit_only);
    return scan_in<false>(faces, face_count, vertex_count, position, origin, direction, world, first_hit_only);
}

// The object-space scan over positions stored as vec4s `stride` floats apart,
// four faces at a time: the same arithmetic as ray_triangle in each lane, so
// the same t. Lanes that count are then taken in face order, which keeps the
// scalar loop's ties and its first-hit rule. Groups with an index past the
// vertex count go through the scalar test face by face.
template <typename Face>
ScanResult scan_packed(const Face* faces, std::uint64_t face_count, std::uint64_t vertex_count,
                       const float* base, std::size_t stride, const vec4& o, const vec4& d, bool first_hit_only) {
    ScanResult r;
    const __m128 ox = _mm_set1_ps(o.x), oy = _mm_set1_ps(o.y), oz = _mm_set1_ps(o.z);
    const __m128 dx = _mm_set1_ps(d.x), dy = _mm_set1_ps(d.y), dz = _mm_set1_ps(d.z);
    const __m128 zero = _mm_setzero_ps();
    // The index is widened before the multiplication, so large meshes do not wrap at 32 bits.
    auto at = [base, stride](std::uint32_t i) { return base + std::size_t(i) * stride; };
    // True means the face counts as a crossing, even when it is no nearer than best; the callers
    // use that to stop in first-hit mode.
    auto scalar_face = [&](std::uint64_t i) {
        const std::uint32_t i0 = faces[i].a, i1 = faces[i].b, i2 = faces[i].c;
        if (std::max(std::max(i0, i1), i2) >= vertex_count) return false;
        const auto load = [&](std::uint32_t k) { const float* p = at(k); return vec4(p[0], p[1], p[2], 1.0f); };
        float t;
        if (!ray_triangle(o, d, load(i0), load(i1), load(i2), t) || !(t > 0.0f)) return false;
        if (t < r.best) r.best = t, r.face = i, r.hit = true;
        return true;
    };
    std::uint64_t i = 0;
    // Takes whole groups only: 10 faces make groups at 0 and 4, and faces 8 and 9 go to the tail
    // loop.
    for (; i + 4 <= face_count; i += 4) {
        std::uint32_t maxi = 0;
        for (int k = 0; k < 4; ++k)
            maxi = std::max({maxi, std::uint32_t(faces[i + k].a), std::uint32_t(faces[i + k].b),
                             std::uint32_t(faces[i + k].c)});
        // One comparison covers all twelve indices and has to precede the loads below, which read
        // memory directly.
        if (maxi >= vertex_count) {
            for (int k = 0; k < 4; ++k)
                if (scalar_face(i + k) && first_hit_only) return r;
            continue;
        }
        // Four corners are loaded as rows, unaligned since base may sit anywhere. Only after the
        // transpose do the names hold: ax has the four x values, ay the y values, az the z values,
        // and aw is left unused.
        __m128 ax = _mm_loadu_ps(at(faces[i].a)), ay = _mm_loadu_ps(at(faces[i + 1].a));
        __m128 az = _mm_loadu_ps(at(faces[i + 2].a)), aw = _mm_loadu_ps(at(faces[i + 3].a));
        _MM_TRANSPOSE4_PS(ax, ay, az, aw);
        __m128 bx = _mm_loadu_ps(at(faces[i].b)), by = _mm_loadu_ps(at(faces[i + 1].b));
        __m128 bz = _mm_loadu_ps(at(faces[i + 2].b)), bw = _mm_loadu_ps(at(faces[i + 3].b));
        _MM_TRANSPOSE4_PS(bx, by, bz, bw);
        __m128 cx = _mm_loadu_ps(at(faces[i].c)), cy = _mm_loadu_ps(at(faces[i + 1].c));
        __m128 cz = _mm_loadu_ps(at(faces[i + 2].c)), cw = _mm_loadu_ps(at(faces[i + 3].c));
        _MM_TRANSPOSE4_PS(cx, cy, cz, cw);
        const __m128 e1x = _mm_sub_ps(bx, ax), e1y = _mm_sub_ps(by, ay), e1z = _mm_sub_ps(bz, az);
        const __m128 e2x = _mm_sub_ps(cx, ax), e2y = _mm_sub_ps(cy, ay), e2z = _mm_sub_ps(cz, az);
        const __m128 px = _mm_sub_ps(_mm_mul_ps(dy, e2z), _mm_mul_ps(dz, e2y));
        const __m128 py = _mm_sub_ps(_mm_mul_ps(dz, e2x), _mm_mul_ps(dx, e2z));
        const __m128 pz = _mm_sub_ps(_mm_mul_ps(dx, e2y), _mm_mul_ps(dy, e2x));
        const __m128 det = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e1x, px), _mm_mul_ps(e1y, py)), _mm_mul_ps(e1z, pz));
        const __m128 tx = _mm_sub_ps(ox, ax), ty = _mm_sub_ps(oy, ay), tz = _mm_sub_ps(oz, az);
        const __m128 u = _mm_add_ps(_mm_add_ps(_mm_mul_ps(tx, px), _mm_mul_ps(ty, py)), _mm_mul_ps(tz, pz));
        const __m128 qx = _mm_sub_ps(_mm_mul_ps(ty, e1z), _mm_mul_ps(tz, e1y));
        const __m128 qy = _mm_sub_ps(_mm_mul_ps(tz, e1x), _mm_mul_ps(tx, e1z));
        const __m128 qz = _mm_sub_ps(_mm_mul_ps(tx, e1y), _mm_mul_ps(ty, e1x));
        const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, qx), _mm_mul_ps(dy, qy)), _mm_mul_ps(dz, qz));
        const __m128 uv = _mm_add_ps(u, v);
        // Lanes with a positive determinant. The ordered comparisons are false for NaN, which
        // matches the negated tests in ray_triangle.
        const __m128 front = _mm_and_ps(
            _mm_cmpgt_ps(det, zero),
            _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(u, zero), _mm_cmple_ps(u, det)),
                       _mm_and_ps(_mm_cmpge_ps(v, zero), _mm_cmple_ps(uv, det))));
        const __m128 back = _mm_and_ps(
            _mm_cmplt_ps(det, zero),
            _mm_and_ps(_mm_and_ps(_mm_cmple_ps(u, zero), _mm_cmpge_ps(u, det)),
                       _mm_and_ps(_mm_cmple_ps(v, zero), _mm_cmpge_ps(uv, det))));
        // Bit k stands for face i + k, so a mask of binary 0101 means faces i and i + 2 are
        // crossed.
        const int crossed = _mm_movemask_ps(_mm_or_ps(front, back));
        if (!crossed) continue;
        const __m128 tnum =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(e2x, qx), _mm_mul_ps(e2y, qy)), _mm_mul_ps(e2z, qz));
        alignas(16) float t[4];
        // A lane whose det is 0 yields infinity or NaN here, but its crossed bit is clear and its
        // value is skipped below.
        _mm_store_ps(t, _mm_div_ps(tnum, det));
        for (int k = 0; k < 4; ++k) {
            if (!(crossed & (1 << k)) || !std::isfinite(t[k]) || !(t[k] > 0.0f)) continue;
            if (t[k] < r.best) r.best = t[k], r.face = i + k, r.hit = true;
            if (first_hit_only) return r;
        }
    }
    // The last zero to three faces, with the same rules as the lanes.
    for (; i < face_count; ++i)
        if (scalar_face(i) && first_hit_only) return r;
    return r;
}

template <typename Face>
ScanResult scan_faces(GeometryCore* data, const Face* faces, const vec4& origin, const vec4& direction,
                      const mat4* world, bool first_hit_only) {
    // Positions come from the interleaved vertices if there are any, else from attribute array 0
    // if it holds vec4s, else from a call per corner. The packed scan serves only the first two
    // and only in object space; it cannot apply a world matrix.
    const std::uint64_t nf = data->get_num_faces(), nv = data->get_num_vertices();
    if (data->has_interleaved_vertices()) {
        const auto* v = static_cast<const Vertex*>(data->get_vertex_ptr());
        // The stride counts floats, not bytes, because the scan steps a float pointer.
        if (!world)
            return scan_packed(faces, nf, nv, &v->position.x, sizeof(Vertex) / sizeof(float), origin, direction,
                               first_hit_only);
        return scan(faces, nf, nv, [v](std::uint32_t i) -> const vec4& { return v[i].position; }, origin, direction, world,
                    first_hit_only);
    }
    const VertexAttribArray* a = data->get_vertex_attrib_array(0);
    // The scans check indices only against nv, so an array with fewer elements than that would be
    // read past its end.
    if (a && a->get_element_dim() == 4 && a->get_num_elements() >= nv) {
        const vec4* v = a->get_data_vec4_ptr();
        if (!world) return scan_packed(faces, nf, nv, &v->x, 4, origin, direction, first_hit_only);
        return scan(faces, nf, nv, [v](std::uint32_t i) -> const vec4& { return v[i]; }, origin, direction, world,
                    first_hit_only);
    }
    return scan(faces, nf, nv, [data](std::uint32_t i) { return data->get_position_4f(i); }, origin,
                direction, world, first_hit_only);
}

} // namespace

bool RayCaster::get_ray(Camera* camera, int x, int y, Ray& ray) {
    if (!camera) return false;
    const Viewport vp = camera->get_viewport();
    // Integer halves: a width of 801 gives 400, and a width of 1 gives 0, which would divide by
    // zero below.
    const int hw_i = vp.width / 2, hh_i = vp.height / 2;
    if (hw_i <= 0 || hh_i <= 0) {
        LogMgr::get().tracef_error("RayCaster: get_ray() - viewport %d x %d is too small.", vp.width, vp.height);
        return false;
    }
    const float hw = static_cast<float>(hw_i), hh = static_cast<float>(hh_i);
    // Maps the pixel to -1..1 with y up. In an 800 x 600 viewport at (0, 0), pixel (400, 150)
    // gives nx = 0 and ny = 1 - 150 / 300 = 0.5.
    const float nx = static_cast<float>(x - vp.x) / hw - 1.0f;
    const float ny = 1.0f - static_cast<float>(y - vp.y) / hh;
    const float a = camera->get_aspect(), t = camera->get_tanfovdiv2();
    const float n = camera->get_znear(), f = camera->get_zfar();
    const mat4 w = camera->get_inv_view_matrix();
    // At distance n the view is t * n high and a * t * n wide from its centre, and the camera
    // looks down -z. The ray starts on the near plane, so geometry in front of that plane is not
    // picked.
    const vec4 near_point = w * vec4(nx * a * t * n, ny * t * n, -n, 1.0f);
    const vec4 far_point = w * vec4(nx * a * t * f, ny * t * f, -f, 1.0f);
    vec4 direction = far_point - near_point;
    // Unit length makes the distances of a later cast world units.
    direction.normalize();
    ray = Ray(near_point, direction);
    return true;
}

bool RayCaster::get_ray_ortho_cam(Camera* camera, int x, int y, Ray& ray) {
    if (!camera) return false;
    const Viewport vp = camera->get_viewport();
    if (vp.width <= 0 || vp.height <= 0) {
        LogMgr::get().tracef_error("RayCaster: get_ray_ortho_cam() - viewport %d x %d is empty.", vp.width,
                                   vp.height);
        return false;
    }
    // Divides by the full size, so even a one-pixel viewport works, unlike in get_ray. For a width
    // of 800, x = 200 gives -0.5.
    const float nx = 2.0f * static_cast<float>(x - vp.x) / static_cast<float>(vp.width) - 1.0f;
    const float ny = 1.0f - 2.0f * static_cast<float>(y - vp.y) / static_cast<float>(vp.height);
    // The pixel on the near plane in view space, then through the whole
    // camera transform: a moved or turned overlay camera picks where it looks.
    vec4 p = camera->get_inv_projection_matrix() * vec4(nx, ny, -1.0f, 1.0f);
    if (p.w != 0.0f && std::isfinite(p.w)) p = vec4(p.x / p.w, p.y / p.w, p.z / p.w, 1.0f);
    const mat4 w = camera->get_inv_view_matrix();
    // A w of 0 keeps the camera's position out of the direction, which is the same for each pixel;
    // only the origin changes.
    vec4 direction = w * vec4(0.0f, 0.0f, -1.0f, 0.0f);
    direction.normalize();
    ray = Ray(w * vec4(p.x, p.y, p.z, 1.0f), vec4(direction.x, direction.y, direction.z, 0.0f));
    return true;
}

bool RayCaster::cast_ray_object(const Ray& ray, Object* object, RayObjectIntersection& record) {
    return cast_ray_object_v2(ray, object, record, true);
}

bool RayCaster::cast_ray_object_v2(const Ray& ray, Object* object, RayObjectIntersection& record,
                                   bool use_sphere) {
    // The type test has to come before the static_cast to Mesh below.
    if (!object || !object->is_type_of(NODE_TYPE_MESH)) return false;
    return _cast_ray_mesh_v2(ray, static_cast<Mesh*>(object), record, use_sphere);
}

bool RayCaster::_cast_ray_mesh(const Ray& ray, Mesh* mesh, RayObjectIntersection& record) {
    return _cast_ray_mesh_v2(ray, mesh, record, true);
}

// Returns before the sphere test leave the record untouched, so callers should go by the return
// value.
bool RayCaster::_cast_ray_mesh_v2(const Ray& ray, Mesh* mesh, RayObjectIntersection& record, bool use_sphere) {
    if (!mesh) return false;
    MeshData* data = mesh->get_mesh_data();
    if (!data || data->get_num_vertices() == 0 || data->get_num_faces() == 0) return false;
    // Exactly one of the two pointers is asked for, by face width; a type other than 32 is read as
    // 16-bit.
    const FaceU32* faces32 = data->get_face_type() == 32 ? data->get_faces_u32() : nullptr;
    const FaceU16* faces16 = data->get_face_type() == 32 ? nullptr : data->get_faces_u16();
    if (data->is_raw_index_mode() || (!faces32 && !faces16)) {
        LogMgr::get().tracef_error("RayCaster: mesh %d keeps a raw index list, not triangles to cast against.",
                                   mesh->get_id());
        return false;
    }
    // Tested in world space, before the inverse is computed. A miss clears only intersected;
    // distance and face_index keep their earlier values.
    if (use_sphere && !Math::check_ray_sphere_intersection(ray.origin, ray.direction,
                                                           mesh->get_absolute_bounding_volume_center(),
                                                           mesh->get_absolute_bounding_sphere_radius())) {
        record.intersected = false;
        return false;
    }
    const mat4 a = mesh->get_absolute_transform();
    mat4 inverse;
    const bool object_space = invert_affine(a, inverse);
    const vec4 origin = object_space ? inverse * point(ray.origin) : ray.origin;
    vec4 direction = ray.direction;
    direction.w = 0.0f;
    // The mapped direction is deliberately not normalized. With an object scaled by 2, a world hit
    // at distance 6 is 3 units away locally along a direction of length 0.5, and t is still 6.
    if (object_space) direction = inverse * direction;

    record.face_index = 0;
    // A null world tells the scans that the ray is already in object space.
    const mat4* world = object_space ? nullptr : &a;
    const ScanResult r = faces32 ? scan_faces(data, faces32, origin, direction, world, record.first_hit_only)
                                 : scan_faces(data, faces16, origin, direction, world, record.first_hit_only);
    const float best = r.best;
    const bool hit = r.hit;
    if (hit) record.face_index = r.face;
    // Written on a miss too, then holding kNoHit, while mesh and hit_point keep what an earlier
    // cast left there.
    record.distance = best;
    record.intersected = hit;
    if (hit) {
        record.mesh = mesh;
        // Uses the world ray with the t found in object space, which is valid because t is the
        // same in both. hit_point.w is not written.
        record.hit_point.x = ray.origin.x + best * ray.direction.x;
        record.hit_point.y = ray.origin.y + best * ray.direction.y;
        record.hit_point.z = ray.origin.z + best * ray.direction.z;
    }
    return hit;
}

bool RayCaster::project_object_position_into_viewport(Camera* camera, Object* object, vec4& out) {
    if (!camera || !object) return false;
    // The absolute transform places the object already: its own position would add the translation twice.
    const mat4 m = camera->get_projection_matrix() * camera->get_view_matrix() * object->get_absolute_transform();
    const Viewport vp = camera->get_viewport();
    return Math::project_3d_to_2d(m, vec4i(vp.x, vp.y, vp.width, vp.height), vec4(0.0f, 0.0f, 0.0f, 1.0f), out);
}

// The same projection with the caller's own matrices, and for a given model-space position instead
// of the object's origin.
bool RayCaster::project_object_position_into_viewport_v2(const mat4& projection, const mat4& view,
                                                         const Viewport& viewport, const mat4& model,
                                                         const vec4& position, vec4& out) {
    return Math::project_3d_to_2d(projection * view * model,
                                  vec4i(viewport.x, viewport.y, viewport.width, viewport.height), position, out);
}

} // namespace qvk
