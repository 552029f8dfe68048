#include "qvk/scene/tripod.h"

#include <cmath>

namespace qvk {

struct Tripod::State {
    // What every transform read looks at comes first, side by side: the
    // flags, the position and scale with what the transform was last built
    // from, and the transform itself.
    bool transform_dirty = true;
    bool euler_dirty = true;
    TRANSFORM_ORDER order = TRANSFORM_ORDER_TRS;
    vec4 position;
    vec4 scale{1.0f, 1.0f, 1.0f, 1.0f};
    // The position and scale can be written through the pointers the getters
    // hand out, and a difference here is how such a write is noticed.
    vec4 built_position;
    vec4 built_scale{1.0f, 1.0f, 1.0f, 1.0f};
    mat4 transform;
    quat orientation;
    quat euler_x, euler_y, euler_z;
    vec4 euler_angles;
    mat4 translation_matrix;
    mat4 scale_matrix;
    mat4 rotation_matrix;
};

Tripod::Tripod() : s_(std::make_unique<State>()) {}
Tripod::Tripod(const Tripod& other) : s_(std::make_unique<State>(*other.s_)) {}
Tripod& Tripod::operator=(const Tripod& other) {
    if (this != &other) *s_ = *other.s_;
    return *this;
}
Tripod::~Tripod() = default;

void Tripod::set_position(const vec4& p) {
    s_->position = p;
    s_->transform_dirty = true;
}
void Tripod::set_position(float x, float y, float z, float w) {
    set_position(vec4(x, y, z, w));
}

void Tripod::set_scale(const vec4& s) {
    s_->scale = s;
    s_->transform_dirty = true;
}
void Tripod::set_scale(float x, float y, float z) {
    set_scale(vec4(x, y, z, 1.0f));
}

void Tripod::set_orientation(const quat& q) {
    s_->orientation = q;
    s_->euler_dirty = false;
    s_->transform_dirty = true;
}

void Tripod::set_orientation_euler_angles(float x, float y, float z) {
    s_->euler_angles = vec4(x, y, z, 1.0f);
    s_->euler_dirty = true;
    s_->transform_dirty = true;
}

void Tripod::rotate(const quat& q, int mode) {
    // Angles set but not yet turned into the orientation are part of it.
    rebuild_orientation();
    s_->orientation = mode ? q * s_->orientation : s_->orientation * q;
    s_->transform_dirty = true;
}

void Tripod::set_transform_order(TRANSFORM_ORDER order) {
    s_->order = order;
    s_->transform_dirty = true;
}
TRANSFORM_ORDER Tripod::get_transform_order() const {
    return s_->order;
}

vec4& Tripod::get_position() {
    return s_->position;
}
float* Tripod::get_position_ptr() {
    return s_->position.ptr();
}
vec4* Tripod::get_position_vec4_ptr() {
    return &s_->position;
}
vec4& Tripod::get_scale() {
    return s_->scale;
}
float* Tripod::get_scale_ptr() {
    return s_->scale.ptr();
}
vec4* Tripod::get_scale_vec4_ptr() {
    return &s_->scale;
}

const quat& Tripod::get_orientation() {
    rebuild_orientation();
    return s_->orientation;
}

const vec4& Tripod::get_orientation_euler_angles() const {
    return s_->euler_angles;
}

void Tripod::get_orientation_vectors(vec4* x_axis, vec4* y_axis, vec4* z_axis) {
    rebuild_orientation();
    const quat& q = s_->orientation;
    if (x_axis) *x_axis = q * vec4::UNIT_X_AXIS;
    if (y_axis) *y_axis = q * vec4::UNIT_Y_AXIS;
    if (z_axis) *z_axis = q * vec4::UNIT_Z_AXIS;
}

void Tripod::prefetch_transform() const {
    // From the start of State to the end of the transform.
    const char* first = reinterpret_cast<const char*>(s_.get());
    const char* end = reinterpret_cast<const char*>(&s_->transform + 1);
    for (const char* p = first; p < end; p += 64)
        __builtin_prefetch(p);
    __builtin_prefetch(end - 1);
}

mat4& Tripod::get_transform() {
    State& s = *s_;
    if (s.transform_dirty || s.position != s.built_position || s.scale != s.built_scale) recompose();
    return s.transform;
}
mat4* Tripod::get_transform_mat4_ptr() {
    return &get_transform();
}
float* Tripod::get_transform_ptr() {
    return get_transform().m;
}

void Tripod::set_transform_v2(const mat4& m, const vec4& p, const quat& q) {
    State& s = *s_;
    s.transform = m;
    s.orientation = q;
    s.euler_dirty = false;
    s.position = s.built_position = p;
    s.scale = s.built_scale = vec4(1.0f, 1.0f, 1.0f, 1.0f);
    s.transform_dirty = false;
}

void Tripod::set_transform(const mat4& m) {
    // Column lengths are the axis scales; dividing them out leaves the pure
    // rotation that to_quat expects. A mirroring matrix keeps a proper rotation
    // by flipping the x scale.
    float scale[3];
    mat4 r;
    for (int c = 0; c < 3; ++c) {
        const float* col = m.m + c * 4;
        scale[c] = std::sqrt(col[0] * col[0] + col[1] * col[1] + col[2] * col[2]);
    }
    const float det = m.m[0] * (m.m[5] * m.m[10] - m.m[6] * m.m[9]) -
                      m.m[4] * (m.m[1] * m.m[10] - m.m[2] * m.m[9]) +
                      m.m[8] * (m.m[1] * m.m[6] - m.m[2] * m.m[5]);
    if (det < 0.0f) scale[0] = -scale[0];
    for (int c = 0; c < 3; ++c) {
        if (scale[c] == 0.0f || !std::isfinite(scale[c])) continue; // that axis keeps the identity column
        for (int i = 0; i < 3; ++i)
            r.m[c * 4 + i] = m.m[c * 4 + i] / scale[c];
    }
    quat q;
    r.to_quat(q);
    q.normalize();
    set_transform_v2(m, vec4(m.m[12], m.m[13], m.m[14], 1.0f), q);
    s_->scale = s_->built_scale = vec4(scale[0], scale[1], scale[2], 1.0f);
}

void Tripod::set_transform(const float* m16) {
    if (m16) set_transform(mat4(m16));
}

void Tripod::set_transform_4x4d(const double* m16) {
    if (!m16) return;
    mat4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = float(m16[i]);
    set_transform(m);
}

void Tripod::rebuild_orientation() {
    State& s = *s_;
    if (!s.euler_dirty) return;
    s.euler_x.from_euler(s.euler_angles.x, 0.0f, 0.0f);
    s.euler_y.from_euler(0.0f, s.euler_angles.y, 0.0f);
    s.euler_z.from_euler(0.0f, 0.0f, s.euler_angles.z);
    s.orientation = s.euler_x * s.euler_y * s.euler_z;
    s.euler_dirty = false;
}

void Tripod::recompose() {
    State& s = *s_;
    s.translation_matrix.init_translate(s.position);
    rebuild_orientation();
    s.rotation_matrix.from_quat(s.orientation);
    s.scale_matrix.init_scale(s.scale);
    const mat4 &t = s.translation_matrix, &r = s.rotation_matrix, &sc = s.scale_matrix;
    switch (s.order) {
    case TRANSFORM_ORDER_TRS:
        s.transform = t * r * sc;
        break;
    case TRANSFORM_ORDER_RTS:
        s.transform = r * t * sc;
        break;
    case TRANSFORM_ORDER_TSR:
        s.transform = t * sc * r;
        break;
    case TRANSFORM_ORDER_RST:
        s.transform = r * sc * t;
        break;
    default:
        break; // an unknown order keeps the previous matrix
    }
    s.transform_dirty = false;
    s.built_position = s.position;
    s.built_scale = s.scale;
}

} // namespace qvk
