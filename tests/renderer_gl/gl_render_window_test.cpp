/*
 * Takes an OpenGL render window through its life: made empty by gl_render_window_new, given a
 * context from a RenderWindowData, made current, swapped, deleted and destroyed. The caller's data
 * is first turned into a context request, and after creation the window's own fields report what
 * was really obtained. The GL state sits in a context record attached to the window, so a
 * RenderWindow built without one is refused. Creation and deletion have to keep has_context and
 * device_context in step with that record.
 */
#include "qvk/renderer_gl/gl_render_window.h"

#include "common/gl_context.h"
#include "common/log_capture.h"
#include "qvk/gpu/render_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace qvk {
namespace {

using test::gl_clear_color;
using test::gl_read_pixel;
using test::LogCapture;

struct WindowDeleter {
    // A window from gl_render_window_new carries a context record, so it goes back to the
    // renderer's own destroy function instead of a plain delete.
    void operator()(RenderWindow* window) const { gl_render_window_destroy(window); }
};
using WindowPtr = std::unique_ptr<RenderWindow, WindowDeleter>;

WindowPtr new_window() {
    return WindowPtr(gl_render_window_new());
}

// native_window stays unset, which makes the request an off-screen one; width and height are then
// required.
RenderWindowData offscreen_data(int major, int minor, bool core = false) {
    RenderWindowData data;
    data.width = 40;
    data.height = 30;
    data.major_version = major;
    data.minor_version = minor;
    data.core_profile = core;
    return data;
}

TEST(GlRenderWindow, RequestTakesEveryFieldThatShapesTheContext) {
    const NativeWindowHandle handle = 0x1234;
    RenderWindowData data = offscreen_data(3, 3, true);
    // The window data points to the handle while the request holds its value, so a null pointer
    // has to come out as 0, which the last check of this test covers.
    data.native_window = &handle;
    data.debug_context = true;
    data.robust_access = true;
    std::strcpy(data.multisampling, "4X MSAA");
    const GlContextRequest request = gl_context_request_from(data);
    EXPECT_EQ(request.native_window, 0x1234u);
    EXPECT_EQ(request.width, 40);
    EXPECT_EQ(request.major, 3);
    EXPECT_EQ(request.minor, 3);
    EXPECT_TRUE(request.core_profile);
    EXPECT_TRUE(request.debug);
    EXPECT_TRUE(request.robust_access);
    EXPECT_FALSE(request.forward_compatible);
    EXPECT_STREQ(request.multisampling, "4X MSAA");
    EXPECT_EQ(gl_context_request_from(RenderWindowData{}).native_window, 0u);
}

TEST(GlRenderWindow, CreateContextFillsTheWindowAndDraws) {
    WindowPtr window = new_window();
    ASSERT_NE(gl_render_window_context(window.get()), nullptr);
    const RenderWindowData data = offscreen_data(3, 3);
    ASSERT_TRUE(gl_render_window_create_context(window.get(), &data, nullptr));
    EXPECT_TRUE(window->has_context);
    EXPECT_EQ(window->data.major_version, 4); // the version found, not the one asked for
    EXPECT_EQ(window->data.minor_version, 5);
    EXPECT_FALSE(window->core_profile);
    EXPECT_EQ(window->get_width(), 40);
    EXPECT_EQ(window->get_height(), 30);
    EXPECT_NE(window->device_context, nullptr);
    gl_clear_color(0.0f, 0.0f, 1.0f, 1.0f);
    // (39, 29) is the last pixel of a 40 by 30 surface, so blue there shows that the drawable has
    // its full size. Index 2 is the blue channel.
    EXPECT_EQ(gl_read_pixel(39, 29)[2], 255);
    EXPECT_TRUE(gl_render_window_swap_buffers(window.get()));

    // A second creation changes nothing.
    const RenderWindowData other = offscreen_data(4, 5, true);
    EXPECT_TRUE(gl_render_window_create_context(window.get(), &other, nullptr));
    // The second call asked for a core profile; a flag that is still false shows that its success
    // meant keeping the first context.
    EXPECT_FALSE(window->core_profile);
}

TEST(GlRenderWindow, CoreWindowIsMarkedCore) {
    WindowPtr window = new_window();
    const RenderWindowData data = offscreen_data(4, 5, true);
    ASSERT_TRUE(gl_render_window_create_context(window.get(), &data, nullptr));
    EXPECT_TRUE(window->core_profile);
}

TEST(GlRenderWindow, DeleteContextClearsTheFlagAndAllowsANewContext) {
    WindowPtr window = new_window();
    EXPECT_TRUE(gl_render_window_delete_context(window.get())); // nothing to delete
    const RenderWindowData data = offscreen_data(4, 5);
    ASSERT_TRUE(gl_render_window_create_context(window.get(), &data, nullptr));
    ASSERT_TRUE(gl_render_window_delete_context(window.get()));
    EXPECT_FALSE(window->has_context);
    EXPECT_EQ(window->device_context, nullptr);
    // With the context gone there is nothing to make current, but the window can still take a new
    // one, as the next call shows.
    EXPECT_FALSE(gl_render_window_make_current(window.get(), true));
    EXPECT_TRUE(gl_render_window_create_context(window.get(), &data, nullptr));
}

TEST(GlRenderWindow, SharedWindowsShareAndSavedContextComesBack) {
    WindowPtr a = new_window();
    WindowPtr b = new_window();
    const RenderWindowData data = offscreen_data(4, 5);
    ASSERT_TRUE(gl_render_window_create_context(a.get(), &data, nullptr));
    ASSERT_TRUE(gl_render_window_create_context(b.get(), &data, a.get()));
    // Sharing was already set up when b was created with a as its partner, so this call only has
    // to find the two in one share group.
    EXPECT_TRUE(gl_render_window_share_lists(a.get(), b.get()));
    EXPECT_FALSE(gl_render_window_share_lists(a.get(), nullptr));

    ASSERT_TRUE(gl_render_window_make_current(a.get(), true));
    // The save is stored in b but records whatever is current, here the context of a. That is why
    // a restore through b ends with a current.
    ASSERT_TRUE(gl_render_window_save_current_context(b.get()));
    EXPECT_NE(b->saved_device_context, nullptr);
    ASSERT_TRUE(gl_render_window_make_current(b.get(), true));
    EXPECT_TRUE(gl_render_window_restore_saved_context(b.get()));
    EXPECT_TRUE(platform::egl_context_is_current(gl_render_window_context(a.get())->context));
}

TEST(GlRenderWindow, BadInputFailsWithALogLine) {
    LogCapture log;
    const RenderWindowData data = offscreen_data(4, 5);
    EXPECT_FALSE(gl_render_window_create_context(nullptr, &data, nullptr));
    WindowPtr window = new_window();
    EXPECT_FALSE(gl_render_window_create_context(window.get(), nullptr, nullptr));
    RenderWindowData no_size = offscreen_data(4, 5);
    // The height of 30 stays, so one zero dimension is enough for a refusal.
    no_size.width = 0;
    EXPECT_FALSE(gl_render_window_create_context(window.get(), &no_size, nullptr));
    EXPECT_FALSE(window->has_context);
    EXPECT_TRUE(log.contains("an off-screen window needs a width and a height"));

    RenderWindow bare; // not made by the renderer: no context record
    EXPECT_FALSE(gl_render_window_create_context(&bare, &data, nullptr));
    EXPECT_TRUE(log.contains("has no context record"));
    EXPECT_FALSE(gl_render_window_make_current(nullptr, true));
    EXPECT_FALSE(gl_render_window_swap_buffers(nullptr));
    EXPECT_FALSE(gl_render_window_save_current_context(nullptr));
    // Nothing was saved in this window, so there is no context to go back to and the call fails.
    EXPECT_FALSE(gl_render_window_restore_saved_context(window.get()));
    EXPECT_FALSE(gl_render_window_delete_context(nullptr));
    gl_render_window_destroy(nullptr);
}

TEST(GlRenderWindow, UnterminatedMultisamplingTextIsNotReadPastItsField) {
    WindowPtr window = new_window();
    RenderWindowData data = offscreen_data(4, 5);
    // Fills the whole array and leaves no terminating zero, so an unbounded string read would run
    // on past the field. The text matches no known setting and so gives 0 samples.
    std::memset(data.multisampling, 'X', sizeof(data.multisampling));
    ASSERT_TRUE(gl_render_window_create_context(window.get(), &data, nullptr));
    EXPECT_EQ(platform::egl_context_samples(gl_render_window_context(window.get())->context), 0);
}

} // namespace
} // namespace qvk
