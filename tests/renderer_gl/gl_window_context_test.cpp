/*
 * Exercises the layer that makes and manages one GL context per GlWindowContext record. Creation
 * walks down a list of versions and of sample counts until the driver accepts one, leaves the new
 * context current, and stores the version found and the extension names in the record. Sharing is
 * decided at creation, by passing another record. Saving and restoring work on whatever context is
 * current in the thread, so the order of make_current and save calls decides what comes back.
 * Deleting empties the record, which can then be filled again.
 */
#include "qvk/renderer_gl/gl_window_context.h"

#include "common/driver_override.h"
#include "common/gl_context.h"
#include "common/log_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace qvk {
namespace {

using test::gl_clear_color;
using test::gl_read_pixel;
using test::LogCapture;

// No native window is given, so the context draws to an off-screen surface of 32 by 16.
GlContextRequest offscreen(int major, int minor, bool core = false) {
    GlContextRequest request;
    request.width = 32;
    request.height = 16;
    request.major = major;
    request.minor = minor;
    request.core_profile = core;
    return request;
}

GLint current_samples() {
    // Starts at -1 so that a query that wrote nothing cannot pass for a context without
    // multisampling.
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    return samples;
}

TEST(GlMsaaText, KnownTextsGiveTheirSampleCountAndOthersNone) {
    EXPECT_EQ(gl_msaa_samples_from_text("Off"), 0);
    EXPECT_EQ(gl_msaa_samples_from_text("2X MSAA"), 2);
    EXPECT_EQ(gl_msaa_samples_from_text("4X MSAA"), 4);
    EXPECT_EQ(gl_msaa_samples_from_text("8X MSAA"), 8);
    // The text must match exactly, case included; an unknown text means no multisampling, not an
    // error.
    EXPECT_EQ(gl_msaa_samples_from_text("4x msaa"), 0);
    EXPECT_EQ(gl_msaa_samples_from_text("16X MSAA"), 0);
    EXPECT_EQ(gl_msaa_samples_from_text(nullptr), 0);
}

TEST(GlWindowContext, OffscreenDefaultContextDrawsAndReadsBack) {
    GlWindowContext record;
    ASSERT_TRUE(gl_window_context_create(record, offscreen(2, 1), nullptr));
    EXPECT_TRUE(platform::egl_context_is_current(record.context));
    EXPECT_EQ(platform::egl_context_width(record.context), 32);
    EXPECT_EQ(platform::egl_context_height(record.context), 16);
    EXPECT_GE(record.major, 2);
    EXPECT_TRUE(gl_is_compatibility_context());
    gl_clear_color(1.0f, 0.0f, 0.0f, 1.0f);
    // (31, 15) is the far corner of the 32 by 16 surface, so red there shows that the clear
    // reached the whole drawable.
    const auto pixel = gl_read_pixel(31, 15);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_TRUE(gl_window_context_swap_buffers(record));
    EXPECT_GT(record.extensions.size(), 0u);
}

TEST(GlWindowContext, VersionWalkGivesTheBestContextTheDriverAccepts) {
    struct Case {
        int major;
        int minor;
        bool core;
        int want_major;
        int want_minor;
        bool want_compatibility;
    };
    // Each row holds the request, then the version and profile expected. A request sets where the
    // walk starts, not the version that results: 4.3 core is accepted by the driver but comes back
    // as 4.5 core.
    const Case cases[] = {
        {4, 6, false, 4, 5, true}, // 4.6 is refused, 4.5 is next
        {4, 5, true, 4, 5, false},
        {4, 3, true, 4, 5, false}, // the driver gives more than asked
        {3, 3, false, 4, 5, true},
        // Without a profile the driver answers 3.1 with core; the fixed-function
        // paths need compatibility, which the walk still finds.
        {3, 1, false, 4, 5, true},
        {4, 7, false, 4, 5, true}, // not in the list: the default context stays
    };
    for (const Case& c : cases) {
        GlWindowContext record;
        ASSERT_TRUE(gl_window_context_create(record, offscreen(c.major, c.minor, c.core), nullptr))
            << c.major << "." << c.minor;
        EXPECT_EQ(record.major, c.want_major) << c.major << "." << c.minor;
        EXPECT_EQ(record.minor, c.want_minor) << c.major << "." << c.minor;
        // This asks the current context, so it relies on creation having made the new context
        // current.
        EXPECT_EQ(gl_is_compatibility_context(), c.want_compatibility) << c.major << "." << c.minor;
        EXPECT_EQ(record.extensions.find("GL_ARB_compatibility"), c.want_compatibility);
    }
}

TEST(GlWindowContext, EachContextKeepsItsOwnExtensionNames) {
    GlWindowContext compatibility, core;
    ASSERT_TRUE(gl_window_context_create(compatibility, offscreen(4, 5), nullptr));
    // Creating the core context makes it current. The names kept for the compatibility record must
    // not change with that, so each record needs its own list and not one shared by the process.
    ASSERT_TRUE(gl_window_context_create(core, offscreen(4, 5, true), nullptr));
    EXPECT_TRUE(compatibility.extensions.find("GL_ARB_compatibility"));
    EXPECT_FALSE(core.extensions.find("GL_ARB_compatibility"));
    EXPECT_GT(compatibility.extensions.size(), core.extensions.size());
    EXPECT_TRUE(core.extensions.find("EGL_KHR_create_context"));
}

TEST(GlWindowContext, SecondCreateKeepsTheFirstContext) {
    GlWindowContext record;
    ASSERT_TRUE(gl_window_context_create(record, offscreen(4, 5, true), nullptr));
    platform::EglContext* first = record.context;
    EXPECT_TRUE(gl_window_context_create(record, offscreen(2, 1), nullptr));
    // The second request asked for 2.1 without core. Success with the same pointer means that the
    // existing context was kept, not replaced.
    EXPECT_EQ(record.context, first);
}

TEST(GlWindowContext, SharedContextsSeeEachOthersObjects) {
    struct Case {
        int major;
        int minor;
    };
    // Sharing is made at creation for every version, the default context too.
    for (const Case& c : {Case{4, 5}, Case{2, 1}}) {
        GlWindowContext a, b, alone;
        ASSERT_TRUE(gl_window_context_create(a, offscreen(4, 5), nullptr));
        GLuint texture = 0;
        glGenTextures(1, &texture);
        // glGenTextures only reserves a name; glIsTexture stays false until the first bind makes
        // the texture object.
        glBindTexture(GL_TEXTURE_2D, texture);
        ASSERT_TRUE(glIsTexture(texture));
        ASSERT_TRUE(gl_window_context_create(b, offscreen(c.major, c.minor), &a));
        // Creation has left b current, so this asks b about a texture that was made in a.
        EXPECT_TRUE(glIsTexture(texture)) << c.major << "." << c.minor;
        ASSERT_TRUE(gl_window_context_create(alone, offscreen(c.major, c.minor), nullptr));
        // The negative half of the proof: without a partner the same name means nothing in the new
        // context, so the hit in b came from sharing and not from a name that happens to exist
        // everywhere.
        EXPECT_FALSE(glIsTexture(texture)) << c.major << "." << c.minor;
        EXPECT_TRUE(gl_window_context_share_lists(a, b));
        // The two contexts were created apart, and the layer reports that instead of claiming that
        // they share.
        EXPECT_FALSE(gl_window_context_share_lists(a, alone));
    }
}

TEST(GlWindowContext, MultisamplingWalksDownToWhatTheDriverHas) {
    struct Case {
        const char* text;
        int min_samples;
        int max_samples;
    };
    // llvmpipe has 4-sample configs only: the walk goes down from the wanted
    // count, never up, so "2X MSAA" ends without multisampling.
    const Case cases[] = {{"Off", 0, 0}, {"2X MSAA", 0, 2}, {"4X MSAA", 4, 4}, {"8X MSAA", 4, 4}};
    for (const Case& c : cases) {
        GlContextRequest request = offscreen(4, 5);
        request.multisampling = c.text;
        GlWindowContext record;
        ASSERT_TRUE(gl_window_context_create(record, request, nullptr)) << c.text;
        // The count stored for the context is compared below with what GL itself reports, so a
        // record that merely repeats the request would fail: "8X MSAA" has to give 4 in both
        // places.
        const int samples = platform::egl_context_samples(record.context);
        EXPECT_GE(samples, c.min_samples) << c.text;
        EXPECT_LE(samples, c.max_samples) << c.text;
        EXPECT_EQ(current_samples(), samples) << c.text;
    }
}

TEST(GlWindowContext, RestoreMakesTheSavedContextCurrentAgain) {
    GlWindowContext a, b;
    ASSERT_TRUE(gl_window_context_create(a, offscreen(4, 5), nullptr));
    ASSERT_TRUE(gl_window_context_create(b, offscreen(4, 5), nullptr));
    EXPECT_FALSE(gl_window_context_restore_saved(b)); // nothing saved yet

    ASSERT_TRUE(gl_window_context_make_current(a, true));
    // Stores the current context, which is a's, inside the record b. The target of the save is
    // only the place to keep it.
    ASSERT_TRUE(gl_window_context_save_current(b));
    ASSERT_TRUE(gl_window_context_make_current(b, true));
    EXPECT_TRUE(gl_window_context_restore_saved(b));
    EXPECT_TRUE(platform::egl_context_is_current(a.context));

    // Saved while nothing was current: restoring releases.
    ASSERT_TRUE(gl_window_context_make_current(a, false));
    // Having nothing current is a state that can be saved too. It must be told apart from never
    // having saved, which made the first restore of this test fail.
    ASSERT_TRUE(gl_window_context_save_current(a));
    ASSERT_TRUE(gl_window_context_make_current(b, true));
    EXPECT_TRUE(gl_window_context_restore_saved(a));
    EXPECT_FALSE(platform::egl_has_current_context());
}

TEST(GlWindowContext, RestoreOfADeletedContextReportsFailure) {
    GlWindowContext a, b;
    ASSERT_TRUE(gl_window_context_create(a, offscreen(4, 5), nullptr));
    ASSERT_TRUE(gl_window_context_create(b, offscreen(4, 5), nullptr));
    ASSERT_TRUE(gl_window_context_make_current(a, true));
    ASSERT_TRUE(gl_window_context_save_current(b));
    // The record b still refers to the context of a, which is now gone. The restore has to notice
    // this and report failure.
    ASSERT_TRUE(gl_window_context_delete(a));
    EXPECT_FALSE(gl_window_context_restore_saved(b));
}

TEST(GlWindowContext, SwapIntervalIsRememberedByTheLayer) {
    GlWindowContext record;
    int interval = -1;
    // Without a context there is no swap interval to read or set, so both calls fail.
    EXPECT_FALSE(gl_window_context_get_vsync(record, &interval));
    EXPECT_FALSE(gl_window_context_set_vsync(record, true));
    ASSERT_TRUE(gl_window_context_create(record, offscreen(4, 5), nullptr));
    ASSERT_TRUE(gl_window_context_get_vsync(record, &interval));
    // A new context starts with an interval of 1, before any call to set it.
    EXPECT_EQ(interval, 1);
    ASSERT_TRUE(gl_window_context_set_vsync(record, false));
    ASSERT_TRUE(gl_window_context_get_vsync(record, &interval));
    EXPECT_EQ(interval, 0);
    EXPECT_FALSE(gl_window_context_get_vsync(record, nullptr));
}

TEST(GlWindowContext, DeleteReleasesEverythingAndASecondDeleteFails) {
    GlWindowContext record;
    ASSERT_TRUE(gl_window_context_create(record, offscreen(4, 5), nullptr));
    ASSERT_TRUE(gl_window_context_delete(record));
    EXPECT_EQ(record.context, nullptr);
    EXPECT_EQ(record.extensions.size(), 0u);
    // Deleting the current context also releases it, so the thread is not left with a context that
    // no longer exists.
    EXPECT_FALSE(platform::egl_has_current_context());
    // An empty record is a failure for this function, while gl_render_window_delete_context
    // accepts a window that has no context.
    EXPECT_FALSE(gl_window_context_delete(record));
    EXPECT_FALSE(gl_window_context_make_current(record, true));
    EXPECT_FALSE(gl_window_context_swap_buffers(record));
    // The record can be given a context again.
    EXPECT_TRUE(gl_window_context_create(record, offscreen(4, 5, true), nullptr));
}

TEST(GlWindowContext, BadRequestsFailWithALogLineAndLeaveNothing) {
    LogCapture log;
    GlWindowContext record;
    GlContextRequest empty_size = offscreen(4, 5);
    empty_size.width = 0;
    EXPECT_FALSE(gl_window_context_create(record, empty_size, nullptr));
    EXPECT_EQ(record.context, nullptr);
    EXPECT_TRUE(log.contains("OpenGL renderer - cannot make the drawable of the render window"));

    GlWindowContext no_context;
    GlWindowContext shared;
    // A share partner without a context does not stop creation: the new context is made unshared,
    // and the log line is the only sign of it.
    EXPECT_TRUE(gl_window_context_create(shared, offscreen(4, 5), &no_context));
    EXPECT_TRUE(log.contains("has no context"));
}

// Run with MESA_GL_VERSION_OVERRIDE=3.3COMPAT by CTest (driver_overrides.cmake).
TEST(GlDriverOverride33, WalkStepsDownToTheVersionTheDriverOffers) {
    // The driver reads its override from the environment, so the test can only run in a process
    // started with this value; in other runs it is skipped.
    QVK_SKIP_UNLESS_GL_VERSION_OVERRIDE("3.3COMPAT");
    LogCapture log;
    GlWindowContext record;
    ASSERT_TRUE(gl_window_context_create(record, offscreen(4, 3), nullptr));
    EXPECT_EQ(record.major, 3);
    EXPECT_EQ(record.minor, 3);
    EXPECT_TRUE(gl_is_compatibility_context());
    // The walk starts at the requested 4.3 and logs each refusal checked here. Seeing 4.0 refused
    // as well shows that it stepped through the 4.x versions before it reached 3.3, and did not
    // jump to a default context.
    EXPECT_TRUE(log.contains("OpenGL 4.3 context refused"));
    EXPECT_TRUE(log.contains("OpenGL 4.0 context refused"));
}

} // namespace
} // namespace qvk
