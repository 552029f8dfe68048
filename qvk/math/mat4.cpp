// Matrix builders and conversions. Element index = column x 4 + row; the
// projection and view builders start from a zero matrix.
#include "qvk/math/mat4.h"

#include <cmath>
#include <initializer_list>

namespace qvk {
namespace {

constexpr double PI = 3.14159265358979323846;

bool all_finite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// Tangent of half a full field of view given in degrees; 0 when it is unusable
// (a field of view of 0 or 180 degrees, or a multiple of them, or NaN).
float half_fov_tan(float fov) {
    const double t = std::tan(double(fov) * PI / 360.0);
    return std::isfinite(t) && std::fabs(t) > 1e-6 && std::fabs(t) < 1e6 ? float(t) : 0.0f;
}

float cos_deg(float deg) {
    return std::cos(deg * DEG_TO_RAD);
}
float sin_deg(float deg) {
    return std::sin(deg * DEG_TO_RAD);
}

// Depth terms shared by the right-handed OpenGL builders; f == -1 is an
// infinite far plane. False when the range is empty.
bool rh_depth(float* m, float n, float f, float epsilon) {
    m[11] = -1.0f;
    if (f == -1.0f) {
        m[10] = epsilon - 1.0f;
        m[14] = (epsilon - 2.0f) * n;
        return true;
    }
    if (f == n) return false;
    m[10] = -(f + n) / (f - n);
    m[14] = -2.0f * f * n / (f - n);
    return true;
}

// Rotation rows U, V, N and the translation that moves the eye to the origin.
void set_view(mat4& out, const vec4& u, const vec4& v, const vec4& n, const vec4& eye, float n_sign) {
    float* m = out.m;
    out.zero();
    m[0] = u.x, m[4] = u.y, m[8] = u.z;
    m[1] = v.x, m[5] = v.y, m[9] = v.z;
    m[2] = n_sign * n.x, m[6] = n_sign * n.y, m[10] = n_sign * n.z;
    m[12] = -u.dot(eye);
    m[13] = -v.dot(eye);
    m[14] = -n_sign * n.dot(eye);
    m[15] = 1.0f;
}

vec4 direction(const vec4& to, const vec4& from) {
    vec4 d(to.x - from.x, to.y - from.y, to.z - from.z, 0.0f);
    d.normalize();
    return d;
}

void uvn(mat4& out, const vec4& eye, const vec4& n, const vec4& up) {
    vec4 u = up.cross(n);
    u.normalize();
    const vec4 v = n.cross(u);
    set_view(out, u, v, n, eye, 1.0f);
}

// The adjugate of m from its 2x2 sub-determinants, four elements at a time;
// returns the determinant. The storage is read as rows R0..R3 (the adjugate of
// a transpose is the transpose of the adjugate, so the result is laid out the
// same way). With s_i the sub-determinants of rows 0 and 1 over the column
// pairs (0,1) (0,2) (0,3) (1,2) (1,3) (2,3), c_i those of rows 2 and 3,
// V_i = (c_i, -c_i, s_i, -s_i) and Q_j = (R1[j], R0[j], R3[j], R2[j]):
//   row 0 =  Q1 V5 - Q2 V4 + Q3 V3      row 2 =  Q0 V4 - Q1 V2 + Q3 V0
//   row 1 = -Q0 V5 + Q2 V2 - Q3 V1      row 3 = -Q0 V3 + Q1 V1 - Q2 V0
float adjugate(const float* a, float* b) {
    const __m128 r0 = _mm_loadu_ps(a), r1 = _mm_loadu_ps(a + 4), r2 = _mm_loadu_ps(a + 8),
                 r3 = _mm_loadu_ps(a + 12);
    // (s0, s1, s2, s3) and (c0, c1, c2, c3): pairs (0,1) (0,2) (0,3) (1,2).
    const auto pairs4 = [](__m128 p, __m128 q) {
        return _mm_sub_ps(_mm_mul_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 0, 0, 0)),
                                     _mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 3, 2, 1))),
                          _mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(1, 0, 0, 0)),
                                     _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 2, 1))));
    };
    const __m128 s = pairs4(r0, r1), c = pairs4(r2, r3);
    // (s4, s5, c4, c5): pairs (1,3) (2,3).
    const __m128 z = _mm_sub_ps(_mm_mul_ps(_mm_shuffle_ps(r0, r2, _MM_SHUFFLE(2, 1, 2, 1)),
                                           _mm_shuffle_ps(r1, r3, _MM_SHUFFLE(3, 3, 3, 3))),
                                _mm_mul_ps(_mm_shuffle_ps(r1, r3, _MM_SHUFFLE(2, 1, 2, 1)),
                                           _mm_shuffle_ps(r0, r2, _MM_SHUFFLE(3, 3, 3, 3))));
    const __m128 sign = _mm_setr_ps(1.0f, -1.0f, 1.0f, -1.0f);
    const __m128 v0 = _mm_mul_ps(_mm_shuffle_ps(c, s, _MM_SHUFFLE(0, 0, 0, 0)), sign);
    const __m128 v1 = _mm_mul_ps(_mm_shuffle_ps(c, s, _MM_SHUFFLE(1, 1, 1, 1)), sign);
    const __m128 v2 = _mm_mul_ps(_mm_shuffle_ps(c, s, _MM_SHUFFLE(2, 2, 2, 2)), sign);
    const __m128 v3 = _mm_mul_ps(_mm_shuffle_ps(c, s, _MM_SHUFFLE(3, 3, 3, 3)), sign);
    const __m128 v4 = _mm_mul_ps(_mm_shuffle_ps(z, z, _MM_SHUFFLE(0, 0, 2, 2)), sign);
    const __m128 v5 = _mm_mul_ps(_mm_shuffle_ps(z, z, _MM_SHUFFLE(1, 1, 3, 3)), sign);
    __m128 q0 = r1, q1 = r0, q2 = r3, q3 = r2;
    _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
    const auto mul = [](__m128 x, __m128 y) { return _mm_mul_ps(x, y); };
    const __m128 b0 = _mm_add_ps(_mm_sub_ps(mul(q1, v5), mul(q2, v4)), mul(q3, v3));
    const __m128 b1 = _mm_sub_ps(_mm_sub_ps(mul(q2, v2), mul(q0, v5)), mul(q3, v1));
    const __m128 b2 = _mm_add_ps(_mm_sub_ps(mul(q0, v4), mul(q1, v2)), mul(q3, v0));
    const __m128 b3 = _mm_sub_ps(_mm_sub_ps(mul(q1, v1), mul(q0, v3)), mul(q2, v0));
    _mm_storeu_ps(b, b0), _mm_storeu_ps(b + 4, b1), _mm_storeu_ps(b + 8, b2), _mm_storeu_ps(b + 12, b3);
    // det = row 0 of a . column 0 of the adjugate.
    const __m128 col0 =
        _mm_shuffle_ps(_mm_unpacklo_ps(b0, b1), _mm_unpacklo_ps(b2, b3), _MM_SHUFFLE(1, 0, 1, 0));
    __m128 d = _mm_mul_ps(r0, col0);
    d = _mm_add_ps(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 3, 0, 1)));
    d = _mm_add_ps(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(d);
}

} // namespace

// --- projections ------------------------------------------------------------------

void mat4::buildRHOrthographicProjectionMatrix(float l, float r, float b, float t, float n, float f) {
    identity();
    if (!all_finite({l, r, b, t, n, f}) || l == r || b == t || n == f) return;
    m[0] = 2.0f / (r - l);
    m[5] = 2.0f / (t - b);
    m[10] = -2.0f / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
}

void mat4::buildLHOrthographicProjectionMatrix(float l, float r, float b, float t, float n, float f) {
    buildRHOrthographicProjectionMatrix(l, r, b, t, n, f);
}

void mat4::buildRHPerspectiveProjectionMatrix_v2(float fov, bool fov_is_vertical, float aspect, float n,
                                                 float f, float epsilon) {
    identity();
    const float t = half_fov_tan(fov);
    if (t == 0.0f || aspect == 0.0f || !all_finite({aspect, n, f, epsilon})) return;
    mat4 r(0.0f);
    const float s = 1.0f / t;
    r.m[0] = fov_is_vertical ? s / aspect : s;
    r.m[5] = fov_is_vertical ? s : s * aspect;
    if (!rh_depth(r.m, n, f, epsilon)) return;
    *this = r;
}

void mat4::buildRHPerspectiveProjectionMatrix(float fov, float aspect, float n, float f, float epsilon) {
    buildRHPerspectiveProjectionMatrix_v2(fov, true, aspect, n, f, epsilon);
}

void mat4::buildRHTwoFovPerspectiveProjectionMatrix(float hfov, float vfov, float, float n, float f,
                                                    float epsilon) {
    identity();
    const float th = half_fov_tan(hfov), tv = half_fov_tan(vfov);
    if (th == 0.0f || tv == 0.0f || !all_finite({n, f, epsilon})) return;
    mat4 r(0.0f);
    r.m[0] = 1.0f / th;
    r.m[5] = 1.0f / tv;
    if (!rh_depth(r.m, n, f, epsilon)) return;
    *this = r;
}

void mat4::buildLHPerspectiveProjectionMatrix(float fov, float aspect, float n, float f) {
    identity();
    const float t = half_fov_tan(fov);
    if (t == 0.0f || aspect == 0.0f || n == f || !all_finite({aspect, n, f})) return;
    zero();
    m[0] = 1.0f / (t * aspect);
    m[5] = 1.0f / t;
    // Depth n maps to -1 and f to +1, as with the right-handed builders.
    m[10] = (f + n) / (f - n);
    m[11] = 1.0f;
    m[14] = -2.0f * f * n / (f - n);
}

void mat4::buildPerspectiveProjectionMatrixVK(float fov, float aspect, float n, float f) {
    identity();
    const float t = half_fov_tan(fov);
    if (t == 0.0f || aspect == 0.0f || n == f || !all_finite({aspect, n, f})) return;
    zero();
    m[0] = 1.0f / (t * aspect);
    m[5] = -1.0f / t;
    m[10] = -f / (f - n);
    m[11] = -1.0f;
    m[14] = n * f / (n - f);
}

// --- views ------------------------------------------------------------------------

void mat4::buildLHUVNCameraMatrix(const vec4& eye, const vec4& at, const vec4& up) {
    uvn(*this, eye, direction(at, eye), up);
}

void mat4::buildRHUVNCameraMatrix(const vec4& eye, const vec4& at, const vec4& up) {
    uvn(*this, eye, direction(eye, at), up);
}

mat4 mat4::lookat_lh(const vec4& eye, const vec4& at, const vec4& up) {
    mat4 r;
    r.buildLHUVNCameraMatrix(eye, at, up);
    return r;
}

mat4 mat4::lookat_rh(const vec4& eye, const vec4& at, const vec4& up) {
    const vec4 f = direction(at, eye);
    vec4 s = f.cross(up);
    s.normalize();
    const vec4 v = s.cross(f);
    mat4 r;
    set_view(r, s, v, f, eye, -1.0f);
    return r;
}

quat mat4::lookat_rh_to_quat(const vec4& eye, const vec4& at, const vec4& up) {
    quat q;
    lookat_rh(eye, at, up).to_quat(q);
    return q;
}

// --- reflections ------------------------------------------------------------------

void mat4::build_reflection_matrix(const vec4& point, const vec4& normal) {
    build_reflection_matrix(vec4(normal.x, normal.y, normal.z, -point.dot(normal)));
}

void mat4::build_reflection_matrix(const vec4& plane) {
    const float a = plane.x, b = plane.y, c = plane.z, d = plane.w;
    *this = mat4(1 - 2 * a * a, -2 * a * b, -2 * a * c, 0.0f, //
                 -2 * a * b, 1 - 2 * b * b, -2 * b * c, 0.0f, //
                 -2 * a * c, -2 * b * c, 1 - 2 * c * c, 0.0f, //
                 -2 * d * a, -2 * d * b, -2 * d * c, 1.0f);
}

// --- rotations --------------------------------------------------------------------

void mat4::init_rotate_x(float deg) {
    const float c = cos_deg(deg), s = sin_deg(deg);
    identity();
    m[5] = c, m[6] = s, m[9] = -s, m[10] = c;
}

void mat4::init_rotate_y(float deg) {
    const float c = cos_deg(deg), s = sin_deg(deg);
    identity();
    m[0] = c, m[2] = -s, m[8] = s, m[10] = c;
}

void mat4::init_rotate_z(float deg) {
    const float c = cos_deg(deg), s = sin_deg(deg);
    identity();
    m[0] = c, m[1] = s, m[4] = -s, m[5] = c;
}

void mat4::init_rotate_axis(float deg, vec4& axis) {
    identity();
    axis.normalize();
    const float x = axis.x, y = axis.y, z = axis.z;
    if (x * x + y * y + z * z == 0.0f || !all_finite({x, y, z, deg})) return;
    const float c = cos_deg(deg), s = sin_deg(deg), k = 1.0f - c;
    m[0] = k * x * x + c, m[1] = k * x * y + s * z, m[2] = k * x * z - s * y;
    m[4] = k * x * y - s * z, m[5] = k * y * y + c, m[6] = k * y * z + s * x;
    m[8] = k * x * z + s * y, m[9] = k * y * z - s * x, m[10] = k * z * z + c;
}

void mat4::init_euler_angles(float a, float b, float c) {
    mat4 rx, ry, rz;
    rx.init_rotate_x(a);
    ry.init_rotate_y(-b);
    rz.init_rotate_z(c);
    *this = rz * rx * ry;
}

// --- conversions ------------------------------------------------------------------

void mat4::from_quat(const quat& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0] = 1 - 2 * (y * y + z * z), m[1] = 2 * (x * y + w * z), m[2] = 2 * (x * z - w * y);
    m[4] = 2 * (x * y - w * z), m[5] = 1 - 2 * (x * x + z * z), m[6] = 2 * (y * z + w * x);
    m[8] = 2 * (x * z + w * y), m[9] = 2 * (y * z - w * x), m[10] = 1 - 2 * (x * x + y * y);
}

void mat4::to_quat(quat& q) const {
    const auto R = [this](int row, int col) { return m[col * 4 + row]; };
    const float d[3] = {m[0], m[5], m[10]};
    const float trace = d[0] + d[1] + d[2];
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f);
        const float k = 0.5f / s;
        q.set((m[6] - m[9]) * k, (m[8] - m[2]) * k, (m[1] - m[4]) * k, s * 0.5f);
        return;
    }
    int i = d[1] > d[0] ? 1 : 0;
    if (d[2] > d[i]) i = 2;
    const int j = (i + 1) % 3, k = (j + 1) % 3;
    float s = std::sqrt(d[i] - (d[j] + d[k]) + 1.0f);
    float v[3];
    v[i] = s * 0.5f;
    if (s != 0.0f) s = 0.5f / s;
    const float w = (R(k, j) - R(j, k)) * s;
    v[j] = (R(j, i) + R(i, j)) * s;
    v[k] = (R(k, i) + R(i, k)) * s;
    q.set(v[0], v[1], v[2], w);
}

void mat4::from_axes_to_quaternion(const vec4& ax, const vec4& ay, const vec4& az, quat& q) {
    from_axes(ax, ay, az);
    to_quat(q);
}

void mat4::from_quaternion_to_axes(const quat& q, vec4& ax, vec4& ay, vec4& az) {
    from_quat(q);
    to_axes(ax, ay, az);
}

void mat4::inverse() {
    float adj[16];
    const float det = adjugate(m, adj);
    if (det == 0.0f || !std::isfinite(det)) {
        identity();
        return;
    }
    const float k = 1.0f / det;
    for (int i = 0; i < 16; ++i)
        m[i] = adj[i] * k;
}

bool mat4::inverse_checked(mat4& out) const {
    const auto finite = [](const float* v) {
        for (int i = 0; i < 16; ++i)
            if (!std::isfinite(v[i])) return false;
        return true;
    };
    if (!finite(m)) return false;
    float adj[16];
    adjugate(m, adj);
    // (A adj A) at row 0, column 0: row 0 of A against column 0 of the adjugate.
    double det = 0.0;
    for (int k = 0; k < 4; ++k)
        det += double(m[k * 4]) * double(adj[k]);
    if (det == 0.0 || !std::isfinite(det)) return false;
    mat4 inv;
    for (int i = 0; i < 16; ++i)
        inv.m[i] = float(double(adj[i]) / det);
    if (!finite(inv.m)) return false;
    out = inv;
    return true;
}

void mat4::adjoint() {
    float adj[16];
    adjugate(m, adj);
    std::memcpy(m, adj, sizeof m);
}

} // namespace qvk
