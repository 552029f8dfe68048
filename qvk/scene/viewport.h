#pragma once
// A rectangle in window pixels, origin bottom left: what a camera sends to the
// renderer as viewport and scissor box.
#include "qvk/api.h"

#include <cstdint>

namespace qvk {

class QVK_API Viewport {
public:
    Viewport() = default;
    Viewport(std::int32_t x_, std::int32_t y_, std::int32_t width_, std::int32_t height_)
        : x(x_), y(y_), width(width_), height(height_) {}
    virtual ~Viewport() = default;
    Viewport(const Viewport&) = default;
    Viewport& operator=(const Viewport&) = default;

    void set(std::int32_t x_, std::int32_t y_, std::int32_t width_, std::int32_t height_) {
        x = x_, y = y_, width = width_, height = height_;
    }

    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

} // namespace qvk
