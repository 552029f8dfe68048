#include "qvk/scene/ray_caster.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/vertex.h"
#include "qvk/math/math.h"
#include "qvk/scene/camera.h"
#include "qvk/scene/geometry_core_kinds.h"
#include "qvk/scene/mesh.h"
#include "qvk/scene/viewport.h"

#include <cmath>

namespace qvk {

namespace {

// The inverse of an affine transform, or false when the matrix is singular or
// projective: then distances along the mapped ray would not be those along
// the world ray.
bool invert_affine(const mat4& a, mat4& out) {
    const float* m = a.m;
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f) return false;
    // Column-major: element (row r, column c) at m[c * 4 + r].
    const float a00 = m[0], a10 = m[1], a20 = m[2];
    const float a01 = m[4], a11 = m[5], a21 = m[6];
    const float a02 = m[8], a12 = m[9], a22 = m[10];
    const float c00 = a11 * a22 - a12 * a21, c01 = a02 * a21 - a01 * a22, c02 = a01 * a12 - a02 * a11;
    const float c10 = a12 * a20 - a10 * a22, c11 = a00 * a22 - a02 * a20, c12 = a02 * a10 - a00 * a12;
    const float c20 = a10 * a21 - a11 * a20, c21 = a01 * a20 - a00 * a21, c22 = a00 * a11 - a01 * a10;
    const float det = a00 * c00 + a01 * c10 + a02 * c20;
    if (det == 0.0f || !std::isfinite(det)) return false;
    const float k = 1.0f / det;
    const float r00 = c00 * k, r01 = c01 * k, r02 = c02 * k;
    const float r10 = c10 * k, r11 = c11 * k, r12 = c12 * k;
    const float r20 = c20 * k, r21 = c21 * k, r22 = c22 * k;
    const float tx = m[12], ty = m[13], tz = m[14];
    out = mat4(r00, r10, r20, 0.0f, r01, r11, r21, 0.0f, r02, r12, r22, 0.0f,
               -(r00 * tx + r01 * ty + r02 * tz), -(r10 * tx + r11 * ty + r12 * tz),
               -(r20 * tx + r21 * ty + r22 * tz), 1.0f);
    for (float v : out.m)
        if (!std::isfinite(v)) return false;
    return true;
}

// The crossing of the ray with triangle (p0, p1, p2), edges and corners
// included: the same t as Math::ray_triangle_intersection up to rounding, with
// early exits, since the scan runs it once per face.
inline bool ray_triangle(const vec4& o, const vec4& d, const vec4& p0, const vec4& p1, const vec4& p2,
                         float& t) {
    const float e1x = p1.x - p0.x, e1y = p1.y - p0.y, e1z = p1.z - p0.z;
    const float e2x = p2.x - p0.x, e2y = p2.y - p0.y, e2z = p2.z - p0.z;
    const float px = d.y * e2z - d.z * e2y, py = d.z * e2x - d.x * e2z, pz = d.x * e2y - d.y * e2x;
    const float det = e1x * px + e1y * py + e1z * pz;
    if (det == 0.0f || !std::isfinite(det)) return false;
    const float inv = 1.0f / det;
    const float tx = o.x - p0.x, ty = o.y - p0.y, tz = o.z - p0.z;
    const float u = (tx * px + ty * py + tz * pz) * inv;
    if (!(u >= 0.0f && u <= 1.0f)) return false;
    const float qx = ty * e1z - tz * e1y, qy = tz * e1x - tx * e1z, qz = tx * e1y - ty * e1x;
    const float v = (d.x * qx + d.y * qy + d.z * qz) * inv;
    if (!(v >= 0.0f && u + v <= 1.0f)) return false;
    t = (e2x * qx + e2y * qy + e2z * qz) * inv;
    return true;
}

vec4 point(const vec4& p) {
    return vec4(p.x, p.y, p.z, 1.0f);
}

// The corners of face i, or false for a face the store cannot name.
struct FaceReader {
    GeometryCore* data;
    const FaceU32* faces32;
    const FaceU16* faces16;

    bool indices(std::uint64_t i, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) const {
        if (faces32) {
            a = faces32[i].a, b = faces32[i].b, c = faces32[i].c;
        } else {
            a = faces16[i].a, b = faces16[i].b, c = faces16[i].c;
        }
        const std::uint64_t n = data->get_num_vertices();
        return a < n && b < n && c < n;
    }
};

// Positions straight from the store where its layout allows, else through its getter.
struct PositionReader {
    GeometryCore* data;
    const Vertex* interleaved;
    const vec4* separate;

    vec4 operator()(std::uint32_t i) const {
        if (interleaved) return point(interleaved[i].position);
        if (separate) return point(separate[i]);
        return point(data->get_position_4f(i));
    }
};

} // namespace

bool RayCaster::get_ray(Camera* camera, int x, int y, Ray& ray) {
    if (!camera) return false;
    const Viewport vp = camera->get_viewport();
    const int hw_i = vp.width / 2, hh_i = vp.height / 2;
    if (hw_i <= 0 || hh_i <= 0) {
        LogMgr::get().tracef_error("RayCaster: get_ray() - viewport %d x %d is too small.", vp.width, vp.height);
        return false;
    }
    const float hw = static_cast<float>(hw_i), hh = static_cast<float>(hh_i);
    const float nx = static_cast<float>(x - vp.x) / hw - 1.0f;
    const float ny = 1.0f - static_cast<float>(y - vp.y) / hh;
    const float a = camera->get_aspect(), t = camera->get_tanfovdiv2();
    const float n = camera->get_znear(), f = camera->get_zfar();
    const mat4 w = camera->get_inv_view_matrix();
    const vec4 near_point = w * vec4(nx * a * t * n, ny * t * n, -n, 1.0f);
    const vec4 far_point = w * vec4(nx * a * t * f, ny * t * f, -f, 1.0f);
    vec4 direction = far_point - near_point;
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
    const float nx = 2.0f * static_cast<float>(x - vp.x) / static_cast<float>(vp.width) - 1.0f;
    const float ny = 1.0f - 2.0f * static_cast<float>(y - vp.y) / static_cast<float>(vp.height);
    // The pixel on the near plane in view space, then through the whole
    // camera transform: a moved or turned overlay camera picks where it looks.
    vec4 p = camera->get_inv_projection_matrix() * vec4(nx, ny, -1.0f, 1.0f);
    if (p.w != 0.0f && std::isfinite(p.w)) p = vec4(p.x / p.w, p.y / p.w, p.z / p.w, 1.0f);
    const mat4 w = camera->get_inv_view_matrix();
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
    if (!object || !object->is_type_of(NODE_TYPE_MESH)) return false;
    return _cast_ray_mesh_v2(ray, static_cast<Mesh*>(object), record, use_sphere);
}

bool RayCaster::_cast_ray_mesh(const Ray& ray, Mesh* mesh, RayObjectIntersection& record) {
    return _cast_ray_mesh_v2(ray, mesh, record, true);
}

bool RayCaster::_cast_ray_mesh_v2(const Ray& ray, Mesh* mesh, RayObjectIntersection& record, bool use_sphere) {
    if (!mesh) return false;
    MeshData* data = mesh->get_mesh_data();
    if (!data || data->get_num_vertices() == 0 || data->get_num_faces() == 0) return false;
    const FaceReader faces{data, data->get_face_type() == 32 ? data->get_faces_u32() : nullptr,
                           data->get_face_type() == 32 ? nullptr : data->get_faces_u16()};
    if (data->is_raw_index_mode() || (!faces.faces32 && !faces.faces16)) {
        LogMgr::get().tracef_error("RayCaster: mesh %d keeps a raw index list, not triangles to cast against.",
                                   mesh->get_id());
        return false;
    }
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
    if (object_space) direction = inverse * direction;

    const bool separate = data->has_separate_vertex_arrays() && !data->has_interleaved_vertices();
    const VertexAttribArray* positions = separate ? data->get_vertex_attrib_array(0) : nullptr;
    const PositionReader position{
        data, data->has_interleaved_vertices() ? static_cast<const Vertex*>(data->get_vertex_ptr()) : nullptr,
        positions && positions->get_element_dim() == 4 && positions->get_num_elements() >= data->get_num_vertices()
            ? positions->get_data_vec4_ptr()
            : nullptr};

    float best = kNoHit;
    bool hit = false;
    record.face_index = 0;
    const std::uint64_t face_count = data->get_num_faces();
    for (std::uint64_t i = 0; i < face_count; ++i) {
        std::uint32_t i0, i1, i2;
        if (!faces.indices(i, i0, i1, i2)) continue;
        vec4 p0 = position(i0), p1 = position(i1), p2 = position(i2);
        if (!object_space) p0 = a * p0, p1 = a * p1, p2 = a * p2;
        float t = 0.0f;
        if (!ray_triangle(origin, direction, p0, p1, p2, t) || !(t > 0.0f)) continue;
        if (t < best) best = t, record.face_index = i, hit = true;
        if (record.first_hit_only) break;
    }
    record.distance = best;
    record.intersected = hit;
    if (hit) {
        record.mesh = mesh;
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

bool RayCaster::project_object_position_into_viewport_v2(const mat4& projection, const mat4& view,
                                                         const Viewport& viewport, const mat4& model,
                                                         const vec4& position, vec4& out) {
    return Math::project_3d_to_2d(projection * view * model,
                                  vec4i(viewport.x, viewport.y, viewport.width, viewport.height), position, out);
}

} // namespace qvk
