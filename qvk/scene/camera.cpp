/*
 * Derives view, projection, inverse and combined matrices from an eye position, an orientation
 * quaternion and a set of projection parameters. Setters mostly store state and raise flags; the
 * matrix getters, bind and frustum_update first bring the matrices they need up to date. Look-at,
 * movement and rotation calls all end in a new eye or a new quaternion, which place_eye and orient
 * also pass on to the Object base. The camera looks along its own negative Z axis. A look-at point
 * is turned into a direction from the eye of that moment, so the eye has to be placed before it.
 */
#include "qvk/scene/camera.h"

#include "qvk/core/log_mgr.h"
#include "qvk/gpu/renderer.h"

#include <cmath>

namespace qvk {

namespace {

// The right-handed perspective builders take a small epsilon against a far
// plane that would make the matrix singular.
constexpr float PERSPECTIVE_EPSILON = 0.00001f;

vec4 xyz(float x, float y, float z, float w) {
    return vec4(x, y, z, w);
}

// vec4's operators mix the w rules of points and directions; the camera
// spells out what it means.
vec4 offset_point(const vec4& p, const vec4& d, float k = 1.0f) {
    // The result is a point with w 1, whatever w the inputs carry: p (1, 2, 3), d (0, 0, -1) and k
    // 2 give (1, 2, 1).
    return vec4(p.x + k * d.x, p.y + k * d.y, p.z + k * d.z, 1.0f);
}

// Works on a copy, so the argument keeps its length. update_direction tests the result for zero
// length, which needs normalize to leave a zero vector at zero.
vec4 unit(const vec4& v) {
    vec4 r = v;
    r.normalize();
    return r;
}

// Directions carry w 0, which makes set_lookat take them as directions and not as points.
struct CubeFace {
    vec4 direction;
    vec4 up;
};

// Indexed by CUBEMAP_FACE: the usual cube-map faces, looking out of the centre.
constexpr CubeFace CUBE_FACES[TEXTURE_CUBEMAP_NUM_FACES] = {
    {{1, 0, 0, 0}, {0, -1, 0, 0}},  {{-1, 0, 0, 0}, {0, -1, 0, 0}}, {{0, 1, 0, 0}, {0, 0, 1, 0}},
    {{0, -1, 0, 0}, {0, 0, -1, 0}}, {{0, 0, 1, 0}, {0, -1, 0, 0}},  {{0, 0, -1, 0}, {0, -1, 0, 0}},
};

} // namespace

// The starting tangent is that of half a 60 degree field, tan 30 = 0.577. Afterwards set_fov and
// set_perspective_state renew it together with fov_.
Camera::Camera() : tan_half_fov_(std::tan(60.0f * 0.5f * DEG_TO_RAD)) {
    set_type(NODE_TYPE_CAMERA);
}

Camera::~Camera() = default;

// --- projection ----------------------------------------------------------------------------------

void Camera::projection_changed() {
    // Called once projection_ holds its new matrix. Clearing the flag cancels a pending rebuild,
    // which would otherwise overwrite that matrix at the next getter.
    rebuild_projection_ = false;
    inv_projection_stale_ = true;
    view_projection_stale_ = true;
}

namespace {

// The builders leave the identity for these; the host hears why.
void warn_if_degenerate(float fov, float aspect, float znear, float zfar) {
    // The test is phrased for good values so that a NaN falls through to the warning: both
    // comparisons are false for a NaN fov, while the other values need isfinite. A field of 180 is
    // excluded because the tangent of its half, 90 degrees, has no finite value.
    const bool fov_ok = fov > 0.0f && fov < 180.0f;
    if (fov_ok && aspect != 0.0f && znear != zfar && std::isfinite(aspect) && std::isfinite(znear) &&
        std::isfinite(zfar))
        return;
    LogMgr::get().tracef_warning(
        "Camera - degenerate projection (fov %g, aspect %g, near %g, far %g): identity used.",
        static_cast<double>(fov), static_cast<double>(aspect), static_cast<double>(znear),
        static_cast<double>(zfar));
}

} // namespace

// Records the parameters that belong to a matrix the caller has already built, so that a later
// change of one of them can rebuild from the full set. It therefore ends in projection_changed and
// does not ask for a rebuild.
void Camera::set_perspective_state(float fov, float aspect, float znear, float zfar, bool right_handed) {
    warn_if_degenerate(fov, aspect, znear, zfar);
    fov_ = fov;
    tan_half_fov_ = std::tan(fov * 0.5f * DEG_TO_RAD);
    aspect_ = aspect;
    znear_ = znear;
    zfar_ = zfar;
    projection_right_handed_ = right_handed;
    perspective_ = true;
    projection_changed();
}

void Camera::build_projection_persp(float fov, float aspect, float znear, float zfar, bool right_handed) {
    if (right_handed)
        projection_.buildRHPerspectiveProjectionMatrix(fov, aspect, znear, zfar, PERSPECTIVE_EPSILON);
    else
        projection_.buildLHPerspectiveProjectionMatrix(fov, aspect, znear, zfar);
    set_perspective_state(fov, aspect, znear, zfar, right_handed);
}

void Camera::build_projection_persp_v2(float fov, bool fov_is_vertical, float aspect, float znear, float zfar,
                                       bool right_handed) {
    if (right_handed)
        projection_.buildRHPerspectiveProjectionMatrix_v2(fov, fov_is_vertical, aspect, znear, zfar,
                                                          PERSPECTIVE_EPSILON);
    else
        projection_.buildLHPerspectiveProjectionMatrix(fov, aspect, znear, zfar);
    set_perspective_state(fov, aspect, znear, zfar, right_handed);
}

void Camera::build_projection_persp_v3(float fov1, float fov2, float aspect, float znear, float zfar,
                                       bool right_handed) {
    if (right_handed)
        projection_.buildRHTwoFovPerspectiveProjectionMatrix(fov1, fov2, aspect, znear, zfar,
                                                             PERSPECTIVE_EPSILON);
    else
        projection_.buildLHPerspectiveProjectionMatrix(fov2, aspect, znear, zfar);
    // Of the two fields of view, fov2 is the one kept as fov_.
    set_perspective_state(fov2, aspect, znear, zfar, right_handed);
}

void Camera::build_projection_persp_vk(float fov, float aspect, float znear, float zfar) {
    projection_.buildPerspectiveProjectionMatrixVK(fov, aspect, znear, zfar);
    // Recorded as left-handed, so a rebuild after set_fov or a similar setter takes the
    // left-handed builder.
    set_perspective_state(fov, aspect, znear, zfar, false);
}

void Camera::build_projection_ortho(float left, float right, float bottom, float top, float znear, float zfar,
                                    bool right_handed) {
    if (right_handed)
        projection_.buildRHOrthographicProjectionMatrix(left, right, bottom, top, znear, zfar);
    else
        projection_.buildLHOrthographicProjectionMatrix(left, right, bottom, top, znear, zfar);
    projection_right_handed_ = right_handed;
    // The orthographic bounds are not stored, so this matrix cannot be rebuilt later; the cleared
    // flag keeps update_projection_matrix away from it.
    perspective_ = false;
    projection_changed();
}

void Camera::set_fov(float fov) {
    fov_ = fov;
    tan_half_fov_ = std::tan(fov * 0.5f * DEG_TO_RAD);
    // The matrix is built at the next use, so several setters in a row cost one rebuild. Setting
    // perspective_ as well means that changing a single parameter turns an orthographic camera
    // into a perspective one.
    rebuild_projection_ = perspective_ = true;
}

void Camera::set_aspect(float aspect) {
    aspect_ = aspect;
    rebuild_projection_ = perspective_ = true;
}

void Camera::set_znear(float znear) {
    znear_ = znear;
    rebuild_projection_ = perspective_ = true;
}

void Camera::set_zfar(float zfar) {
    zfar_ = zfar;
    rebuild_projection_ = perspective_ = true;
}

// The matrix is taken as it is, and fov_, aspect_ and the planes keep their old values. A later
// set_fov, set_aspect, set_znear or set_zfar replaces it with one built from those.
void Camera::set_projection_matrix(const mat4& m) {
    projection_ = m;
    projection_changed();
}

void Camera::set_proj_rh_state(bool right_handed) {
    // Takes effect at the next rebuild; projection_ stays as it is until a parameter setter asks
    // for one.
    projection_right_handed_ = right_handed;
}

// Returns true only when a matrix was built; false means that projection_ already stands.
bool Camera::update_projection_matrix() {
    if (!rebuild_projection_ || !perspective_) return false;
    warn_if_degenerate(fov_, aspect_, znear_, zfar_);
    if (projection_right_handed_)
        projection_.buildRHPerspectiveProjectionMatrix(fov_, aspect_, znear_, zfar_, PERSPECTIVE_EPSILON);
    else
        projection_.buildLHPerspectiveProjectionMatrix(fov_, aspect_, znear_, zfar_);
    projection_changed();
    return true;
}

mat4 Camera::get_projection_matrix() {
    update_projection_matrix();
    return projection_;
}

// Points at the member itself, so the contents change with later rebuilds. Writing through the
// pointer raises no stale flag, and the cached inverse and combined matrices would not follow.
mat4* Camera::get_projection_matrix_ptr() {
    update_projection_matrix();
    return &projection_;
}

float* Camera::get_projection_matrix_float_ptr() {
    update_projection_matrix();
    return projection_.m;
}

mat4 Camera::get_inv_projection_matrix() {
    update_projection_matrix();
    if (inv_projection_stale_) {
        inv_projection_ = projection_;
        inv_projection_.inverse();
        inv_projection_stale_ = false;
    }
    return inv_projection_;
}

// --- view ----------------------------------------------------------------------------------------

void Camera::view_changed() {
    // The inverse and combined flags are raised later, when update_view_matrix_v2 rebuilds the
    // view. Code that reads those caches must run that update first.
    view_stale_ = true;
}

void Camera::place_eye(const vec4& eye) {
    eye_ = eye;
    // The position is held in eye_ and in the base, and both must change together. Without the
    // Object:: qualifier the call would reach Camera::set_position, which comes back here without
    // end.
    Object::set_position(eye);
    view_changed();
}

void Camera::orient(const quat& q) {
    orientation_ = q;
    Object::set_orientation(q);
    view_changed();
}

void Camera::set_position(const vec4& p) {
    place_eye(p);
}

// The w component picks the meaning: 1 is a point, 0 a direction, and other values are stored
// without turning the camera. With the eye at (0, 0, 5), the point (0, 0, 0) gives the direction
// (0, 0, -5). Moving the eye later does not turn the camera back to the point; that takes another
// call.
void Camera::set_lookat(const vec4& v) {
    lookat_ = v;
    if (v.w == 1.0f)
        update_direction(v - eye_);
    else if (v.w == 0.0f)
        update_direction(v);
}

void Camera::update_direction(const vec4& d) {
    if (d.is_equal(0.0f, 0.0f, 0.0f, 1.0f)) return;
    // This is the camera's backward axis, hence the negation: the direction (0, 0, -5) gives z (0,
    // 0, 1).
    const vec4 z = unit(xyz(-d.x, -d.y, -d.z, 0.0f));
    // No direction to turn to (a look-at point on the eye): the view stays.
    if (z.magnitude_squared() == 0.0f) {
        LogMgr::get().tracef_warning("Camera::update_direction - zero direction, orientation kept.");
        return;
    }
    if (fixed_yaw_) {
        // Taking the right axis perpendicular to the yaw axis keeps the view free of roll. With
        // yaw axis (0, 1, 0) and z (0, 0, 1), right is (1, 0, 0) and the up axis below, z cross
        // right, is (0, 1, 0).
        vec4 right = unit(fixed_yaw_axis_.cross(z));
        // Looking along the yaw axis leaves no plane to take the right axis
        // from: keep the current one, made perpendicular to the new view.
        if (right.magnitude_squared() == 0.0f) {
            const vec4 current = orientation_.x_axis();
            // Removes the part of the current right axis that lies along z: (0.6, 0.8, 0) against
            // z (0, 1, 0) leaves (0.6, 0, 0), normalized to (1, 0, 0). Nothing is left if the two
            // are parallel, and the world Z axis then supplies the right axis.
            right = unit(offset_point(current, z, -current.dot(z)));
            if (right.magnitude_squared() == 0.0f) right = unit(vec4(0, 0, 1, 0).cross(z));
        }
        const vec4 up = unit(z.cross(right));
        mat4 m;
        m.from_axes_to_quaternion(right, up, z, orientation_);
    } else {
        vec4 ax, ay, az;
        mat4 m;
        // Without a fixed yaw axis the camera takes the rotation from its present backward axis to
        // the new one, applied on top of the present orientation, so the existing roll carries
        // over.
        m.from_quaternion_to_axes(orientation_, ax, ay, az);
        quat q;
        // Exactly opposite vectors do not determine a rotation axis, so the half turn is made
        // about the camera's own up axis.
        if (az.x == -z.x && az.y == -z.y && az.z == -z.z)
            q.from_axis_angle(180.0f, ay);
        else
            q.from_vector_rotation(az, z);
        orientation_ = q * orientation_;
    }
    orient(orientation_);
}

// Does not turn the camera by itself. With a fixed yaw axis, the new vector counts from the next
// set_lookat or set_yaw.
void Camera::set_up(const vec4& up) {
    up_ = up;
    fixed_yaw_axis_ = up;
    view_changed();
}

void Camera::set_view_params(const vec4& eye, const vec4& lookat, const vec4& up, bool right_handed) {
    // The eye goes first, because set_lookat subtracts eye_ from a look-at point.
    place_eye(eye);
    // The up vector steers set_lookat's axes, so it is taken first.
    up_ = up;
    fixed_yaw_axis_ = up;
    set_lookat(lookat);
    view_right_handed_ = right_handed;
    view_changed();
}

void Camera::set_orientation(const quat& q) {
    orient(q);
}

bool Camera::set_orientation_cubemap(CUBEMAP_FACE face) {
    // Guards the table index below; a bad face leaves the camera unchanged.
    if (face < 0 || face >= TEXTURE_CUBEMAP_NUM_FACES) {
        LogMgr::get().tracef_error("Camera::set_orientation_cubemap - face %d is not a cube face.",
                                   static_cast<int>(face));
        return false;
    }
    // Set before the look-at, which reads the yaw axis. The face's up vector stays in place
    // afterwards as the camera's up and yaw axis.
    set_up(CUBE_FACES[face].up);
    set_lookat(CUBE_FACES[face].direction);
    return true;
}

void Camera::set_view_matrix(const mat4& m) {
    view_ = m;
    // The view turns the world by the inverse of the camera's orientation.
    quat q;
    m.to_quat(q);
    q.conjugate();
    mat4 inv = m;
    inv.inverse();
    // The eye is the translation of the inverted view: a view with no rotation and translation (0,
    // 0, -5) gives the eye (0, 0, 5).
    eye_.x = inv.m[12], eye_.y = inv.m[13], eye_.z = inv.m[14];
    orientation_ = q;
    // The base is called directly, since place_eye and orient would mark the view stale and the
    // next getter would replace the given matrix with a rebuilt one.
    Object::set_position(eye_);
    Object::set_orientation(q);
    view_stale_ = false;
    inv_view_stale_ = true;
    view_projection_stale_ = true;
}

bool Camera::update_view_matrix() {
    return update_view_matrix_v2();
}

bool Camera::update_view_matrix_v2() {
    if (!view_stale_) return false;
    mat4 r;
    r.from_quat(orientation_);
    const float* R = r.m;
    const float ex = eye_.x, ey = eye_.y, ez = eye_.z;
    // Inverts the camera's placement without a general inverse: the rotation is transposed, and
    // each translation entry is minus the dot product of one camera axis with the eye. With no
    // rotation and the eye at (0, 0, 5), the translation is (0, 0, -5).
    mat4 v(R[0], R[4], R[8], 0.0f, R[1], R[5], R[9], 0.0f, R[2], R[6], R[10], 0.0f,
           -(R[0] * ex + R[1] * ey + R[2] * ez), -(R[4] * ex + R[5] * ey + R[6] * ez),
           -(R[8] * ex + R[9] * ey + R[10] * ez), 1.0f);
    // On the right of the product, the reflection acts on world positions before the view does.
    view_ = v * reflection_;
    view_stale_ = false;
    inv_view_stale_ = true;
    view_projection_stale_ = true;
    return true;
}

mat4 Camera::get_view_matrix() {
    update_view_matrix_v2();
    return view_;
}

mat4* Camera::get_view_matrix_ptr() {
    update_view_matrix_v2();
    return &view_;
}

float* Camera::get_view_matrix_float_ptr() {
    update_view_matrix_v2();
    return view_.m;
}

mat4 Camera::get_inv_view_matrix() {
    update_view_matrix_v2();
    if (inv_view_stale_) {
        inv_view_ = view_;
        inv_view_.inverse();
        inv_view_stale_ = false;
    }
    return inv_view_;
}

mat4 Camera::get_view_projection_matrix() {
    update_projection_matrix();
    update_view_matrix_v2();
    // Tested only after both updates, because either of them may raise this flag.
    if (view_projection_stale_) {
        view_projection_ = projection_ * view_;
        view_projection_stale_ = false;
    }
    return view_projection_;
}

void Camera::get_orientation_matrix(mat4& out) const {
    out.from_quat(orientation_);
}

vec4 Camera::get_view_vector() const {
    // The w of 1 is not meant as a position; the movement code uses only x, y and z of the result.
    return orientation_ * vec4(0.0f, 0.0f, -1.0f, 1.0f);
}

vec4 Camera::get_up_vector() const {
    return orientation_ * vec4(0.0f, 1.0f, 0.0f, 1.0f);
}

// --- reflection ----------------------------------------------------------------------------------

void Camera::set_reflection_matrix(const mat4& m) {
    // Remains part of each rebuilt view until it is replaced. The eye and the orientation
    // themselves are not mirrored.
    reflection_ = m;
    view_changed();
}

void Camera::set_reflection_matrix(const vec4& point, const vec4& normal) {
    reflection_.build_reflection_matrix(point, normal);
    view_changed();
}

void Camera::set_reflection_matrix(const vec4& plane) {
    reflection_.build_reflection_matrix(plane);
    view_changed();
}

// --- movement and rotation -----------------------------------------------------------------------

void Camera::move_along_view(float distance) {
    const vec4 f = get_view_vector();
    place_eye(offset_point(eye_, f, distance));
}

void Camera::move_along_view_xz(float distance) {
    const vec4 f = get_view_vector();
    // The height is kept and the direction is not normalized again, so a tilted camera covers less
    // ground: with f (0, -0.6, -0.8) and distance 10, z changes by -8.
    place_eye(vec4(eye_.x + distance * f.x, eye_.y, eye_.z + distance * f.z, 1.0f));
}

void Camera::strafe_h(float distance, bool move_lookat) {
    const vec4 f = get_view_vector();
    // Backward cross up points to the camera's left: at rest (0, 0, 1) cross (0, 1, 0) is (-1, 0,
    // 0), so a positive distance moves along -X.
    const vec4 offset = vec4(-f.x, -f.y, -f.z, 0.0f).cross(get_up_vector());
    place_eye(offset_point(eye_, offset, distance));
    // Shifting a look-at point by the same offset as the eye keeps the viewing direction.
    if (move_lookat) set_lookat(offset_point(lookat_, offset, distance));
}

void Camera::strafe_v(float distance, bool move_lookat) {
    const vec4 offset = get_up_vector();
    place_eye(offset_point(eye_, offset, distance));
    if (move_lookat) set_lookat(offset_point(lookat_, offset, distance));
}

void Camera::rotate(const quat& q) {
    // With q on the left, the turn is applied after the present orientation, about axes given in
    // world space.
    orient(q * orientation_);
}

void Camera::rotate(float angle, const vec4& axis) {
    turn(angle, axis);
}

// The angle is in degrees and adds to the present orientation.
void Camera::turn(float angle, const vec4& axis) {
    quat q;
    q.from_axis_angle(angle, axis);
    orient(q * orientation_);
}

// Turns by the angle and does not set an absolute heading: two calls with 10 turn the camera by 20
// degrees, while yaw_ holds 10. set_pitch and set_roll work the same way about the camera's own
// axes.
void Camera::set_yaw(float angle) {
    turn(angle, fixed_yaw_ ? fixed_yaw_axis_ : orientation_ * vec4::UNIT_Y_AXIS);
    yaw_ = angle;
}

void Camera::set_pitch(float angle) {
    turn(angle, orientation_ * vec4::UNIT_X_AXIS);
    pitch_ = angle;
}

void Camera::set_roll(float angle) {
    turn(angle, orientation_ * vec4::UNIT_Z_AXIS);
    roll_ = angle;
}

void Camera::rotate_view(float pitch, float yaw) {
    // Yaw goes first so that set_pitch takes its X axis from the turned orientation.
    set_yaw(yaw);
    set_pitch(pitch);
}

// The orbit by mouse obeys these limits; set_pitch and rotate_view do not check them.
void Camera::set_pitch_angle_limits(float upper, float lower) {
    pitch_upper_ = upper;
    pitch_lower_ = lower;
}

// Call this before the first orbit step: the next step measures its mouse movement from the
// position stored here.
void Camera::init_rotate_position_around_point(float pitch, float yaw, int mouse_a, int mouse_b) {
    orbit_pitch_ = pitch;
    orbit_yaw_ = yaw;
    last_mouse_[0] = mouse_a;
    last_mouse_[1] = mouse_b;
}

void Camera::rotate_position_around_point_by_mouse(const vec4& point, int mouse_a, int mouse_b, float speed) {
    const int da = mouse_a - last_mouse_[0];
    const int db = mouse_b - last_mouse_[1];
    last_mouse_[0] = mouse_a;
    last_mouse_[1] = mouse_b;
    // The second mouse coordinate drives yaw and the first drives pitch. At speed 0.5, a rise of
    // 10 in each gives yaw -5 and pitch +5.
    orbit_yaw_ -= static_cast<float>(db) * speed;
    orbit_pitch_ += static_cast<float>(da) * speed;
    if (orbit_pitch_ >= pitch_upper_) {
        orbit_pitch_ = pitch_upper_;
        return;
    }
    if (orbit_pitch_ <= pitch_lower_) {
        orbit_pitch_ = pitch_lower_;
        return;
    }
    // Built afresh from the accumulated angles: yaw about the fixed axis,
    // then pitch about the turned X axis (what set_yaw then set_pitch give
    // from the rest orientation).
    const vec4 yaw_axis = fixed_yaw_ ? fixed_yaw_axis_ : vec4::UNIT_Y_AXIS;
    quat qy, qx;
    qy.from_axis_angle(orbit_yaw_, yaw_axis);
    qx.from_axis_angle(orbit_pitch_, vec4::UNIT_X_AXIS);
    const quat q = qy * qx;
    yaw_ = orbit_yaw_;
    pitch_ = orbit_pitch_;
    // Measured from the present eye before it moves, so the orbit keeps its radius.
    const float distance = (eye_ - point).length();
    // The eye sits behind the point along the turned backward axis: with no rotation and distance
    // 5 it lands at point + (0, 0, 5), looking back at the point along -Z.
    const vec4 back = q * vec4(0.0f, 0.0f, distance, 0.0f);
    orient(q);
    place_eye(offset_point(point, back));
}

// --- rendering state -----------------------------------------------------------------------------

void Camera::bind(Renderer* renderer, bool viewport, bool scissor, bool projection, bool view,
                  bool load_fixed) {
    if (!renderer) return;
    const Viewport& v = viewport_;
    if (viewport) renderer->set_viewport(nullptr, v.x, v.y, v.width, v.height);
    if (scissor) renderer->set_scissor(nullptr, v.x, v.y, v.width, v.height);
    if (projection) {
        // The member is passed directly and not through a getter, so a pending rebuild has to run
        // first; the view below needs the same.
        update_projection_matrix();
        renderer->set_projection_matrix(projection_, load_fixed);
    }
    if (view) {
        update_view_matrix_v2();
        renderer->set_view_matrix(view_, load_fixed);
    }
}

// A null matrix stands for the camera's own, which is brought up to date first. A matrix passed in
// is used as it is, so a frustum can be taken for another projection or view without changing the
// camera's matrices.
void Camera::frustum_update(const mat4* projection, const mat4* view) {
    if (!projection) {
        update_projection_matrix();
        projection = &projection_;
    }
    if (!view) {
        update_view_matrix_v2();
        view = &view_;
    }
    frustum_.update(*projection, *view);
}

} // namespace qvk
