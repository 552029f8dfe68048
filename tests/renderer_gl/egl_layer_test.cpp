// The platform layer under the GL contexts, on the headless display.
#include "qvk/platform/egl_context.h"

#include "common/gl_context.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qvk::platform {
namespace {

// Opens a drawable that has no GL context yet; tests that need one call egl_context_create_gl on
// the result. Any error text is dropped because the error pointer is null, so the returned pointer
// is what a caller has to check. The caller owns the drawable and ends it with egl_context_close.
EglContext* open_pbuffer(int width = 8, int height = 8) {
    EglSurfaceRequest request;
    request.width = width;
    request.height = height;
    return egl_context_open(request, nullptr);
}

TEST(EglLayer, NullHandlesAreRefusedEverywhere) {
    EXPECT_FALSE(egl_context_create_gl(nullptr, EglGlRequest{}, nullptr, nullptr));
    EXPECT_FALSE(egl_context_has_gl(nullptr));
    EXPECT_FALSE(egl_context_make_current(nullptr, true));
    EXPECT_FALSE(egl_context_is_current(nullptr));
    EXPECT_FALSE(egl_context_swap_buffers(nullptr));
    EXPECT_FALSE(egl_context_set_swap_interval(nullptr, 1));
    EXPECT_EQ(egl_context_get_swap_interval(nullptr), 0);
    EXPECT_EQ(egl_context_samples(nullptr), 0);
    EXPECT_EQ(egl_context_display_extensions(nullptr), "");
    EXPECT_EQ(egl_get_proc_address(nullptr), nullptr);
    EXPECT_EQ(egl_get_proc_address(""), nullptr);
    // These two return nothing to compare, so the check is that the calls come back at all.
    egl_context_destroy_gl(nullptr);
    egl_context_close(nullptr);
}

TEST(EglLayer, OffscreenDrawableNeedsAPositiveSize) {
    std::string error;
    EglSurfaceRequest request;
    request.width = 0;
    EXPECT_EQ(egl_context_open(request, &error), nullptr);
    EXPECT_NE(error.find("positive size"), std::string::npos);
}

TEST(EglLayer, RefusedVersionReportsTheEglErrorAndLeavesNoContext) {
    EglContext* drawable = open_pbuffer();
    ASSERT_NE(drawable, nullptr);
    // The tests of the GL context get 4.5 from this driver, so 4.6 is one minor version too many
    // and EGL has to refuse it.
    EglGlRequest request;
    request.major = 4;
    request.minor = 6;
    request.profile = EGL_GL_PROFILE_COMPATIBILITY;
    std::string error;
    EXPECT_FALSE(egl_context_create_gl(drawable, request, nullptr, &error));
    EXPECT_NE(error.find("EGL_BAD_MATCH"), std::string::npos) << error;
    // The refusal leaves the drawable open but without a context, so it still has to be closed.
    EXPECT_FALSE(egl_context_has_gl(drawable));
    egl_context_close(drawable);
}

TEST(EglLayer, ReplacingTheContextReleasesTheOldOneWhenCurrent) {
    EglContext* drawable = open_pbuffer();
    ASSERT_NE(drawable, nullptr);
    ASSERT_TRUE(egl_context_create_gl(drawable, EglGlRequest{}, nullptr, nullptr));
    // The old context must be current before it is replaced. Otherwise the later check that
    // nothing is current would hold without the layer having released anything.
    ASSERT_TRUE(egl_context_make_current(drawable, true));
    EglGlRequest core;
    core.major = 4;
    core.minor = 5;
    core.profile = EGL_GL_PROFILE_CORE;
    ASSERT_TRUE(egl_context_create_gl(drawable, core, nullptr, nullptr));
    EXPECT_FALSE(egl_has_current_context());
    ASSERT_TRUE(egl_context_make_current(drawable, true));
    // Zero is neither profile bit, so a query that wrote nothing could not pass. Reading the mask
    // from GL shows that the context now current is the core one just made.
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    EXPECT_EQ(mask, GL_CONTEXT_CORE_PROFILE_BIT);
    egl_context_close(drawable);
    // The context was still current when its drawable was closed, so closing has to release it
    // too.
    EXPECT_FALSE(egl_has_current_context());
}

// Asked afresh each time: a switch made behind the layer's back (here EGL's
// own restore of a saved state) is what the next answer shows.
TEST(EglLayer, CurrentContextHandleFollowsEverySwitch) {
    EglContext* contexts[2] = {open_pbuffer(), open_pbuffer()};
    void* handles[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(contexts[i], nullptr);
        ASSERT_TRUE(egl_context_create_gl(contexts[i], EglGlRequest{}, nullptr, nullptr));
        ASSERT_TRUE(egl_context_make_current(contexts[i], true));
        handles[i] = egl_current_context_handle();
        EXPECT_EQ(handles[i], egl_current_state_save().context);
    }
    ASSERT_NE(handles[0], nullptr);
    // Both contexts are alive here, so their handles must differ; a handle can come round again
    // only after its context is destroyed.
    EXPECT_NE(handles[0], handles[1]);
    ASSERT_TRUE(egl_context_make_current(contexts[0], true));
    const EglCurrentState saved = egl_current_state_save();
    ASSERT_TRUE(egl_context_make_current(contexts[1], true));
    // The saved state names context 0, context 1 is made current after it, and the restore brings
    // 0 back. An answer remembered from the last egl_context_make_current would still be
    // handles[1].
    ASSERT_TRUE(egl_current_state_restore(saved));
    EXPECT_EQ(egl_current_context_handle(), handles[0]);
    ASSERT_TRUE(egl_context_make_current(contexts[0], false));
    EXPECT_EQ(egl_current_context_handle(), nullptr);
    for (EglContext* c : contexts) egl_context_close(c);
}

TEST(EglLayer, ShareNeedsAContextOnTheSameDisplay) {
    EglContext* a = open_pbuffer();
    EglContext* b = open_pbuffer();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::string error;
    EXPECT_FALSE(egl_context_create_gl(b, EglGlRequest{}, a, &error)); // a has no context yet
    EXPECT_NE(error.find("share"), std::string::npos);
    ASSERT_TRUE(egl_context_create_gl(a, EglGlRequest{}, nullptr, nullptr));
    // The same request succeeds once the other drawable has a context to share with.
    EXPECT_TRUE(egl_context_create_gl(b, EglGlRequest{}, a, nullptr));
    egl_context_close(b);
    egl_context_close(a);
}

TEST(EglLayer, ReleasingWithNothingCurrentSucceeds) {
    // This first release clears whatever an earlier test left current. The second one is the case
    // under test, a release with nothing to release.
    ASSERT_TRUE(egl_context_make_current(nullptr, false));
    EXPECT_TRUE(egl_context_make_current(nullptr, false));
    const EglCurrentState nothing = egl_current_state_save();
    EXPECT_EQ(nothing.context, nullptr);
    // A saved state with a null context can be restored as well; it amounts to a release and
    // reports success.
    EXPECT_TRUE(egl_current_state_restore(nothing));
}

TEST(EglLayer, SwapIntervalSetOnANonCurrentContextKeepsTheCurrentOne) {
    EglContext* a = open_pbuffer();
    EglContext* b = open_pbuffer();
    ASSERT_TRUE(egl_context_create_gl(a, EglGlRequest{}, nullptr, nullptr));
    ASSERT_TRUE(egl_context_create_gl(b, EglGlRequest{}, nullptr, nullptr));
    ASSERT_TRUE(egl_context_make_current(a, true));
    // EGL applies a swap interval to the surface of the current context, so setting it for b while
    // a is current must not disturb a. Afterwards b holds 0, a still holds 1, which is EGL's
    // default, and a is current as before.
    EXPECT_TRUE(egl_context_set_swap_interval(b, 0));
    EXPECT_EQ(egl_context_get_swap_interval(b), 0);
    EXPECT_EQ(egl_context_get_swap_interval(a), 1);
    EXPECT_TRUE(egl_context_is_current(a));
    egl_context_close(a);
    egl_context_close(b);
}

// EGL hands a destroyed context's handle to the next context it makes; the
// ids that per-context records are keyed by must not follow it.
TEST(EglLayer, EveryContextMadeGetsAnIdNeverGivenBefore) {
    EglContext* drawable = open_pbuffer();
    ASSERT_NE(drawable, nullptr);
    // Id 0 stands for no context, which is why the ids given in the loop must differ from it.
    EXPECT_EQ(egl_context_id(drawable), 0u);
    std::set<uint64_t> ids;
    const EGL_GL_PROFILE profiles[] = {EGL_GL_PROFILE_COMPATIBILITY, EGL_GL_PROFILE_CORE};
    // The profile alternates, compatibility for i = 0, 2, 4 and core for i = 1, 3, 5, so each
    // replacement also changes the kind of context.
    for (int i = 0; i < 6; ++i) {
        EglGlRequest request;
        request.major = 4;
        request.minor = 5;
        request.profile = profiles[i % 2];
        // Each creation destroys the context made before on this drawable.
        ASSERT_TRUE(egl_context_create_gl(drawable, request, nullptr, nullptr));
        ASSERT_TRUE(egl_context_make_current(drawable, true));
        const uint64_t id = egl_current_context_id();
        EXPECT_NE(id, 0u);
        EXPECT_EQ(id, egl_context_id(drawable));
        EXPECT_EQ(egl_current_context_id(), id) << "asked twice";
        // insert() reports false for a value already in the set, so one repeat among the six ids
        // fails here.
        EXPECT_TRUE(ids.insert(id).second) << "id " << id << " given twice";
    }
    egl_context_destroy_gl(drawable);
    EXPECT_EQ(egl_context_id(drawable), 0u);
    EXPECT_EQ(egl_current_context_id(), 0u) << "nothing current";
    egl_context_close(drawable);
}

// A context the layer did not make (a host's own) is keyed too: it gets an
// id of its own the first time it is current, and keeps it.
TEST(EglLayer, AHostsOwnContextGetsAStableIdOfItsOwn) {
    EglContext* ours = open_pbuffer();
    ASSERT_NE(ours, nullptr);
    ASSERT_TRUE(egl_context_create_gl(ours, EglGlRequest{}, nullptr, nullptr));
    ASSERT_TRUE(egl_context_make_current(ours, true));
    // The display and surface are borrowed from the layer's current context, so that context must
    // be current when they are read.
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLint config_id = 0;
    ASSERT_TRUE(eglQueryContext(display, eglGetCurrentContext(), EGL_CONFIG_ID, &config_id));
    // The host context needs a config that fits the borrowed surface, or eglMakeCurrent would
    // refuse the pair. When EGL_CONFIG_ID is in the list, eglChooseConfig ignores the other
    // attributes and returns that one config, hence the count of 1.
    const EGLint wanted[] = {EGL_CONFIG_ID, config_id, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    ASSERT_TRUE(eglChooseConfig(display, wanted, &config, 1, &found));
    ASSERT_EQ(found, 1);
    const EGLContext host = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    ASSERT_NE(host, EGL_NO_CONTEXT);

    // Called on EGL directly, so the layer is not told of the switch and has to notice the unknown
    // context when it is asked for the id.
    ASSERT_TRUE(eglMakeCurrent(display, surface, surface, host));
    const uint64_t host_id = egl_current_context_id();
    EXPECT_NE(host_id, 0u);
    EXPECT_NE(host_id, egl_context_id(ours));
    ASSERT_TRUE(egl_context_make_current(ours, true));
    EXPECT_EQ(egl_current_context_id(), egl_context_id(ours));
    // Switching away and back must find the id given the first time, not hand out a new one.
    ASSERT_TRUE(eglMakeCurrent(display, surface, surface, host));
    EXPECT_EQ(egl_current_context_id(), host_id);

    // EGL puts off destroying a context while it is current. Releasing it first lets the
    // destruction happen now, so that its handle is free for the next context.
    ASSERT_TRUE(egl_context_make_current(nullptr, false));
    eglDestroyContext(display, host);
    // The next context made here may get the host's handle, never its id.
    ASSERT_TRUE(egl_context_create_gl(ours, EglGlRequest{}, nullptr, nullptr));
    EXPECT_NE(egl_context_id(ours), host_id);
    ASSERT_TRUE(egl_context_make_current(ours, true));
    EXPECT_EQ(egl_current_context_id(), egl_context_id(ours));
    egl_context_close(ours);
}

} // namespace
} // namespace qvk::platform
