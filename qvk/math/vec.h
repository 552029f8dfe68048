#pragma once
// Vector value types of the engine: plain, tightly packed, freely copyable.
//
// Angles taken or returned by the vector members are in degrees.
//
// vec4 is a homogeneous point: it defaults to w = 1 and several operators set
// the w of their result (see each operator). Two forms of some vec4 operators
// exist with different w rules: the member form (all four components) and the
// free form (x, y, z only, w = 1). C++ picks the member form when the left
// operand is a non-const vec4 and the free form when it is const; call
// `a.operator+(b)` or `qvk::operator+(a, b)` where the difference matters.
#include <cmath>
#include <cstdint>

#include "qvk/api.h"
#include "qvk/math/math_fwd.h"

namespace qvk {

inline constexpr float DEG_TO_RAD = 0.017453292f;
inline constexpr float RAD_TO_DEG = 57.29578f;

// --- vec2 ----------------------------------------------------------------------

struct QVK_API vec2 {
    float x = 0.0f, y = 0.0f;

    constexpr vec2() = default;
    constexpr vec2(float x_, float y_) : x(x_), y(y_) {}
    explicit vec2(const float* p) : x(p[0]), y(p[1]) {}

    void _construct() { x = y = 0.0f; }
    void set(float x_, float y_) { x = x_, y = y_; }
    void set(const vec2& v) { *this = v; }
    void set(const float* p) { x = p[0], y = p[1]; }

    bool operator==(const vec2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const vec2& v) const { return !(*this == v); }

    // Non-const like vec4's, so that a free form with the same answer stays
    // callable as qvk::operator+ without making `a + b` ambiguous.
    vec2 operator+(const vec2& v) { return {x + v.x, y + v.y}; }
    vec2 operator-(const vec2& v) { return {x - v.x, y - v.y}; }
    vec2 operator*(const vec2& v) const { return {x * v.x, y * v.y}; }
    vec2 operator/(const vec2& v) const { return {x / v.x, y / v.y}; }
    vec2& operator+=(const vec2& v) { return x += v.x, y += v.y, *this; }
    vec2& operator-=(const vec2& v) { return x -= v.x, y -= v.y, *this; }
    vec2& operator*=(const vec2& v) { return x *= v.x, y *= v.y, *this; }
    vec2& operator*=(float s) { return x *= s, y *= s, *this; }

    // Any index other than 1 refers to x.
    float& operator[](int i) { return i == 1 ? y : x; }
    float operator[](int i) const { return i == 1 ? y : x; }

    float dot(const vec2& v) const { return x * v.x + y * v.y; }
    float length() const { return std::sqrt(x * x + y * y); }
    // A zero vector stays zero.
    void normalize() {
        const float sq = x * x + y * y;
        const float k = sq == 0.0f ? 0.0f : 1.0f / std::sqrt(sq);
        x *= k, y *= k;
    }
    void make_vec(const vec2& a, const vec2& b) { x = a.x - b.x, y = a.y - b.y; }
};

inline vec2 operator+(const vec2& a, const vec2& b) {
    return {a.x + b.x, a.y + b.y};
}
inline vec2 operator-(const vec2& a, const vec2& b) {
    return {a.x - b.x, a.y - b.y};
}
inline vec2 operator*(const vec2& a, float s) {
    return {a.x * s, a.y * s};
}

// --- vec3 ----------------------------------------------------------------------

struct QVK_API vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr vec3() = default;
    constexpr vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit vec3(const float* p) : x(p[0]), y(p[1]), z(p[2]) {}

    vec3& operator=(const vec2& v) { return x = v.x, y = v.y, z = 0.0f, *this; }

    void _construct() { x = y = z = 0.0f; }
    void set(float x_, float y_, float z_) { x = x_, y = y_, z = z_; }
    void set(const vec3& v) { *this = v; }
    void set(const float* p) { x = p[0], y = p[1], z = p[2]; }

    bool operator==(const vec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const vec3& v) const { return !(*this == v); }
    // Each component within the closed interval [v - eps, v + eps].
    bool is_equal(const vec3& v, float eps) const {
        return x >= v.x - eps && x <= v.x + eps && y >= v.y - eps && y <= v.y + eps && z >= v.z - eps &&
               z <= v.z + eps;
    }

    vec3 operator+(const vec3& v) { return {x + v.x, y + v.y, z + v.z}; }
    vec3 operator-(const vec3& v) { return {x - v.x, y - v.y, z - v.z}; }
    vec3 operator*(const vec3& v) const { return {x * v.x, y * v.y, z * v.z}; }
    vec3 operator/(const vec3& v) const { return {x / v.x, y / v.y, z / v.z}; }
    vec3& operator+=(const vec3& v) { return x += v.x, y += v.y, z += v.z, *this; }
    vec3& operator-=(const vec3& v) { return x -= v.x, y -= v.y, z -= v.z, *this; }
    vec3& operator*=(const vec3& v) { return x *= v.x, y *= v.y, z *= v.z, *this; }
    vec3& operator*=(float s) { return x *= s, y *= s, z *= s, *this; }

    // Any index other than 1 or 2 refers to x.
    float& operator[](int i) { return i == 1 ? y : (i == 2 ? z : x); }
    float operator[](int i) const { return i == 1 ? y : (i == 2 ? z : x); }

    float dot(const vec3& v) const { return x * v.x + y * v.y + z * v.z; }
    vec3 cross(const vec3& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // A zero vector stays zero.
    void normalize() {
        const float sq = x * x + y * y + z * z;
        const float k = sq == 0.0f ? 0.0f : 1.0f / std::sqrt(sq);
        x *= k, y *= k, z *= k;
    }
    void make_vec(const vec3& a, const vec3& b) { x = a.x - b.x, y = a.y - b.y, z = a.z - b.z; }
    void rotate_x(float deg);
    vec2 get_vec2() const { return {x, y}; }
};

inline vec3 operator+(const vec3& a, const vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline vec3 operator-(const vec3& a, const vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline vec3 operator*(const vec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

// --- vec4 ----------------------------------------------------------------------

struct QVK_API vec4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    static const vec4 ZERO;        // (0, 0, 0, 1): a point, so w is 1
    static const vec4 ONE;         // (1, 1, 1, 1)
    static const vec4 UNIT_X_AXIS; // (1, 0, 0, 1)
    static const vec4 UNIT_Y_AXIS; // (0, 1, 0, 1)
    static const vec4 UNIT_Z_AXIS; // (0, 0, 1, 1)

    constexpr vec4() = default;
    constexpr vec4(float x_, float y_, float z_, float w_ = 1.0f) : x(x_), y(y_), z(z_), w(w_) {}
    explicit vec4(const float* p) : x(p[0]), y(p[1]), z(p[2]), w(p[3]) {}
    constexpr vec4(const vec3& v) : x(v.x), y(v.y), z(v.z), w(1.0f) {}

    vec4& operator=(const vec3& v) { return x = v.x, y = v.y, z = v.z, w = 1.0f, *this; }
    vec4& operator=(const vec2& v) { return x = v.x, y = v.y, z = 0.0f, w = 1.0f, *this; }
    vec4& operator=(float v) { return x = y = z = w = v, *this; }
    // A null pointer leaves the vector unchanged.
    vec4& operator=(const vec4* p) {
        if (p) *this = *p;
        return *this;
    }

    void _construct() { *this = vec4(); }
    void set(float x_, float y_, float z_, float w_ = 1.0f) { x = x_, y = y_, z = z_, w = w_; }
    void set(const vec4& v) { *this = v; }
    void set(const float* p) { x = p[0], y = p[1], z = p[2], w = p[3]; }

    bool operator==(const vec4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const vec4& v) const { return !(*this == v); }
    // x, y, z each within [v - eps, v + eps]; w is not compared.
    bool is_equal(const vec4& v, float eps) const {
        return x >= v.x - eps && x <= v.x + eps && y >= v.y - eps && y <= v.y + eps && z >= v.z - eps &&
               z <= v.z + eps;
    }
    bool is_equal(float x_, float y_, float z_, float w_) const {
        return x == x_ && y == y_ && z == z_ && w == w_;
    }

    // Member forms act on all four components (see the file comment). The
    // non-const qualifier on + and * (float) is what lets the free forms win
    // for const left operands.
    vec4 operator+(const vec4& v) { return {x + v.x, y + v.y, z + v.z, w + v.w}; }
    vec4 operator*(float s) { return {x * s, y * s, z * s, w * s}; }
    vec4 operator-(const vec4& v) { return {x - v.x, y - v.y, z - v.z, w - v.w}; }
    vec4 operator-() const { return {-x, -y, -z, 1.0f}; }
    vec4 operator*(const vec4& v) const { return {x * v.x, y * v.y, z * v.z, w * v.w}; }
    // No guard against zero components.
    vec4 operator/(const vec4& v) const { return {x / v.x, y / v.y, z / v.z, w / v.w}; }
    vec4& operator+=(const vec4& v) { return x += v.x, y += v.y, z += v.z, w += v.w, *this; }
    vec4& operator-=(const vec4& v) { return x -= v.x, y -= v.y, z -= v.z, w -= v.w, *this; }
    vec4& operator*=(const vec4& v) { return x *= v.x, y *= v.y, z *= v.z, w *= v.w, *this; }
    vec4& operator*=(float s) { return x *= s, y *= s, z *= s, w *= s, *this; }

    // Indices 1 to 3 give y, z, w; any other index gives x.
    float operator[](int i) const { return i == 1 ? y : (i == 2 ? z : (i == 3 ? w : x)); }
    float* ptr() { return &x; }
    const float* ptr() const { return &x; }

    // Products over x, y, z only: w never enters.
    float dot(const vec4& v) const { return x * v.x + y * v.y + z * v.z; }
    vec4 cross(const vec4& v) const {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x, 1.0f};
    }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    float magnitude() const { return length(); }
    float magnitude_squared() const { return x * x + y * y + z * z; }
    // x, y, z scaled to unit length, w untouched; a zero vector stays zero.
    void normalize() {
        const float sq = x * x + y * y + z * z;
        const float k = sq == 0.0f ? 0.0f : 1.0f / std::sqrt(sq);
        x *= k, y *= k, z *= k;
    }
    // a - b as a direction: w = 0.
    void make_vec(const vec4& a, const vec4& b) { *this = vec4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
    vec4 project_on_plane(const vec4& n) const {
        const float d = x * n.x + y * n.y + z * n.z;
        return {x - d * n.x, y - d * n.y, z - d * n.z, w - d * n.w};
    }
    // Degrees; 0 when either vector is (nearly) zero.
    float angle_to(const vec4& v) const;
    float pitch() const { return std::atan2(y, -z) * RAD_TO_DEG; }
    float yaw() const { return std::atan2(x, -z) * RAD_TO_DEG; }
    float roll() const { return std::atan2(x, -y) * RAD_TO_DEG; }
    void rotate_x(float deg);
    void rotate_y(float deg);
    void rotate_z(float deg);
    // Each component raised to lo, then lowered to hi (so lo > hi gives hi).
    // A NaN component counts as below lo.
    void clamp(float lo, float hi) {
        float* c[4] = {&x, &y, &z, &w};
        for (float* p : c) {
            if (!(*p >= lo)) *p = lo;
            if (*p > hi) *p = hi;
        }
    }
    vec2 get_vec2() const { return {x, y}; }
    vec3 get_vec3() const { return {x, y, z}; }
    // A null pointer does nothing.
    void from_float_array(const float* p) {
        if (p) set(p);
    }
    void to_float_array(float* p) const {
        if (!p) return;
        p[0] = x, p[1] = y, p[2] = z, p[3] = w;
    }
};

inline constexpr vec4 vec4::ZERO{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr vec4 vec4::ONE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr vec4 vec4::UNIT_X_AXIS{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr vec4 vec4::UNIT_Y_AXIS{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr vec4 vec4::UNIT_Z_AXIS{0.0f, 0.0f, 1.0f, 1.0f};

// Free forms: x, y, z only, the result is a point (w = 1).
inline vec4 operator+(const vec4& a, const vec4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, 1.0f};
}
// All four components, like the member form.
inline vec4 operator-(const vec4& a, const vec4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline vec4 operator*(const vec4& a, float s) {
    return {a.x * s, a.y * s, a.z * s, 1.0f};
}
inline float dot(const vec4& a, const vec4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline vec4 cross(const vec4& a, const vec4& b) {
    return a.cross(b);
}
// A direction (w = 0) of unit length; the zero vector gives (0, 0, 0, 0).
inline vec4 normalize(const vec4& v) {
    const float sq = v.x * v.x + v.y * v.y + v.z * v.z;
    if (sq == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    const float len = std::sqrt(sq);
    return {v.x / len, v.y / len, v.z / len, 0.0f};
}

// --- double, integer and byte vectors ------------------------------------------

struct QVK_API vec4d {
    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
    constexpr vec4d() = default;
    constexpr vec4d(double x_, double y_, double z_, double w_ = 1.0) : x(x_), y(y_), z(z_), w(w_) {}
    bool operator==(const vec4d& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const vec4d& v) const { return !(*this == v); }
};

struct QVK_API vec4i {
    std::int32_t x = 0, y = 0, z = 0, w = 1;
    constexpr vec4i() = default;
    constexpr vec4i(std::int32_t x_, std::int32_t y_, std::int32_t z_, std::int32_t w_ = 1)
        : x(x_), y(y_), z(z_), w(w_) {}
    bool operator==(const vec4i& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const vec4i& v) const { return !(*this == v); }
};

struct QVK_API vec2u8 {
    std::uint8_t x = 0, y = 0;
    constexpr vec2u8() = default;
    constexpr vec2u8(std::uint8_t x_, std::uint8_t y_) : x(x_), y(y_) {}
    bool operator==(const vec2u8& v) const { return x == v.x && y == v.y; }
    bool operator!=(const vec2u8& v) const { return !(*this == v); }
};

struct QVK_API vec3u8 {
    std::uint8_t x = 0, y = 0, z = 0;
    constexpr vec3u8() = default;
    constexpr vec3u8(std::uint8_t x_, std::uint8_t y_, std::uint8_t z_) : x(x_), y(y_), z(z_) {}
    bool operator==(const vec3u8& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const vec3u8& v) const { return !(*this == v); }
};

struct QVK_API vec4u8 {
    std::uint8_t x = 0, y = 0, z = 0, w = 1;
    constexpr vec4u8() = default;
    constexpr vec4u8(std::uint8_t x_, std::uint8_t y_, std::uint8_t z_, std::uint8_t w_ = 1)
        : x(x_), y(y_), z(z_), w(w_) {}
    bool operator==(const vec4u8& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const vec4u8& v) const { return !(*this == v); }
};

static_assert(sizeof(vec2) == 8 && sizeof(vec3) == 12 && sizeof(vec4) == 16, "vectors must stay packed");
static_assert(sizeof(vec4d) == 32 && sizeof(vec4i) == 16 && sizeof(vec4u8) == 4 && sizeof(vec3u8) == 3);

} // namespace qvk
