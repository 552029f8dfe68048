#pragma once
// Ready-made wire shapes for visual aids and gizmos: a curve of points, a
// circle, a box, a bone, a pyramid (all polylines) and a sphere that draws
// one circle in three orientations.
//
// Circle, Box, Bone, Pyramid and Sphere build their vertices once per
// setting of their own build flag: build() replaces the node traversal.
#include "qvk/api.h"
#include "qvk/math/vec.h"
#include "qvk/objects/polyline.h"
#include "qvk/scene/object.h"

#include <cstdint>

namespace qvk {

class BoundingVolume;

// Degrees to radians as the shapes have always laid themselves out.
inline constexpr float kShapeDegToRad = 0.01745328f;

class QVK_API Curve : public Polyline {
public:
    Curve();
    ~Curve() override;
    bool _cleanup(Renderer* renderer) override;

    // False (and a log line) when the points cannot be allocated; the curve
    // then has no points.
    bool alloc(std::uint64_t n);
    bool free();
    std::uint64_t get_num_points() const { return num_points_; }
    bool set_value(std::uint64_t i, vec3 v);
    bool set_value(std::uint64_t i, vec4 v);
    bool set_value(std::uint64_t i, float x, float y, float z, float w);
    bool set_value(std::uint64_t i, const float* xyzw);
    vec3 get_value_vec3(std::uint64_t i) const;
    vec4 get_value_vec4(std::uint64_t i) const;
    vec4* get_value_vec4_ptr(std::uint64_t i) const;
    float* get_value_xyzw_ptr(std::uint64_t i) const;

private:
    std::uint64_t num_points_ = 0;
    vec4* points_ = nullptr;
};

// The shared build protocol of the flag-driven shapes.
class QVK_API LineShape : public Polyline {
public:
    bool build(Node* walk_node = nullptr) override;

protected:
    void shape_colorize(const vec4& c) { set_vertices_color(c, nullptr); }
    bool build_flag_ = true;
    vec4 color_ = vec4(0.0f, 0.0f, 0.0f, 1.0f);
};

class QVK_API Circle : public LineShape {
public:
    Circle();
    bool _build() override;
    void set_params(int type, float radius, std::uint64_t segments, float r, float g, float b, float a);
    void update_radius(float r);
    void update_color(float r, float g, float b, float a);
    float get_radius() const { return radius_; }
    int get_plane_type() const { return plane_type_; }
    std::uint64_t get_num_segments() const { return segments_; }

private:
    void place_vertices();
    float radius_ = 10.0f;
    int plane_type_ = 0;
    std::uint64_t segments_ = 10;
};

class QVK_API Box : public LineShape {
public:
    Box();
    bool build(Node* walk_node = nullptr) override;
    // Tests and clears the build flag itself.
    bool _build() override;
    void set_build_params(float x, float y, float z, float r, float g, float b, float a);
    void update_size(float x, float y, float z);
    void update_size_from_bv(const BoundingVolume& bv);
    void update_color(float r, float g, float b, float a);

private:
    void lay_out(const vec3& centre);
    vec3 size_ = vec3(10.0f, 10.0f, 10.0f);
};

class QVK_API Bone : public LineShape {
public:
    Bone();
    bool _build() override;
    void set_build_params(float joint_radius, std::uint64_t segments, float length, float r, float g, float b,
                          float a);
    bool update_bone_length(float length);
    void update_color(float r, float g, float b, float a);

private:
    float joint_radius_ = 2.0f;
    std::uint64_t segments_ = 10;
    float length_ = 10.0f;
};

class QVK_API Pyramid : public LineShape {
public:
    Pyramid();
    bool _build() override;
    void set_params(float base, float height, float r, float g, float b, float a);
    void set_params_v2(float base, float height, float base_level, float r, float g, float b, float a);
    bool update_length(float height);

private:
    float base_ = 4.0f;
    float height_ = 10.0f;
    float base_level_ = 0.0f;
};

// Draws its circle in the XZ, XY and YZ planes. The circle is held by a
// reference of the sphere, not as a scene child, so that it is drawn three
// times a frame and not a fourth.
class QVK_API Sphere : public Object {
public:
    Sphere();
    ~Sphere() override;
    bool build(Node* walk_node = nullptr) override;
    bool _cleanup(Renderer* renderer) override;
    bool _build() override;
    void _render(Renderer* renderer) override;

    void set_params(float radius, std::uint64_t segments, float r, float g, float b, float a);
    void update_radius(float r);
    void update_color(float r, float g, float b, float a);
    void enable_rgb_color(bool enabled) { rgb_ = enabled; }
    Circle* get_circle() const { return child_; }

private:
    Circle* child_ = nullptr;
    float radius_ = 10.0f;
    std::uint64_t segments_ = 10;
    vec4 color_ = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    bool rgb_ = false;
    vec4 rgb_colors_[3] = {vec4(0, 1, 0, 1), vec4(0, 0, 1, 1), vec4(1, 0, 0, 1)};
    bool build_flag_ = true;
};

} // namespace qvk
