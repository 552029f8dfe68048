// Object: the local transform (the tripod's) and the absolute transform
// through the ancestors.
#include "qvk/scene/object.h"
#include "qvk/scene/object_private.h"

namespace qvk {

namespace {

// A parent that is not an Object has no tripod: it places nothing.
mat4 local_transform_of(Node* node) {
    if (!node->is_type_of(NODE_TYPE_OBJECT)) return mat4();
    // The type test above makes the cast valid. Only the ancestor's local transform is read, so
    // its own update mode and pending bake play no part.
    return static_cast<Object*>(node)->get_tripod()->get_transform();
}

// Writes three floats and drops w; a null output is skipped.
void write_floats(float* out, const vec4& v) {
    if (!out) return;
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

// Hands the tripod the matrix together with the position and orientation derived from it, so that
// all three agree. Elements 12 to 14 hold the translation.
void rewrite_tripod(Tripod& tripod, const mat4& l) {
    quat q;
    l.to_quat(q);
    tripod.set_transform_v2(l, vec4(l.m[12], l.m[13], l.m[14], 1.0f), q);
}

} // namespace

// --- local transform -----------------------------------------------------------------------------------

Tripod* Object::get_tripod() {
    // Points into the private record: it lives as long as the object, and changes made through it
    // move the object directly.
    return &p_->tripod;
}
vec4 Object::get_position() {
    return p_->tripod.get_position();
}
void Object::set_position(const vec4& p) {
    p_->tripod.set_position(p);
}
void Object::set_position(float x, float y, float z) {
    p_->tripod.set_position(x, y, z, 1.0f);
}
vec4 Object::get_scale() {
    return p_->tripod.get_scale();
}
void Object::set_scale(const vec4& s) {
    p_->tripod.set_scale(s);
}
void Object::set_scale(float x, float y, float z) {
    p_->tripod.set_scale(x, y, z);
}
quat Object::get_orientation() {
    return p_->tripod.get_orientation();
}
void Object::set_orientation(const quat& q) {
    p_->tripod.set_orientation(q);
}
// Takes degrees, while get_orientation_euler_angles answers radians; convert before feeding one to
// the other.
void Object::set_orientation_euler_xyz(float x, float y, float z) {
    p_->tripod.set_orientation_euler_angles(x, y, z);
}
void Object::get_orientation_euler_angles(float* x, float* y, float* z) {
    p_->tripod.get_orientation().to_euler(x, y, z);
}
void Object::get_orientation_vectors(vec4* x_axis, vec4* y_axis, vec4* z_axis) {
    p_->tripod.get_orientation_vectors(x_axis, y_axis, z_axis);
}
void Object::get_orientation_vectors_v2(float* x_axis, float* y_axis, float* z_axis) {
    vec4 ax, ay, az;
    p_->tripod.get_orientation_vectors(&ax, &ay, &az);
    write_floats(x_axis, ax), write_floats(y_axis, ay), write_floats(z_axis, az);
}
void Object::rotate(const quat& q, int mode) {
    p_->tripod.rotate(q, mode);
}
mat4 Object::get_transform() {
    return p_->tripod.get_transform();
}
float* Object::get_transform_float_ptr() {
    return p_->tripod.get_transform_ptr();
}
mat4* Object::get_transform_mat4_ptr() {
    return p_->tripod.get_transform_mat4_ptr();
}
void Object::set_transform(const mat4& m) {
    p_->tripod.set_transform(m);
}
void Object::set_transform(const float* m16) {
    p_->tripod.set_transform(m16);
}
void Object::set_transform_4x4d(const double* m16) {
    p_->tripod.set_transform_4x4d(m16);
}
// The caller must pass a position and orientation that match the matrix; nothing is checked here.
void Object::set_transform_v2(const mat4& m, const vec4& position, const quat& orientation) {
    p_->tripod.set_transform_v2(m, position, orientation);
}

// --- absolute transform ------------------------------------------------------------------------------------

void Object::absolute_transform_set_update_mode(int mode) {
    p_->update_mode = mode;
    // Choosing 3 or 4 again arms another bake, which applies the ancestors on top of those already
    // baked in. Any other mode cancels a pending one.
    p_->bake_pending = mode == 3 || mode == 4;
}

int Object::absolute_transform_get_update_mode() const {
    return p_->update_mode;
}

mat4 Object::get_absolute_transform() {
    mat4& a = p_->absolute_transform;
    // Each read starts again from the local transform, so a moved ancestor needs no notification,
    // at the cost of a climb to the root.
    a = p_->tripod.get_transform();
    const int mode = p_->update_mode;
    // Modes 3 and 4 move the ancestors into the tripod; doing it on every
    // read would apply them again and again.
    if ((mode == 3 || mode == 4) && !p_->bake_pending) return a;
    for (Node* n = get_parent(); n; n = n->get_parent()) {
        mat4 t = local_transform_of(n);
        switch (mode) {
        case 0:
            // Ancestors multiply from the left: local L, parent P and grandparent G give G * P *
            // L.
            a = t * a;
            break;
        case 1:
            // The reverse order: L * P * G.
            a = a * t;
            break;
        case 2:
            // Each step overwrites the last, so the topmost ancestor's matrix remains; without a
            // parent it is the object's own.
            a = t;
            break;
        case 3:
            // With a single parent at x = 5 and the object at x = 7, both unrotated and unscaled,
            // the inverse leaves the tripod at x = 2.
            t.inverse();
            a = t * a;
            rewrite_tripod(p_->tripod, t * p_->tripod.get_transform());
            break;
        case 4:
            a = t * a;
            // The tripod takes the same product as the result at every step, so later reads, which
            // return the tripod alone, agree with this one. A parent at x = 5 and an object at x =
            // 2 leave it at x = 7.
            rewrite_tripod(p_->tripod, t * p_->tripod.get_transform());
            break;
        default:
            break;
        }
    }
    // Cleared even when there was no parent: a read before the object is attached uses up the
    // bake.
    p_->bake_pending = false;
    return a;
}

// The address stays the same, but the matrix behind it is refreshed only by a read of the absolute
// transform.
mat4* Object::get_absolute_transform_mat4_ptr() {
    get_absolute_transform();
    return &p_->absolute_transform;
}

float* Object::get_absolute_transform_float_ptr() {
    get_absolute_transform();
    return p_->absolute_transform.m;
}

vec4 Object::get_absolute_position() {
    const mat4 a = get_absolute_transform();
    p_->absolute_position = vec4(a.m[12], a.m[13], a.m[14], 1.0f);
    return p_->absolute_position;
}

void Object::get_absolute_orientation(quat* q) {
    // Returning here also leaves a pending bake untouched, as no transform is read.
    if (!q) return;
    mat4 a = get_absolute_transform();
    // The translation is cleared in a copy, so the stored absolute transform keeps its own.
    a.m[12] = a.m[13] = a.m[14] = 0.0f;
    a.to_quat(*q);
}

void Object::get_absolute_orientation_euler_angles(float* x, float* y, float* z) {
    quat q;
    get_absolute_orientation(&q);
    q.to_euler(x, y, z);
}

void Object::get_absolute_orientation_vectors(vec4* x_axis, vec4* y_axis, vec4* z_axis) {
    quat q;
    get_absolute_orientation(&q);
    if (x_axis) *x_axis = q * vec4::UNIT_X_AXIS;
    if (y_axis) *y_axis = q * vec4::UNIT_Y_AXIS;
    if (z_axis) *z_axis = q * vec4::UNIT_Z_AXIS;
}

void Object::get_absolute_orientation_vectors_v2(float* x_axis, float* y_axis, float* z_axis) {
    vec4 ax, ay, az;
    get_absolute_orientation_vectors(&ax, &ay, &az);
    write_floats(x_axis, ax), write_floats(y_axis, ay), write_floats(z_axis, az);
}

// The plane passes through the absolute position with the rotated Y axis as normal. An unrotated
// object at (0, 3, 0) gives 0, 1, 0, -3, and a point with y = 3 yields 0.
void Object::get_plane_equation(float* a, float* b, float* c, float* d) {
    quat q;
    get_absolute_orientation(&q);
    const vec4 n = q * vec4::UNIT_Y_AXIS;
    const vec4 p = get_absolute_position();
    if (a) *a = n.x;
    if (b) *b = n.y;
    if (c) *c = n.z;
    if (d) *d = -(n.x * p.x + n.y * p.y + n.z * p.z);
}

// The array needs room for four floats; null does nothing.
void Object::get_plane_equation(float* abcd) {
    if (abcd) get_plane_equation(abcd, abcd + 1, abcd + 2, abcd + 3);
}

} // namespace qvk
