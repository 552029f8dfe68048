/*
 * Turns mouse pixels into points on the sphere and pairs of points into a rotation. A pixel is
 * first moved to centred coordinates using the stored half sizes, then handed to the arc or the
 * projection mapping according to the mode.
 */
#include "qvk/scene/trackball.h"

#include <cmath>
#include <iostream>

namespace qvk {

void Trackball::set(float radius, int width, int height) {
    radius_ = radius;
    setScreenSize(width, height);
}

void Trackball::setScreenSize(int width, int height) {
    width_ = width;
    height_ = height;
    // Halved as floats so an odd size keeps its half pixel: a width of 801 gives 400.5.
    half_width_ = float(width) * 0.5f;
    half_height_ = float(height) * 0.5f;
}

vec3 Trackball::getVector(int x, int y) const {
    if (radius_ == 0.0f || !std::isfinite(radius_) || width_ == 0 || height_ == 0) return {};
    // Centred on the window, y pointing up.
    const float mx = float(x) - half_width_;
    // Window y grows downwards, so it is flipped: in an 800 x 600 window pixel (0, 0) becomes
    // (-400, 300).
    const float my = half_height_ - float(y);
    return mode_ == ARC ? getVectorWithArc(mx, my) : getVectorWithProject(mx, my);
}

vec3 Trackball::getUnitVector(int x, int y) const {
    vec3 v = getVector(x, y);
    v.normalize();
    return v;
}

quat Trackball::getRotationQuaternion(int x1, int y1, int x2, int y2) const {
    const vec3 p = getUnitVector(x1, y1);
    const vec3 q = getUnitVector(x2, y2);
    quat r;
    r.from_vector_rotation(vec4(q), vec4(p));
    return r;
}

void Trackball::printSelf() const {
    std::cout << "===== Trackball =====\n"
              << "     Radius: " << radius_ << "\n"
              << "Screen Size: (" << width_ << ", " << height_ << ")\n"
              << "       Mode: " << (mode_ == ARC ? "ARC\n" : "PROJECT\n") << std::endl;
}

vec3 Trackball::getVectorWithArc(float mx, float my) const {
    // The distance from the centre is an arc length on the sphere, so points
    // past pi r wrap round behind the back pole.
    const float arc = std::sqrt(mx * mx + my * my);
    // Arc length over radius is the angle from the z axis in radians: with radius 100, a point 100
    // to the right gives angle 1 and about (84.1, 0, 54.0).
    const float a = arc / radius_;
    const float b = std::atan2(my, mx);
    const float r = radius_;
    return {r * std::sin(a) * std::cos(b), r * std::sin(a) * std::sin(b), r * std::cos(a)};
}

vec3 Trackball::getVectorWithProject(float mx, float my) const {
    const float d = mx * mx + my * my;
    const float r2 = radius_ * radius_;
    // Inside r / sqrt(2) of the centre the point lies on the sphere itself. Both formulas give z =
    // r / sqrt(2) at that border, so a drag across it does not jump.
    if (d <= r2 * 0.5f) return {mx, my, std::sqrt(r2 - d)};
    // Hyperbolic sheet z = (r^2 / 2) / |m|, the planar part rescaled so the
    // vector keeps length r.
    const float z = (r2 * 0.5f) / std::sqrt(d);
    const float planar = r2 - z * z;
    // A vertical offset would divide by zero in the slope below, so it is handled apart.
    if (mx == 0.0f) return {0.0f, my < 0.0f ? -std::sqrt(planar) : std::sqrt(planar), z};
    const float k = my / mx;
    // With radius 100 and offset (60, 80), z is 50, planar 7500 and k 4/3, giving about (52.0,
    // 69.3, 50). The root loses the sign, so it is copied back from mx.
    const float x = std::copysign(std::sqrt(planar / (1.0f + k * k)), mx);
    return {x, k * x, z};
}

float Trackball::clampX(float x) const {
    if (x <= -half_width_) return 1.0f - half_width_;
    if (x >= half_width_) return half_width_ - 1.0f;
    return x;
}

float Trackball::clampY(float y) const {
    if (y <= -half_height_) return 1.0f - half_height_;
    if (y >= half_height_) return half_height_ - 1.0f;
    return y;
}

} // namespace qvk
