// Window input from a real X server (xvfb-run): events sent to the window come
// back translated, and the close request ends the stream.
#include "qvk/platform/x11_input.h"
#include "qvk/platform/x11_window.h"

// gtest first: Xlib's macros (None, Bool) would rename its identifiers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace qvk {
namespace {

// Opens a window and selects its input, then lets tests post events with send() and read the
// translated ones with next(). Both use the same connection.
class X11InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = platform::x11_display_open(nullptr);
        ASSERT_NE(display_, nullptr) << "no X server: run under xvfb-run";
        window_ = platform::x11_window_create(display_, 64, 48, "qvk input test");
        ASSERT_NE(window_, 0u);
        ASSERT_TRUE(platform::x11_input_select(display_, window_));
    }
    void TearDown() override {
        platform::x11_window_destroy(display_, window_);
        platform::x11_display_close(display_);
    }
    Display* dpy() const { return static_cast<Display*>(display_); }
    // The caller fills in the type and its fields, and this adds the window and display. XSync
    // waits until the server has handled the request, so the event has been delivered before the
    // test reads on.
    void send(XEvent& e, long mask) {
        e.xany.window = window_;
        e.xany.display = dpy();
        XSendEvent(dpy(), window_, False, mask, &e);
        XSync(dpy(), False);
    }
    bool next(platform::X11InputEvent* event) { return platform::x11_input_next(display_, window_, event); }

    void* display_ = nullptr;
    unsigned long window_ = 0;
};

TEST_F(X11InputTest, PointerKeysAndCloseComeBackTranslated) {
    platform::X11InputEvent event;
    // Empties the queue of whatever creating the window left there, so that the first event read
    // later is the motion sent below.
    while (next(&event)) {
    }
    XEvent e{};
    e.type = MotionNotify;
    e.xmotion.x = 12;
    e.xmotion.y = 34;
    send(e, PointerMotionMask);
    // XEvent is a union, so it is cleared before each new type to keep fields of the last event
    // out of the next.
    e = {};
    e.type = ButtonPress;
    e.xbutton.button = 4;
    e.xbutton.x = 5;
    send(e, ButtonPressMask);
    e = {};
    e.type = KeyPress;
    // Keycodes depend on the keyboard map of the server, so the code for the a key is looked up
    // and not written as a number.
    e.xkey.keycode = XKeysymToKeycode(dpy(), XK_a);
    e.xkey.root = DefaultRootWindow(dpy());
    send(e, KeyPressMask);
    e = {};
    e.type = ClientMessage;
    e.xclient.message_type = XInternAtom(dpy(), "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy(), "WM_DELETE_WINDOW", False));
    // With an empty mask the server delivers the event to the client that created the window, with
    // no selection needed.
    send(e, NoEventMask);

    ASSERT_TRUE(next(&event));
    EXPECT_EQ(event.kind, platform::X11_INPUT_MOTION);
    EXPECT_EQ(event.x, 12);
    EXPECT_EQ(event.y, 34);
    ASSERT_TRUE(next(&event));
    EXPECT_EQ(event.kind, platform::X11_INPUT_BUTTON_DOWN);
    EXPECT_EQ(event.button, 4);
    ASSERT_TRUE(next(&event));
    EXPECT_EQ(event.kind, platform::X11_INPUT_KEY_DOWN);
    // The key has the code of the capital letter, while the codepoint is the lower-case one, as no
    // Shift is set in the event.
    EXPECT_EQ(event.virtual_key, 0x41u); // 'A'
    EXPECT_EQ(event.codepoint, unsigned('a'));
    ASSERT_TRUE(next(&event));
    EXPECT_EQ(event.kind, platform::X11_INPUT_CLOSE);
    // The close request was sent last, and nothing may follow it.
    EXPECT_FALSE(next(&event));
}

} // namespace
} // namespace qvk
