#pragma once
// Picking: the world-space ray under a pixel of a camera's viewport, the
// nearest (or first) triangle of a mesh that a ray meets, and an object's
// position projected into viewport pixels.
//
// A mesh is cast with the ray moved into the object's space once (distances
// along an affinely mapped ray do not change), so the scan is a plain loop
// over the stored positions; a transform that cannot be inverted falls back
// to moving every corner into world space. The scan is linear on purpose:
// the caller's mesh may change between casts and nothing is cached.
#include "qvk/api.h"
#include "qvk/math/mat4.h"
#include "qvk/math/ray.h"
#include "qvk/math/vec.h"

#include <cstdint>

namespace qvk {

class Camera;
class Mesh;
class Object;
class Viewport;

struct QVK_API RayObjectIntersection {
    Mesh* mesh = nullptr;
    vec4 hit_point = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    // In units of the ray direction's length; 1e13 after a scan without a hit.
    float distance = 0.0f;
    std::uint64_t face_index = 0;
    bool first_hit_only = false;
    bool intersected = false;
};

class QVK_API RayCaster {
public:
    static constexpr float kNoHit = 1e13f;

    RayCaster() = default;

    // Pixel rows grow downwards from the viewport's top edge. False for a null
    // camera or a viewport too small to halve (perspective) or empty.
    bool get_ray(Camera* camera, int x, int y, Ray& ray);
    bool get_ray_ortho_cam(Camera* camera, int x, int y, Ray& ray);

    bool cast_ray_object(const Ray& ray, Object* object, RayObjectIntersection& record);
    bool cast_ray_object_v2(const Ray& ray, Object* object, RayObjectIntersection& record, bool use_sphere);
    bool _cast_ray_mesh(const Ray& ray, Mesh* mesh, RayObjectIntersection& record);
    bool _cast_ray_mesh_v2(const Ray& ray, Mesh* mesh, RayObjectIntersection& record, bool use_sphere);

    // The object's origin in viewport pixels (x, y) and depth 0..1 (z); out.w
    // untouched. False when the point lies in the eye's plane (w = 0).
    bool project_object_position_into_viewport(Camera* camera, Object* object, vec4& out);
    bool project_object_position_into_viewport_v2(const mat4& projection, const mat4& view,
                                                  const Viewport& viewport, const mat4& model,
                                                  const vec4& position, vec4& out);
};

} // namespace qvk
