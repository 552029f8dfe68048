#pragma once
// A viewpoint: a projection (perspective, orthographic or Vulkan-style), an
// eye position and an orientation from which the view matrix is built, a
// reflection, a viewport and a frustum. The matrices are rebuilt lazily and
// their inverses and product cached; every setter marks what it changes, so a
// getter never answers a matrix older than the camera's state.
//
// The view is built from the eye and the orientation kept here, not from the
// tripod; the tripod mirrors them so the camera can be placed in a scene like
// any object. Angles are in degrees.
#include "qvk/api.h"
#include "qvk/gpu/texture_data.h"
#include "qvk/math/bounding_volume.h"
#include "qvk/math/frustum.h"
#include "qvk/math/mat4.h"
#include "qvk/math/quat.h"
#include "qvk/math/vec.h"
#include "qvk/scene/object.h"
#include "qvk/scene/viewport.h"

namespace qvk {

class Renderer;

class QVK_API Camera : public Object {
public:
    Camera();
    ~Camera() override;
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // --- projection
    void build_projection_persp(float fov, float aspect, float znear, float zfar, bool right_handed);
    void build_projection_persp_v2(float fov, bool fov_is_vertical, float aspect, float znear, float zfar,
                                   bool right_handed);
    // The recorded field of view is the second angle.
    void build_projection_persp_v3(float fov1, float fov2, float aspect, float znear, float zfar,
                                   bool right_handed);
    void build_projection_persp_vk(float fov, float aspect, float znear, float zfar);
    // The bounds are not recorded: a later set_fov makes the camera perspective again.
    void build_projection_ortho(float left, float right, float bottom, float top, float znear, float zfar,
                                bool right_handed);
    void set_fov(float fov);
    void set_aspect(float aspect);
    void set_znear(float znear);
    void set_zfar(float zfar);
    // Stops the automatic rebuild until set_fov, set_aspect, set_znear or set_zfar.
    void set_projection_matrix(const mat4& m);
    // True when the projection was rebuilt from the recorded parameters.
    bool update_projection_matrix();
    mat4 get_projection_matrix();
    mat4* get_projection_matrix_ptr();
    float* get_projection_matrix_float_ptr();
    mat4 get_inv_projection_matrix();
    float get_fov() const { return fov_; }
    float get_tanfovdiv2() const { return tan_half_fov_; }
    float get_aspect() const { return aspect_; }
    float get_znear() const { return znear_; }
    float get_zfar() const { return zfar_; }
    void set_proj_rh_state(bool right_handed);
    bool is_perspective_projection() const { return perspective_; }
    bool is_ortho_projection() const { return !perspective_; }

    // --- view
    void set_position(const vec4& p);
    void set_position(float x, float y, float z) { set_position(vec4(x, y, z, 1.0f)); }
    vec4 get_position() const { return eye_; }
    // w = 1: a point to look at; w = 0: a direction; any other w only records it.
    void set_lookat(const vec4& v);
    void set_lookat(float x, float y, float z, float w) { set_lookat(vec4(x, y, z, w)); }
    vec4 get_lookat() const { return lookat_; }
    void update_direction(const vec4& direction);
    // Also the fixed yaw axis; the orientation stays.
    void set_up(const vec4& up);
    vec4 get_up() const { return up_; }
    void set_view_params(const vec4& eye, const vec4& lookat, const vec4& up, bool right_handed);
    void set_orientation(const quat& q);
    // False (nothing changed) for a value outside the six faces.
    bool set_orientation_cubemap(CUBEMAP_FACE face);
    // The matrix stays in use; eye and orientation are taken from it.
    void set_view_matrix(const mat4& m);
    bool update_view_matrix();
    bool update_view_matrix_v2();
    mat4 get_view_matrix();
    mat4* get_view_matrix_ptr();
    float* get_view_matrix_float_ptr();
    mat4 get_inv_view_matrix();
    mat4 get_view_projection_matrix();
    void set_view_rh_state(bool right_handed) { view_right_handed_ = right_handed; }
    bool get_view_rh_state() const { return view_right_handed_; }
    quat get_orientation() const { return orientation_; }
    void get_orientation_matrix(mat4& out) const;
    vec4 get_view_vector() const;
    vec4 get_up_vector() const;

    // --- reflection (multiplied into the view)
    void set_reflection_matrix(const mat4& m);
    void set_reflection_matrix(const vec4& point, const vec4& normal);
    void set_reflection_matrix(const vec4& plane);
    mat4 get_reflection_matrix() const { return reflection_; }

    // --- movement and rotation
    void move_along_view(float distance);
    void move_along_view_xz(float distance);
    void strafe_h(float distance, bool move_lookat);
    void strafe_v(float distance, bool move_lookat);
    void rotate(const quat& q);
    void rotate(float angle, const vec4& axis);
    // Each turns the current orientation by the angle and records it.
    void set_yaw(float angle);
    void set_pitch(float angle);
    void set_roll(float angle);
    void rotate_view(float pitch, float yaw);
    void set_pitch_angle_limits(float upper, float lower);
    void set_rotate_around_fixed_yaw_axis(bool enabled) { fixed_yaw_ = enabled; }
    bool get_rotate_around_fixed_yaw_axis() const { return fixed_yaw_; }
    float get_pitch() const { return pitch_; }
    float get_yaw() const { return yaw_; }
    float get_roll() const { return roll_; }
    void init_rotate_position_around_point(float pitch, float yaw, int mouse_a, int mouse_b);
    // Orbits the point: the orientation comes from the accumulated angles and
    // the eye stays at its distance from the point, behind it along the view.
    void rotate_position_around_point_by_mouse(const vec4& point, int mouse_a, int mouse_b, float speed);

    // --- rendering state
    void bind(Renderer* renderer, bool viewport, bool scissor, bool projection, bool view, bool load_fixed);
    void set_viewport(int x, int y, int width, int height) { viewport_.set(x, y, width, height); }
    void set_viewport(const Viewport& v) { viewport_.set(v.x, v.y, v.width, v.height); }
    Viewport get_viewport() const { return viewport_; }
    Viewport* get_viewport_ptr() { return &viewport_; }

    // --- frustum (all six planes)
    void frustum_update(const mat4* projection, const mat4* view);
    bool frustum_check_point(const vec3& p) const { return frustum_.check_point(p, false); }
    bool frustum_check_point(const vec4& p) const { return frustum_.check_point(p, false); }
    bool frustum_check_point(float x, float y, float z) const { return frustum_.check_point(x, y, z, false); }
    bool frustum_check_sphere(const BoundingVolume& bv) const { return frustum_.check_sphere(bv, false); }
    bool frustum_check_sphere(const vec4& center, float radius) const {
        return frustum_.check_sphere(center, radius, false);
    }
    bool frustum_check_aa_box(const BoundingVolume& bv) const {
        return frustum_.check_axis_aligned_box(bv, false);
    }
    const Frustum& get_frustum() const { return frustum_; }

private:
    void set_perspective_state(float fov, float aspect, float znear, float zfar, bool right_handed);
    void projection_changed();
    void view_changed();
    void turn(float angle, const vec4& axis);
    void place_eye(const vec4& eye);
    void orient(const quat& q);

    Viewport viewport_;
    float fov_ = 60.0f;
    float tan_half_fov_;
    float aspect_ = 16.0f / 9.0f;
    float znear_ = 1.0f;
    float zfar_ = 1000.0f;
    bool perspective_ = true;
    bool rebuild_projection_ = true;
    mat4 projection_;
    bool projection_right_handed_ = true;
    mat4 view_;
    mat4 reflection_;
    mat4 inv_view_;
    mat4 inv_projection_;
    bool view_right_handed_ = true;
    mat4 view_projection_;
    bool view_projection_stale_ = true;
    bool fixed_yaw_ = true;
    vec4 fixed_yaw_axis_{0.0f, 1.0f, 0.0f, 1.0f};
    quat orientation_;
    float pitch_ = 0.0f, yaw_ = 0.0f, roll_ = 0.0f;
    float orbit_yaw_ = 0.0f, orbit_pitch_ = 0.0f;
    int last_mouse_[2] = {0, 0};
    float pitch_upper_ = 80.0f, pitch_lower_ = -80.0f;
    vec4 eye_{0.0f, 0.0f, 10.0f, 1.0f};
    vec4 lookat_{0.0f, 0.0f, 0.0f, 1.0f};
    vec4 up_{0.0f, 1.0f, 0.0f, 0.0f};
    bool view_stale_ = true;
    bool inv_view_stale_ = true;
    bool inv_projection_stale_ = true;
    Frustum frustum_;
};

} // namespace qvk
