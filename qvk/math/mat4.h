#pragma once
// 4x4 matrices, column-major (element index = column x 4 + row), multiplying
// column vectors: A x B applies B first. Elements 12, 13, 14 hold the
// translation. No operation divides by w. Builder angles are in degrees.
#include <immintrin.h>

#include <cstring>

#include "qvk/api.h"
#include "qvk/math/quat.h"
#include "qvk/math/vec.h"

namespace qvk {

struct QVK_API mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    constexpr mat4() = default;
    // Every element equal to v (not a scaled identity).
    explicit constexpr mat4(float v) : m{v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v} {}
    constexpr mat4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                   float m9, float m10, float m11, float m12, float m13, float m14, float m15)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15} {}
    explicit mat4(const float* p) { std::memcpy(m, p, sizeof m); }

    mat4& operator=(const float* p) {
        std::memcpy(m, p, sizeof m);
        return *this;
    }
    // A null pointer leaves the matrix unchanged.
    mat4& operator=(const mat4* p) {
        if (p) *this = *p;
        return *this;
    }

    bool operator==(const mat4& o) const { return *this == o.m; }
    bool operator!=(const mat4& o) const { return !(*this == o); }
    // Exact, element by element, so a NaN element makes them unequal.
    bool operator==(const float* p) const {
        for (int i = 0; i < 16; ++i)
            if (!(m[i] == p[i])) return false;
        return true;
    }
    bool operator!=(const float* p) const { return !(*this == p); }

    float* ptr() { return m; }
    const float* ptr() const { return m; }

    void identity() { *this = mat4(); }
    void zero() { *this = mat4(0.0f); }
    // A null pointer does nothing.
    void from_float_array(const float* p) {
        if (p) std::memcpy(m, p, sizeof m);
    }
    void to_float_array(float* p) const {
        if (p) std::memcpy(p, m, sizeof m);
    }
    void set_translate(float x, float y, float z) { m[12] = x, m[13] = y, m[14] = z, m[15] = 1.0f; }
    void set_scale(float x, float y, float z) { m[0] = x, m[5] = y, m[10] = z; }
    // The x, y, z of columns 0, 1 and 2; the vectors keep their w.
    void to_axes(vec4& ax, vec4& ay, vec4& az) const {
        ax.x = m[0], ax.y = m[1], ax.z = m[2];
        ay.x = m[4], ay.y = m[5], ay.z = m[6];
        az.x = m[8], az.y = m[9], az.z = m[10];
    }
    void from_axes(const vec4& ax, const vec4& ay, const vec4& az) {
        identity();
        m[0] = ax.x, m[1] = ax.y, m[2] = ax.z;
        m[4] = ay.x, m[5] = ay.y, m[6] = ay.z;
        m[8] = az.x, m[9] = az.y, m[10] = az.z;
    }
    void transpose() {
        __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8),
               c3 = _mm_loadu_ps(m + 12);
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        _mm_storeu_ps(m, c0), _mm_storeu_ps(m + 4, c1), _mm_storeu_ps(m + 8, c2), _mm_storeu_ps(m + 12, c3);
    }

    // this x b: column j of the result is this applied to column j of b.
    mat4 concat(const mat4& b) const {
        const __m128 a0 = _mm_loadu_ps(m), a1 = _mm_loadu_ps(m + 4), a2 = _mm_loadu_ps(m + 8),
                     a3 = _mm_loadu_ps(m + 12);
        // Written out: GCC at -O2 neither unrolls a loop here nor drops the
        // identity the result starts from.
        const __m128 c0 = mul_columns_(a0, a1, a2, a3, _mm_loadu_ps(b.m));
        const __m128 c1 = mul_columns_(a0, a1, a2, a3, _mm_loadu_ps(b.m + 4));
        const __m128 c2 = mul_columns_(a0, a1, a2, a3, _mm_loadu_ps(b.m + 8));
        const __m128 c3 = mul_columns_(a0, a1, a2, a3, _mm_loadu_ps(b.m + 12));
        mat4 r;
        _mm_storeu_ps(r.m, c0), _mm_storeu_ps(r.m + 4, c1), _mm_storeu_ps(r.m + 8, c2),
            _mm_storeu_ps(r.m + 12, c3);
        return r;
    }
    mat4 operator*(const mat4& b) const { return concat(b); }
    void mult(const mat4& b) { *this = concat(b); }
    mat4& operator*=(const mat4& b) { return *this = concat(b); }
    // M v over all four components.
    vec4 operator*(const vec4& v) const {
        const __m128 c = mul_columns_(_mm_loadu_ps(m), _mm_loadu_ps(m + 4), _mm_loadu_ps(m + 8),
                                      _mm_loadu_ps(m + 12), _mm_loadu_ps(&v.x));
        vec4 r;
        _mm_storeu_ps(&r.x, c);
        return r;
    }

    // --- projection builders (full field of view in degrees) ---------------------
    // Degenerate arguments (l == r, b == t, n == f, a zero aspect, a field of
    // view of 0 or 180 degrees or a multiple of them, any NaN or infinity)
    // leave the identity.
    // A far value of exactly -1 asks the right-handed builders for an
    // infinite far plane.

    void buildRHOrthographicProjectionMatrix(float l, float r, float b, float t, float n, float f);
    void buildLHOrthographicProjectionMatrix(float l, float r, float b, float t, float n, float f);
    void buildRHPerspectiveProjectionMatrix_v2(float fov, bool fov_is_vertical, float aspect, float n,
                                               float f, float epsilon);
    void buildRHPerspectiveProjectionMatrix(float fov, float aspect, float n, float f, float epsilon);
    // The aspect is accepted and not used.
    void buildRHTwoFovPerspectiveProjectionMatrix(float hfov, float vfov, float aspect, float n, float f,
                                                  float epsilon);
    // Left-handed view looking along +z, depth n .. f mapped to -1 .. 1.
    void buildLHPerspectiveProjectionMatrix(float fov, float aspect, float n, float f);
    // Vulkan clip space: y down, depth 0 .. 1.
    void buildPerspectiveProjectionMatrixVK(float fov, float aspect, float n, float f);

    // --- view builders (x, y, z of the arguments) ----------------------------------
    // Coinciding eye and target or an up vector along the view direction give
    // zero rows instead of failing.

    void buildLHUVNCameraMatrix(const vec4& eye, const vec4& at, const vec4& up);
    void buildRHUVNCameraMatrix(const vec4& eye, const vec4& at, const vec4& up);
    static mat4 lookat_lh(const vec4& eye, const vec4& at, const vec4& up);
    static mat4 lookat_rh(const vec4& eye, const vec4& at, const vec4& up);
    static quat lookat_rh_to_quat(const vec4& eye, const vec4& at, const vec4& up);

    // --- reflection (unit normal expected) -----------------------------------------

    void build_reflection_matrix(const vec4& point, const vec4& normal);
    // plane = (a, b, c, d) of a x + b y + c z + d = 0.
    void build_reflection_matrix(const vec4& plane);

    // --- transforms (degrees, counter-clockwise about an axis pointing at the viewer)

    void init_translate(const vec4& v) { init_translate(v.x, v.y, v.z); }
    void init_translate(float x, float y, float z) {
        identity();
        m[12] = x, m[13] = y, m[14] = z;
    }
    void init_scale(const vec4& v) { init_scale(v.x, v.y, v.z); }
    void init_scale(float x, float y, float z) {
        zero();
        m[0] = x, m[5] = y, m[10] = z, m[15] = 1.0f;
    }
    void init_rotate_x(float deg);
    void init_rotate_y(float deg);
    void init_rotate_z(float deg);
    // Normalises the caller's axis in place (x, y, z). A zero or non-finite
    // axis leaves the identity.
    void init_rotate_axis(float deg, vec4& axis);
    // Rz(c) . Rx(a) . Ry(-b).
    void init_euler_angles(float a, float b, float c);

    // --- conversions -----------------------------------------------------------------

    // Only the 3x3 rotation part is written.
    void from_quat(const quat& q);
    void to_quat(quat& q) const;
    void from_axes_to_quaternion(const vec4& ax, const vec4& ay, const vec4& az, quat& q);
    void from_quaternion_to_axes(const quat& q, vec4& ax, vec4& ay, vec4& az);
    // In place. A singular matrix (determinant exactly 0) or one whose
    // determinant is not finite becomes the identity.
    void inverse();
    // The inverse into `out`, worked in double; false (out untouched) for a
    // matrix with a value that is not finite, a singular one or one whose
    // inverse is not finite, where inverse() would give the identity.
    bool inverse_checked(mat4& out) const;
    // In place: the adjugate (inverse times determinant).
    void adjoint();

private:
    // Columns a0..a3 applied to v; the sum is paired to keep the dependency
    // chain short.
    static __m128 mul_columns_(__m128 a0, __m128 a1, __m128 a2, __m128 a3, __m128 v) {
        const __m128 x = _mm_mul_ps(a0, splat_<0>(v));
        const __m128 y = _mm_mul_ps(a1, splat_<1>(v));
        const __m128 z = _mm_mul_ps(a2, splat_<2>(v));
        const __m128 w = _mm_mul_ps(a3, splat_<3>(v));
        return _mm_add_ps(_mm_add_ps(x, y), _mm_add_ps(z, w));
    }
    // Lane i everywhere. shufps keeps the value in the float domain: the
    // integer pshufd costs a bypass delay between the shuffle and the multiply.
    template <int i> static __m128 splat_(__m128 v) {
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i));
    }
};

struct QVK_API mat4d {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    constexpr mat4d() = default;
    constexpr mat4d(double m0, double m1, double m2, double m3, double m4, double m5, double m6, double m7,
                    double m8, double m9, double m10, double m11, double m12, double m13, double m14,
                    double m15)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15} {}
    explicit mat4d(const double* p) { std::memcpy(m, p, sizeof m); }

    mat4d& operator=(const double* p) {
        if (p) std::memcpy(m, p, sizeof m);
        return *this;
    }
    // A null pointer leaves the matrix unchanged.
    mat4d& operator=(const mat4d* p) {
        if (p) *this = *p;
        return *this;
    }
    bool operator==(const mat4d& o) const {
        for (int i = 0; i < 16; ++i)
            if (!(m[i] == o.m[i])) return false;
        return true;
    }
    bool operator!=(const mat4d& o) const { return !(*this == o); }
    void identity() { *this = mat4d(); }
};

static_assert(sizeof(mat4) == 64 && sizeof(mat4d) == 128, "matrices must stay packed");

} // namespace qvk
