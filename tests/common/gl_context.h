#pragma once
// A real headless GL context for tests: EGL on Mesa, off-screen pbuffer,
// current on the creating thread. Compatibility 4.5 unless asked otherwise.
#include "qvk/platform/egl_context.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace qvk::test {

struct GlContextOptions {
    int major = 4;
    int minor = 5;
    bool core = false;
    bool debug = false;
    int width = 64;
    int height = 64;
    int samples = 0;
    // major = 0 asks for the driver's default context (what a driver limited by
    // MESA_GL_VERSION_OVERRIDE still gives).
};

class GlContext {
public:
    explicit GlContext(const GlContextOptions& options = {});
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    platform::EglContext* handle() const { return context_; }
    bool make_current() const;
    int width() const;
    int height() const;

private:
    platform::EglContext* context_ = nullptr;
    std::string error_;
};

using Rgba = std::array<uint8_t, 4>;
constexpr Rgba RED{255, 0, 0, 255};
constexpr Rgba GREEN{0, 255, 0, 255};
constexpr Rgba BLUE{0, 0, 255, 255};

// RGBA8 pixel of the current read framebuffer (origin bottom left).
Rgba gl_read_pixel(int x, int y);
// Every channel within tolerance: rasterisers round blended and converted
// colours differently.
bool near(const Rgba& a, const Rgba& b, int tolerance = 2);
// Clears the colour buffer of the current context to (r, g, b, a) in 0..1.
void gl_clear_color(float r, float g, float b, float a);

// A fixture with a current context made in SetUp; the test fails (not skips)
// when the machine has no usable GL, since every GL suite needs one.
class GlContextTest : public ::testing::Test {
protected:
    virtual GlContextOptions context_options() const { return {}; }
    void SetUp() override;
    void TearDown() override;
    GlContext* gl() { return context_.get(); }

private:
    std::unique_ptr<GlContext> context_;
};

} // namespace qvk::test
