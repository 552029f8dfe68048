/*
 * Implements the scalar, random and geometry helpers of the Math class. Random numbers come from
 * three separate states: the platform generator, the _next counter and one Mersenne Twister. srnd
 * seeds the first two and random_init the third, so repeatable results need the seeding call that
 * matches the functions used. The geometry tests reduce each problem to a small equation, reject
 * degenerate input before dividing, and often negate a comparison so that NaN takes the rejecting
 * branch.
 */
#include "qvk/math/math.h"

#include <cmath>
#include <random>
#include <utility>

#include "qvk/platform/random.h"

namespace qvk {
namespace {

// Default-constructed: the standard seeding with 5489.
std::mt19937& engine() {
    // Built on the first call and kept for the whole process, so the random_ functions all draw
    // from one sequence and the order of their calls affects each result.
    static std::mt19937 e;
    return e;
}

constexpr float TWO_POW_M15 = 1.0f / 32768.0f;
constexpr float TWO_POW_M24 = 1.0f / 16777216.0f;
constexpr float TWO_POW_M31 = 1.0f / 2147483648.0f;

// a and b are the t² and t coefficients; disc is b² - 4ac, negative when the line misses the
// sphere. A ray from (0, 0, -5) along +z at a unit sphere on the origin gives a = 1, b = -10, c =
// 24, disc = 4, hence crossings at t = 4 and 6.
struct Quadratic {
    float a, b, disc;
};

// Coefficients of |origin + t direction - center|^2 = radius^2.
Quadratic ray_sphere_quadratic(const vec4& origin, const vec4& direction, const vec4& center, float radius) {
    const vec4 m(origin.x - center.x, origin.y - center.y, origin.z - center.z, 0.0f);
    const float a = direction.dot(direction);
    const float b = 2.0f * m.dot(direction);
    const float c = m.dot(m) - radius * radius;
    return {a, b, b * b - 4.0f * a * c};
}

// Determinant of the matrix whose columns are a, b and c.
float det3(const vec4& a, const vec4& b, const vec4& c) {
    return a.x * (b.y * c.z - c.y * b.z) - b.x * (a.y * c.z - c.y * a.z) + c.x * (a.y * b.z - b.y * a.z);
}

vec4 sub(const vec4& a, const vec4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}

} // namespace

std::uint64_t Math::_next = 1;

// --- scalar helpers ---------------------------------------------------------------

float Math::smoothstepf(float e0, float e1, float x) {
    // Equal edges would divide by zero below. With edges 0 and 10, x = 2.5 gives t = 0.25 and a
    // result of 0.15625.
    if (e0 == e1) return x < e0 ? 0.0f : 1.0f;
    const float t = clampf((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float Math::modf(float a, float b) {
    return a - std::floor(a / b) * b;
}

float Math::roundf(float x) {
    return std::floor(x + 0.5f);
}

float Math::roundf_even(float x) {
    const float t = std::trunc(x);
    // fmod keeps the sign of t, so an odd negative gives -1; comparing with 0 handles both signs.
    if (!std::isfinite(t) || std::fmod(t, 2.0f) == 0.0f) return t;
    return t > 0.0f ? t + 1.0f : t - 1.0f;
}

std::uint32_t Math::next_power_of_two(std::uint32_t v) {
    // The shifts copy the highest set bit into every lower one, so adding 1 carries to the next
    // power: 5 becomes 7, then 8. A power of two also moves up, 8 to 15 to 16, and 0 gives 1.
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

// --- random sources ---------------------------------------------------------------

void Math::srnd(std::uint32_t seed) {
    platform::srand15(seed);
    _next = seed;
}

std::uint64_t Math::_rnd16() {
    // The state wraps modulo 2^64 and is kept whole; only the returned value is reduced, to 0 ..
    // 32766. From the initial state 1 the first result is 564. _rnd32 advances the same state, so
    // mixing the two interleaves one sequence.
    _next = _next * 1103515245ull + 12345ull;
    return _next % 32767ull;
}

std::uint64_t Math::_rnd32() {
    _next = _next * 1103515245ull + 12345ull;
    return _next % 2147483647ull;
}

float Math::rnd16(float a, float b) {
    return float(_rnd16()) * (b - a) / 32767.0f + a;
}

float Math::rnd32(float a, float b) {
    return float(_rnd32()) * (b - a) * TWO_POW_M31 + a;
}

float Math::rnd(float x) {
    return float(platform::rand15()) * (x * TWO_POW_M15);
}

float Math::rnd(float a, float b) {
    return float(platform::rand15()) * ((b - a) * TWO_POW_M15) + a;
}

void Math::random_init(std::uint32_t seed) {
    engine().seed(seed);
}

float Math::random_uniform_real(float a, float b) {
    // 24 bits fit a float's significand exactly, so the conversion does not round and the scaled
    // fraction stays below 1.
    const std::uint32_t u = std::uint32_t(engine()()) >> 8;
    return float(u) * TWO_POW_M24 * (b - a) + a;
}

int Math::random_uniform_int(int a, int b) {
    // The standard distribution requires its lower bound not to exceed the upper.
    if (a > b) std::swap(a, b);
    return std::uniform_int_distribution<int>(a, b)(engine());
}

double Math::random_normal(double mean, double deviation) {
    // Also catches NaN. This path draws nothing from the engine, so the sequence does not advance.
    if (!(deviation > 0.0) || !std::isfinite(deviation)) return mean;
    return std::normal_distribution<double>(mean, deviation)(engine());
}

int Math::random_poisson(double mean) {
    if (!(mean > 0.0) || !std::isfinite(mean)) return 0;
    return std::poisson_distribution<int>(mean)(engine());
}

// --- geometry ---------------------------------------------------------------------

bool Math::check_ray_aabb_intersection(const vec4& origin, const vec4& direction, const vec4& corner1,
                                       const vec4& corner2) {
    // The range of t inside all slabs handled so far; each axis can only narrow it.
    float entry = -INFINITY, exit = INFINITY;
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    const float c1[3] = {corner1.x, corner1.y, corner1.z};
    const float c2[3] = {corner2.x, corner2.y, corner2.z};
    for (int i = 0; i < 3; ++i) {
        const float lo = std::fmin(c1[i], c2[i]), hi = std::fmax(c1[i], c2[i]);
        if (d[i] == 0.0f) {
            // Parallel to the slab: 0 / 0 would make NaN of an origin on its boundary.
            if (!(o[i] >= lo && o[i] <= hi)) return false;
            continue;
        }
        float t1 = (lo - o[i]) / d[i], t2 = (hi - o[i]) / d[i];
        // A negative direction component reaches the high side first.
        if (t1 > t2) std::swap(t1, t2);
        // Disjoint intervals mean a miss: 4 .. 6 on x and 7 .. 9 on y fail because 7 > 6. The
        // negated form also rejects NaN.
        if (!(t1 <= exit && entry <= t2)) return false;
        entry = std::fmax(entry, t1);
        exit = std::fmin(exit, t2);
    }
    // A negative exit puts the whole box behind the origin; a negative entry alone means the ray
    // starts inside.
    return !(entry > 1e30f) && !(exit < 0.0f);
}

bool Math::check_ray_sphere_intersection(const vec4& origin, const vec4& direction, const vec4& center,
                                         float radius) {
    if (!(radius >= 0.0f)) return false;
    const Quadratic q = ray_sphere_quadratic(origin, direction, center, radius);
    // An origin inside (or on) the sphere always meets it.
    const vec4 m = sub(origin, center);
    // This must precede the zero-direction check, which would otherwise reject an origin inside
    // the sphere.
    if (m.dot(m) <= radius * radius) return true;
    if (!(q.disc >= 0.0f) || q.a == 0.0f) return false;
    // Outside the sphere both crossings share a sign; the far one decides.
    return (std::sqrt(q.disc) - q.b) / (2.0f * q.a) >= 0.0f;
}

bool Math::ray_sphere_intersection(const vec4& origin, const vec4& direction, const vec4& center,
                                   float radius, float* t, vec4* hit_point) {
    if (!(radius >= 0.0f)) return false;
    const Quadratic q = ray_sphere_quadratic(origin, direction, center, radius);
    if (!(q.disc >= 0.0f) || q.a == 0.0f) return false;
    float tt;
    if (q.disc == 0.0f) {
        tt = -q.b / (2.0f * q.a);
    } else {
        const float r = std::sqrt(q.disc);
        tt = std::fmin((-q.b - r) / (2.0f * q.a), (r - q.b) / (2.0f * q.a));
    }
    if (t) *t = tt;
    if (hit_point) {
        hit_point->x = origin.x + tt * direction.x;
        hit_point->y = origin.y + tt * direction.y;
        hit_point->z = origin.z + tt * direction.z;
    }
    return true;
}

bool Math::ray_triangle_intersection(const vec4& origin, const vec4& direction, const vec4& p, const vec4& q,
                                     const vec4& r, float* t) {
    // Solves beta (p - q) + gamma (p - r) + t direction = p - origin, where beta and gamma are the
    // weights of q and r. Each unknown is the determinant with its column replaced by rhs, over
    // det.
    const vec4 e1 = sub(p, q), e2 = sub(p, r), rhs = sub(p, origin);
    const float det = det3(e1, e2, direction);
    if (det == 0.0f || !std::isfinite(det)) return false;
    const float inv = 1.0f / det;
    const float beta = det3(rhs, e2, direction) * inv;
    const float gamma = det3(e1, rhs, direction) * inv;
    const float tt = det3(e1, e2, rhs) * inv;
    // Written before the inside test, so a ray that crosses the plane outside the triangle still
    // sets t.
    if (t) *t = tt;
    return gamma >= 0.0f && beta >= 0.0f && gamma <= 1.0f && beta <= 1.0f && beta + gamma <= 1.0f;
}

float Math::distance_point_line(const vec4& line_point, const vec4& direction, const vec4& point) {
    const vec4 d = sub(point, line_point);
    // Length of d along the line; removing that part leaves the perpendicular. It is not divided
    // by the squared length of direction, hence the need for a unit vector. For the x axis and (3,
    // 4, 0), s = 3 and the distance is 4.
    const float s = d.dot(direction);
    const vec4 e(d.x - s * direction.x, d.y - s * direction.y, d.z - s * direction.z, 0.0f);
    return e.length();
}

void Math::from_to_rotation(const float from[3], const float to[3], float mtx[3][3]) {
    const float e = from[0] * to[0] + from[1] * to[1] + from[2] * to[2];
    // e is the cosine of the angle. Near -1 the general formula's 1 / (1 + e) blows up, so both
    // extremes take the reflection route.
    if (std::fabs(double(e)) > 0.999999) {
        // Nearly parallel: reflect twice through planes built on the axis least
        // aligned with `from`.
        float x[3] = {0.0f, 0.0f, 0.0f};
        const float ax = std::fabs(from[0]), ay = std::fabs(from[1]), az = std::fabs(from[2]);
        if (ax < ay)
            x[ax < az ? 0 : 2] = 1.0f;
        else
            x[ay < az ? 1 : 2] = 1.0f;
        float u[3], v[3];
        for (int i = 0; i < 3; ++i)
            u[i] = x[i] - from[i], v[i] = x[i] - to[i];
        const float uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
        const float vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        const float uv = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
        // The product of two reflections: the first takes `from` to the axis x, the second takes x
        // to `to`. Choosing the least aligned axis keeps uu and vv well away from zero.
        const float c1 = 2.0f / uu, c2 = 2.0f / vv, c3 = c1 * c2 * uv;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                mtx[i][j] = -c1 * u[i] * u[j] - c2 * v[i] * v[j] + c3 * v[i] * u[j];
            mtx[i][i] += 1.0f;
        }
        return;
    }
    // The cross product from × to, which is the rotation axis scaled by the sine. For x to y, e =
    // 0, h = 1 and v = (0, 0, 1), giving a quarter turn about z.
    const float v[3] = {from[1] * to[2] - from[2] * to[1], from[2] * to[0] - from[0] * to[2],
                        from[0] * to[1] - from[1] * to[0]};
    const float h = 1.0f / (1.0f + e);
    mtx[0][0] = e + h * v[0] * v[0];
    mtx[0][1] = h * v[0] * v[1] - v[2];
    mtx[0][2] = h * v[0] * v[2] + v[1];
    mtx[1][0] = h * v[0] * v[1] + v[2];
    mtx[1][1] = e + h * v[1] * v[1];
    mtx[1][2] = h * v[1] * v[2] - v[0];
    mtx[2][0] = h * v[0] * v[2] - v[1];
    mtx[2][1] = h * v[1] * v[2] + v[0];
    mtx[2][2] = e + h * v[2] * v[2];
}

bool Math::project_3d_to_2d(const mat4& m, const vec4i& viewport, const vec4& point, vec4& out) {
    const vec4 c = m * point;
    // Only the perspective division puts a projected point into clip space.
    if (c.w == 0.0f || !std::isfinite(c.w)) return false;
    const float k = 1.0f / c.w;
    // Maps -1 .. 1 to the viewport without flipping y: with x = 0 and width 800, a divided value
    // of 0.5 lands at 600. A negative w is divided like any other, so success does not mean the
    // point is in view.
    out.x = float(viewport.z) * (c.x * k + 1.0f) * 0.5f + float(viewport.x);
    out.y = float(viewport.w) * (c.y * k + 1.0f) * 0.5f + float(viewport.y);
    out.z = (c.z * k + 1.0f) * 0.5f;
    return true;
}

} // namespace qvk
