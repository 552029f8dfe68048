// Contexts on real X11 windows; run under a virtual X server (xvfb-run).
#include "qvk/platform/x11_window.h"
#include "qvk/renderer_gl/gl_window_context.h"

#include "common/gl_context.h"
#include "common/log_capture.h"

#include <gtest/gtest.h>

namespace qvk {
namespace {

using test::gl_clear_color;
using test::gl_read_pixel;
using test::LogCapture;

// Opens its own X connection and a 64 by 48 window for each test, so a context made on one window
// cannot affect the next test.
class GlX11WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = platform::x11_display_open(nullptr);
        ASSERT_NE(display_, nullptr) << "no X server: run under xvfb-run";
        window_ = platform::x11_window_create(display_, 64, 48, "qvk test");
        ASSERT_NE(window_, 0u);
    }
    void TearDown() override {
        // The window goes before the connection, since destroying it needs a display that is still
        // open.
        platform::x11_window_destroy(display_, window_);
        platform::x11_display_close(display_);
    }
    // Points at the fixture's window and connection and asks for 4.5 by default. Tests change the
    // fields they are about.
    GlContextRequest request(int major = 4, int minor = 5) const {
        GlContextRequest r;
        r.native_window = window_;
        r.x11_display = display_;
        r.major = major;
        r.minor = minor;
        return r;
    }

    void* display_ = nullptr;
    unsigned long window_ = 0;
};

TEST_F(GlX11WindowTest, WindowContextDrawsAndSwaps) {
    GlWindowContext record;
    ASSERT_TRUE(gl_window_context_create(record, request(), nullptr));
    EXPECT_TRUE(platform::egl_context_is_window(record.context));
    // The request carries no size, so 64 and 48 must have come from the window itself.
    EXPECT_EQ(platform::egl_context_width(record.context), 64);
    EXPECT_EQ(platform::egl_context_height(record.context), 48);
    EXPECT_EQ(record.major, 4);
    gl_clear_color(0.0f, 1.0f, 0.0f, 1.0f);
    // Read before the swap, because the content of the back buffer is in general undefined after
    // it.
    const auto pixel = gl_read_pixel(10, 10);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_TRUE(gl_window_context_swap_buffers(record));
    EXPECT_TRUE(gl_window_context_set_vsync(record, false));
    // Starts at a value that is not expected, so a 0 must have been written by the call.
    int interval = -1;
    ASSERT_TRUE(gl_window_context_get_vsync(record, &interval));
    EXPECT_EQ(interval, 0);
    EXPECT_TRUE(record.extensions.find("EGL_KHR_create_context") ||
                record.extensions.num_window_system() > 0);
}

TEST_F(GlX11WindowTest, LayerOwnConnectionReachesAWindowOfAnotherConnection) {
    GlContextRequest r = request();
    // With no connection given, the layer has to open one itself. Window ids belong to the server
    // and not to a connection, so the id is still good there.
    r.x11_display = nullptr;
    GlWindowContext record;
    ASSERT_TRUE(gl_window_context_create(record, r, nullptr));
    gl_clear_color(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(gl_read_pixel(0, 0)[2], 255);
    EXPECT_TRUE(gl_window_context_swap_buffers(record));
}

TEST_F(GlX11WindowTest, MultisampledWindowGetsAtMostTheWantedSamples) {
    GlContextRequest r = request();
    r.multisampling = "4X MSAA";
    GlWindowContext record;
    ASSERT_TRUE(gl_window_context_create(record, r, nullptr));
    const int samples = platform::egl_context_samples(record.context);
    // The wanted number is an upper limit. A server without a multisampled config may give fewer,
    // even 0.
    EXPECT_LE(samples, 4);
    GLint gl_samples = -1;
    glGetIntegerv(GL_SAMPLES, &gl_samples);
    // The count reported by the layer must agree with the one GL sees.
    EXPECT_EQ(gl_samples, samples);
}

// Xlib's default handler ends the process on a protocol error such as BadWindow. A dead window id
// must therefore come back as a plain false.
TEST_F(GlX11WindowTest, ClosedOrInventedWindowFailsWithoutEndingTheProcess) {
    const unsigned long closed = platform::x11_window_create(display_, 16, 16, "closed");
    ASSERT_NE(closed, 0u);
    platform::x11_window_destroy(display_, closed);
    EXPECT_FALSE(platform::x11_window_query(display_, closed, nullptr));

    LogCapture log;
    // One id was real and is now destroyed, the other was made up.
    for (unsigned long bad : {closed, 0x7ffff0ul}) {
        GlContextRequest r = request();
        r.native_window = bad;
        GlWindowContext record;
        EXPECT_FALSE(gl_window_context_create(record, r, nullptr)) << bad;
        EXPECT_EQ(record.context, nullptr);
    }
    // One message for each of the two ids.
    EXPECT_EQ(log.count_containing("the X11 window does not exist"), 2u);
    // The connection still works afterwards.
    EXPECT_TRUE(platform::x11_window_query(display_, window_, nullptr));
}

} // namespace
} // namespace qvk
