#pragma once
// Forward declarations of the math value types, for headers that only pass
// them by reference or pointer.

namespace qvk {

struct vec2;
struct vec3;
struct vec4;
struct vec4d;
struct vec4i;
struct vec2u8;
struct vec3u8;
struct vec4u8;
struct quat;
struct mat4;
struct mat4d;

struct Ray;
class BoundingVolume;
class Frustum;
class Math;

} // namespace qvk
