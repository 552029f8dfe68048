#pragma once
// Virtual trackball: maps a window pixel to a point on a sphere centred in the
// window and turns two pixels into the rotation between their sphere points.
#include <cstdint>

#include "qvk/api.h"
#include "qvk/math/quat.h"
#include "qvk/math/vec.h"

namespace qvk {

class QVK_API Trackball {
public:
    enum Mode : std::int32_t { ARC = 0, PROJECT = 1 };

    Trackball() = default;
    Trackball(float radius, int width, int height) { set(radius, width, height); }

    void set(float radius, int width, int height);
    void setScreenSize(int width, int height);
    void setRadius(float radius) { radius_ = radius; }
    float getRadius() const { return radius_; }
    void setMode(Mode mode) { mode_ = mode; }
    Mode getMode() const { return mode_; }
    int getScreenWidth() const { return width_; }
    int getScreenHeight() const { return height_; }

    // (0, 0, 0) when the radius is 0 or not finite, or the width or height is 0.
    vec3 getVector(int x, int y) const;
    vec3 getUnitVector(int x, int y) const;
    // The shortest rotation carrying the sphere vector of (x2, y2) onto that
    // of (x1, y1); the identity when the trackball has no size.
    quat getRotationQuaternion(int x1, int y1, int x2, int y2) const;
    void printSelf() const;

private:
    vec3 getVectorWithArc(float mx, float my) const;
    vec3 getVectorWithProject(float mx, float my) const;
    float clampX(float x) const;
    float clampY(float y) const;

    float radius_ = 0.0f;
    int width_ = 0;
    int height_ = 0;
    float half_width_ = 0.0f;
    float half_height_ = 0.0f;
    Mode mode_ = ARC;
};

} // namespace qvk
