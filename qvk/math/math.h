#pragma once
// Static math helpers: scalar functions, colour packing, intersection tests,
// projection to a viewport, and two process-wide random sources (a 64-bit
// linear congruential generator and a Mersenne Twister seeded with 5489).
// The random functions share unsynchronised state: callers on several threads
// must serialise them. Everything else is pure.
#include <cstdint>

#include "qvk/api.h"
#include "qvk/math/mat4.h"
#include "qvk/math/vec.h"

namespace qvk {

class QVK_API Math {
public:
    // --- scalar helpers -------------------------------------------------------------
    static int mini(int a, int b) { return a < b ? a : b; }
    static int maxi(int a, int b) { return a > b ? a : b; }
    static float mini(float a, float b) { return a < b ? a : b; }
    static float maxi(float a, float b) { return a > b ? a : b; }
    static std::uint64_t mini(std::uint64_t a, std::uint64_t b) { return a < b ? a : b; }
    static std::uint64_t maxi(std::uint64_t a, std::uint64_t b) { return a > b ? a : b; }
    // lo when lo > hi.
    static float clampf(float x, float lo, float hi) { return maxi(lo, mini(x, hi)); }
    static float lerp(float a, float b, float t) { return (b - a) * t + a; }
    static float mix_1f(float a, float b, float t) { return lerp(a, b, t); }
    static vec4 mix_4f(const vec4& a, const vec4& b, float t) {
        return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t), lerp(a.w, b.w, t)};
    }
    // 1 when a < b; a NaN operand gives 1.
    static float stepf(float a, float b) { return a >= b ? 0.0f : 1.0f; }
    // Equal edges make a hard step at e0 (0 below it, 1 from it on).
    static float smoothstepf(float e0, float e1, float x);
    // a - floor(a / b) b: takes the sign of b; b == 0 gives NaN, as fmod does.
    static float modf(float a, float b);
    // Rounds half up: 2.5 gives 3, -2.5 gives -2, -1.7 gives -2.
    static float roundf(float x);
    // Truncates, then moves an odd result one step away from zero: 3.2 gives 4,
    // 2.9 gives 2, -3.2 gives -4. Non-finite values come back unchanged.
    static float roundf_even(float x);
    static bool is_power_of_two(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
    // The smallest power of two above v; 0 for v >= 2^31.
    static std::uint32_t next_power_of_two(std::uint32_t v);
    // mask = alignment - 1.
    static std::int32_t get_aligned_size(std::int32_t size, std::int32_t mask) {
        return (size + mask) & ~mask;
    }
    static std::uint32_t pack_rgba_u8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        return std::uint32_t(r) << 24 | std::uint32_t(g) << 16 | std::uint32_t(b) << 8 | a;
    }
    static void unpack_rgba_u32(std::uint32_t v, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b,
                                std::uint8_t& a) {
        r = std::uint8_t(v >> 24), g = std::uint8_t(v >> 16), b = std::uint8_t(v >> 8), a = std::uint8_t(v);
    }

    // --- random sources ---------------------------------------------------------------
    // Seeds the platform's 15-bit generator and the LCG state.
    static void srnd(std::uint32_t seed);
    // Sets the LCG state only.
    void srnd64(std::uint64_t seed) { _next = seed; }
    // a .. b (b never reached) from the LCG.
    static float rnd16(float a, float b);
    static float rnd32(float a, float b);
    // 0 .. x and a .. b from the platform's 15-bit generator.
    static float rnd(float x);
    static float rnd(float a, float b);
    static void random_init(std::uint32_t seed);
    // a .. b from the top 24 bits of the next Mersenne Twister output.
    static float random_uniform_real(float a, float b);
    // a .. b inclusive; the bounds may come in either order.
    static int random_uniform_int(int a, int b);
    // A deviation that is not above 0 gives the mean itself.
    static double random_normal(double mean, double deviation);
    // A mean that is not above 0 gives 0.
    static int random_poisson(double mean);

    // --- geometry (x, y, z of origins, directions and points) -----------------------
    // Slab test of the ray (t >= 0) against the box; the corners may come in
    // either order. A direction component of 0 keeps the ray inside that slab
    // only when the origin is (boundaries included).
    static bool check_ray_aabb_intersection(const vec4& origin, const vec4& direction, const vec4& corner1,
                                            const vec4& corner2);
    // True when the ray (t >= 0) meets the sphere: a sphere wholly behind the
    // origin does not count. A negative or NaN radius meets nothing; a zero
    // direction meets the sphere only from inside.
    static bool check_ray_sphere_intersection(const vec4& origin, const vec4& direction, const vec4& center,
                                              float radius);
    // The nearer crossing of the whole line (t may be negative); outputs are
    // written only on success and only when not null. False for a negative or
    // NaN radius and for a zero direction.
    static bool ray_sphere_intersection(const vec4& origin, const vec4& direction, const vec4& center,
                                        float radius, float* t, vec4* hit_point);
    // Cramer's rule; edges and corners count, t is not tested (the caller
    // filters on it) and is written whenever the system is solvable. A ray
    // parallel to the triangle's plane (or a degenerate triangle) gives false
    // and leaves t untouched.
    static bool ray_triangle_intersection(const vec4& origin, const vec4& direction, const vec4& p,
                                          const vec4& q, const vec4& r, float* t);
    // Distance from point to the line through line_point along a unit direction.
    static float distance_point_line(const vec4& line_point, const vec4& direction, const vec4& point);
    // Row-major 3x3 rotation R with R from = to, for unit vectors.
    static void from_to_rotation(const float from[3], const float to[3], float mtx[3][3]);
    // c = m point divided by its w, mapped into the viewport (x, y, width,
    // height): out.x, out.y in pixels, out.z in 0 .. 1, out.w untouched. False
    // (out untouched) when c.w is 0 or not finite.
    static bool project_3d_to_2d(const mat4& m, const vec4i& viewport, const vec4& point, vec4& out);
    static bool project_3d_to_2d_v2(const mat4& m1, const mat4& m2, const mat4& m3, const vec4i& viewport,
                                    const vec4& point, vec4& out) {
        return project_3d_to_2d(m1 * m2 * m3, viewport, point, out);
    }
    // Any viewport record with integer x, y, width and height members.
    template <class V>
    static bool project_3d_to_2d(const mat4& m, const V& viewport, const vec4& point, vec4& out) {
        return project_3d_to_2d(m, vec4i(viewport.x, viewport.y, viewport.width, viewport.height), point,
                                out);
    }
    template <class V>
    static bool project_3d_to_2d_v2(const mat4& m1, const mat4& m2, const mat4& m3, const V& viewport,
                                    const vec4& point, vec4& out) {
        return project_3d_to_2d(m1 * m2 * m3, viewport, point, out);
    }

private:
    static std::uint64_t _rnd16();
    static std::uint64_t _rnd32();
    static std::uint64_t _next;
};

} // namespace qvk
