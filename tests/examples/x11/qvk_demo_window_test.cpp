// qvk-demo --window on a virtual X server (xvfb-run): it keeps drawing until
// its window is asked to close, takes input meanwhile, and then exits 0.
#include "common/reference_tools.h"
#include "common/temp_dir.h"

// gtest first: Xlib's macros (None, Bool) would rename its identifiers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace qvk {
namespace {

// Searches the tree below parent depth first and returns 0 when nothing matches. It has to recurse
// because a window manager may put the demo's window inside a frame of its own. The parent's own
// title is not compared.
Window find_window(Display* display, Window parent, const char* name) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* title = nullptr;
        if (XFetchName(display, children[i], &title) && title != nullptr && std::strcmp(title, name) == 0)
            found = children[i];
        // Xlib allocates the title and the child list, and the caller has to release both with
        // XFree.
        if (title != nullptr) XFree(title);
        if (found == 0) found = find_window(display, children[i], name);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Takes the event by value and fills in the window, so callers set just the type-specific fields.
// XSync flushes the request and waits until the server has handled it, which keeps the events in
// order.
void send(Display* display, Window window, XEvent e, long mask) {
    e.xany.window = window;
    XSendEvent(display, window, False, mask, &e);
    XSync(display, False);
}

TEST(QvkDemoWindow, RunsFramesUntilTheWindowCloses) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X server: run under xvfb-run";
    const std::filesystem::path dir = test::make_temp_dir("qvk_demo_window");
    std::string output;
    // The command ends when the demo does, so it needs its own thread while this one sends input.
    // That thread writes output, so nothing may read it before the join.
    std::thread demo([&] {
        // The cd makes out/demo.png land in the temporary directory, and the echo puts the exit
        // status into the captured text for the check at the end.
        output = test::tool_output("cd " + test::shell_quoted(dir.string()) +
                                   " && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " +
                                   test::shell_quoted(QVK_DEMO_PROGRAM) + " --window 2>&1; echo \"exit $?\"");
    });
    Window window = 0;
    // Waits at most 600 * 50 ms = 30 s for the window to appear.
    for (int i = 0; i < 600 && window == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        window = find_window(display, DefaultRootWindow(display), "qvk-demo");
    }
    ASSERT_NE(window, 0u) << "no qvk-demo window";
    // Frames go on while input arrives: a drag over the scene, a key, the wheel.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XEvent e{};
    e.type = ButtonPress;
    e.xbutton.button = 1;
    e.xbutton.x = 160;
    e.xbutton.y = 200;
    send(display, window, e, ButtonPressMask);
    e = {};
    e.type = MotionNotify;
    e.xmotion.x = 220;
    e.xmotion.y = 200;
    send(display, window, e, PointerMotionMask);
    e = {};
    e.type = KeyPress;
    // Keycodes depend on the server's keyboard mapping, so the code is looked up from the keysym.
    e.xkey.keycode = XKeysymToKeycode(display, XK_a);
    e.xkey.root = DefaultRootWindow(display);
    send(display, window, e, KeyPressMask);
    e = {};
    e.type = ButtonPress;
    // X reports the wheel as buttons; 5 is one step down.
    e.xbutton.button = 5;
    send(display, window, e, ButtonPressMask);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    e = {};
    // This is how a window manager asks a window to close. With an empty event mask, XSendEvent
    // delivers the event to the client that created the window.
    e.type = ClientMessage;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    send(display, window, e, NoEventMask);
    demo.join();
    XCloseDisplay(display);
    EXPECT_NE(output.find("on an X11 window"), std::string::npos) << output;
    EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(dir / "out/demo.png"));
}

} // namespace
} // namespace qvk
